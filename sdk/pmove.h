// The records of the player's movement code: what the engine hands the game's pfnPM_Move (the
// move, its entities, its command and the server's movement variables) and what the traces of
// its callbacks give back. A header of its own: only a game's movement code and an engine that
// runs it include it, never every plugin source.
#pragma once

#include "types.h"

// The engine's own records, which the movement code only hands back to the callbacks.
struct model_s;
struct hull_s;
// The callbacks below take hull_s and trace_t by pointer alone, so these declarations are enough
// here. Code that reads their members, or passes one by value, needs the full definition.
struct trace_t;

// playermove_t spells its array lengths as the literal 600, so a change here does not resize
// physents, visents or touchindex. Constant, arrays and the offsets asserted at the end must stay
// in step.
constexpr int MAX_PHYSENTS = 600;  // physents and visents; touchindex
constexpr int MAX_MOVEENTS = 64;
constexpr int MAX_PHYSINFO_STRING = 256;

// The buttons of a user command (usercmd_t.buttons, entvars_t.button).
constexpr int IN_ATTACK = 1 << 0;
// Each button is one bit, so a command can hold several: jump with forward is 2 | 8 = 10. Test a
// button with &, not with ==.
constexpr int IN_JUMP = 1 << 1;
constexpr int IN_DUCK = 1 << 2;
constexpr int IN_FORWARD = 1 << 3;
constexpr int IN_BACK = 1 << 4;
constexpr int IN_USE = 1 << 5;
constexpr int IN_CANCEL = 1 << 6;
constexpr int IN_LEFT = 1 << 7;
constexpr int IN_RIGHT = 1 << 8;
constexpr int IN_MOVELEFT = 1 << 9;
constexpr int IN_MOVERIGHT = 1 << 10;
constexpr int IN_ATTACK2 = 1 << 11;
constexpr int IN_RUN = 1 << 12;
constexpr int IN_RELOAD = 1 << 13;
constexpr int IN_ALT1 = 1 << 14;
// Bit 15, value 32768, is the highest that fits usercmd_t.buttons, an unsigned short. A button at
// 1 << 16 would be cut off when stored there.
constexpr int IN_SCORE = 1 << 15;

// What PM_PlayerTrace's traceFlags leave out.
constexpr int PM_NORMAL = 0;
// These are bits to be joined with |: PM_STUDIO_IGNORE | PM_GLASS_IGNORE is 5 and leaves out both
// kinds. PM_NORMAL is 0 and so cannot be tested with &.
constexpr int PM_STUDIO_IGNORE = 1;  // entities traced by a studio model
constexpr int PM_STUDIO_BOX = 2;     // studio models traced by their box
constexpr int PM_GLASS_IGNORE = 4;   // entities drawn translucent
constexpr int PM_WORLD_ONLY = 8;     // every entity but the world

// The player hulls of a move (playermove_t.usehull and player_mins/player_maxs).
constexpr int PM_HULL_STANDING = 0;
constexpr int PM_HULL_DUCKED = 1;
constexpr int PM_HULL_POINT = 2;
// The last valid hull: player_mins and player_maxs have four rows, 0 to 3, and the hull number is
// the row.
constexpr int PM_HULL_LARGE = 3;

// The plane of all points p with DotProduct(normal, p) == dist. A level floor at height 64 has
// normal (0, 0, 1) and dist 64.
struct pmplane_t {
    vec3_t normal;
    float dist;
};

// A trace of the movement code: ent is the index of the physent hit, -1 for none.
struct pmtrace_s {
    qboolean allsolid;
    qboolean startsolid;
    qboolean inopen;
    qboolean inwater;
    // The part of the way covered before the hit, 1 when nothing was in the way; endpos is the
    // matching point. A trace from x = 0 to x = 100 stopped at 0.25 ends at x = 25.
    float fraction;
    vec3_t endpos;
    pmplane_t plane;
    // A position in the physent list, not an entity number: the number is physents[ent].info. Test
    // for ent >= 0 before indexing, since 0 is a real hit, the world, and -1 would read before the
    // array.
    int ent;
    vec3_t deltavelocity;
    int hitgroup;
};
typedef pmtrace_s pmtrace_t;

// An entity the move can meet: the world is physents[0]; info is the entity's number.
struct physent_s {
    char name[32];
    int player;
    vec3_t origin;
    // These two pointers are four bytes each on the 32-bit server and eight on a 64-bit build,
    // where everything after them moves. That is why the offsets are checked for 32 bits alone.
    struct model_s *model;
    struct model_s *studiomodel;
    vec3_t mins;
    vec3_t maxs;
    int info;
    vec3_t angles;
    int solid;
    int skin;
    int rendermode;
    float frame;
    int sequence;
    byte controller[4];
    // Two bytes at 120 and 121, then two of padding, because the int movetype must start at a
    // multiple of four, 124.
    byte blending[2];
    int movetype;
    int takedamage;
    int blooddecal;
    int team;
    int classnumber;
    int iuser1;
    int iuser2;
    int iuser3;
    int iuser4;
    float fuser1;
    float fuser2;
    float fuser3;
    float fuser4;
    vec3_t vuser1;
    vec3_t vuser2;
    vec3_t vuser3;
    vec3_t vuser4;
};
typedef physent_s physent_t;

// One user command of a client.
struct usercmd_s {
    short lerp_msec;
    // The command's length in milliseconds. One byte holds at most 255, so a longer stretch of
    // time needs more than one command.
    byte msec;
    vec3_t viewangles;
    float forwardmove;
    float sidemove;
    float upmove;
    byte lightlevel;
    // Starts at 30, not 29: lightlevel takes byte 28 and a short needs an even offset. Being
    // unsigned, it keeps IN_SCORE positive when widened to int.
    unsigned short buttons;
    byte impulse;
    // Ends at byte 33; two bytes of padding follow so that impact_index starts at 36.
    byte weaponselect;
    int impact_index;
    vec3_t impact_position;
};
typedef usercmd_s usercmd_t;

// The server's movement variables.
struct movevars_s {
    float gravity;
    float stopspeed;
    float maxspeed;
    float spectatormaxspeed;
    float accelerate;
    float airaccelerate;
    float wateraccelerate;
    float friction;
    float edgefriction;
    float waterfriction;
    float entgravity;
    float bounce;
    float stepsize;
    float maxvelocity;
    float zmax;
    float waveHeight;
    qboolean footsteps;
    // The text lies in the record itself, 32 bytes with its closing zero, so a sky name can have
    // at most 31 characters.
    char skyName[32];
    float rollangle;
    float rollspeed;
    // Colour and direction of the sky are six separate floats, not two vec3_t, so vector helpers
    // need a Vector built from them.
    float skycolor_r;
    float skycolor_g;
    float skycolor_b;
    float skyvec_x;
    float skyvec_y;
    float skyvec_z;
};
typedef movevars_s movevars_t;

// The move: the player, its command, the entities near it, the hulls and the engine's callbacks.
struct playermove_s {
    int player_index;
    qboolean server;
    qboolean multiplayer;
    float time;
    float frametime;
    vec3_t forward;
    vec3_t right;
    vec3_t up;
    vec3_t origin;
    vec3_t angles;
    vec3_t oldangles;
    vec3_t velocity;
    vec3_t movedir;
    vec3_t basevelocity;
    vec3_t view_ofs;
    float flDuckTime;
    qboolean bInDuck;
    // An int in spite of its fl prefix. Declaring it float would keep the size, and so pass every
    // check below, but misread the bits.
    int flTimeStepSound;
    int iStepLeft;
    float flFallVelocity;
    vec3_t punchangle;
    float flSwimTime;
    float flNextPrimaryAttack;
    int effects;
    int flags;
    // The row of player_mins and player_maxs in force, one of the PM_HULL values. Anything outside
    // 0 to 3 reads past those tables.
    int usehull;
    float gravity;
    float friction;
    // The buttons of the move before, kept to tell a fresh press from a held button: with
    // oldbuttons 8 and cmd.buttons 10, 10 & ~8 leaves 2, so IN_JUMP is new while IN_FORWARD was
    // already down.
    int oldbuttons;
    float waterjumptime;
    qboolean dead;
    int deadflag;
    int spectator;
    int movetype;
    // The index of the physent stood on, -1 in the air. Standing on the world gives 0, so compare
    // with -1 instead of testing for nonzero.
    int onground;
    int waterlevel;
    int watertype;
    int oldwaterlevel;
    char sztexturename[256];
    // One byte at 496; three bytes of padding bring maxspeed to 500.
    char chtexturetype;
    float maxspeed;
    float clientmaxspeed;
    int iuser1;
    int iuser2;
    int iuser3;
    int iuser4;
    float fuser1;
    float fuser2;
    float fuser3;
    float fuser4;
    vec3_t vuser1;
    vec3_t vuser2;
    vec3_t vuser3;
    vec3_t vuser4;
    // How many entries at the front of physents are in use; those from numphysent on mean nothing.
    // nummoveent, numvisent and numtouch do the same for the arrays that follow them.
    int numphysent;
    physent_t physents[600];
    int nummoveent;
    physent_t moveents[64];
    int numvisent;
    physent_t visents[600];
    // Held by value, so the move carries its own 52-byte copy of the command, unlike movevars,
    // which is reached through a pointer.
    usercmd_t cmd;
    int numtouch;
    // Whole traces, not indices, in spite of the name: the entity touched is found through each
    // trace's ent. Check numtouch against 600 before adding one, or the write runs into physinfo.
    pmtrace_t touchindex[600];
    char physinfo[256];
    // A pointer to settings kept outside the move: a write through it changes the record it points
    // to, and a copy of the move shares it.
    struct movevars_s *movevars;
    // One row per hull, with x, y and z in columns 0 to 2: player_mins[PM_HULL_DUCKED][2] is the
    // ducked hull's lowest z, relative to the origin.
    float player_mins[4][3];
    float player_maxs[4][3];
    // From here on the record is mostly a table of plain function pointers filled in by whoever
    // runs the move. A caller finds each by its offset, so adding, removing or swapping one makes
    // already built game code call the wrong function.
    const char *(*PM_Info_ValueForKey)(const char *, const char *);
    void (*PM_Particle)(float *, int, float, int, int);
    // Returns the index of a physent the player's hull would be stuck in at that point, -1 when
    // the place is free. 0 means stuck in the world. Vector has no conversion to float *, so pass
    // Base().
    int (*PM_TestPlayerPosition)(float *, pmtrace_t *);
    // The format is a char *, not const, so C++ code must cast a string literal or pass a writable
    // buffer. The arguments after it are unchecked and must match the format.
    void (*Con_NPrintf)(int, char *, ...);
    void (*Con_DPrintf)(char *, ...);
    void (*Con_Printf)(char *, ...);
    double (*Sys_FloatTime)(void);
    void (*PM_StuckTouch)(int, pmtrace_t *);
    int (*PM_PointContents)(float *, int *);
    int (*PM_TruePointContents)(float *);
    int (*PM_HullPointContents)(struct hull_s *, int, float *);
    // Returns the trace by value, so the caller owns the result. The last int is the index of a
    // physent to skip, -1 for none.
    pmtrace_t (*PM_PlayerTrace)(float *, float *, int, int);
    // Returns a pointer to a record that the caller does not own: copy what is needed before
    // tracing again, and never free it.
    struct pmtrace_s *(*PM_TraceLine)(float *, float *, int, int, int);
    // long is four bytes on the 32-bit server but eight on 64-bit Linux, so a function put here
    // must be declared with long, not int.
    long (*RandomLong)(long, long);
    float (*RandomFloat)(float, float);
    int (*PM_GetModelType)(struct model_s *);
    void (*PM_GetModelBounds)(struct model_s *, float *, float *);
    // The result is untyped and must be cast to hull_s * before it goes to PM_HullPointContents.
    // The float * receives the offset to take from a point before testing it in that hull.
    void *(*PM_HullForBsp)(physent_t *, float *);
    float (*PM_TraceModel)(physent_t *, float *, float *, trace_t *);
    int (*COM_FileSize)(char *);
    // The engine allocates the buffer, so give it back through COM_FreeFile, not free or delete.
    // The last argument receives the length.
    byte *(*COM_LoadFile)(char *, int, int *);
    void (*COM_FreeFile)(void *);
    // Reads one line from a file held in memory and moves the position behind the int * forward,
    // so repeated calls walk through the text until it returns null.
    char *(*memfgets)(byte *, int, int *, char *, int);
    // A flag in the midst of the function pointers. It has to stay between memfgets and
    // PM_PlaySound, or the pointers after it shift by four bytes.
    qboolean runfuncs;
    void (*PM_PlaySound)(int, const char *, float, float, int, int);
    const char *(*PM_TraceTexture)(int, float *, float *);
    void (*PM_PlaybackEventFull)(int, int, unsigned short, float, float *, float *, float, float, int, int, int, int);
    // The Ex forms take a function in place of the index to skip: it is asked about a physent and
    // a nonzero answer leaves that one out, so a trace can ignore several.
    pmtrace_t (*PM_PlayerTraceEx)(float *, float *, int, int (*)(physent_t *));
    int (*PM_TestPlayerPositionEx)(float *, pmtrace_t *, int (*)(physent_t *));
    struct pmtrace_s *(*PM_TraceLineEx)(float *, float *, int, int, int (*)(physent_t *));
};
typedef playermove_s playermove_t;

#if HOST_ABI_32
// The guard's HOST_ABI_32 comes from types.h. Without that include the name would count as 0 and
// every check below would silently drop out. A failure here means the record no longer matches the
// binary layout.
static_assert(sizeof(pmplane_t) == 16, "pmplane_t size");
static_assert(offsetof(pmplane_t, normal) == 0, "");
static_assert(offsetof(pmplane_t, dist) == 12, "");

// Four flags of 4 bytes, fraction 4, endpos 12, plane 16, ent 4, deltavelocity 12 and hitgroup 4
// make 68, with no padding.
static_assert(sizeof(pmtrace_t) == 68, "pmtrace_t size");
static_assert(offsetof(pmtrace_t, allsolid) == 0, "");
static_assert(offsetof(pmtrace_t, startsolid) == 4, "");
static_assert(offsetof(pmtrace_t, inopen) == 8, "");
static_assert(offsetof(pmtrace_t, inwater) == 12, "");
static_assert(offsetof(pmtrace_t, fraction) == 16, "");
static_assert(offsetof(pmtrace_t, endpos) == 20, "");
static_assert(offsetof(pmtrace_t, plane) == 32, "");
static_assert(offsetof(pmtrace_t, ent) == 48, "");
static_assert(offsetof(pmtrace_t, deltavelocity) == 52, "");
static_assert(offsetof(pmtrace_t, hitgroup) == 64, "");

// This size is also the step of the three physent arrays in playermove_t, so one byte too many
// would move everything behind them.
static_assert(sizeof(physent_t) == 224, "physent_t size");
static_assert(offsetof(physent_t, name) == 0, "");
static_assert(offsetof(physent_t, player) == 32, "");
static_assert(offsetof(physent_t, origin) == 36, "");
static_assert(offsetof(physent_t, model) == 48, "");
static_assert(offsetof(physent_t, studiomodel) == 52, "");
static_assert(offsetof(physent_t, mins) == 56, "");
static_assert(offsetof(physent_t, maxs) == 68, "");
static_assert(offsetof(physent_t, info) == 80, "");
static_assert(offsetof(physent_t, angles) == 84, "");
static_assert(offsetof(physent_t, solid) == 96, "");
static_assert(offsetof(physent_t, skin) == 100, "");
static_assert(offsetof(physent_t, rendermode) == 104, "");
static_assert(offsetof(physent_t, frame) == 108, "");
static_assert(offsetof(physent_t, sequence) == 112, "");
static_assert(offsetof(physent_t, controller) == 116, "");
static_assert(offsetof(physent_t, blending) == 120, "");
static_assert(offsetof(physent_t, movetype) == 124, "");
static_assert(offsetof(physent_t, takedamage) == 128, "");
static_assert(offsetof(physent_t, blooddecal) == 132, "");
static_assert(offsetof(physent_t, team) == 136, "");
static_assert(offsetof(physent_t, classnumber) == 140, "");
static_assert(offsetof(physent_t, iuser1) == 144, "");
static_assert(offsetof(physent_t, iuser2) == 148, "");
static_assert(offsetof(physent_t, iuser3) == 152, "");
static_assert(offsetof(physent_t, iuser4) == 156, "");
static_assert(offsetof(physent_t, fuser1) == 160, "");
static_assert(offsetof(physent_t, fuser2) == 164, "");
static_assert(offsetof(physent_t, fuser3) == 168, "");
static_assert(offsetof(physent_t, fuser4) == 172, "");
static_assert(offsetof(physent_t, vuser1) == 176, "");
static_assert(offsetof(physent_t, vuser2) == 188, "");
static_assert(offsetof(physent_t, vuser3) == 200, "");
static_assert(offsetof(physent_t, vuser4) == 212, "");

static_assert(sizeof(usercmd_t) == 52, "usercmd_t size");
static_assert(offsetof(usercmd_t, lerp_msec) == 0, "");
static_assert(offsetof(usercmd_t, msec) == 2, "");
static_assert(offsetof(usercmd_t, viewangles) == 4, "");
static_assert(offsetof(usercmd_t, forwardmove) == 16, "");
static_assert(offsetof(usercmd_t, sidemove) == 20, "");
static_assert(offsetof(usercmd_t, upmove) == 24, "");
static_assert(offsetof(usercmd_t, lightlevel) == 28, "");
static_assert(offsetof(usercmd_t, buttons) == 30, "");
static_assert(offsetof(usercmd_t, impulse) == 32, "");
static_assert(offsetof(usercmd_t, weaponselect) == 33, "");
static_assert(offsetof(usercmd_t, impact_index) == 36, "");
static_assert(offsetof(usercmd_t, impact_position) == 40, "");

static_assert(sizeof(movevars_t) == 132, "movevars_t size");
static_assert(offsetof(movevars_t, gravity) == 0, "");
static_assert(offsetof(movevars_t, stopspeed) == 4, "");
static_assert(offsetof(movevars_t, maxspeed) == 8, "");
static_assert(offsetof(movevars_t, spectatormaxspeed) == 12, "");
static_assert(offsetof(movevars_t, accelerate) == 16, "");
static_assert(offsetof(movevars_t, airaccelerate) == 20, "");
static_assert(offsetof(movevars_t, wateraccelerate) == 24, "");
static_assert(offsetof(movevars_t, friction) == 28, "");
static_assert(offsetof(movevars_t, edgefriction) == 32, "");
static_assert(offsetof(movevars_t, waterfriction) == 36, "");
static_assert(offsetof(movevars_t, entgravity) == 40, "");
static_assert(offsetof(movevars_t, bounce) == 44, "");
static_assert(offsetof(movevars_t, stepsize) == 48, "");
static_assert(offsetof(movevars_t, maxvelocity) == 52, "");
static_assert(offsetof(movevars_t, zmax) == 56, "");
static_assert(offsetof(movevars_t, waveHeight) == 60, "");
static_assert(offsetof(movevars_t, footsteps) == 64, "");
static_assert(offsetof(movevars_t, skyName) == 68, "");
static_assert(offsetof(movevars_t, rollangle) == 100, "");
static_assert(offsetof(movevars_t, rollspeed) == 104, "");
static_assert(offsetof(movevars_t, skycolor_r) == 108, "");
static_assert(offsetof(movevars_t, skycolor_g) == 112, "");
static_assert(offsetof(movevars_t, skycolor_b) == 116, "");
static_assert(offsetof(movevars_t, skyvec_x) == 120, "");
static_assert(offsetof(movevars_t, skyvec_y) == 124, "");
static_assert(offsetof(movevars_t, skyvec_z) == 128, "");

// The total rests on the sizes above: when several checks fail together, mend the smaller records
// first.
static_assert(sizeof(playermove_t) == 325068, "playermove_t size");
static_assert(offsetof(playermove_t, player_index) == 0, "");
static_assert(offsetof(playermove_t, server) == 4, "");
static_assert(offsetof(playermove_t, multiplayer) == 8, "");
static_assert(offsetof(playermove_t, time) == 12, "");
static_assert(offsetof(playermove_t, frametime) == 16, "");
static_assert(offsetof(playermove_t, forward) == 20, "");
static_assert(offsetof(playermove_t, right) == 32, "");
static_assert(offsetof(playermove_t, up) == 44, "");
static_assert(offsetof(playermove_t, origin) == 56, "");
static_assert(offsetof(playermove_t, angles) == 68, "");
static_assert(offsetof(playermove_t, oldangles) == 80, "");
static_assert(offsetof(playermove_t, velocity) == 92, "");
static_assert(offsetof(playermove_t, movedir) == 104, "");
static_assert(offsetof(playermove_t, basevelocity) == 116, "");
static_assert(offsetof(playermove_t, view_ofs) == 128, "");
static_assert(offsetof(playermove_t, flDuckTime) == 140, "");
static_assert(offsetof(playermove_t, bInDuck) == 144, "");
static_assert(offsetof(playermove_t, flTimeStepSound) == 148, "");
static_assert(offsetof(playermove_t, iStepLeft) == 152, "");
static_assert(offsetof(playermove_t, flFallVelocity) == 156, "");
static_assert(offsetof(playermove_t, punchangle) == 160, "");
static_assert(offsetof(playermove_t, flSwimTime) == 172, "");
static_assert(offsetof(playermove_t, flNextPrimaryAttack) == 176, "");
static_assert(offsetof(playermove_t, effects) == 180, "");
static_assert(offsetof(playermove_t, flags) == 184, "");
static_assert(offsetof(playermove_t, usehull) == 188, "");
static_assert(offsetof(playermove_t, gravity) == 192, "");
static_assert(offsetof(playermove_t, friction) == 196, "");
static_assert(offsetof(playermove_t, oldbuttons) == 200, "");
static_assert(offsetof(playermove_t, waterjumptime) == 204, "");
static_assert(offsetof(playermove_t, dead) == 208, "");
static_assert(offsetof(playermove_t, deadflag) == 212, "");
static_assert(offsetof(playermove_t, spectator) == 216, "");
static_assert(offsetof(playermove_t, movetype) == 220, "");
static_assert(offsetof(playermove_t, onground) == 224, "");
static_assert(offsetof(playermove_t, waterlevel) == 228, "");
static_assert(offsetof(playermove_t, watertype) == 232, "");
static_assert(offsetof(playermove_t, oldwaterlevel) == 236, "");
static_assert(offsetof(playermove_t, sztexturename) == 240, "");
static_assert(offsetof(playermove_t, chtexturetype) == 496, "");
static_assert(offsetof(playermove_t, maxspeed) == 500, "");
static_assert(offsetof(playermove_t, clientmaxspeed) == 504, "");
static_assert(offsetof(playermove_t, iuser1) == 508, "");
static_assert(offsetof(playermove_t, iuser2) == 512, "");
static_assert(offsetof(playermove_t, iuser3) == 516, "");
static_assert(offsetof(playermove_t, iuser4) == 520, "");
static_assert(offsetof(playermove_t, fuser1) == 524, "");
static_assert(offsetof(playermove_t, fuser2) == 528, "");
static_assert(offsetof(playermove_t, fuser3) == 532, "");
static_assert(offsetof(playermove_t, fuser4) == 536, "");
static_assert(offsetof(playermove_t, vuser1) == 540, "");
static_assert(offsetof(playermove_t, vuser2) == 552, "");
static_assert(offsetof(playermove_t, vuser3) == 564, "");
static_assert(offsetof(playermove_t, vuser4) == 576, "");
static_assert(offsetof(playermove_t, numphysent) == 588, "");
static_assert(offsetof(playermove_t, physents) == 592, "");
// 592 + 600 * 224 = 134992: this catches a changed array length as well as a changed physent_t.
static_assert(offsetof(playermove_t, nummoveent) == 134992, "");
static_assert(offsetof(playermove_t, moveents) == 134996, "");
static_assert(offsetof(playermove_t, numvisent) == 149332, "");
static_assert(offsetof(playermove_t, visents) == 149336, "");
static_assert(offsetof(playermove_t, cmd) == 283736, "");
static_assert(offsetof(playermove_t, numtouch) == 283788, "");
static_assert(offsetof(playermove_t, touchindex) == 283792, "");
// 283792 + 600 * 68 = 324592, the end of the touch list.
static_assert(offsetof(playermove_t, physinfo) == 324592, "");
static_assert(offsetof(playermove_t, movevars) == 324848, "");
static_assert(offsetof(playermove_t, player_mins) == 324852, "");
static_assert(offsetof(playermove_t, player_maxs) == 324900, "");
static_assert(offsetof(playermove_t, PM_Info_ValueForKey) == 324948, "");
static_assert(offsetof(playermove_t, PM_Particle) == 324952, "");
static_assert(offsetof(playermove_t, PM_TestPlayerPosition) == 324956, "");
static_assert(offsetof(playermove_t, Con_NPrintf) == 324960, "");
static_assert(offsetof(playermove_t, Con_DPrintf) == 324964, "");
static_assert(offsetof(playermove_t, Con_Printf) == 324968, "");
static_assert(offsetof(playermove_t, Sys_FloatTime) == 324972, "");
static_assert(offsetof(playermove_t, PM_StuckTouch) == 324976, "");
static_assert(offsetof(playermove_t, PM_PointContents) == 324980, "");
static_assert(offsetof(playermove_t, PM_TruePointContents) == 324984, "");
static_assert(offsetof(playermove_t, PM_HullPointContents) == 324988, "");
static_assert(offsetof(playermove_t, PM_PlayerTrace) == 324992, "");
static_assert(offsetof(playermove_t, PM_TraceLine) == 324996, "");
static_assert(offsetof(playermove_t, RandomLong) == 325000, "");
static_assert(offsetof(playermove_t, RandomFloat) == 325004, "");
static_assert(offsetof(playermove_t, PM_GetModelType) == 325008, "");
static_assert(offsetof(playermove_t, PM_GetModelBounds) == 325012, "");
static_assert(offsetof(playermove_t, PM_HullForBsp) == 325016, "");
static_assert(offsetof(playermove_t, PM_TraceModel) == 325020, "");
static_assert(offsetof(playermove_t, COM_FileSize) == 325024, "");
static_assert(offsetof(playermove_t, COM_LoadFile) == 325028, "");
static_assert(offsetof(playermove_t, COM_FreeFile) == 325032, "");
static_assert(offsetof(playermove_t, memfgets) == 325036, "");
// 23 pointers of four bytes lie before it: 324948 + 23 * 4 = 325040.
static_assert(offsetof(playermove_t, runfuncs) == 325040, "");
static_assert(offsetof(playermove_t, PM_PlaySound) == 325044, "");
static_assert(offsetof(playermove_t, PM_TraceTexture) == 325048, "");
static_assert(offsetof(playermove_t, PM_PlaybackEventFull) == 325052, "");
static_assert(offsetof(playermove_t, PM_PlayerTraceEx) == 325056, "");
static_assert(offsetof(playermove_t, PM_TestPlayerPositionEx) == 325060, "");
// The last pointer ends at 325064 + 4 = 325068, the size asserted for the whole record, so nothing
// follows it.
static_assert(offsetof(playermove_t, PM_TraceLineEx) == 325064, "");
#endif
