// The move the engine hands the game's pfnPM_Move: filled from the player's entity, with the
// physents near it, the player hulls, the movement variables and the callbacks, which answer
// on the sandbox's world with the hull in use; read back into the entity afterwards.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "../world/world.h"
#include "moves.h"
#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// The player hulls when the game gives none: standing, ducked, point, large.
constexpr float kEngineHullMins[4][3] = {{-16, -16, -36}, {-16, -16, -18}, {0, 0, 0}, {-32, -32, -32}};
constexpr float kEngineHullMaxs[4][3] = {{16, 16, 36}, {16, 16, 18}, {0, 0, 0}, {32, 32, 32}};
// Solid entities within this far of the player's box are the move's physents.
constexpr float kPhysentReach = 256.0f;

playermove_t &Move() { return *TheMoves().move; }
const World &TheWorld() { return TheServer().world; }

// A usehull outside 0 to 3 falls back to the standing hull. The bounds are read from the move at
// each call, so when the game changes pm.usehull in the middle of a move, its next trace already
// uses the new box.
HullSize HullOf(int usehull) {
    const playermove_t &pm = Move();
    if (usehull < 0 || usehull > 3) usehull = 0;
    return {Vector(pm.player_mins[usehull]), Vector(pm.player_maxs[usehull])};
}

// ---- The callbacks, on the world and the move's physents ----

pmtrace_t PlayerTraceEx(float *start, float *end, int traceFlags, int (*filter)(physent_t *)) {
    // The hull comes from pm.usehull, the one the player has now. No single physent is ignored
    // (-1); the filter alone decides which are left out. PlayerTrace is the reverse: one ignored
    // physent and no filter.
    playermove_t &pm = Move();
    return TheWorld().TracePlayer(pm.physents, pm.numphysent, HullOf(pm.usehull), Vector(start), Vector(end),
                                  traceFlags, -1, filter);
}
pmtrace_t PlayerTrace(float *start, float *end, int traceFlags, int ignore) {
    playermove_t &pm = Move();
    return TheWorld().TracePlayer(pm.physents, pm.numphysent, HullOf(pm.usehull), Vector(start), Vector(end),
                                  traceFlags, ignore, nullptr);
}
// The engine gives these two a trace of its own, kept until the next call.
pmtrace_t *TraceLineEx(float *start, float *end, int traceFlags, int usehull, int (*filter)(physent_t *)) {
    // Static because the game gets a pointer to it. TraceLine has its own record, so a result from
    // here outlives a call to TraceLine but not a second call to TraceLineEx. The hull is the
    // caller's usehull, not the player's.
    static pmtrace_t trace;
    playermove_t &pm = Move();
    trace = TheWorld().TracePlayer(pm.physents, pm.numphysent, HullOf(usehull), Vector(start), Vector(end),
                                   traceFlags, -1, filter);
    return &trace;
}
pmtrace_t *TraceLine(float *start, float *end, int traceFlags, int usehull, int ignore) {
    static pmtrace_t trace;
    playermove_t &pm = Move();
    trace = TheWorld().TracePlayer(pm.physents, pm.numphysent, HullOf(usehull), Vector(start), Vector(end),
                                   traceFlags, ignore, nullptr);
    return &trace;
}
int TestPlayerPositionEx(float *pos, pmtrace_t *ptrace, int (*filter)(physent_t *)) {
    playermove_t &pm = Move();
    return TheWorld().TestPlayerPosition(pm.physents, pm.numphysent, HullOf(pm.usehull), Vector(pos), ptrace, filter);
}
// The same test with no filter, so the two callbacks cannot give different answers for the same
// physents.
int TestPlayerPosition(float *pos, pmtrace_t *ptrace) { return TestPlayerPositionEx(pos, ptrace, nullptr); }

int PointContents(float *p, int *truecontents) {
    // The value returned and the one written to truecontents are the same here; the caller may
    // pass null for the second.
    const int contents = TheWorld().ContentsAt(Vector(p));
    if (truecontents != nullptr) *truecontents = contents;
    return contents;
}
int TruePointContents(float *p) { return TheWorld().ContentsAt(Vector(p)); }

// A BSP physent's hull is its model (the engine's pointer, handed back only to these
// callbacks), offset by its origin.
void *HullForBsp(physent_t *pe, float *offset) {
    if (pe == nullptr) return nullptr;
    // The offset is what the game subtracts from a world position before it asks
    // HullPointContents. A physent that is not SOLID_BSP keeps a null model from FillPhysent, so
    // the result is null for it.
    if (offset != nullptr) offset[0] = pe->origin.x, offset[1] = pe->origin.y, offset[2] = pe->origin.z;
    return pe->model;
}
int HullPointContents(hull_s *hull, int, float *p) {
    // The hull is really the model handle that HullForBsp returned, so it is cast back and looked
    // up. A handle the world does not know counts as empty space.
    const model_s *handle = reinterpret_cast<const model_s *>(hull);
    const BrushModel *model = TheWorld().ModelOfHandle(handle);
    if (model == nullptr) return CONTENTS_EMPTY;
    // The map's own model answers with its real contents, water included. Any other brush model
    // can only answer solid or empty, found by a trace of a point that starts and ends at p.
    if (handle == TheWorld().ModelHandle(0)) return TheWorld().ContentsAt(Vector(p));
    const HullSize point{};
    return TheWorld().TraceOne(model, Vector(), Vector(), Vector(), point, Vector(p), Vector(p)).startSolid
               ? CONTENTS_SOLID
               : CONTENTS_EMPTY;
}
// trace_t is the engine's own record, which the sandbox does not lay out.
float TraceModel(physent_t *, float *, float *, trace_t *) {
    // The call is reported, and the fraction 1.0 tells the game that the trace ran its full length
    // and hit nothing.
    TheServer().Unsupported("PM_TraceModel");
    return 1.0f;
}

constexpr int kModBrush = 0, kModStudio = 3;
// Every handle that is not one of the map's brush models is called a studio model.
int GetModelType(model_s *model) { return TheWorld().ModelOfHandle(model) != nullptr ? kModBrush : kModStudio; }
void GetModelBounds(model_s *model, float *mins, float *maxs) {
    const BrushModel *brush = TheWorld().ModelOfHandle(model);
    // A model that is no brush model gets zero bounds. Either output may be null and is then
    // skipped.
    const Vector lo = brush ? brush->mins : Vector(), hi = brush ? brush->maxs : Vector();
    if (mins) mins[0] = lo.x, mins[1] = lo.y, mins[2] = lo.z;
    if (maxs) maxs[0] = hi.x, maxs[1] = hi.y, maxs[2] = hi.z;
}

// The texture under a point: of the ground physent's brush model.
const char *TraceTexture(int ground, float *vstart, float *vend) {
    playermove_t &pm = Move();
    // ground is an index into the physents, not an entity number, and -1 (in the air) gives null.
    // The physent's info leads back to the entity; info 0 is the world, which is passed on as a
    // null entity.
    if (ground < 0 || ground >= pm.numphysent) return nullptr;
    const int info = pm.physents[ground].info;
    edict_t *e = info == 0 ? nullptr : TheServer().Edict(info);
    return TheWorld().TextureAlong(e, Vector(vstart), Vector(vend));
}

// The current player's sound, which the engine sends to the others; the sandbox's clients
// play no sound, so it goes no farther.
void PlaySound(int, const char *sample, float, float, int, int) {
    if (sample == nullptr) TheServer().Fault("PM_PlaySound given a null sample");
}
void PlaybackEventFull(int, int, unsigned short, float, float *, float *, float, float, int, int, int, int) {}
void Particle(float *, int, float, int, int) {}

void StuckTouch(int hitent, pmtrace_t *tr) {
    playermove_t &pm = Move();
    // A touch that names no physent, or that comes when the list is full, is dropped without a
    // message.
    if (tr == nullptr || hitent < 0 || hitent >= pm.numphysent || pm.numtouch >= MAX_PHYSENTS) return;
    pm.touchindex[pm.numtouch] = *tr;
    // The copied trace may name another physent, so ent is overwritten with hitent. Only this
    // second statement advances the count: with numtouch 2, both write entry 2 and the count
    // becomes 3.
    pm.touchindex[pm.numtouch++].ent = hitent;
}

const char *InfoValueForKey(const char *s, const char *key) {
    return TheServer().engineTable.pfnInfoKeyValue(const_cast<char *>(s), const_cast<char *>(key));
}
long RandomLong(long low, long high) {
    return TheServer().engineTable.pfnRandomLong(static_cast<int>(low), static_cast<int>(high));
}
float RandomFloat(float low, float high) { return TheServer().engineTable.pfnRandomFloat(low, high); }
double SysFloatTime() { return TheEngine().realtime; }

void PrintV(const char *fmt, va_list args) {
    // vsnprintf cuts longer text at 1023 characters and still ends it with a null.
    char text[1024];
    std::vsnprintf(text, sizeof(text), fmt, args);
    TheServer().Print(text);
}
void ConPrintf(char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    PrintV(fmt, args);
    va_end(args);
}
// Only with developer set, as the engine's developer messages.
void ConDPrintf(char *fmt, ...) {
    // Looked up at each call, so a change of the cvar counts from the next message. A missing cvar
    // means off.
    const cvar_t *developer = TheServer().FindCvar("developer");
    if (developer == nullptr || developer->value <= 0.0f) return;
    va_list args;
    va_start(args, fmt);
    PrintV(fmt, args);
    va_end(args);
}
void ConNPrintf(int, char *, ...) {}  // a client's overlay: none on a server

int FileSize(char *path) { return TheServer().engineTable.pfnGetFileSize(path); }
byte *LoadFile(char *path, int, int *length) { return TheServer().engineTable.pfnLoadFileForMe(path, length); }
void FreeFile(void *buffer) { TheServer().engineTable.pfnFreeFile(buffer); }
// The next line of a loaded file, as fgets reads one: at most size - 1 characters with its
// newline; null at the end.
char *MemFgets(byte *buffer, int size, int *pos, char *dest, int destSize) {
    if (buffer == nullptr || pos == nullptr || dest == nullptr || destSize <= 0 || *pos >= size) return nullptr;
    int n = 0;
    // The bound destSize - 1 keeps room for the terminator. With "ab\ncd" (size 5) and a large
    // dest, the calls give "ab\n" with pos 3, then "cd" with pos 5, then null. With destSize 3 the
    // first call stops at "ab" and the newline comes alone in the next.
    while (*pos < size && n < destSize - 1) {
        const char ch = static_cast<char>(buffer[(*pos)++]);
        dest[n++] = ch;
        if (ch == '\n') break;
    }
    dest[n] = '\0';
    return dest;
}

// Called at the map's start and again for each move, so a callback the game replaced in the record
// is restored before the next command. A callback added above must also be assigned here to reach
// the game.
void SetCallbacks(playermove_t &pm) {
    pm.PM_Info_ValueForKey = InfoValueForKey;
    pm.PM_Particle = Particle;
    pm.PM_TestPlayerPosition = TestPlayerPosition;
    pm.Con_NPrintf = ConNPrintf;
    pm.Con_DPrintf = ConDPrintf;
    pm.Con_Printf = ConPrintf;
    pm.Sys_FloatTime = SysFloatTime;
    pm.PM_StuckTouch = StuckTouch;
    pm.PM_PointContents = PointContents;
    pm.PM_TruePointContents = TruePointContents;
    pm.PM_HullPointContents = HullPointContents;
    pm.PM_PlayerTrace = PlayerTrace;
    pm.PM_TraceLine = TraceLine;
    pm.RandomLong = RandomLong;
    pm.RandomFloat = RandomFloat;
    pm.PM_GetModelType = GetModelType;
    pm.PM_GetModelBounds = GetModelBounds;
    pm.PM_HullForBsp = HullForBsp;
    pm.PM_TraceModel = TraceModel;
    pm.COM_FileSize = FileSize;
    pm.COM_LoadFile = LoadFile;
    pm.COM_FreeFile = FreeFile;
    pm.memfgets = MemFgets;
    pm.PM_PlaySound = PlaySound;
    pm.PM_TraceTexture = TraceTexture;
    pm.PM_PlaybackEventFull = PlaybackEventFull;
    pm.PM_PlayerTraceEx = PlayerTraceEx;
    pm.PM_TestPlayerPositionEx = TestPlayerPositionEx;
    pm.PM_TraceLineEx = TraceLineEx;
}

// ---- The movement variables, from the server's ----

float CvarValue(ServerState &sv, const char *name, float fallback) {
    // The fallback stands in only for a cvar that does not exist; one that is set to 0 gives 0.
    const cvar_t *var = sv.FindCvar(name);
    return var ? var->value : fallback;
}

// Read afresh for each move, so a cvar changed between two commands acts on the second. The values
// go to the record in MoveState, which outlives the move that points to it.
void ReadMovevars(ServerState &sv, movevars_t &mv) {
    mv.gravity = CvarValue(sv, "sv_gravity", 800);
    mv.stopspeed = CvarValue(sv, "sv_stopspeed", 100);
    mv.maxspeed = CvarValue(sv, "sv_maxspeed", 320);
    mv.spectatormaxspeed = CvarValue(sv, "sv_spectatormaxspeed", 500);
    mv.accelerate = CvarValue(sv, "sv_accelerate", 10);
    mv.airaccelerate = CvarValue(sv, "sv_airaccelerate", 10);
    mv.wateraccelerate = CvarValue(sv, "sv_wateraccelerate", 10);
    mv.friction = CvarValue(sv, "sv_friction", 4);
    mv.edgefriction = CvarValue(sv, "edgefriction", 2);
    mv.waterfriction = CvarValue(sv, "sv_waterfriction", 1);
    mv.entgravity = 1.0f;
    mv.bounce = CvarValue(sv, "sv_bounce", 1);
    mv.stepsize = CvarValue(sv, "sv_stepsize", 18);
    mv.maxvelocity = CvarValue(sv, "sv_maxvelocity", 2000);
    mv.zmax = CvarValue(sv, "sv_zmax", 4096);
    // The cvar's float becomes a flag: 0.5 gives 1, where a plain conversion to int would give 0.
    mv.footsteps = CvarValue(sv, "mp_footsteps", 1) != 0.0f ? 1 : 0;
    const cvar_t *sky = sv.FindCvar("sv_skyname");
    std::snprintf(mv.skyName, sizeof(mv.skyName), "%s", sky && sky->string ? sky->string : "");
}

// ---- The physents: the world, then the solid entities near the player ----

bool BoxesMeet(const Vector &amin, const Vector &amax, const Vector &bmin, const Vector &bmax) {
    // The comparisons include equality, so boxes that only share a face meet: one ending at x 16
    // meets one starting at x 16.
    return amin.x <= bmax.x && bmin.x <= amax.x && amin.y <= bmax.y && bmin.y <= amax.y && amin.z <= bmax.z &&
           bmin.z <= amax.z;
}

void FillPhysent(ServerState &sv, physent_t &pe, edict_t *e, int number) {
    const entvars_t &v = e->v;
    // The physent array is reused from move to move, so the record is cleared first; otherwise a
    // field not set below would keep the value of an entity from an earlier move.
    pe = physent_t{};
    std::snprintf(pe.name, sizeof(pe.name), "%s", (v.flags & FL_CLIENT) ? "player" : sv.String(v.classname));
    // Nonzero only for the player slots: with 32 clients, entity 5 gives 5 and entity 40 gives 0.
    pe.player = (number >= 1 && number <= TheEngine().globals.maxClients) ? number : 0;
    pe.origin = v.origin;
    if (v.solid == SOLID_BSP) {
        const BrushModel *brush = sv.world.BrushModelOf(e);
        // The brush's distance from the first model is its index in the map, which ModelHandle
        // turns into the handle that the model callbacks recognise.
        if (brush != nullptr) pe.model = sv.world.ModelHandle(static_cast<size_t>(brush - &sv.world.Map().models[0]));
    }
    pe.mins = v.mins;
    pe.maxs = v.maxs;
    // The entity number is the way back from a physent index: ReadBack uses it for the ground
    // entity and TraceTexture for the surface.
    pe.info = number;
    pe.angles = v.angles;
    pe.solid = v.solid;
    pe.skin = v.skin;
    pe.rendermode = v.rendermode;
    pe.frame = v.frame;
    pe.sequence = v.sequence;
    std::memcpy(pe.controller, v.controller, sizeof(pe.controller));
    std::memcpy(pe.blending, v.blending, sizeof(pe.blending));
    pe.movetype = v.movetype;
    pe.takedamage = static_cast<int>(v.takedamage);
    pe.blooddecal = 0;
    pe.team = v.team;
    pe.classnumber = v.playerclass;
    pe.iuser1 = v.iuser1, pe.iuser2 = v.iuser2, pe.iuser3 = v.iuser3, pe.iuser4 = v.iuser4;
    pe.fuser1 = v.fuser1, pe.fuser2 = v.fuser2, pe.fuser3 = v.fuser3, pe.fuser4 = v.fuser4;
    pe.vuser1 = v.vuser1, pe.vuser2 = v.vuser2, pe.vuser3 = v.vuser3, pe.vuser4 = v.vuser4;
}

// Whether entity e is one of the player's physents.
bool IsPhysentOf(const edict_t *e, const edict_t *player, const Vector &reachMin, const Vector &reachMax) {
    const entvars_t &v = e->v;
    // An entity the player owns, such as a projectile just fired, must not block the player.
    if (e->free || e == player || v.owner == player) return false;
    if (v.solid != SOLID_BSP && v.solid != SOLID_BBOX && v.solid != SOLID_SLIDEBOX) return false;
    // Dead players can be walked through.
    if ((v.flags & FL_CLIENT) && v.health <= 0.0f) return false;
    if (v.mins == v.maxs) return false;
    // A brush flagged FL_MONSTERCLIP stops monsters only, so it is no obstacle to a player's move.
    if (v.solid == SOLID_BSP && (v.flags & FL_MONSTERCLIP)) return false;
    return BoxesMeet(v.absmin, v.absmax, reachMin, reachMax);
}

void AddPhysents(ServerState &sv, playermove_t &pm, edict_t *player) {
    // The world is always physent 0, so an onground of 0 means standing on the map, and the
    // entities found nearby start at 1.
    pm.numphysent = 1;
    FillPhysent(sv, pm.physents[0], sv.Edict(0), 0);
    // Set outright, since FillPhysent gives a model only to an entity whose solid is SOLID_BSP.
    pm.physents[0].model = sv.world.ModelHandle(0);
    const Vector reach(kPhysentReach, kPhysentReach, kPhysentReach);
    // The reach is measured from the player's linked box, which must be up to date; MovePlayer
    // links the player again after each move for this reason. An absmin.x of 100 gives a
    // reachMin.x of -156.
    const Vector reachMin = player->v.absmin - reach, reachMax = player->v.absmax + reach;
    // The solid entities linked near it, from the area nodes, in the order of their index.
    std::vector<int> &near = TheMoves().nearby;
    sv.world.SolidEntitiesInBox(reachMin, reachMax, &near);
    // When the array is full the rest are left out, which are those with the highest index.
    for (size_t k = 0; k < near.size() && pm.numphysent < MAX_PHYSENTS; ++k) {
        const int i = near[k];
        // Entity 0 is skipped because the world already has its place.
        if (i <= 0 || i >= TheEngine().globals.maxEntities) continue;
        edict_t *e = sv.Edict(i);
        if (IsPhysentOf(e, player, reachMin, reachMax)) FillPhysent(sv, pm.physents[pm.numphysent++], e, i);
    }
    // Emptied so that the game's loops over these lists do not read entries nobody filled.
    pm.nummoveent = 0;
    pm.numvisent = 0;
}

// ---- The player's entity into the move, and back ----

void FillFromPlayer(ServerState &sv, playermove_t &pm, edict_t *player, const usercmd_t &cmd, float frametime,
                    double time) {
    const entvars_t &v = player->v;
    // The move counts players from 0 and entities from 1: entity 1 is player_index 0.
    pm.player_index = sv.IndexOf(player) - 1;
    pm.server = 1;
    pm.multiplayer = TheEngine().globals.maxClients > 1 ? 1 : 0;
    // The move's time is in milliseconds, while frametime stays in seconds: a time of 12.5 becomes
    // 12500.
    pm.time = static_cast<float>(time * 1000.0);
    pm.frametime = frametime;
    pm.origin = v.origin;
    pm.oldangles = v.v_angle;
    pm.angles = v.v_angle;
    pm.velocity = v.velocity;
    pm.movedir = v.movedir;
    pm.basevelocity = v.basevelocity;
    pm.view_ofs = v.view_ofs;
    pm.punchangle = v.punchangle;
    pm.flDuckTime = static_cast<float>(v.flDuckTime);
    pm.bInDuck = v.bInDuck;
    pm.flTimeStepSound = v.flTimeStepSound;
    pm.iStepLeft = v.iStepLeft;
    pm.flFallVelocity = v.flFallVelocity;
    pm.flSwimTime = static_cast<float>(v.flSwimTime);
    pm.effects = v.effects;
    pm.flags = v.flags;
    // Hull 1 is the ducked one and 0 the standing one, so the traces start with the box that fits
    // the player's present stance.
    pm.usehull = (v.flags & FL_DUCKING) ? 1 : 0;
    pm.gravity = v.gravity;
    pm.friction = v.friction;
    pm.oldbuttons = v.oldbuttons;
    // The entity keeps the water jump's time in teleport_time; ReadBack stores it there again.
    pm.waterjumptime = v.teleport_time;
    pm.dead = v.health <= 0.0f ? 1 : 0;
    pm.deadflag = v.deadflag;
    pm.spectator = 0;
    pm.movetype = v.movetype;
    // The move starts in the air, and the game has to find the ground itself. If it leaves -1,
    // ReadBack clears FL_ONGROUND.
    pm.onground = -1;
    pm.waterlevel = v.waterlevel;
    pm.watertype = v.watertype;
    pm.maxspeed = CvarValue(sv, "sv_maxspeed", 320);
    pm.clientmaxspeed = v.maxspeed;
    pm.iuser1 = v.iuser1, pm.iuser2 = v.iuser2, pm.iuser3 = v.iuser3, pm.iuser4 = v.iuser4;
    pm.fuser1 = v.fuser1, pm.fuser2 = v.fuser2, pm.fuser3 = v.fuser3, pm.fuser4 = v.fuser4;
    pm.vuser1 = v.vuser1, pm.vuser2 = v.vuser2, pm.vuser3 = v.vuser3, pm.vuser4 = v.vuser4;
    pm.cmd = cmd;
    // With the count back at zero, the list holds only this move's touches when MovePlayer
    // returns.
    pm.numtouch = 0;
    pm.physinfo[0] = '\0';
    ReadMovevars(sv, TheMoves().movevars);
    pm.movevars = &TheMoves().movevars;
    pm.runfuncs = 1;
    AddPhysents(sv, pm, player);
    SetCallbacks(pm);
}

void ReadBack(ServerState &sv, const playermove_t &pm, edict_t *player) {
    entvars_t &v = player->v;
    v.deadflag = pm.deadflag;
    v.effects = pm.effects;
    v.teleport_time = pm.waterjumptime;
    v.waterlevel = pm.waterlevel;
    v.watertype = pm.watertype;
    // This must come before the onground test, which corrects FL_ONGROUND in the copied flags;
    // copied later, the flags would undo that correction.
    v.flags = pm.flags;
    v.friction = pm.friction;
    v.movetype = pm.movetype;
    v.maxspeed = pm.clientmaxspeed;
    v.iStepLeft = pm.iStepLeft;
    v.view_ofs = pm.view_ofs;
    v.movedir = pm.movedir;
    v.punchangle = pm.punchangle;
    if (pm.onground == -1) {
        v.flags &= ~FL_ONGROUND;
    } else if (pm.onground >= 0 && pm.onground < pm.numphysent) {
        v.flags |= FL_ONGROUND;
        v.groundentity = sv.Edict(pm.physents[pm.onground].info);
    }
    v.origin = pm.origin;
    v.velocity = pm.velocity;
    v.basevelocity = pm.basevelocity;
    // With fixangle set, the server has imposed an angle on the player, and the angles of this
    // command must not overwrite it.
    if (!v.fixangle) {
        v.v_angle = pm.angles;
        v.angles = pm.angles;
        // The body tilts by a third of the view's pitch with the sign reversed: a view pitch of 30
        // gives a body pitch of -10.
        v.angles.x = -pm.angles.x / 3.0f;
    }
    v.bInDuck = pm.bInDuck;
    // The entity holds whole numbers here, so the fraction of the move's float is dropped;
    // flSwimTime below is treated the same way.
    v.flDuckTime = static_cast<int>(pm.flDuckTime);
    v.flTimeStepSound = pm.flTimeStepSound;
    v.flFallVelocity = pm.flFallVelocity;
    v.flSwimTime = static_cast<int>(pm.flSwimTime);
    // The buttons of the command just run become the old ones, so the next move can tell a fresh
    // press from a held button.
    v.oldbuttons = pm.cmd.buttons;
    v.iuser1 = pm.iuser1, v.iuser2 = pm.iuser2, v.iuser3 = pm.iuser3, v.iuser4 = pm.iuser4;
    v.fuser1 = pm.fuser1, v.fuser2 = pm.fuser2, v.fuser3 = pm.fuser3, v.fuser4 = pm.fuser4;
    v.vuser1 = pm.vuser1, v.vuser2 = pm.vuser2, v.vuser3 = pm.vuser3, v.vuser4 = pm.vuser4;
    // The box of the hull in use, linked where the player now stands.
    const int hull = pm.usehull >= 0 && pm.usehull < 4 ? pm.usehull : 0;
    // usehull is read after the move, so a player who ducked or stood up during it gets the new
    // box before MovePlayer links the entity.
    v.mins = Vector(pm.player_mins[hull]);
    v.maxs = Vector(pm.player_maxs[hull]);
    v.size = v.maxs - v.mins;
}

}  // namespace

void InitPlayerMovement(ServerState &sv) {
    playermove_t &pm = Move();
    for (int hull = 0; hull < 4; ++hull) {
        // The game writes straight into the move's arrays, and a zero result means it gave nothing
        // for that hull. The fallback works hull by hull, so a game may define only some of them.
        if (sv.routedGameTable.pfnGetHullBounds(hull, pm.player_mins[hull], pm.player_maxs[hull])) continue;
        std::memcpy(pm.player_mins[hull], kEngineHullMins[hull], sizeof(pm.player_mins[hull]));
        std::memcpy(pm.player_maxs[hull], kEngineHullMaxs[hull], sizeof(pm.player_maxs[hull]));
    }
    ReadMovevars(sv, TheMoves().movevars);
    pm.movevars = &TheMoves().movevars;
    SetCallbacks(pm);
    // Last, so the game finds hulls, variables and callbacks ready. Game code commonly keeps this
    // pointer, and it stays good because every later move fills the same record.
    sv.routedGameTable.pfnPM_Init(&pm);
}

const playermove_t &MovePlayer(ServerState &sv, edict_t *player, const usercmd_t &cmd, float frametime, double time) {
    playermove_t &pm = Move();
    FillFromPlayer(sv, pm, player, cmd, frametime, time);
    // The second argument tells the game that it runs as the server.
    sv.routedGameTable.pfnPM_Move(&pm, 1);
    ReadBack(sv, pm, player);
    // The order matters: the entity is linked with the origin and box ReadBack just stored, and
    // the triggers are then looked for at the new place, not the old one.
    LinkEntity(player);
    TouchTriggersOf(sv, player);
    // A reference to the shared record, not a copy: the caller must use its touches before the
    // next move fills it again.
    return pm;
}

}  // namespace sandbox
