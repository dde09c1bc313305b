// The plugin's console variables, one row each: name, default text and a one-line help. A row
// is also the handle through which the code reads its variable: it holds the engine's record for
// the name, taken once at attach, whose value and text the engine keeps current. kConsoleVariables
// lists them in their registration order.
#pragma once

#include <cstdint>
#include <cstring>

#include "../host/hostapi.h"

struct ConsoleVariable {
    const char *szName;
    const char *szDefault;
    const char *szHelp;
    // The engine's record for the name (under Metamod the host's copy, which outlives the plugin),
    // or null where the engine gave none; the one part of a row that changes, set at attach. It is
    // asked of the engine, never taken to be the record the plugin registered: a host that copies
    // registrations never links that one into the engine's list, so its value never changes.
    mutable const cvar_t *pRecord = nullptr;
};

inline constexpr ConsoleVariable kHookDispatch = {
    "hook_dispatch", "0",
    "game-DLL call traces: above 0 uses, touches, blocks, saves and restores; above 1 also spawns, thinks and key "
    "values; above 3 also collision boxes"};
inline constexpr ConsoleVariable kHookNetwork = {
    "hook_network", "0",
    "above 0 client connections; exactly 1 a line per network message; above 1 a full listing of the messages "
    "named in hook_messages"};
inline constexpr ConsoleVariable kHookAlert = {"hook_alert", "0", "above 0 repeats the engine's alert messages"};
inline constexpr ConsoleVariable kHookMessages = {
    "hook_messages", "",
    "the messages to list in full: a text in which each chosen message's name occurs, such as SayText,TextMsg (a "
    "plain, case-sensitive search for the name in the text, so SayText also chooses a message named Text). The names "
    "are the host's: of the engine's own messages Metamod-P names the temporary entity (type 23) tempentity? and "
    "Metamod-R svc_temp_entity, so a setting written for one host misses it under the other"};
inline constexpr ConsoleVariable kLogFile = {"logfile", "", "a file to which every line is appended (empty: none)"};
inline constexpr ConsoleVariable kGodMode = {"iaintnocheater", "0", "above 0 the local player takes no damage"};
inline constexpr ConsoleVariable kNoClip = {"iaintnobirdie", "0", "above 0 the local player flies through walls"};
inline constexpr ConsoleVariable kHookFilter = {
    "hook_filter", "",
    "while not empty, game-DLL call traces only for entities whose class name contains one of its words, or whose "
    "index is one of its #N words; several words need quotes (hook_filter \"zombie #7\"), since the console sets a "
    "variable to the first word of an unquoted line"};

inline constexpr const ConsoleVariable *kConsoleVariables[] = {
    &kHookDispatch, &kHookNetwork, &kHookAlert, &kHookMessages, &kLogFile, &kGodMode, &kNoClip, &kHookFilter,
};

// Takes each variable's record from the engine, after registration; at every attach.
void TakeVariableRecords();

// The variable's value, as the engine holds it now: read from its record, or asked by name where
// there is none.
inline float VariableFloat(const ConsoleVariable &variable) {
    const cvar_t *record = variable.pRecord;
    return record ? record->value : g_engfuncs.pfnCVarGetFloat(variable.szName);
}

// The quick test that a hook makes first: false only when the engine's record shows the value at
// or below the level (a level of 0 or more). It compares the value's bits as an integer, which
// orders every value as the float compare does except a NaN, which passes it; so a true answer
// is a maybe, and the traced path reads the exact value with VariableFloat. With no record the
// answer is true, the traced path then asking the engine by name.
inline bool VariableMayExceed(const ConsoleVariable &variable, float level) {
    const cvar_t *record = variable.pRecord;
    if (record == nullptr) return true;
    std::int32_t iBits;
    std::memcpy(&iBits, &record->value, sizeof(iBits));
    return iBits > __builtin_bit_cast(std::int32_t, level);
}

// Whether the value lies above the level. Every test of a level is this compare, so that NaN,
// which lies above none, is off as 0 is.
inline bool VariableAbove(const ConsoleVariable &variable, float level) { return VariableFloat(variable) > level; }

inline const char *VariableString(const ConsoleVariable &variable) {
    const cvar_t *record = variable.pRecord;
    return record ? record->string : g_engfuncs.pfnCVarGetString(variable.szName);
}

// Sets the variable's text (and so its value) through the engine.
void SetVariableString(const ConsoleVariable &variable, const char *szValue);
