// The game DLL's function table: 50 slots, all cdecl.
#pragma once

#include "records.h"

// Lays out the table of function pointers through which the game DLL's entry points are called,
// and checks that layout while compiling. A caller finds a function by its position alone, so the
// order of the members is the contract with the other side of the table. The row list repeats that
// order with explicit numbers, and the assertions after it compare the two, so a member moved or
// dropped on one side stops the build. Nothing here runs; the table has to be filled in elsewhere
// before a slot is called.
typedef void (*pfnGameUnused_t)(void);  // a slot neither the plugin nor the sandbox calls

// Declarations are enough here, since the table only holds pointers to these two structs; code
// that reads their fields has to include pmove.h itself.
struct playermove_s;  // the player's move (pmove.h), for the movement slots
struct usercmd_s;     // one user command of a client (pmove.h)

// The slot numbers stay in their hand-aligned column.
// clang-format off
struct DLL_FUNCTIONS {
    // A member inserted here would shift every later one by a pointer. Many slots share a
    // signature, so a call through the wrong one would still compile.
    void (*pfnGameInit)(void);                                                        // 0
    // The result matters to the caller: by the engine's convention -1 means that the entity is not
    // to be kept.
    int (*pfnSpawn)(edict_t *pent);                                                   // 1
    void (*pfnThink)(edict_t *pent);                                                  // 2
    void (*pfnUse)(edict_t *pentUsed, edict_t *pentOther);                            // 3
    void (*pfnTouch)(edict_t *pentTouched, edict_t *pentOther);                       // 4
    void (*pfnBlocked)(edict_t *pentBlocked, edict_t *pentOther);                     // 5
    void (*pfnKeyValue)(edict_t *pentKeyvalue, KeyValueData *pkvd);                   // 6
    void (*pfnSave)(edict_t *pent, SAVERESTOREDATA *pSaveData);                       // 7
    int (*pfnRestore)(edict_t *pent, SAVERESTOREDATA *pSaveData, int globalEntity);   // 8
    void (*pfnSetAbsBox)(edict_t *pent);                                              // 9
    // The placeholder type still takes one pointer, which keeps the later slots in place: with
    // four-byte pointers slots 10 to 14 fill bytes 40 to 59, and slot 15 starts at 60. Before such
    // a slot is called it needs its real signature, because this type passes no arguments and
    // drops any result.
    pfnGameUnused_t pfnSaveWriteFields;                                               // 10
    pfnGameUnused_t pfnSaveReadFields;                                                // 11
    pfnGameUnused_t pfnSaveGlobalState;                                               // 12
    pfnGameUnused_t pfnRestoreGlobalState;                                            // 13
    pfnGameUnused_t pfnResetGlobalState;                                              // 14
    // The 128 does not bind the compiler, as an array parameter is just a char pointer. The caller
    // must provide that much room, and sizeof inside the function gives a pointer's size. A zero
    // result refuses the client.
    qboolean (*pfnClientConnect)(edict_t *pEntity, const char *pszName, const char *pszAddress, char szRejectReason[128]);  // 15
    void (*pfnClientDisconnect)(edict_t *pEntity);                                    // 16
    void (*pfnClientKill)(edict_t *pEntity);                                          // 17
    void (*pfnClientPutInServer)(edict_t *pEntity);                                   // 18
    void (*pfnClientCommand)(edict_t *pEntity);                                       // 19
    void (*pfnClientUserInfoChanged)(edict_t *pEntity, char *infobuffer);             // 20
    void (*pfnServerActivate)(edict_t *pEdictList, int edictCount, int clientMax);    // 21
    void (*pfnServerDeactivate)(void);                                                // 22
    void (*pfnPlayerPreThink)(edict_t *pEntity);                                      // 23
    void (*pfnPlayerPostThink)(edict_t *pEntity);                                     // 24
    void (*pfnStartFrame)(void);                                                      // 25
    pfnGameUnused_t pfnParmsNewLevel;                                                 // 26
    pfnGameUnused_t pfnParmsChangeLevel;                                              // 27
    const char *(*pfnGetGameDescription)(void);                                       // 28
    pfnGameUnused_t pfnPlayerCustomization;                                           // 29
    pfnGameUnused_t pfnSpectatorConnect;                                              // 30
    pfnGameUnused_t pfnSpectatorDisconnect;                                           // 31
    pfnGameUnused_t pfnSpectatorThink;                                                // 32
    pfnGameUnused_t pfnSys_Error;                                                     // 33
    // The move is read from and written back to the one struct behind ppmove, so its results are
    // found there after the call.
    void (*pfnPM_Move)(playermove_s *ppmove, qboolean server);                        // 34
    void (*pfnPM_Init)(playermove_s *ppmove);                                         // 35
    char (*pfnPM_FindTextureType)(char *name);                                        // 36
    pfnGameUnused_t pfnSetupVisibility;                                               // 37
    void (*pfnUpdateClientData)(const edict_t *ent, int sendweapons, clientdata_t *cd);  // 38
    pfnGameUnused_t pfnAddToFullPack;                                                 // 39
    pfnGameUnused_t pfnCreateBaseline;                                                // 40
    pfnGameUnused_t pfnRegisterEncoders;                                              // 41
    pfnGameUnused_t pfnGetWeaponData;                                                 // 42
    // Opens the handling of one user command, which pfnCmdEnd closes for the same player.
    void (*pfnCmdStart)(const edict_t *player, const usercmd_s *cmd, unsigned int random_seed);  // 43
    void (*pfnCmdEnd)(const edict_t *player);                                         // 44
    pfnGameUnused_t pfnConnectionlessPacket;                                          // 45
    // The box comes back through mins and maxs, so each must point to three writable floats; the
    // int result tells whether the hull number was known.
    int (*pfnGetHullBounds)(int hullnumber, float *mins, float *maxs);                // 46
    pfnGameUnused_t pfnCreateInstancedBaselines;                                      // 47
    pfnGameUnused_t pfnInconsistentFile;                                              // 48
    pfnGameUnused_t pfnAllowLagCompensation;                                          // 49
};
// clang-format on

constexpr int DLL_FUNCTIONS_SLOTS = 50;
// Catches a member added or left out, but not two members exchanged, since the size stays the
// same; the offset checks further down cover that.
static_assert(sizeof(DLL_FUNCTIONS) == DLL_FUNCTIONS_SLOTS * sizeof(void *), "one pointer per slot");

// Every slot of the table in order, X(number, member): one list, from which the layout check
// below, the sandbox's slot names and its host's routes all come. A new slot is one row here
// and its member above.
// clang-format off
#define DLL_FUNCTIONS_SLOT_LIST(X) \
    X(0, pfnGameInit)                  \
    X(1, pfnSpawn)                     \
    X(2, pfnThink)                     \
    X(3, pfnUse)                       \
    X(4, pfnTouch)                     \
    X(5, pfnBlocked)                   \
    X(6, pfnKeyValue)                  \
    X(7, pfnSave)                      \
    X(8, pfnRestore)                   \
    X(9, pfnSetAbsBox)                 \
    X(10, pfnSaveWriteFields)          \
    X(11, pfnSaveReadFields)           \
    X(12, pfnSaveGlobalState)          \
    X(13, pfnRestoreGlobalState)       \
    X(14, pfnResetGlobalState)         \
    X(15, pfnClientConnect)            \
    X(16, pfnClientDisconnect)         \
    X(17, pfnClientKill)               \
    X(18, pfnClientPutInServer)        \
    X(19, pfnClientCommand)            \
    X(20, pfnClientUserInfoChanged)    \
    X(21, pfnServerActivate)           \
    X(22, pfnServerDeactivate)         \
    X(23, pfnPlayerPreThink)           \
    X(24, pfnPlayerPostThink)          \
    X(25, pfnStartFrame)               \
    X(26, pfnParmsNewLevel)            \
    X(27, pfnParmsChangeLevel)         \
    X(28, pfnGetGameDescription)       \
    X(29, pfnPlayerCustomization)      \
    X(30, pfnSpectatorConnect)         \
    X(31, pfnSpectatorDisconnect)      \
    X(32, pfnSpectatorThink)           \
    X(33, pfnSys_Error)                \
    X(34, pfnPM_Move)                  \
    X(35, pfnPM_Init)                  \
    X(36, pfnPM_FindTextureType)       \
    X(37, pfnSetupVisibility)          \
    X(38, pfnUpdateClientData)         \
    X(39, pfnAddToFullPack)            \
    X(40, pfnCreateBaseline)           \
    X(41, pfnRegisterEncoders)         \
    X(42, pfnGetWeaponData)            \
    X(43, pfnCmdStart)                 \
    X(44, pfnCmdEnd)                   \
    X(45, pfnConnectionlessPacket)     \
    X(46, pfnGetHullBounds)            \
    X(47, pfnCreateInstancedBaselines) \
    X(48, pfnInconsistentFile)         \
    X(49, pfnAllowLagCompensation)
// clang-format on

#define DLL_SLOT(member) (offsetof(DLL_FUNCTIONS, member) / sizeof(void *))
// Dividing the byte offset by the pointer size gives the same number on either target:
// pfnClientConnect is at 60 / 4 = 15 or 120 / 8 = 15. The semicolon is part of the macro because
// the list puts no separator between its rows.
#define DLL_SLOT_CHECK(number, member) static_assert(DLL_SLOT(member) == number, #member " is slot " #number);
// Makes one assertion for each row. A missing last row would go unnoticed here, which is why the
// rows are also counted, as 0 +1 +1 and so on. Exchanging two members in both the struct and the
// list would pass every check.
DLL_FUNCTIONS_SLOT_LIST(DLL_SLOT_CHECK)
#undef DLL_SLOT_CHECK
#define DLL_SLOT_COUNT(number, member) +1
static_assert(0 DLL_FUNCTIONS_SLOT_LIST(DLL_SLOT_COUNT) == DLL_FUNCTIONS_SLOTS, "one row for each slot");
#undef DLL_SLOT_COUNT
#if HOST_ABI_32
// 50 slots of four bytes each.
static_assert(sizeof(DLL_FUNCTIONS) == 200, "DLL_FUNCTIONS size");
#endif
