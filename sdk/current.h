// The tables of a current SDK that a host of any plugin hands over and takes back: the engine
// table's newer slots (158 in all), the newer game table (5 slots) and the host's utility table
// at interface 5:13 (18 slots). Quorbex itself copies and fills only the older sizes
// (enginefuncs.h, metamod.h); these are for a host that loads plugins built against the SDK.
#pragma once

#include <cstdarg>

#include "sdk.h"

// The text parameters of CenterSayParms, passed by value: position, effect, two colours, times
// and channel (40 bytes on the 32-bit target).
struct hudtextparms_t {
    float x, y;
    int effect;
    byte r1, g1, b1, a1;
    byte r2, g2, b2, a2;
    float fadeinTime, fadeoutTime, holdTime, fxTime;
    int channel;
};

// What GetGameInfo is asked for.
enum ginfo_t : int {
    GINFO_NAME = 0,
    GINFO_DESC = 1,
    GINFO_GAMEDIR = 2,
    GINFO_DLL_FULLPATH = 3,
    GINFO_DLL_FILENAME = 4,
    GINFO_REALDLL_FULLPATH = 5,
};

// The engine's slots after slot 154, as a current SDK declares them.
struct enginefuncs_sdk_t : enginefuncs_t {
    void (*pfnQueryClientCvarValue)(const edict_t *player, const char *cvarName);                  // 155
    void (*pfnQueryClientCvarValue2)(const edict_t *player, const char *cvarName, int requestID);  // 156
    int (*pfnEngCheckParm)(const char *token, char **next);                                        // 157
};

constexpr int ENGINE_FUNCS_SDK_SLOTS = 158;
static_assert(sizeof(enginefuncs_sdk_t) == ENGINE_FUNCS_SDK_SLOTS * sizeof(void *), "one pointer per slot");

// The rows after ENGINE_FUNCS_SLOT_LIST, X(number, member).
#define ENGINE_FUNCS_NEWER_SLOT_LIST(X) \
    X(155, pfnQueryClientCvarValue)     \
    X(156, pfnQueryClientCvarValue2)    \
    X(157, pfnEngCheckParm)

// The newer game table (asked for with interface version 1).
struct NEW_DLL_FUNCTIONS {
    void (*pfnOnFreeEntPrivateData)(edict_t *pEnt);                                                      // 0
    void (*pfnGameShutdown)(void);                                                                       // 1
    int (*pfnShouldCollide)(edict_t *pentTouched, edict_t *pentOther);                                   // 2
    void (*pfnCvarValue)(const edict_t *pEnt, const char *value);                                        // 3
    void (*pfnCvarValue2)(const edict_t *pEnt, int requestID, const char *cvarName, const char *value);  // 4
};

constexpr int NEW_DLL_FUNCTIONS_SLOTS = 5;
static_assert(sizeof(NEW_DLL_FUNCTIONS) == NEW_DLL_FUNCTIONS_SLOTS * sizeof(void *), "one pointer per slot");

#define NEW_DLL_FUNCTIONS_SLOT_LIST(X) \
    X(0, pfnOnFreeEntPrivateData)      \
    X(1, pfnGameShutdown)              \
    X(2, pfnShouldCollide)             \
    X(3, pfnCvarValue)                 \
    X(4, pfnCvarValue2)

#define NEW_DLL_SLOT_CHECK(number, member) \
    static_assert(offsetof(NEW_DLL_FUNCTIONS, member) == number * sizeof(void *), #member " is slot " #number);
NEW_DLL_FUNCTIONS_SLOT_LIST(NEW_DLL_SLOT_CHECK)
#undef NEW_DLL_SLOT_CHECK

// The host's utility table at 5:13: the twelve slots of 5:10 with their signatures, then six more.
struct mutil_funcs_sdk_t {
    void (*pfnLogConsole)(plid_t plid, const char *fmt, ...);                                          // 0
    void (*pfnLogMessage)(plid_t plid, const char *fmt, ...);                                          // 1
    void (*pfnLogError)(plid_t plid, const char *fmt, ...);                                            // 2
    void (*pfnLogDeveloper)(plid_t plid, const char *fmt, ...);                                        // 3
    void (*pfnCenterSay)(plid_t plid, const char *fmt, ...);                                           // 4
    void (*pfnCenterSayParms)(plid_t plid, hudtextparms_t tparms, const char *fmt, ...);               // 5
    void (*pfnCenterSayVarargs)(plid_t plid, hudtextparms_t tparms, const char *fmt, va_list ap);      // 6
    qboolean (*pfnCallGameEntity)(plid_t plid, const char *entStr, entvars_t *pev);                    // 7
    int (*pfnGetUserMsgID)(plid_t plid, const char *msgname, int *size);                               // 8
    const char *(*pfnGetUserMsgName)(plid_t plid, int msgid, int *size);                               // 9
    const char *(*pfnGetPluginPath)(plid_t plid);                                                      // 10
    const char *(*pfnGetGameInfo)(plid_t plid, ginfo_t tag);                                           // 11
    int (*pfnLoadPlugin)(plid_t plid, const char *cmdline, PLUG_LOADTIME now, void **handle);          // 12
    int (*pfnUnloadPlugin)(plid_t plid, const char *cmdline, PLUG_LOADTIME now, PL_UNLOAD_REASON r);   // 13
    int (*pfnUnloadPluginByHandle)(plid_t plid, void *handle, PLUG_LOADTIME now, PL_UNLOAD_REASON r);  // 14
    const char *(*pfnIsQueryingClientCvar)(plid_t plid, const edict_t *player);                        // 15
    int (*pfnMakeRequestID)(plid_t plid);                                                              // 16
    void (*pfnGetHookTables)(plid_t plid, enginefuncs_t **peng, DLL_FUNCTIONS **pdll,
                             NEW_DLL_FUNCTIONS **pnewdll);  // 17
};

constexpr int MUTIL_FUNCS_SDK_SLOTS = 18;
static_assert(sizeof(mutil_funcs_sdk_t) == MUTIL_FUNCS_SDK_SLOTS * sizeof(void *), "one pointer per slot");

#define MUTIL_FUNCS_SLOT_LIST(X)   \
    X(0, pfnLogConsole)            \
    X(1, pfnLogMessage)            \
    X(2, pfnLogError)              \
    X(3, pfnLogDeveloper)          \
    X(4, pfnCenterSay)             \
    X(5, pfnCenterSayParms)        \
    X(6, pfnCenterSayVarargs)      \
    X(7, pfnCallGameEntity)        \
    X(8, pfnGetUserMsgID)          \
    X(9, pfnGetUserMsgName)        \
    X(10, pfnGetPluginPath)        \
    X(11, pfnGetGameInfo)          \
    X(12, pfnLoadPlugin)           \
    X(13, pfnUnloadPlugin)         \
    X(14, pfnUnloadPluginByHandle) \
    X(15, pfnIsQueryingClientCvar) \
    X(16, pfnMakeRequestID)        \
    X(17, pfnGetHookTables)

// Every row is its slot, and the older table's slots lie where the plugin's own declaration has them.
#define MUTIL_SLOT_CHECK(number, member) \
    static_assert(offsetof(mutil_funcs_sdk_t, member) == number * sizeof(void *), #member " is slot " #number);
MUTIL_FUNCS_SLOT_LIST(MUTIL_SLOT_CHECK)
#undef MUTIL_SLOT_CHECK
static_assert(offsetof(mutil_funcs_sdk_t, pfnGetUserMsgID) == offsetof(mutil_funcs_t, pfnGetUserMsgID), "");
static_assert(offsetof(mutil_funcs_sdk_t, pfnGetUserMsgName) == offsetof(mutil_funcs_t, pfnGetUserMsgName), "");
static_assert(offsetof(mutil_funcs_sdk_t, pfnGetGameInfo) == offsetof(mutil_funcs_t, pfnGetGameInfo), "");

#if HOST_ABI_32
static_assert(sizeof(hudtextparms_t) == 40, "hudtextparms_t size");
static_assert(sizeof(enginefuncs_sdk_t) == 632, "enginefuncs_t size of a current SDK");
static_assert(sizeof(NEW_DLL_FUNCTIONS) == 20, "NEW_DLL_FUNCTIONS size");
static_assert(sizeof(mutil_funcs_sdk_t) == 72, "mutil_funcs_t size at 5:13");
#endif
