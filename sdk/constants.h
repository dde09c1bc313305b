// Numbers fixed by the engine and the game: message destinations, temporary entities,
// console variable flags, entity flags, movement, damage, contents and hulls.
#pragma once

// Message destinations.
constexpr int MSG_BROADCAST = 0;
constexpr int MSG_ONE = 1;
constexpr int MSG_ALL = 2;
constexpr int MSG_INIT = 3;
constexpr int MSG_PVS = 4;
constexpr int MSG_PAS = 5;
constexpr int MSG_PVS_R = 6;
constexpr int MSG_PAS_R = 7;
constexpr int MSG_ONE_UNRELIABLE = 8;
constexpr int MSG_SPEC = 9;

// Engine message types below this number are the engine's own; user messages start here.
constexpr int SVC_TEMPENTITY = 23;
constexpr int SVC_PRINT = 8;         // a text to the client's console
constexpr int SVC_CENTERPRINT = 26;  // a text to the centre of its screen

// Where pfnClientPrintf puts its text.
enum PRINT_TYPE : int { print_console = 0, print_center = 1, print_chat = 2 };
constexpr int FIRST_USER_MSG = 64;
constexpr int MAX_USER_MSG_DATA = 192;

constexpr int TE_BEAMPOINTS = 0;
constexpr int TE_TEXTMESSAGE = 29;  // a text on the screen (the host's CenterSay)

constexpr int FCVAR_EXTDLL = 8;

// Entity flags.
constexpr int FL_FLY = 1 << 0;
constexpr int FL_SWIM = 1 << 1;
constexpr int FL_CONVEYOR = 1 << 2;
constexpr int FL_CLIENT = 1 << 3;
constexpr int FL_INWATER = 1 << 4;
constexpr int FL_MONSTER = 1 << 5;
constexpr int FL_GODMODE = 1 << 6;
constexpr int FL_NOTARGET = 1 << 7;
constexpr int FL_SKIPLOCALHOST = 1 << 8;
constexpr int FL_ONGROUND = 1 << 9;
constexpr int FL_PARTIALGROUND = 1 << 10;
constexpr int FL_WATERJUMP = 1 << 11;
constexpr int FL_FROZEN = 1 << 12;
constexpr int FL_FAKECLIENT = 1 << 13;
constexpr int FL_DUCKING = 1 << 14;
constexpr int FL_FLOAT = 1 << 15;
constexpr int FL_GRAPHED = 1 << 16;
constexpr int FL_IMMUNE_WATER = 1 << 17;
constexpr int FL_IMMUNE_SLIME = 1 << 18;
constexpr int FL_IMMUNE_LAVA = 1 << 19;
constexpr int FL_PROXY = 1 << 20;
constexpr int FL_ALWAYSTHINK = 1 << 21;
constexpr int FL_BASEVELOCITY = 1 << 22;
constexpr int FL_MONSTERCLIP = 1 << 23;
constexpr int FL_ONTRAIN = 1 << 24;
constexpr int FL_WORLDBRUSH = 1 << 25;
constexpr int FL_SPECTATOR = 1 << 26;
constexpr int FL_THIRDPARTYBOT = 1 << 27;
constexpr int FL_CUSTOMENTITY = 1 << 29;
constexpr int FL_KILLME = 1 << 30;
constexpr int FL_DORMANT = static_cast<int>(0x80000000u);

// Movement types.
constexpr int MOVETYPE_NONE = 0;
constexpr int MOVETYPE_WALK = 3;
constexpr int MOVETYPE_STEP = 4;
constexpr int MOVETYPE_FLY = 5;
constexpr int MOVETYPE_TOSS = 6;
constexpr int MOVETYPE_PUSH = 7;
constexpr int MOVETYPE_NOCLIP = 8;
constexpr int MOVETYPE_FLYMISSILE = 9;
constexpr int MOVETYPE_BOUNCE = 10;
constexpr int MOVETYPE_BOUNCEMISSILE = 11;
constexpr int MOVETYPE_FOLLOW = 12;
constexpr int MOVETYPE_PUSHSTEP = 13;

// Solidity.
constexpr int SOLID_NOT = 0;
constexpr int SOLID_TRIGGER = 1;
constexpr int SOLID_BBOX = 2;
constexpr int SOLID_SLIDEBOX = 3;
constexpr int SOLID_BSP = 4;

// Damage modes (the field is a float).
constexpr float DAMAGE_NO = 0.0f;
constexpr float DAMAGE_YES = 1.0f;
constexpr float DAMAGE_AIM = 2.0f;

// Dead flags.
constexpr int DEAD_NO = 0;
constexpr int DEAD_DYING = 1;
constexpr int DEAD_DEAD = 2;

// Point contents.
constexpr int CONTENTS_EMPTY = -1;
constexpr int CONTENTS_SOLID = -2;
constexpr int CONTENTS_WATER = -3;
constexpr int CONTENTS_SLIME = -4;
constexpr int CONTENTS_LAVA = -5;
constexpr int CONTENTS_SKY = -6;
constexpr int CONTENTS_ORIGIN = -7;
constexpr int CONTENTS_CLIP = -8;
constexpr int CONTENTS_CURRENT_0 = -9;
constexpr int CONTENTS_CURRENT_90 = -10;
constexpr int CONTENTS_CURRENT_180 = -11;
constexpr int CONTENTS_CURRENT_270 = -12;
constexpr int CONTENTS_CURRENT_UP = -13;
constexpr int CONTENTS_CURRENT_DOWN = -14;
constexpr int CONTENTS_TRANSLUCENT = -15;
constexpr int CONTENTS_LADDER = -16;
constexpr int CONTENTS_FLYFIELD = -17;
constexpr int CONTENTS_GRAVITY_FLYFIELD = -18;
constexpr int CONTENTS_FOG = -19;

// Hull numbers of the hull trace.
constexpr int point_hull = 0;
constexpr int human_hull = 1;
constexpr int large_hull = 2;
constexpr int head_hull = 3;

// Trace flags, the monster-ignoring argument of the trace calls.
constexpr int dont_ignore_monsters = 0;
constexpr int ignore_monsters = 1;
constexpr int ignore_glass = 0x100;

// Alert types.
enum ALERT_TYPE : int {
    at_notice = 0,
    at_console = 1,
    at_aiconsole = 2,
    at_warning = 3,
    at_error = 4,
    at_logged = 5,
};
static_assert(sizeof(ALERT_TYPE) == 4, "ALERT_TYPE is a four-byte int");
