// The host's public face: the plugin as it holds it (which the server's users read), the guarded
// tables it hands over, and the Host itself, whose state only the host's files see (host/state.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../../sdk/current.h"

namespace sandbox {

// A table the host hands over or takes back, with guard space after it: a plugin built against
// a longer declaration than the host's writes there, and the host checks it after every query.
constexpr size_t kGuardBytes = 64 * sizeof(void *);
constexpr unsigned char kGuardByte = 0xA5;

template <typename T>
struct Guarded : T {
    unsigned char guard[kGuardBytes];
    Guarded() : T{} { Reset(); }
    // The table zeroed, the guard space refilled.
    void Reset() {
        static_cast<T &>(*this) = T{};
        for (unsigned char &b : guard) b = kGuardByte;
    }
    bool Intact() const {
        for (unsigned char b : guard)
            if (b != kGuardByte) return false;
        return true;
    }
    T &Table() { return *this; }
    const T &Table() const { return *this; }
};

// The plugin as the host holds it.
struct PluginSlot {
    int number = 0;  // in the host's list, as "meta list" shows it
    void *handle = nullptr;
    std::string sourcePath;  // the library as the host was given it
    std::string fullPath;    // and as a full path (GetPluginPath), which the host opens
    std::string realPath;    // the file itself, its links resolved: one plugin per file
    std::string crashName;   // what a crash report calls it: its file, then its name once its record is read
    plugin_info_t *info = nullptr;
    std::string desc;      // its description: the one it was loaded with, else its name
    std::string source;    // who loaded it: "ini" (at startup), "cmd" (meta load) or the loading plugin
    std::string loadedAt;  // when, as the host's info shows it
    bool attached = false;
    bool attachAtMapChange = false;  // loaded while a map ran: attaches at the next map change
    bool paused = false;             // its hooks are skipped
    bool badFile = false;            // a file the host could not open: listed, never queried (no info)
    // The tables it filled, each of a current SDK's size, with guard space after it.
    Guarded<META_FUNCTIONS> metaFunctions;
    Guarded<DLL_FUNCTIONS> dllHooks;
    Guarded<DLL_FUNCTIONS> dllPostHooks;
    Guarded<NEW_DLL_FUNCTIONS> newDllHooks;
    Guarded<NEW_DLL_FUNCTIONS> newDllPostHooks;
    Guarded<enginefuncs_sdk_t> engineHooks;
    Guarded<enginefuncs_sdk_t> enginePostHooks;
    META_ATTACH_FN attach = nullptr;
    META_DETACH_FN detach = nullptr;
    std::vector<const cvar_t *> cvars;   // the host's copies of those the plugin registered at attach
    std::vector<const char *> commands;  // the host's copies of the names the plugin registered
};

// A load or unload time's name, as the host's lines give it.
const char *LoadTimeName(PLUG_LOADTIME t);

struct HostState;
struct ServerState;

// What the composition wires up and hands the engine (ServerState::HostSteps).
void RouteGameToEngine(ServerState &server);  // builds routedEngineTable and routedGameTable
void AttachAtMapChange(ServerState &server);  // a plugin loaded while the last map ran
void UnloadPendingPlugins();                  // what plugins asked the host to unload

// A fatal signal or an unhandled exception from here on is a named fault ("[FAULT] plugin NAME
// crashed: ... in CALL", or a crash of the sandbox's own code), with the frames by symbol,
// standard output flushed first; then beforeExit, and the program ends with this status.
void CatchCrashes(int status, void (*beforeExit)());

// The host: the plugins it loaded, its copies of what they registered, its routes and tables.
// The tables' C functions reach the one host's state through TheHost().
class Host {
public:
    Host();
    ~Host();
    Host(const Host &) = delete;
    Host &operator=(const Host &) = delete;

    // The plugins' lifecycle (host/lifecycle.cpp): what the Server's methods of the same names say.
    bool LoadPlugin(const std::string &libraryPath);
    bool LoadPluginWhileRunning(const std::string &libraryPath);
    bool LoadPluginsIni(const std::string &file);  // host/pluginsini.cpp
    bool UnloadPluginAt(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
    bool UnloadPlugin(PLUG_LOADTIME now, PL_UNLOAD_REASON reason);
    bool UnloadPluginByCommand(size_t position);
    // The meta command and the paths a load names (host/meta.cpp).
    void Meta(const std::vector<std::string> &words);
    bool ResolvePluginPath(const std::string &word, std::string *path);
    // GetGameInfo's answer (host/utility.cpp).
    std::string GameInfo(ginfo_t tag);
    // What the server's users read (host/reads.cpp).
    bool PluginLoaded() const;
    const std::vector<std::unique_ptr<PluginSlot>> &Plugins() const;
    void SetPaused(size_t position, bool paused);
    const PluginSlot &Plugin() const;
    const enginefuncs_t &GameEngineTable() const;
    const std::string &LastPluginPath() const;
    meta_globals_t &MetaGlobals();
    mutil_funcs_t *MetaUtil();
    mutil_funcs_sdk_t &MetaUtilTable();

private:
    friend HostState &TheHost();
    std::unique_ptr<HostState> state_;
};

}  // namespace sandbox
