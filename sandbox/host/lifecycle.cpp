// The plugins' lifecycle in the host: the library opened at its path and queried, attached with
// its table queries, detached and closed; loads while a map runs and unloads asked for.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <type_traits>

#include "shared.h"
#include "libraryfile.h"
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
    const InPluginCall mark(Current().crashName.c_str(), name);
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

// The eight table queries, in the order Metamod-P asks for them: every non-null slot the plugin
// leaves is a hook. The old GetEntityAPI fills the same tables as GetEntityAPI2, which a plugin
// gives in its place.
bool QueryTables(ServerState &sv) {
    PluginSlot &plugin = Current();
    const META_FUNCTIONS mf = plugin.metaFunctions.Table();
    bool ok = QueryTable(sv, mf.pfnGetNewDLLFunctions, plugin.newDllHooks, kNewDllInterfaceVersion,
                         "GetNewDLLFunctions");
    ok = ok && QueryTable(sv, mf.pfnGetNewDLLFunctions_Post, plugin.newDllPostHooks, kNewDllInterfaceVersion,
                          "GetNewDLLFunctions_Post");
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
         QueryTable(sv, mf.pfnGetEngineFunctions, plugin.engineHooks, kEngineInterfaceVersion, "GetEngineFunctions");
    ok = ok && QueryTable(sv, mf.pfnGetEngineFunctions_Post, plugin.enginePostHooks, kEngineInterfaceVersion,
                          "GetEngineFunctions_Post");
    return ok;
}

// The plugin's number in the host's list: the one it had when the same file was loaded before
// (Metamod keeps an unloaded plugin's slot), else the lowest number no plugin has or keeps.
int NumberFor(const std::string &realPath) {
    HostState &h = TheHost();
    for (const auto &kept : h.keptSlots)
        if (kept.second.realPath == realPath) return kept.first;
    for (int n = 1;; ++n) {
        bool taken = h.keptSlots.count(n) != 0;
        for (const auto &p : h.plugins) taken = taken || p->number == n;
        if (!taken) return n;
    }
}

// The file a path names with its links resolved, so that a link to a loaded plugin is known as
// that plugin; the path made absolute when the file is not there.
std::string RealPathOf(const std::string &path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    if (ec) real = fs::absolute(path, ec).lexically_normal();
    return real.string();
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

// Every text of the record read through once, while a crash in it is still named as the
// plugin's: a later read (meta list, a log line) finds the same pointers.
void ReadRecord(const plugin_info_t &info) {
    volatile size_t sum = 0;
    for (const char *text : {info.ifvers, info.name, info.version, info.date, info.author, info.url, info.logtag})
        if (text != nullptr) sum = sum + std::strlen(text);
}

}  // namespace

const char *LoadTimeName(PLUG_LOADTIME t) {
    static const char *const kNames[] = {"never", "startup", "changelevel", "anytime", "pause"};
    return t >= PT_NEVER && t <= PT_ANYPAUSE ? kNames[t] : "unknown";
}

// The plugin the host is loading or calling now.
PluginSlot &Current() { return *TheHost().current; }

const char *TagOf(const PluginSlot &p) {
    if (p.info && p.info->logtag) return p.info->logtag;
    return p.sourcePath.c_str();
}
const char *PluginTag() { return TagOf(Current()); }

// The library leaves the process; the commands it registered stay, unavailable. A plugin that
// answered its query keeps its slot: the same file loaded again takes its number and its place.
void ClosePlugin() {
    HostState &h = TheHost();
    PluginSlot *const p = h.current;
    for (const auto &command : h.hostCommands)
        if (command->owner == p) {
            command->handler = nullptr;
            command->owner = nullptr;
        }
    for (const auto &cvar : h.hostCvars)
        if (cvar->owner == p) cvar->owner = nullptr;
    if (p->handle) {
        CloseLibrary(p->handle);
        // A library the system keeps mapped (a unique symbol, a thread's destructor) comes back
        // as it was at the next load: a rebuilt file is read only by a new process, on a real
        // server too.
        if (p->attached && LibraryResident(p->fullPath))
            TheServer().Print("[META] note: " + p->sourcePath +
                              " stays in the process after its unload; a rebuilt file loads in a new server\n");
    }
    if (p->info) h.keptSlots[p->number] = KeptSlot{p->realPath, nullptr};
    for (auto it = h.plugins.begin(); it != h.plugins.end(); ++it)
        if (it->get() == p) {
            h.plugins.erase(it);
            break;
        }
    h.current = nullptr;
}

// The host's log line of a plugin attached: its description, name, version, date and author.
static void LogLoaded(ServerState &sv, const PluginSlot &p) {
    auto text = [](const char *t) { return std::string(t ? t : ""); };
    const plugin_info_t &info = *p.info;
    sv.recorder.HostLog("[META] dll: Loaded plugin '" + p.desc + "': " + text(info.name) + " v" + text(info.version) +
                        " " + text(info.date) + ", " + text(info.author));
}

// Attach and the table queries, then the host's log line. A refused attach, or a rejected table,
// unloads the library.
static bool AttachPlugin(ServerState &sv, PLUG_LOADTIME now) {
    TheHost().metaGlobals.Reset();
    TheHost().gamedllFuncs.Reset();
    TheHost().gamedllFuncs.dllapi_table = &sv.gameTable;
    TheHost().gamedllFuncs.newapi_table = &sv.gameNewTable;
    Current().metaFunctions.Reset();
    int attached;
    {
        const InPluginCall mark(Current().crashName.c_str(), "Meta_Attach");
        attached = Current().attach(now, &Current().metaFunctions, &TheHost().metaGlobals, &TheHost().gamedllFuncs);
    }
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
        const InPluginCall mark(Current().crashName.c_str(), "Meta_Detach");
        Current().detach(now, PNL_NULL);
        ClosePlugin();
        return false;
    }
    LogLoaded(sv, Current());
    return true;
}

// A load into a running server, as Metamod makes it: attached now when the plugin may load at
// this time; one loadable at a map change waits for the next; one whose time has passed
// (loadable at startup only, or never) is refused at once and never attached.
static bool AttachNowOrLater(ServerState &sv, PLUG_LOADTIME now) {
    PluginSlot &p = Current();
    if (p.info->loadable >= now) return AttachPlugin(sv, now);
    if (p.info->loadable == PT_CHANGELEVEL) {
        p.attachAtMapChange = true;
        sv.Print(std::string("[META] Plugin '") + p.info->name + "' loaded; it attaches at the next map change\n");
        return true;
    }
    sv.Print(std::string("[META] Plugin '") + p.info->name + "' can't attach now (allowed=" +
             LoadTimeName(p.info->loadable) + "; now=" + LoadTimeName(now) + "); not loaded\n");
    ClosePlugin();
    return false;
}

// Whether a plugin of this file is loaded already (its links resolved, the file itself); says so.
static bool AlreadyLoaded(ServerState &sv, const std::string &libraryPath, const std::string &realPath) {
    for (const auto &p : TheHost().plugins)
        if (p->realPath == realPath) {
            sv.Print("[META] Plugin '" + libraryPath + "' already loaded (plugin " + std::to_string(p->number) +
                     ", '" + (p->info && p->info->name ? p->info->name : "") + "')\n");
            return true;
        }
    return false;
}

// A slot for the file: the number the file keeps, else the lowest free one; described as asked,
// else by its file name until the plugin's own name is read.
static std::unique_ptr<PluginSlot> NewSlot(const std::string &libraryPath, const std::string &source,
                                           const std::string &desc) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto slot = std::make_unique<PluginSlot>();
    slot->sourcePath = libraryPath;
    // Opened at its path, as the host names it, so that the plugin finds the files beside it.
    slot->fullPath = fs::absolute(libraryPath, ec).lexically_normal().string();
    slot->realPath = RealPathOf(libraryPath);
    slot->number = NumberFor(slot->realPath);
    slot->crashName = fs::path(libraryPath).filename().string();
    slot->source = source;
    slot->desc = desc.empty() ? slot->crashName : desc;
    return slot;
}

// A file the host could not open stays in its list as "badf", under the number its file keeps:
// a later load of the same file, once it is a library, takes the slot. A folder or a missing
// file is none to list, nor is the file of a plugin that is loaded.
static void KeepBadFile(std::unique_ptr<PluginSlot> slot) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(slot->sourcePath, ec)) return;
    for (const auto &p : TheHost().plugins)
        if (p->realPath == slot->realPath) return;
    slot->badFile = true;
    KeptSlot &kept = TheHost().keptSlots[slot->number];
    kept.realPath = slot->realPath;
    kept.badFile = std::move(slot);
}

const PluginSlot *BadFileOf(const std::string &libraryPath) {
    const std::string realPath = RealPathOf(libraryPath);
    for (const auto &kept : TheHost().keptSlots)
        if (kept.second.badFile && kept.second.realPath == realPath) return kept.second.badFile.get();
    return nullptr;
}

// Opens the library at its own path and runs Meta_Init, GiveFnptrsToDll and Meta_Query. Gives
// false when the library is unusable (a file that is no library of this word size is kept in the
// list as "badf"), already loaded, or the plugin refused.
static bool OpenAndQuery(ServerState &sv, const std::string &libraryPath, const std::string &source,
                         const std::string &desc) {
    std::unique_ptr<PluginSlot> slot = NewSlot(libraryPath, source, desc);
    // The file's kind first, so that a file that is no library is said to be one, loaded or not.
    const std::string problem = LibraryFileProblem(libraryPath);
    if (!problem.empty()) {
        sv.Print("[META] error: Failed to dlopen " + libraryPath + ": it " + problem + "\n");
        KeepBadFile(std::move(slot));
        return false;
    }
    if (AlreadyLoaded(sv, libraryPath, slot->realPath)) return false;
    std::string error;
    void *handle = OpenLibrary(slot->fullPath, &error);
    if (!handle) {
        sv.Print("[META] error: Failed to dlopen " + libraryPath + ": " + error + "\n");
        KeepBadFile(std::move(slot));
        return false;
    }
    auto init = reinterpret_cast<void (*)()>(LibrarySymbol(handle, "Meta_Init"));
    auto give = reinterpret_cast<GIVE_ENGINE_FUNCTIONS_FN>(LibrarySymbol(handle, "GiveFnptrsToDll"));
    auto query = reinterpret_cast<META_QUERY_FN>(LibrarySymbol(handle, "Meta_Query"));
    auto attach = reinterpret_cast<META_ATTACH_FN>(LibrarySymbol(handle, "Meta_Attach"));
    auto detach = reinterpret_cast<META_DETACH_FN>(LibrarySymbol(handle, "Meta_Detach"));
    TheHost().keptSlots.erase(slot->number);
    // The list in the order of the numbers, which is the hooks' order.
    auto at = TheHost().plugins.begin();
    while (at != TheHost().plugins.end() && (*at)->number < slot->number) ++at;
    TheHost().current = TheHost().plugins.insert(at, std::move(slot))->get();
    Current().handle = handle;
    Current().attach = attach;
    Current().detach = detach;
    if (!give || !query || !attach || !detach) {
        sv.Print("[META] error: plugin " + libraryPath + " lacks an entry point\n");
        ClosePlugin();
        return false;
    }
    if (init) {  // before anything else, and with no engine to call yet
        const InPluginCall mark(Current().crashName.c_str(), "Meta_Init");
        init();
    }

    // The engine's table as Metamod hands it over: the registrations go through the host.
    TheHost().pluginEngineTable.Reset();
    TheHost().pluginEngineTable.Table() = sv.engineTable;
    TheHost().pluginEngineTable.pfnCVarRegister = HostCVarRegister;
    TheHost().pluginEngineTable.pfnAddServerCommand = HostAddServerCommand;
    TheHost().pluginEngineTable.pfnRegUserMsg = HostRegUserMsg;
    TheHost().pluginEngineTable.pfnQueryClientCvarValue = HostQueryClientCvarValue;
    TrapUnservedSlots(&TheHost().pluginEngineTable.Table());
    {
        const InPluginCall mark(Current().crashName.c_str(), "GiveFnptrsToDll");
        give(&TheHost().pluginEngineTable, sv.GlobalsRecord());
    }
    CheckGuard(sv, TheHost().pluginEngineTable, "engine table", "GiveFnptrsToDll");

    std::vector<char> version(sv.options.interfaceVersion.begin(), sv.options.interfaceVersion.end());
    version.push_back('\0');
    // The record is known to the host as soon as the plugin stores it, before any log line.
    int accepted;
    {
        const InPluginCall mark(Current().crashName.c_str(), "Meta_Query");
        accepted = query(version.data(), &Current().info, reinterpret_cast<mutil_funcs_t *>(&TheHost().metaUtil));
    }
    CheckGuard(sv, TheHost().metaUtil, "utility table", "Meta_Query");
    if (!accepted) {  // a refusal: the host reads nothing more of the plugin
        Current().info = nullptr;  // nor keeps a slot for it
        sv.Print("[META] Failed to query plugin '" + libraryPath + "': Meta_Query returned error\n");
        ClosePlugin();
        return false;
    }
    if (Current().info == nullptr) {
        sv.Fault("Meta_Query handed over no plugin information");
        ClosePlugin();
        return false;
    }
    {
        // The host's first reads of the record the plugin handed over: a bad pointer in it
        // crashes here, and is the plugin's.
        const InPluginCall mark(Current().crashName.c_str(), "Meta_Query (the plugin record it gave)");
        if (!AcceptsVersion(sv, *Current().info)) {
            ClosePlugin();
            return false;
        }
        ReadRecord(*Current().info);
    }
    if (desc.empty()) Current().desc = Current().info->name ? Current().info->name : "";
    const std::time_t now = std::time(nullptr);
    char when[64] = "";
    std::strftime(when, sizeof(when), "%b %d %H:%M:%S %Y", std::localtime(&now));
    Current().loadedAt = when;
    Current().crashName = Current().info->name ? Current().info->name : Current().crashName;
    TheHost().lastPluginPath = libraryPath;  // a load that failed leaves the last one that worked
    return true;
}

PluginSlot *LoadAndAttach(ServerState &sv, const std::string &libraryPath, const std::string &source,
                          const std::string &desc, PLUG_LOADTIME now, bool running) {
    PluginSlot *const caller = TheHost().current;
    bool loaded = OpenAndQuery(sv, libraryPath, source, desc);
    loaded = loaded && (running ? AttachNowOrLater(sv, now) : AttachPlugin(sv, now));
    PluginSlot *const plugin = loaded ? TheHost().current : nullptr;
    TheHost().current = caller;
    return plugin;
}

bool Host::LoadPlugin(const std::string &libraryPath) {
    ServerState &sv = TheServer();
    return LoadAndAttach(sv, libraryPath, "ini", "", sv.options.loadTime, false) != nullptr;
}

bool Host::LoadPluginWhileRunning(const std::string &libraryPath) {
    return LoadAndAttach(TheServer(), libraryPath, "cmd", "", PT_ANYTIME, true) != nullptr;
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

// An unload the host takes (meta unload, a plugin's pfnUnloadPlugin) is refused, with no call
// to Meta_Detach, once the plugin's unloadable time has passed.
bool UnloadAllowed(ServerState &sv, const PluginSlot &p, PLUG_LOADTIME now) {
    if (!p.attached || p.info->unloadable >= now) return true;
    sv.recorder.HostLog(std::string("[META] WARNING: dll: Not unloading plugin '") + p.info->name +
                        "'; not allowed to unload now (allowed=" + LoadTimeName(p.info->unloadable) +
                        "; now=" + LoadTimeName(now) + ")");
    return false;
}

bool UnloadByCommand(ServerState &sv, size_t position) {
    if (position >= TheHost().plugins.size()) return false;
    if (!UnloadAllowed(sv, *TheHost().plugins[position], PT_ANYTIME)) return false;
    return DetachAndClose(position, PT_ANYTIME, PNL_COMMAND);
}

bool Host::UnloadPluginByCommand(size_t position) { return UnloadByCommand(TheServer(), position); }

bool DetachAndClose(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (position >= TheHost().plugins.size()) return false;
    PluginSlot *const p = TheHost().plugins[position].get();
    PluginSlot *const caller = TheHost().current == p ? nullptr : TheHost().current;
    TheHost().current = p;
    // A plugin still waiting for its attach was only queried: it is closed without a detach.
    bool detached = true;
    if (p->attached) {
        const InPluginCall mark(p->crashName.c_str(), "Meta_Detach");
        detached = p->detach(now, reason) != 0;
    }
    if (!detached) {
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
