// The host's side: plugin information, table queries, per-call globals, the utility table.
#pragma once

#include "dllfuncs.h"
#include "enginefuncs.h"

enum META_RES : int {
    MRES_UNSET = 0,
    MRES_IGNORED = 1,
    MRES_HANDLED = 2,
    MRES_OVERRIDE = 3,
    MRES_SUPERCEDE = 4,
};

enum PLUG_LOADTIME : int {
    PT_NEVER = 0,
    PT_STARTUP = 1,
    PT_CHANGELEVEL = 2,
    PT_ANYTIME = 3,
    PT_ANYPAUSE = 4,
};

enum PL_UNLOAD_REASON : int {
    PNL_NULL = 0,
    PNL_INI_DELETED = 1,
    PNL_FILE_NEWER = 2,
    PNL_COMMAND = 3,
    PNL_CMD_FORCED = 4,
    PNL_DELAYED = 5,
    PNL_PLUGIN = 6,
    PNL_PLG_FORCED = 7,
    PNL_RELOAD = 8,
};

static_assert(sizeof(META_RES) == 4 && sizeof(PLUG_LOADTIME) == 4 && sizeof(PL_UNLOAD_REASON) == 4,
              "host enumerations are four-byte ints");

#define META_INTERFACE_VERSION "5:10"

struct plugin_info_t {
    const char *ifvers;
    const char *name;
    const char *version;
    const char *date;
    const char *author;
    const char *url;
    const char *logtag;
    PLUG_LOADTIME loadable;
    PLUG_LOADTIME unloadable;
};
typedef plugin_info_t *plid_t;

struct NEW_DLL_FUNCTIONS;  // the newer game table; opaque to the plugin

typedef int (*GETENTITYAPI_FN)(DLL_FUNCTIONS *pFunctionTable, int interfaceVersion);
typedef int (*GETENTITYAPI2_FN)(DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
typedef int (*GETNEWDLLFUNCTIONS_FN)(NEW_DLL_FUNCTIONS *pFunctionTable, int *interfaceVersion);
typedef int (*GET_ENGINE_FUNCTIONS_FN)(enginefuncs_t *pengfuncsFromEngine, int *interfaceVersion);

struct META_FUNCTIONS {
    GETENTITYAPI_FN pfnGetEntityAPI;
    GETENTITYAPI_FN pfnGetEntityAPI_Post;
    GETENTITYAPI2_FN pfnGetEntityAPI2;
    GETENTITYAPI2_FN pfnGetEntityAPI2_Post;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions;
    GETNEWDLLFUNCTIONS_FN pfnGetNewDLLFunctions_Post;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions;
    GET_ENGINE_FUNCTIONS_FN pfnGetEngineFunctions_Post;
};

struct meta_globals_t {
    META_RES mres;
    META_RES prev_mres;
    META_RES status;
    void *orig_ret;
    void *override_ret;
};

struct gamedll_funcs_t {
    DLL_FUNCTIONS *dllapi_table;
    NEW_DLL_FUNCTIONS *newapi_table;
};

typedef void (*pfnMutilUnused_t)(void);

struct mutil_funcs_t {
    void (*pfnLogConsole)(plid_t plid, const char *fmt, ...);             // 0
    void (*pfnLogMessage)(plid_t plid, const char *fmt, ...);             // 1
    void (*pfnLogError)(plid_t plid, const char *fmt, ...);               // 2
    void (*pfnLogDeveloper)(plid_t plid, const char *fmt, ...);           // 3
    pfnMutilUnused_t pfnCenterSay;                                        // 4
    pfnMutilUnused_t pfnCenterSayParms;                                   // 5
    pfnMutilUnused_t pfnCenterSayVarargs;                                 // 6
    pfnMutilUnused_t pfnCallGameEntity;                                   // 7
    int (*pfnGetUserMsgID)(plid_t plid, const char *msgname, int *size);  // 8
    const char *(*pfnGetUserMsgName)(plid_t plid, int msgid, int *size);  // 9
    pfnMutilUnused_t pfnGetPluginPath;                                    // 10
    pfnMutilUnused_t pfnGetGameInfo;                                      // 11
};

// The six entry points the host looks up by name.
#if defined(_WIN32)
#define HOST_STDCALL __stdcall
#else
#define HOST_STDCALL
#endif
typedef void(HOST_STDCALL *GIVE_ENGINE_FUNCTIONS_FN)(enginefuncs_t *pengfuncsFromEngine, globalvars_t *pGlobals);
typedef int (*META_QUERY_FN)(char *interfaceVersion, plugin_info_t **plinfo, mutil_funcs_t *pMetaUtilFuncs);
typedef int (*META_ATTACH_FN)(PLUG_LOADTIME now, META_FUNCTIONS *pFunctionTable, meta_globals_t *pMGlobals,
                              gamedll_funcs_t *pGamedllFuncs);
typedef int (*META_DETACH_FN)(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);

#if HOST_ABI_32
static_assert(sizeof(plugin_info_t) == 36, "plugin_info_t size");
static_assert(offsetof(plugin_info_t, ifvers) == 0, "");
static_assert(offsetof(plugin_info_t, name) == 4, "");
static_assert(offsetof(plugin_info_t, version) == 8, "");
static_assert(offsetof(plugin_info_t, date) == 12, "");
static_assert(offsetof(plugin_info_t, author) == 16, "");
static_assert(offsetof(plugin_info_t, url) == 20, "");
static_assert(offsetof(plugin_info_t, logtag) == 24, "");
static_assert(offsetof(plugin_info_t, loadable) == 28, "");
static_assert(offsetof(plugin_info_t, unloadable) == 32, "");
static_assert(sizeof(META_FUNCTIONS) == 32, "META_FUNCTIONS size");
static_assert(offsetof(META_FUNCTIONS, pfnGetEntityAPI2) == 8, "");
static_assert(offsetof(META_FUNCTIONS, pfnGetEngineFunctions) == 24, "");
static_assert(offsetof(META_FUNCTIONS, pfnGetEngineFunctions_Post) == 28, "");
static_assert(sizeof(meta_globals_t) == 20, "meta_globals_t size");
static_assert(offsetof(meta_globals_t, mres) == 0, "");
static_assert(offsetof(meta_globals_t, override_ret) == 16, "");
static_assert(sizeof(gamedll_funcs_t) == 8, "gamedll_funcs_t size");
static_assert(offsetof(gamedll_funcs_t, dllapi_table) == 0, "");
static_assert(sizeof(mutil_funcs_t) == 48, "mutil_funcs_t size at 5:10");
static_assert(offsetof(mutil_funcs_t, pfnGetUserMsgID) == 32, "");
static_assert(offsetof(mutil_funcs_t, pfnGetUserMsgName) == 36, "");
#endif
