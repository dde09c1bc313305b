// The plugin's console variables, one row each: name, default text and a one-line help. A row
// is also the handle through which the code reads its variable. kConsoleVariables lists them in
// their registration order.
#pragma once

struct ConsoleVariable {
    const char *szName;
    const char *szDefault;
    const char *szHelp;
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
    "plain, "
    "case-sensitive search for the name in the text, so SayText also chooses a message named Text)"};
inline constexpr ConsoleVariable kLogFile = {"logfile", "", "a file to which every line is appended (empty: none)"};
inline constexpr ConsoleVariable kGodMode = {"iaintnocheater", "0", "above 0 the local player takes no damage"};
inline constexpr ConsoleVariable kNoClip = {"iaintnobirdie", "0", "above 0 the local player flies through walls"};
inline constexpr ConsoleVariable kHookFilter = {
    "hook_filter", "",
    "while not empty, game-DLL call traces only for entities whose class name contains one of its words, or whose "
    "index is one of its #N words"};

inline constexpr const ConsoleVariable *kConsoleVariables[] = {
    &kHookDispatch, &kHookNetwork, &kHookAlert, &kHookMessages, &kLogFile, &kGodMode, &kNoClip, &kHookFilter,
};

// The variable's value, as the engine holds it now.
float VariableFloat(const ConsoleVariable &variable);
const char *VariableString(const ConsoleVariable &variable);
// Sets the variable's text (and so its value) through the engine.
void SetVariableString(const ConsoleVariable &variable, const char *szValue);
