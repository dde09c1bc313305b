// The exported entry points: engine functions, the version handshake, attach and detach.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/outbox.h"
#include "../output/print.h"
#include "registration.h"

enginefuncs_t g_engfuncs;
globalvars_t *gpGlobals;
mutil_funcs_t *gpMetaUtilFuncs;
meta_globals_t *gpMetaGlobals;
gamedll_funcs_t *gpGamedllFuncs;

// __DATE__ has exactly the "Nov  9 2004" form: month, day right-aligned in two, year.
plugin_info_t Plugin_info = {
    META_INTERFACE_VERSION,      // ifvers
    "Quorbex",                   // name
    __DATE__,                    // version
    __DATE__,                    // date
    "The Quorbex developers",    // author
    "https://quorbex.invalid/",  // url
    "QUORBEX",                   // logtag
    PT_CHANGELEVEL,              // loadable
    PT_ANYTIME,                  // unloadable
};

#if defined(_WIN32)
#define QUORBEX_EXPORT extern "C"
#else
#define QUORBEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

QUORBEX_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
QUORBEX_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);
// Not exported: the host reaches it through the table-query record only.
static int GetEntityAPI2_Post(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);

static META_FUNCTIONS gMetaFunctionTable = {
    nullptr, nullptr, GetEntityAPI2, GetEntityAPI2_Post, nullptr, nullptr, GetEngineFunctions, nullptr,
};

QUORBEX_EXPORT void HOST_STDCALL GiveFnptrsToDll(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals) {
    std::memcpy(&g_engfuncs, pengfuncsFromEngine, sizeof(enginefuncs_t));
    gpGlobals = pGlobals;
}

// Where a report goes besides the server console: the host's log or its error log.
enum class HostLog { Message, Error };

// One line to the server console and the same line to the host's log.
static void Report(HostLog log, const char *fmt, ...) QUORBEX_PRINTF(2, 3);
static void Report(HostLog log, const char *fmt, ...) {
    char szLine[kOutputBufferSize];
    va_list args;
    va_start(args, fmt);
    FormatHostText(szLine, fmt, args);
    va_end(args);
    gpMetaUtilFuncs->pfnLogConsole(PLID, "%s", szLine);
    if (log == HostLog::Message)
        gpMetaUtilFuncs->pfnLogMessage(PLID, "%s", szLine);
    else
        gpMetaUtilFuncs->pfnLogError(PLID, "%s", szLine);
}

// Reads "major:minor"; a number that cannot be read stays 0.
static void ReadInterfaceVersion(const char *text, int *major, int *minor) {
    *major = 0;
    *minor = 0;
    std::sscanf(text, "%d:%d", major, minor);
}

QUORBEX_EXPORT int Meta_Query(char *interfaceVersion, plugin_info_t **plinfo, mutil_funcs_t *pMetaUtilFuncs) {
    gpMetaUtilFuncs = pMetaUtilFuncs;
    *plinfo = PLID;

    if (std::strcmp(interfaceVersion, Plugin_info.ifvers) == 0) return 1;

    Report(HostLog::Message, "%s: meta-interface version mismatch (metamod: %s, %s: %s)", Plugin_info.name,
           Printable(interfaceVersion), Plugin_info.name, Plugin_info.ifvers);

    int hostMajor, hostMinor, ourMajor, ourMinor;
    ReadInterfaceVersion(interfaceVersion, &hostMajor, &hostMinor);
    ReadInterfaceVersion(Plugin_info.ifvers, &ourMajor, &ourMinor);

    if (ourMajor > hostMajor || (ourMajor == hostMajor && ourMinor > hostMinor)) {
        Report(HostLog::Error, "metamod version is too old for this plugin; update metamod");
        return 0;
    }
    if (ourMajor < hostMajor) {
        Report(HostLog::Error,
               "metamod version is incompatible with this plugin; please find a newer version of this plugin");
        return 0;
    }
    return 1;
}

QUORBEX_EXPORT int Meta_Attach(PLUG_LOADTIME now, META_FUNCTIONS *pFunctionTable, meta_globals_t *pMGlobals,
                               gamedll_funcs_t *pGamedllFuncs) {
    if (now > Plugin_info.loadable) {
        Report(HostLog::Error, "%s: plugin NOT attaching (can't load plugin right now)", Plugin_info.name);
        return 0;
    }

    gpMetaGlobals = pMGlobals;
    std::memcpy(pFunctionTable, &gMetaFunctionTable, sizeof(META_FUNCTIONS));
    gpGamedllFuncs = pGamedllFuncs;

    Report(HostLog::Message, "%s: plugin attaching", Plugin_info.name);

    RegisterCommands();
    RegisterConsoleVariables();
    return 1;
}

QUORBEX_EXPORT int Meta_Detach(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (now > Plugin_info.unloadable && reason != PNL_CMD_FORCED) {
        Report(HostLog::Error, "%s: plugin NOT detaching (can't unload plugin right now)", Plugin_info.name);
        return 0;
    }
    // What still waits for the local player goes with the library: said, as at a map change.
    DiscardOutbox("the plugin was unloaded");
    return 1;
}

QUORBEX_EXPORT int GetEntityAPI2(DLL_FUNCTIONS *pFunctionTable, int * /*interfaceVersion*/) {
    FillGameHookTable(pFunctionTable);
    return 1;
}

static int GetEntityAPI2_Post(DLL_FUNCTIONS *pFunctionTable, int * /*interfaceVersion*/) {
    FillGamePostHookTable(pFunctionTable);
    return 1;
}

QUORBEX_EXPORT int GetEngineFunctions(enginefuncs_t *pengfuncsFromEngine, int * /*interfaceVersion*/) {
    FillEngineHookTable(pengfuncsFromEngine);
    return 1;
}

#if defined(_WIN32)
#include <windows.h>
// The library's own load and unload entry: nothing to do.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
