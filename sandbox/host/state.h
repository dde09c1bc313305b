// The host's state, for the host's own files alone.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "host.h"

namespace sandbox {

// A variable registered through the host: the host's copy (name, text, flags, value), registered
// with the engine and kept for the server's life; a plugin that registers the name again finds it.
struct HostCvar {
    std::string name;
    std::string text;
    cvar_t record{};
    struct PluginSlot *owner = nullptr;  // the plugin that registered it, while it is loaded
    int plugin = 0;                      // that plugin's number, kept after its unload
    std::string pluginName;
};

// A command registered through the host: the engine knows it under this copy of the name, with
// the host's dispatcher, which calls the plugin's handler while there is one.
struct HostCommand {
    std::string name;
    std::string call;                    // "command NAME", as a crash report names the call
    void (*handler)() = nullptr;         // null once the plugin is unloaded
    struct PluginSlot *owner = nullptr;  // the plugin whose handler it is
    int plugin = 0;                      // that plugin's number, kept after its unload
    std::string pluginName;
    std::string ownerPath;               // the file of the plugin that registered it last
};

// An unload a plugin asked for through the host's utility table, done at the next frame's start.
struct PendingUnload {
    struct PluginSlot *slot;
    PLUG_LOADTIME now;
    PL_UNLOAD_REASON reason;
};

// A number of the list that holds no library: an unloaded plugin's, kept for the next load of its
// file; or a file the host could not open, listed as "badf" until a load of the file takes it.
struct KeptSlot {
    std::string realPath;                  // the file, its links resolved
    std::unique_ptr<PluginSlot> badFile;  // what the list shows of a file that is no library; else null
};

// The host's state: the plugin it loaded, its copies of what the plugin registered, the tables
// it makes (the plugin's and the game's engine table) and its per-call globals and utility table.
struct HostState {
    std::vector<std::unique_ptr<PluginSlot>> plugins;  // in the order of their numbers, the hooks' order
    std::map<int, KeptSlot> keptSlots;                 // by number: slots that hold no library
    PluginSlot *current = nullptr;                     // the plugin the host is loading or calling
    std::string lastPluginPath;                        // the library last loaded and queried
    std::vector<std::unique_ptr<HostCvar>> hostCvars;  // for the server's life
    std::vector<std::unique_ptr<HostCommand>> hostCommands;
    // Given to the plugin: the engine's, with the host's registrations (158 slots and guard space).
    Guarded<enginefuncs_sdk_t> pluginEngineTable;
    enginefuncs_sdk_t routedEngineTable{};  // given to the game: routed through the plugin's engine hooks
    Guarded<meta_globals_t> metaGlobals;
    Guarded<gamedll_funcs_t> gamedllFuncs;
    Guarded<mutil_funcs_sdk_t> metaUtil;               // the utility table at 5:13: 18 slots
    std::map<int, std::string> cvarQueries;            // client index: the variable asked of it, until it answers
    int lastRequestId = 0;                             // MakeRequestID's
    std::vector<struct PendingUnload> pendingUnloads;  // asked for through the utility table
    std::string gameInfoText[6];                       // GetGameInfo's answers, by tag
    std::set<std::string> lostOverrides;               // "TAG slot": a pre override said to be thrown away
};

// The state of the one host.
HostState &TheHost();

}  // namespace sandbox
