// The hook tables, the command table and the console variable table, in their fixed order.
#include "registration.h"

#include <array>
#include <cstdarg>
#include <cstring>
#include <utility>

#include "../dump/dump.h"
#include "../events/events.h"
#include "../extract/extract.h"
#include "../host/hostapi.h"
#include "../listing/listing.h"
#include "../probes/probes.h"
#include "../state/variables.h"
#include "commands.h"
#include "observer.h"

static DLL_FUNCTIONS gFunctionTable;
static DLL_FUNCTIONS gFunctionPostTable;
static enginefuncs_t gEngineHookTable;

void FillGameHookTable(DLL_FUNCTIONS *pHostTable) {
    OBSERVE(gFunctionTable, pfnSpawn, ObserveSpawn);
    OBSERVE(gFunctionTable, pfnThink, ObserveThink);
    OBSERVE(gFunctionTable, pfnUse, ObserveUse);
    OBSERVE(gFunctionTable, pfnTouch, ObserveTouch);
    OBSERVE(gFunctionTable, pfnBlocked, ObserveBlocked);
    OBSERVE(gFunctionTable, pfnKeyValue, ObserveKeyValue);
    OBSERVE(gFunctionTable, pfnSave, ObserveSave);
    OBSERVE(gFunctionTable, pfnRestore, ObserveRestore);
    OBSERVE(gFunctionTable, pfnSetAbsBox, ObserveSetAbsBox);
    OBSERVE(gFunctionTable, pfnClientConnect, ObserveClientConnect);
    OBSERVE(gFunctionTable, pfnClientDisconnect, ObserveClientDisconnect);
    OBSERVE(gFunctionTable, pfnServerDeactivate, ObserveServerDeactivate);
    OBSERVE(gFunctionTable, pfnStartFrame, ObserveStartFrame);
    OBSERVE(gFunctionTable, pfnUpdateClientData, ObserveUpdateClientData);
    std::memcpy(pHostTable, &gFunctionTable, sizeof(DLL_FUNCTIONS));
}

// After the call: the one moment a client is known to be in the game.
void FillGamePostHookTable(DLL_FUNCTIONS *pHostTable) {
    OBSERVE(gFunctionPostTable, pfnClientPutInServer, ObserveClientPutInServer);
    std::memcpy(pHostTable, &gFunctionPostTable, sizeof(DLL_FUNCTIONS));
}

// The one hook that the observer template cannot wrap, being variadic: it reports its result
// first, as the observers do, and takes the arguments as a va_list only when hook_alert may ask
// for the line.
static void HookAlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    gpMetaGlobals->mres = MRES_IGNORED;
    if (!AlertMayBeTraced()) return;
    va_list args;
    va_start(args, szFmt);
    ObserveAlertMessage(atype, szFmt, args);
    va_end(args);
}

void FillEngineHookTable(enginefuncs_t *pHostTable) {
    gEngineHookTable.pfnAlertMessage = HookAlertMessage;
    OBSERVE(gEngineHookTable, pfnMessageBegin, ObserveMessageBegin);
    OBSERVE(gEngineHookTable, pfnMessageEnd, ObserveMessageEnd);
    OBSERVE(gEngineHookTable, pfnWriteByte, ObserveWriteByte);
    OBSERVE(gEngineHookTable, pfnWriteChar, ObserveWriteChar);
    OBSERVE(gEngineHookTable, pfnWriteShort, ObserveWriteShort);
    OBSERVE(gEngineHookTable, pfnWriteLong, ObserveWriteLong);
    OBSERVE(gEngineHookTable, pfnWriteAngle, ObserveWriteAngle);
    OBSERVE(gEngineHookTable, pfnWriteCoord, ObserveWriteCoord);
    OBSERVE(gEngineHookTable, pfnWriteString, ObserveWriteString);
    OBSERVE(gEngineHookTable, pfnWriteEntity, ObserveWriteEntity);
    std::memcpy(pHostTable, &gEngineHookTable, sizeof(enginefuncs_t));
}

struct CommandRow {
    const char *szName;
    void (*pfnHandler)();
};

// The engine keeps the name pointers: they are literals and live as long as the library.
#define QUORBEX_COMMAND_ROW(name, usage, help, handler) {name, handler},
static constexpr CommandRow kCommandRows[] = {QUORBEX_COMMANDS(QUORBEX_COMMAND_ROW)};
#undef QUORBEX_COMMAND_ROW

void RegisterCommands() {
    for (const CommandRow &row : kCommandRows)
        g_engfuncs.pfnAddServerCommand(const_cast<char *>(row.szName), row.pfnHandler);
}

constexpr size_t kVariableCount = std::size(kConsoleVariables);

template <size_t... I>
constexpr std::array<cvar_t, kVariableCount> VariableRecords(std::index_sequence<I...>) {
    return {{{const_cast<char *>(kConsoleVariables[I]->szName), const_cast<char *>(kConsoleVariables[I]->szDefault),
              FCVAR_EXTDLL, 0.0f, nullptr}...}};
}

// The records handed over for registration. Built at compile time from the variable rows: no
// constructor runs at load. The plugin never reads them: an engine keeps and updates the record
// it is given, but a host registers a copy of its own instead, and the rows read whichever record
// the engine holds for the name.
static std::array<cvar_t, kVariableCount> gConsoleVariables =
    VariableRecords(std::make_index_sequence<kVariableCount>());

void RegisterConsoleVariables() {
    for (cvar_t &record : gConsoleVariables) g_engfuncs.pfnCVarRegister(&record);
    TakeVariableRecords();
}
