// Hello: a small Metamod plugin, the worked example of testing a plugin in the sandbox. It greets
// each player who enters (a post hook), turns away a client named "Intruder" (a pre hook that
// supersedes the game's ClientConnect), counts the chat lines the game sends (an engine hook),
// and answers the server command hello_count.
//
// It is built as any plugin is, against the platform's records (here Quorbex's own copy of
// them); nothing in it knows the sandbox.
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
mutil_funcs_t *util;
int greeted = 0, turnedAway = 0, messages = 0;

plugin_info_t info = {"5:13", "Hello", "1.0", "2026/12/25", "Quorbex", "", "HELLO", PT_ANYTIME, PT_ANYPAUSE};

// Pre hook: a client named "Intruder" is refused before the game hears of it.
qboolean ClientConnect(edict_t *, const char *name, const char *, char reject[128]) {
    if (name != nullptr && std::strcmp(name, "Intruder") == 0) {
        std::snprintf(reject, 128, "%s", "no intruders");
        ++turnedAway;
        metaGlobals->mres = MRES_SUPERCEDE;
        return 0;
    }
    metaGlobals->mres = MRES_IGNORED;
    return 1;
}

// Post hook: the game has put the player in; greet it on the server console.
void ClientPutInServer(edict_t *player) {
    char line[128];
    std::snprintf(line, sizeof(line), "Hello, %s!\n", globals->pStringBase + player->v.netname);
    engine.pfnServerPrint(line);
    ++greeted;
    metaGlobals->mres = MRES_IGNORED;
}

// Engine hook: every message the game begins.
void MessageBegin(int, int, const float *, edict_t *) {
    ++messages;
    metaGlobals->mres = MRES_IGNORED;
}

void HelloCount() {
    char line[128];
    std::snprintf(line, sizeof(line), "hello: %d greeted, %d turned away, %d messages from the game\n", greeted,
                  turnedAway, messages);
    engine.pfnServerPrint(line);
}

int GetEntityAPI2(DLL_FUNCTIONS *table, int *) {
    table->pfnClientConnect = ClientConnect;
    return 1;
}
int GetEntityAPI2_Post(DLL_FUNCTIONS *table, int *) {
    table->pfnClientPutInServer = ClientPutInServer;
    return 1;
}
int GetEngineFunctions(enginefuncs_t *table, int *) {
    table->pfnMessageBegin = MessageBegin;
    return 1;
}

}  // namespace

EXPORT void HOST_STDCALL GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    std::memcpy(&engine, pengfuncsFromEngine, sizeof(engine));
    globals = pGlobals;
}

EXPORT int Meta_Query(char *, plugin_info_t **plinfo, mutil_funcs_t *pMetaUtilFuncs) {
    *plinfo = &info;
    util = pMetaUtilFuncs;
    return 1;
}

EXPORT int Meta_Attach(PLUG_LOADTIME, META_FUNCTIONS *pFunctionTable, meta_globals_t *pMGlobals, gamedll_funcs_t *) {
    metaGlobals = pMGlobals;
    pFunctionTable->pfnGetEntityAPI2 = GetEntityAPI2;
    pFunctionTable->pfnGetEntityAPI2_Post = GetEntityAPI2_Post;
    pFunctionTable->pfnGetEngineFunctions = GetEngineFunctions;
    engine.pfnAddServerCommand(const_cast<char *>("hello_count"), HelloCount);
    return 1;
}

EXPORT int Meta_Detach(PLUG_LOADTIME, PL_UNLOAD_REASON) { return 1; }
