// The hook tables, the command table and the console variable table, in their fixed order.
#include "registration.h"

#include <cstring>

#include "handlers.h"
#include "observer.h"

// Fills the hook tables that a host passes in and registers server commands and console variables
// with the engine. Each fill function builds its own static table and then copies it whole into
// the caller's, while the register functions walk a fixed array from top to bottom and call
// through g_engfuncs. The engine pointers in g_engfuncs therefore have to be in place before
// either register function runs.
static DLL_FUNCTIONS gFunctionTable;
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
    OBSERVE(gFunctionTable, pfnStartFrame, ObserveStartFrame);
    // The copy replaces the host's whole table, all 50 pointers. A slot that no row above touched
    // goes out as null, because static storage starts zeroed.
    std::memcpy(pHostTable, &gFunctionTable, sizeof(DLL_FUNCTIONS));
}

void FillEngineHookTable(enginefuncs_t *pHostTable) {
    // Set by plain assignment: HookAlertMessage must have the slot's variadic signature, or this
    // line does not compile.
    gEngineHookTable.pfnAlertMessage = HookAlertMessage;
    // A message is opened by this slot, filled by the Write slots and closed by pfnMessageEnd. The
    // rows cover slots 46 to 55 without a gap.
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
    const char *name;
    // Matches the second parameter of pfnAddServerCommand, so a handler receives no arguments
    // through the call.
    void (*handler)();
};

// The engine keeps the name pointers: they are literals and live as long as the library.
static constexpr CommandRow kCommands[] = {
    {"listent", CmdListent},
    {"printent", CmdPrintent},
    {"search", CmdSearch},
    {"asearch", CmdAsearch},
    {"traceline", CmdTraceline},
    {"tracehull", CmdTracehull},
    {"tracetexture", CmdTracetexture},
    {"pointcontents", CmdPointcontents},
    {"locate", CmdLocate},
    {"teleport", CmdTeleport},
    {"dumpglobals", CmdDumpglobals},
    {"extract", CmdExtract},
};

void RegisterCommands() {
    // The slot takes a plain char *, hence the cast; the names are literals, so nothing may write
    // through it.
    for (const CommandRow &row : kCommands) g_engfuncs.pfnAddServerCommand(const_cast<char *>(row.name), row.handler);
}

// The engine keeps these records and owns their string and value after registration.
static cvar_t gConsoleVariables[] = {
    {const_cast<char *>("hook_dispatch"), const_cast<char *>("0"), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("hook_network"), const_cast<char *>("0"), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("hook_alert"), const_cast<char *>("0"), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("hook_messages"), const_cast<char *>(""), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("logfile"), const_cast<char *>(""), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("iaintnocheater"), const_cast<char *>("0"), FCVAR_EXTDLL, 0.0f, nullptr},
    {const_cast<char *>("iaintnobirdie"), const_cast<char *>("0"), FCVAR_EXTDLL, 0.0f, nullptr},
};

void RegisterConsoleVariables() {
    // The loop variable must be a reference: a copy would give the engine the address of a local
    // that is gone after the pass.
    for (cvar_t &record : gConsoleVariables) g_engfuncs.pfnCVarRegister(&record);
}
