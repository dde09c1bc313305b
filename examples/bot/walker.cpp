// Walker: a small Metamod bot, the worked example of testing a bot in the sandbox. The server
// command walker_add adds a bot (a fake client the plugin connects itself), which walks round a
// square of four corners with pfnRunPlayerMove, once a frame; when it is blocked it notes the
// collision and strafes along what stopped it. At its first corner it says a line through the
// game's ClientCommand, answering pfnCmd_Argc/Argv/Args from its own engine hooks meanwhile, as
// bot plugins make their bots type. walker_status reports it; walker_kick removes it with
// "kick # USERID", as bot plugins do.
//
// It is built as any plugin is, against the platform's records (here Quorbex's own copy of
// them); nothing in it knows the sandbox.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "../../sdk/current.h"

#if defined(_WIN32)
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

enginefuncs_t engine;
globalvars_t *globals;
meta_globals_t *metaGlobals;
gamedll_funcs_t *gameFuncs;

plugin_info_t info = {"5:13", "Walker", "1.0", "2027/01/02", "Quorbex", "", "WALKER", PT_ANYTIME, PT_ANYPAUSE};

constexpr float kSpeed = 320.0f;
constexpr float kCorners[4][2] = {{256, -256}, {256, 256}, {-256, 256}, {-256, -256}};
constexpr int kJump = 1 << 1;  // IN_JUMP

struct Bot {
    edict_t *edict = nullptr;
    int corner = 0;        // the corner it walks to
    int cornersTurned = 0;
    int collisions = 0;
    int stepsUp = 0;
    int strafeFrames = 0;  // left of the strafe along what blocked it
    float lastX = 0, lastY = 0, lastZ = 0;
    bool said = false;
} bot;

// While the bot types a line, the words the game reads of it.
const char *typedWords[2] = {nullptr, nullptr};
const char *typedArgs = nullptr;
int typedCount = 0;

void Print(const char *text) { engine.pfnServerPrint(text); }

// The bot "types" a line: the game's ClientCommand runs for it with the words of the line.
void BotCommand(const char *command, const char *args) {
    typedWords[0] = command;
    typedWords[1] = args;
    typedArgs = args;
    typedCount = 2;
    gameFuncs->dllapi_table->pfnClientCommand(bot.edict);
    typedCount = 0;
}

int CmdArgc() {
    if (typedCount == 0) {
        metaGlobals->mres = MRES_IGNORED;
        return 0;
    }
    metaGlobals->mres = MRES_SUPERCEDE;
    return typedCount;
}
const char *CmdArgv(int argc) {
    if (typedCount == 0) {
        metaGlobals->mres = MRES_IGNORED;
        return nullptr;
    }
    metaGlobals->mres = MRES_SUPERCEDE;
    return argc >= 0 && argc < typedCount ? typedWords[argc] : "";
}
const char *CmdArgs() {
    if (typedCount == 0) {
        metaGlobals->mres = MRES_IGNORED;
        return nullptr;
    }
    metaGlobals->mres = MRES_SUPERCEDE;
    return typedArgs;
}

void AddBot() {
    if (bot.edict != nullptr) {
        Print("walker: a walker is already in the game\n");
        return;
    }
    edict_t *e = engine.pfnCreateFakeClient("Walker");
    if (e == nullptr) {
        Print("walker: the server is full\n");
        return;
    }
    char reject[128] = "";
    if (!gameFuncs->dllapi_table->pfnClientConnect(e, "Walker", "127.0.0.1", reject)) {
        char line[192];
        std::snprintf(line, sizeof(line), "walker: the game refused the bot: %s\n", reject);
        Print(line);
        return;
    }
    gameFuncs->dllapi_table->pfnClientPutInServer(e);
    bot = Bot();
    bot.edict = e;
    bot.lastX = e->v.origin.x, bot.lastY = e->v.origin.y, bot.lastZ = e->v.origin.z;
    char line[128];
    std::snprintf(line, sizeof(line), "walker: added Walker as client %d\n", engine.pfnIndexOfEdict(e));
    Print(line);
}

// What happened since the last frame: a step up, a collision.
void NoteMove(const entvars_t &v) {
    const float dx = v.origin.x - bot.lastX, dy = v.origin.y - bot.lastY, dz = v.origin.z - bot.lastZ;
    char line[128];
    if ((v.flags & FL_ONGROUND) && dz > 4.0f && dz <= 18.0f) {
        if (bot.stepsUp++ == 0) {
            std::snprintf(line, sizeof(line), "walker: stepped up %.0f units\n", dz);
            Print(line);
        }
    }
    if (bot.strafeFrames == 0 && std::sqrt(dx * dx + dy * dy) < 0.5f && (v.flags & FL_ONGROUND)) {
        if (bot.collisions++ == 0) {
            std::snprintf(line, sizeof(line), "walker: blocked at (%.0f %.0f), strafing\n", v.origin.x, v.origin.y);
            Print(line);
        }
        bot.strafeFrames = 10;
    }
    bot.lastX = v.origin.x, bot.lastY = v.origin.y, bot.lastZ = v.origin.z;
}

// Once a frame: toward the corner, strafing right for a while after a collision.
void WalkBot() {
    entvars_t &v = bot.edict->v;
    if (v.health <= 0.0f) {
        engine.pfnRunPlayerMove(bot.edict, v.v_angle.Base(), 0, 0, 0, 0, 0, 0);
        return;
    }
    NoteMove(v);
    const float dx = kCorners[bot.corner][0] - v.origin.x, dy = kCorners[bot.corner][1] - v.origin.y;
    if (dx * dx + dy * dy < 24.0f * 24.0f) {
        bot.corner = (bot.corner + 1) % 4;
        ++bot.cornersTurned;
        if (!bot.said) {
            bot.said = true;
            BotCommand("say", "I walked a corner");
        }
    }
    const float yaw = std::atan2(kCorners[bot.corner][1] - v.origin.y, kCorners[bot.corner][0] - v.origin.x);
    // A bot's view is its own to set: the engine keeps its fixangle, so it takes no command's.
    v.v_angle = Vector(0.0f, yaw * 180.0f / 3.14159265f, 0.0f);
    v.angles = v.v_angle;
    const float side = bot.strafeFrames > 0 ? kSpeed : 0.0f;
    if (bot.strafeFrames > 0) --bot.strafeFrames;
    const int msec = static_cast<int>(globals->frametime * 1000.0f + 0.5f);
    engine.pfnRunPlayerMove(bot.edict, v.v_angle.Base(), kSpeed, side, 0.0f, 0, 0,
                            static_cast<byte>(msec > 255 ? 255 : msec));
}

void StartFrame() {
    if (bot.edict != nullptr) WalkBot();
    metaGlobals->mres = MRES_IGNORED;
}

// The game has let the bot go (kicked, or dropped at a map change).
void ClientDisconnect(edict_t *e) {
    if (e == bot.edict) {
        bot = Bot();
        Print("walker: Walker left the game\n");
    }
    metaGlobals->mres = MRES_IGNORED;
}

void Status() {
    if (bot.edict == nullptr) {
        Print("walker: no walker in the game\n");
        return;
    }
    const entvars_t &v = bot.edict->v;
    char line[256];
    std::snprintf(line, sizeof(line),
                  "walker: at (%.0f %.0f %.0f), %d corners turned, %d collisions, %d steps up, health %.0f\n",
                  v.origin.x, v.origin.y, v.origin.z, bot.cornersTurned, bot.collisions, bot.stepsUp, v.health);
    Print(line);
}

void Kick() {
    if (bot.edict == nullptr) {
        Print("walker: no walker in the game\n");
        return;
    }
    char command[64];
    std::snprintf(command, sizeof(command), "kick # %d\n", engine.pfnGetPlayerUserId(bot.edict));
    engine.pfnServerCommand(command);
}

int GetEntityAPI2(DLL_FUNCTIONS *table, int *) {
    table->pfnStartFrame = StartFrame;
    table->pfnClientDisconnect = ClientDisconnect;
    return 1;
}
int GetEngineFunctions(enginefuncs_t *table, int *) {
    table->pfnCmd_Argc = CmdArgc;
    table->pfnCmd_Argv = CmdArgv;
    table->pfnCmd_Args = CmdArgs;
    return 1;
}

}  // namespace

EXPORT void HOST_STDCALL GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    std::memcpy(&engine, pengfuncsFromEngine, sizeof(engine));
    globals = pGlobals;
}

EXPORT int Meta_Query(char *, plugin_info_t **plinfo, mutil_funcs_t *) {
    *plinfo = &info;
    return 1;
}

EXPORT int Meta_Attach(PLUG_LOADTIME, META_FUNCTIONS *pFunctionTable, meta_globals_t *pMGlobals,
                       gamedll_funcs_t *pGamedllFuncs) {
    metaGlobals = pMGlobals;
    gameFuncs = pGamedllFuncs;
    pFunctionTable->pfnGetEntityAPI2 = GetEntityAPI2;
    pFunctionTable->pfnGetEngineFunctions = GetEngineFunctions;
    engine.pfnAddServerCommand(const_cast<char *>("walker_add"), AddBot);
    engine.pfnAddServerCommand(const_cast<char *>("walker_status"), Status);
    engine.pfnAddServerCommand(const_cast<char *>("walker_kick"), Kick);
    return 1;
}

EXPORT int Meta_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
