// The exported entry points: engine functions, the version handshake, attach and detach.
#include <cstdio>
#include <cstring>

#include "hostapi.h"
#include "registration.h"

// These globals are filled in stages: GiveFnptrsToDll sets the first two, Meta_Query stores the
// utility pointer before its first log line, and Meta_Attach sets the last two once the load time
// is accepted. Code that uses one must not run before its stage.
enginefuncs_t g_engfuncs;
globalvars_t *gpGlobals;
mutil_funcs_t *gpMetaUtilFuncs;
meta_globals_t *gpMetaGlobals;
gamedll_funcs_t *gpGamedllFuncs;

// __DATE__ has exactly the "Nov  9 2004" form: month, day right-aligned in two, year.
plugin_info_t Plugin_info = {
    META_INTERFACE_VERSION,
    "Quorbex",
    __DATE__,
    __DATE__,
    "The Quorbex developers",
    "https://quorbex.invalid/",
    "QUORBEX",
    PT_CHANGELEVEL,
    PT_ANYTIME,
};

#if defined(_WIN32)
#define QUORBEX_EXPORT extern "C"
#else
// C linkage keeps the names unmangled, since the host finds entry points by name; default
// visibility keeps them findable even in a build that hides symbols.
#define QUORBEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QUORBEX_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
QUORBEX_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);

// The slots are positional. A null tells Metamod that the plugin offers no table of that kind;
// only the game-DLL and engine tables are supplied, both in their pre-call slots.
static META_FUNCTIONS gMetaFunctionTable = {
    nullptr, nullptr, GetEntityAPI2, nullptr, nullptr, nullptr, GetEngineFunctions, nullptr,
};

QUORBEX_EXPORT void HOST_STDCALL GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    // The engine's table is copied by value, while the globals stay a pointer, so later reads see
    // the engine's current values.
    std::memcpy(&g_engfuncs, pengfuncsFromEngine, sizeof(enginefuncs_t));
    gpGlobals = pGlobals;
}

// Reads "major:minor"; a number that cannot be read stays 0.
static void ReadInterfaceVersion(const char *text, int *major, int *minor) {
    *major = 0;
    *minor = 0;
    // "5:13" gives 5 and 13, "5" gives 5 and 0, and text without a leading number leaves 0 and 0.
    std::sscanf(text, "%d:%d", major, minor);
}

QUORBEX_EXPORT int Meta_Query(char *interfaceVersion, plugin_info_t **plinfo, mutil_funcs_t *pMetaUtilFuncs) {
    gpMetaUtilFuncs = pMetaUtilFuncs;
    *plinfo = PLID;

    if (std::strcmp(interfaceVersion, Plugin_info.ifvers) == 0) return 1;

    // Reached on any textual difference, so the mismatch is logged even when the numbers below are
    // then accepted.
    gpMetaUtilFuncs->pfnLogConsole(PLID, "%s: meta-interface version mismatch (metamod: %s, %s: %s)",
                                   Plugin_info.name, interfaceVersion, Plugin_info.name, Plugin_info.ifvers);
    gpMetaUtilFuncs->pfnLogMessage(PLID, "%s: meta-interface version mismatch (metamod: %s, %s: %s)",
                                   Plugin_info.name, interfaceVersion, Plugin_info.name, Plugin_info.ifvers);

    int hostMajor, hostMinor, ourMajor, ourMinor;
    ReadInterfaceVersion(interfaceVersion, &hostMajor, &hostMinor);
    ReadInterfaceVersion(Plugin_info.ifvers, &ourMajor, &ourMinor);

    // With ours at 5:13, a host at 5:12 is refused here and one at 6:0 by the next test, while
    // 5:14 passes: a newer minor under the same major is accepted.
    if (ourMajor > hostMajor || (ourMajor == hostMajor && ourMinor > hostMinor)) {
        gpMetaUtilFuncs->pfnLogConsole(PLID, "metamod version is too old for this plugin; update metamod");
        gpMetaUtilFuncs->pfnLogError(PLID, "metamod version is too old for this plugin; update metamod");
        return 0;
    }
    if (ourMajor < hostMajor) {
        gpMetaUtilFuncs->pfnLogConsole(
            PLID, "metamod version is incompatible with this plugin; please find a newer version of this plugin");
        gpMetaUtilFuncs->pfnLogError(
            PLID, "metamod version is incompatible with this plugin; please find a newer version of this plugin");
        return 0;
    }
    return 1;
}

QUORBEX_EXPORT int Meta_Attach(PLUG_LOADTIME now, META_FUNCTIONS *pFunctionTable, meta_globals_t *pMGlobals,
                               gamedll_funcs_t *pGamedllFuncs) {
    // Load times are ordered from most to least restrictive, so with PT_CHANGELEVEL as the limit,
    // startup and level change pass and PT_ANYTIME is refused. The refusal comes before anything
    // is stored or registered.
    if (now > Plugin_info.loadable) {
        gpMetaUtilFuncs->pfnLogConsole(PLID, "%s: plugin NOT attaching (can't load plugin right now)",
                                       Plugin_info.name);
        gpMetaUtilFuncs->pfnLogError(PLID, "%s: plugin NOT attaching (can't load plugin right now)",
                                     Plugin_info.name);
        return 0;
    }

    gpMetaGlobals = pMGlobals;
    // Metamod receives its own copy of the table and calls the two getters through it after
    // attaching.
    std::memcpy(pFunctionTable, &gMetaFunctionTable, sizeof(META_FUNCTIONS));
    gpGamedllFuncs = pGamedllFuncs;

    gpMetaUtilFuncs->pfnLogConsole(PLID, "%s: plugin attaching", Plugin_info.name);
    gpMetaUtilFuncs->pfnLogMessage(PLID, "%s: plugin attaching", Plugin_info.name);

    RegisterCommands();
    RegisterConsoleVariables();
    return 1;
}

QUORBEX_EXPORT int Meta_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    // A forced unload skips the time limit; any other reason is refused when the moment is later
    // than PT_ANYTIME.
    if (now > Plugin_info.unloadable && reason != PNL_CMD_FORCED) {
        gpMetaUtilFuncs->pfnLogConsole(PLID, "%s: plugin NOT detaching (can't unload plugin right now)",
                                       Plugin_info.name);
        gpMetaUtilFuncs->pfnLogError(PLID, "%s: plugin NOT detaching (can't unload plugin right now)",
                                     Plugin_info.name);
        return 0;
    }
    return 1;
}

QUORBEX_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int * /*interfaceVersion*/) {
    FillGameHookTable(pFunctionTable);
    return 1;
}

// Here the parameter is a table to fill with hooks, not the engine's functions to read as in
// GiveFnptrsToDll.
QUORBEX_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int * /*interfaceVersion*/) {
    FillEngineHookTable(pengfuncsFromEngine);
    return 1;
}

#if defined(_WIN32)
#include <windows.h>
// The library's own load and unload entry: nothing to do.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
