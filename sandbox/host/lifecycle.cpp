// The plugins' lifecycle in the host: a fresh copy of the library loaded and queried, attached
// with its table queries, detached and closed; loads while a map runs and unloads asked for.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <type_traits>

#include "shared.h"
#include "loader.h"
#include "traps.h"

namespace sandbox {

namespace {

constexpr int kDllInterfaceVersion = 140;
constexpr int kNewDllInterfaceVersion = 1;
constexpr int kEngineInterfaceVersion = 138;

// One table query: the table zeroed, the plugin's query called with the host's interface
// version, the guard space checked after it. A query that fails, or gives back another version,
// rejects the plugin: false, with the host's line.
template <typename T, typename Query>
bool QueryTable(ServerState &sv, Query query, Guarded<T> &table, int version, const char *name) {
    table.Reset();
    if (query == nullptr) return true;
    int asked = version;
    int ok;
    if constexpr (std::is_same_v<Query, GETENTITYAPI_FN>)
        ok = query(&table, version);  // the old query takes the version by value
    else
        ok = query(&table, &asked);
    CheckGuard(sv, table, "hook table", name);
    if (ok && asked == version) return true;
    sv.Print(std::string("[META] Rejected plugin '") + Current().info->name + "': " + name +
             " interface version mismatch (mm=" + std::to_string(version) + ", pl=" + std::to_string(asked) +
             (ok ? ")\n" : ", the query failed)\n"));
    return false;
}

// The eight table queries: every non-null slot the plugin leaves is a hook. The old
// GetEntityAPI fills the same tables as GetEntityAPI2, which a plugin gives in its place.
bool QueryTables(ServerState &sv) {
    PluginSlot &plugin = Current();
    const META_FUNCTIONS mf = plugin.metaFunctions.Table();
    bool ok = true;
    if (mf.pfnGetEntityAPI2 || !mf.pfnGetEntityAPI)
        ok = ok && QueryTable(sv, mf.pfnGetEntityAPI2, plugin.dllHooks, kDllInterfaceVersion, "GetEntityAPI2");
    else
        ok = ok && QueryTable(sv, mf.pfnGetEntityAPI, plugin.dllHooks, kDllInterfaceVersion, "GetEntityAPI");
    if (mf.pfnGetEntityAPI2_Post || !mf.pfnGetEntityAPI_Post)
        ok = ok &&
             QueryTable(sv, mf.pfnGetEntityAPI2_Post, plugin.dllPostHooks, kDllInterfaceVersion, "GetEntityAPI2_Post");
    else
        ok = ok &&
             QueryTable(sv, mf.pfnGetEntityAPI_Post, plugin.dllPostHooks, kDllInterfaceVersion, "GetEntityAPI_Post");
    ok = ok &&
         QueryTable(sv, mf.pfnGetNewDLLFunctions, plugin.newDllHooks, kNewDllInterfaceVersion, "GetNewDLLFunctions");
    ok = ok && QueryTable(sv, mf.pfnGetNewDLLFunctions_Post, plugin.newDllPostHooks, kNewDllInterfaceVersion,
                          "GetNewDLLFunctions_Post");
    ok = ok &&
         QueryTable(sv, mf.pfnGetEngineFunctions, plugin.engineHooks, kEngineInterfaceVersion, "GetEngineFunctions");
    ok = ok && QueryTable(sv, mf.pfnGetEngineFunctions_Post, plugin.enginePostHooks, kEngineInterfaceVersion,
                          "GetEngineFunctions_Post");
    return ok;
}

// Removes the plugin copies of sandboxes that have ended without removing theirs (killed, or
// crashed): quorbex-sandbox-PID-N.EXT in the temporary folder, whose process is gone.
void SweepStaleCopies(const std::filesystem::path &folder) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string prefix = "quorbex-sandbox-";
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        char *after = nullptr;
        const long pid = std::strtol(name.c_str() + prefix.size(), &after, 10);
        if (after == name.c_str() + prefix.size() || *after != '-' || pid <= 0) continue;
        std::error_code ignored;
        if (pid != ProcessId() && !ProcessAlive(pid) && it->is_regular_file(ignored)) fs::remove(it->path(), ignored);
    }
}

// The lowest number no loaded plugin has: the plugin's number in the host's list.
int FreeNumber() {
    for (int n = 1;; ++n) {
        bool taken = false;
        for (const auto &p : TheHost().plugins) taken = taken || p->number == n;
        if (!taken) return n;
    }
}

// "M:m" as two numbers; false for any other text.
bool ReadVersion(const char *text, int *major, int *minor) {
    char tail = 0;
    return text != nullptr && std::sscanf(text, "%d:%d%c", major, minor, &tail) == 2;
}

// The host accepts a plugin of its own major version and the same or an older minor one (an
// older minor with a note in the log, at developer 1); newer, or older in major, it rejects.
bool AcceptsVersion(ServerState &sv, const plugin_info_t &info) {
    int hostMajor = 0, hostMinor = 0, major = 0, minor = 0;
    ReadVersion(sv.options.interfaceVersion.c_str(), &hostMajor, &hostMinor);
    const bool read = ReadVersion(info.ifvers, &major, &minor);
    if (!read || major != hostMajor || minor > hostMinor) {
        sv.Print(std::string("[META] Rejected plugin '") + (info.name ? info.name : "") +
                 "' due to interface version incompatibility (mm=" + sv.options.interfaceVersion +
                 ", pl=" + (info.ifvers ? info.ifvers : "(null)") + ")\n");
        return false;
    }
    // The note is the host's developer line: shown with developer above 0.
    if (minor < hostMinor && sv.engineTable.pfnCVarGetFloat("developer") > 0.0f)
        sv.recorder.HostLog(std::string("[META] Note: plugin '") + (info.name ? info.name : "") +
                            "' has an older interface version (mm=" + sv.options.interfaceVersion +
                            ", pl=" + info.ifvers + "); accepted");
    return true;
}

}  // namespace

// The plugin the host is loading or calling now.
PluginSlot &Current() { return *TheHost().current; }

const char *TagOf(const PluginSlot &p) {
    if (p.info && p.info->logtag) return p.info->logtag;
    return p.sourcePath.c_str();
}
const char *PluginTag() { return TagOf(Current()); }

// The library leaves the process; the commands it registered stay, unavailable.
void ClosePlugin() {
    PluginSlot *const p = TheHost().current;
    for (const auto &command : TheHost().hostCommands)
        if (command->owner == p) {
            command->handler = nullptr;
            command->owner = nullptr;
        }
    if (p->handle) CloseLibrary(p->handle);
    std::error_code ec;
    std::filesystem::remove(p->copyPath, ec);
    for (auto it = TheHost().plugins.begin(); it != TheHost().plugins.end(); ++it)
        if (it->get() == p) {
            TheHost().plugins.erase(it);
            break;
        }
    TheHost().current = nullptr;
}

// Attach and the table queries. A refused attach, or a rejected table, unloads the library.
bool AttachPlugin(ServerState &sv, PLUG_LOADTIME now) {
    TheHost().metaGlobals.Reset();
    TheHost().gamedllFuncs.Reset();
    TheHost().gamedllFuncs.dllapi_table = &sv.gameTable;
    TheHost().gamedllFuncs.newapi_table = &sv.gameNewTable;
    Current().metaFunctions.Reset();
    const int attached =
        Current().attach(now, &Current().metaFunctions, &TheHost().metaGlobals, &TheHost().gamedllFuncs);
    CheckGuard(sv, Current().metaFunctions, "table of queries (META_FUNCTIONS)", "Meta_Attach");
    CheckGuard(sv, TheHost().metaGlobals, "meta globals", "Meta_Attach");
    CheckGuard(sv, TheHost().gamedllFuncs, "game DLL's tables (gamedll_funcs_t)", "Meta_Attach");
    if (!attached) {
        sv.Print("[META] Plugin refused to attach\n");
        ClosePlugin();
        return false;
    }
    Current().attached = true;
    Current().attachAtMapChange = false;

    if (!QueryTables(sv)) {
        Current().detach(now, PNL_NULL);
        ClosePlugin();
        return false;
    }
    return true;
}

// Opens a fresh copy of the library and runs GiveFnptrsToDll and Meta_Query. Gives false when
// the library is unusable or the plugin refused.
bool OpenAndQuery(ServerState &sv, const std::string &libraryPath) {
    // A fresh copy each time, so that no state of an earlier load survives in the process.
    static int serial = 0;
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path source(libraryPath);
    static bool swept = false;
    if (!swept) {
        swept = true;
        SweepStaleCopies(fs::temp_directory_path(ec));
    }
    fs::path copy = fs::temp_directory_path(ec) / ("quorbex-sandbox-" + std::to_string(ProcessId()) + "-" +
                                                   std::to_string(++serial) + source.extension().string());
    fs::copy_file(source, copy, fs::copy_options::overwrite_existing, ec);
    if (ec) {
        sv.Print("[META] error: cannot copy plugin " + libraryPath + ": " + ec.message() + "\n");
        return false;
    }
    std::string error;
    void *handle = OpenLibrary(copy.string(), &error);
    if (!handle) {
        sv.Print("[META] error: Failed to dlopen " + libraryPath + ": " + error + "\n");
        fs::remove(copy, ec);
        return false;
    }
    auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(LibrarySymbol(handle, "GiveFnptrsToDll"));
    auto query = reinterpret_cast<META_QUERY_FN>(LibrarySymbol(handle, "Meta_Query"));
    auto attach = reinterpret_cast<META_ATTACH_FN>(LibrarySymbol(handle, "Meta_Attach"));
    auto detach = reinterpret_cast<META_DETACH_FN>(LibrarySymbol(handle, "Meta_Detach"));
    TheHost().plugins.push_back(std::make_unique<PluginSlot>());
    TheHost().current = TheHost().plugins.back().get();
    Current().number = FreeNumber();
    Current().handle = handle;
    Current().copyPath = copy.string();
    Current().sourcePath = libraryPath;
    Current().fullPath = fs::absolute(source, ec).lexically_normal().string();
    Current().attach = attach;
    Current().detach = detach;
    if (!give || !query || !attach || !detach) {
        sv.Print("[META] error: plugin " + libraryPath + " lacks an entry point\n");
        ClosePlugin();
        return false;
    }

    // The engine's table as Metamod hands it over: the registrations go through the host.
    TheHost().pluginEngineTable.Reset();
    TheHost().pluginEngineTable.Table() = sv.engineTable;
    TheHost().pluginEngineTable.pfnCVarRegister = HostCVarRegister;
    TheHost().pluginEngineTable.pfnAddServerCommand = HostAddServerCommand;
    TheHost().pluginEngineTable.pfnRegUserMsg = HostRegUserMsg;
    TheHost().pluginEngineTable.pfnQueryClientCvarValue = HostQueryClientCvarValue;
    TrapUnservedSlots(&TheHost().pluginEngineTable.Table());
    give(&TheHost().pluginEngineTable, sv.GlobalsRecord());
    CheckGuard(sv, TheHost().pluginEngineTable, "engine table", "GiveFnptrsToDll");

    std::vector<char> version(sv.options.interfaceVersion.begin(), sv.options.interfaceVersion.end());
    version.push_back('\0');
    // The record is known to the host as soon as the plugin stores it, before any log line.
    int accepted = query(version.data(), &Current().info, reinterpret_cast<mutil_funcs_t *>(&TheHost().metaUtil));
    CheckGuard(sv, TheHost().metaUtil, "utility table", "Meta_Query");
    if (Current().info == nullptr) sv.Fault("Meta_Query handed over no plugin information");
    if (!accepted || Current().info == nullptr) {
        sv.Print("[META] Plugin refused the query\n");
        ClosePlugin();
        return false;
    }
    if (!AcceptsVersion(sv, *Current().info)) {
        ClosePlugin();
        return false;
    }
    TheHost().lastPluginPath = libraryPath;  // a load that failed leaves the last one that worked
    return true;
}

bool Host::LoadPlugin(const std::string &libraryPath) {
    ServerState &sv = TheServer();
    PluginSlot *const caller = TheHost().current;
    const bool loaded = OpenAndQuery(sv, libraryPath) && AttachPlugin(sv, sv.options.loadTime);
    TheHost().current = caller;
    return loaded;
}

bool Host::LoadPluginWhileRunning(const std::string &libraryPath) {
    ServerState &sv = TheServer();
    PluginSlot *const caller = TheHost().current;
    bool loaded = OpenAndQuery(sv, libraryPath);
    if (loaded && TheHost().current->info->loadable >= PT_ANYTIME) {
        loaded = AttachPlugin(sv, PT_ANYTIME);
    } else if (loaded) {
        TheHost().current->attachAtMapChange = true;
        sv.Print(std::string("[META] Plugin '") + TheHost().current->info->name +
              "' loaded; it attaches at the next map change\n");
    }
    TheHost().current = caller;
    return loaded;
}

void AttachAtMapChange(ServerState &sv) {
    PluginSlot *const caller = TheHost().current;
    std::vector<PluginSlot *> waiting;
    for (const auto &p : TheHost().plugins)
        if (p->attachAtMapChange) waiting.push_back(p.get());
    for (PluginSlot *p : waiting) {
        TheHost().current = p;
        AttachPlugin(sv, PT_CHANGELEVEL);
    }
    TheHost().current = caller;
}

bool Host::UnloadPluginAt(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    return DetachAndClose(position, now, reason);
}

bool DetachAndClose(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (position >= TheHost().plugins.size()) return false;
    PluginSlot *const p = TheHost().plugins[position].get();
    PluginSlot *const caller = TheHost().current == p ? nullptr : TheHost().current;
    TheHost().current = p;
    // A plugin still waiting for its attach was only queried: it is closed without a detach.
    if (p->attached && !p->detach(now, reason)) {
        TheHost().current = caller;
        return false;
    }
    ClosePlugin();
    TheHost().current = caller;
    return true;
}

bool Host::UnloadPlugin(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    return !PluginLoaded() || UnloadPluginAt(0, now, reason);
}

// The unloads plugins asked for through the utility table, now that no call is in progress.
void UnloadPendingPlugins() {
    std::vector<PendingUnload> pending;
    pending.swap(TheHost().pendingUnloads);
    for (const PendingUnload &u : pending)
        for (size_t i = 0; i < TheHost().plugins.size(); ++i)
            if (TheHost().plugins[i].get() == u.slot) {
                DetachAndClose(i, u.now, u.reason);
                break;
            }
}

}  // namespace sandbox
