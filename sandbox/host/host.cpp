// The host: loads the plugin, hands it the engine, takes its hook tables, and routes the
// game's engine calls and the engine's game calls through the plugin's pre-hooks, checking
// the result each hook reports.
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <type_traits>

#include "../engine/internal.h"
#include "loader.h"
#include "slotnames.h"

namespace sandbox {

namespace {

constexpr int kDllInterfaceVersion = 140;
constexpr int kEngineInterfaceVersion = 138;

template <typename F>
F SlotOf(const void *table, size_t offset) {
    F f;
    std::memcpy(&f, static_cast<const char *>(table) + offset, sizeof(F));
    return f;
}

// After a pre-hook: MRES_UNSET is a plugin fault. Gives true when the hook superseded the call.
bool CheckResult(const char *slotName) {
    ServerState &sv = S();
    META_RES res = sv.metaGlobals.mres;
    if (res == MRES_UNSET || res > MRES_SUPERCEDE) {
        sv.Fault("plugin %s: hook %s left mres %s", sv.plugin.info ? sv.plugin.info->logtag : "?", slotName,
                 res == MRES_UNSET ? "MRES_UNSET" : "out of range");
        return false;
    }
    return res == MRES_SUPERCEDE;
}

template <size_t Offset, typename Fn>
struct EngineRoute;

template <size_t Offset, typename R, typename... A>
struct EngineRoute<Offset, R (*)(A...)> {
    using F = R (*)(A...);
    static R Call(A... a) {
        ServerState &sv = S();
        const char *name = kEngineSlotNames[Offset / sizeof(void *)];
        bool supersede = false;
        if (F hook = SlotOf<F>(&sv.plugin.engineHooks, Offset)) {
            sv.metaGlobals.mres = MRES_UNSET;
            hook(a...);
            supersede = CheckResult(name);
        }
        F real = SlotOf<F>(&sv.engineTable, Offset);
        if (real == nullptr) sv.Fault("the game called %s, which the sandbox's engine does not serve", name);
        if (supersede || real == nullptr) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        // The engine tells the game's messages from the plugin's own, which bypass the host.
        if constexpr (Offset == offsetof(enginefuncs_t, pfnMessageBegin)) sv.gameMessageBegin = true;
        return real(a...);
    }
};

template <size_t Offset, typename Fn>
struct GameRoute;

template <size_t Offset, typename R, typename... A>
struct GameRoute<Offset, R (*)(A...)> {
    using F = R (*)(A...);
    static R Call(A... a) {
        ServerState &sv = S();
        const char *name = kDllSlotNames[Offset / sizeof(void *)];
        bool supersede = false;
        if (F hook = SlotOf<F>(&sv.plugin.dllHooks, Offset)) {
            sv.metaGlobals.mres = MRES_UNSET;
            hook(a...);
            supersede = CheckResult(name);
        }
        F real = SlotOf<F>(&sv.gameDll, Offset);
        if (supersede || real == nullptr) {
            if constexpr (std::is_void_v<R>)
                return;
            else
                return R();
        }
        return real(a...);
    }
};

#define ROUTE_ENGINE(member) \
    t.member = &EngineRoute<offsetof(enginefuncs_t, member), decltype(enginefuncs_t::member)>::Call
#define ROUTE_GAME(member) g.member = &GameRoute<offsetof(DLL_FUNCTIONS, member), decltype(DLL_FUNCTIONS::member)>::Call

// The host formats an alert once and hands the text on as "%s", as a real host does.
void RoutedAlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    ServerState &sv = S();
    if (szFmt == nullptr) {
        sv.Fault("pfnAlertMessage given a null format");
        return;
    }
    char text[2048];
    va_list args;
    va_start(args, szFmt);
    std::vsnprintf(text, sizeof(text), szFmt, args);
    va_end(args);
    bool supersede = false;
    if (auto hook = sv.plugin.engineHooks.pfnAlertMessage) {
        sv.metaGlobals.mres = MRES_UNSET;
        hook(atype, const_cast<char *>("%s"), text);
        supersede = CheckResult("pfnAlertMessage");
    }
    if (!supersede) sv.engineTable.pfnAlertMessage(atype, const_cast<char *>("%s"), text);
}

// ---- The utility table ----

std::string FormatV(const char *fmt, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

const char *TagOf(plid_t plid) { return (plid && plid->logtag) ? plid->logtag : "unknown"; }

void CheckPlid(plid_t plid, const char *call) {
    if (plid != S().plugin.info) S().Fault("%s given a PLID that is not the plugin's information record", call);
}

void LogConsole(plid_t plid, const char *fmt, ...) {
    CheckPlid(plid, "pfnLogConsole");
    va_list args;
    va_start(args, fmt);
    std::string text = FormatV(fmt, args);
    va_end(args);
    S().Print(text + "\n");
}

void LogToHost(plid_t plid, const char *call, const char *kind, const char *fmt, va_list args) {
    CheckPlid(plid, call);
    std::string text = FormatV(fmt, args);
    S().engineTable.pfnAlertMessage(at_logged, const_cast<char *>("[%s] %s%s\n"), TagOf(plid), kind, text.c_str());
}

void LogMessage(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogMessage", "", fmt, args);
    va_end(args);
}

void LogError(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogError", "ERROR: ", fmt, args);
    va_end(args);
}

void LogDeveloper(plid_t plid, const char *fmt, ...) {
    if (S().engineTable.pfnCVarGetFloat("developer") <= 0.0f) return;
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogDeveloper", "dev: ", fmt, args);
    va_end(args);
}

int GetUserMsgID(plid_t plid, const char *msgname, int *size) {
    CheckPlid(plid, "pfnGetUserMsgID");
    ServerState &sv = S();
    for (size_t i = 0; i < sv.userMessages.size(); ++i)
        if (sv.userMessages[i].name == msgname) {
            if (size) *size = sv.userMessages[i].size;
            return FIRST_USER_MSG + static_cast<int>(i);
        }
    return 0;
}

const char *GetUserMsgName(plid_t plid, int msgid, int *size) {
    CheckPlid(plid, "pfnGetUserMsgName");
    ServerState &sv = S();
    // Of the engine's own messages the host names the temporary entity only, each host its own way.
    if (msgid == SVC_TEMPENTITY) return sv.options.hostStyle == HostStyle::MetamodR ? "svc_temp_entity" : "tempentity?";
    // Compared before subtracting: any int may arrive, INT_MIN included.
    if (msgid < FIRST_USER_MSG || msgid - FIRST_USER_MSG >= static_cast<int>(sv.userMessages.size())) return nullptr;
    const int i = msgid - FIRST_USER_MSG;
    if (size) *size = sv.userMessages[i].size;
    return sv.userMessages[i].name.c_str();
}

bool AllZero(const void *p, size_t n) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// ---- The plugin's registrations, copied as Metamod copies them ----

void HostCVarRegister(cvar_t *pCvar) {
    ServerState &sv = S();
    if (pCvar == nullptr || pCvar->name == nullptr) {
        sv.Fault("pfnCVarRegister given a null record or name");
        return;
    }
    HostCvar *copy = nullptr;
    for (const auto &known : sv.hostCvars)
        if (strcasecmp(known->name.c_str(), pCvar->name) == 0) copy = known.get();
    if (copy == nullptr) {
        auto made = std::make_unique<HostCvar>();
        made->name = pCvar->name;
        made->text = pCvar->string ? pCvar->string : "";
        made->record = cvar_t{&made->name[0], &made->text[0], pCvar->flags, pCvar->value, nullptr};
        copy = made.get();
        sv.hostCvars.push_back(std::move(made));
        sv.engineTable.pfnCVarRegister(&copy->record);
    }
    sv.plugin.cvars.push_back(&copy->record);
}

// The engine runs this for every command registered through the host; the command's name is
// the first word of the line.
void HostCommandDispatch() {
    ServerState &sv = S();
    const char *word = sv.engineTable.pfnCmd_Argv(0);
    for (const auto &command : sv.hostCommands) {
        if (strcasecmp(command->name.c_str(), word) != 0) continue;
        if (command->handler)
            command->handler();
        else
            sv.Print("[metamod: command '" + command->name + "' unavailable; plugin unloaded]\n");
        return;
    }
    sv.Fault("the host's command dispatcher ran for %s, which it never registered", word);
}

void HostAddServerCommand(char *cmd_name, void (*function)(void)) {
    ServerState &sv = S();
    if (cmd_name == nullptr || function == nullptr) {
        sv.Fault("pfnAddServerCommand given a null name or function");
        return;
    }
    HostCommand *command = nullptr;
    for (const auto &known : sv.hostCommands)
        if (strcasecmp(known->name.c_str(), cmd_name) == 0) command = known.get();
    if (command == nullptr) {
        sv.hostCommands.push_back(std::make_unique<HostCommand>());
        command = sv.hostCommands.back().get();
        command->name = cmd_name;
        sv.engineTable.pfnAddServerCommand(&command->name[0], HostCommandDispatch);
    }
    command->handler = function;
    sv.plugin.commands.push_back(command->name.c_str());
}

int HostRegUserMsg(const char *pszName, int iSize) {
    ServerState &sv = S();
    if (pszName == nullptr) {
        sv.Fault("pfnRegUserMsg given a null name");
        return 0;
    }
    if (int id = sv.UserMsgId(pszName)) return id;  // the game's, or one registered before
    return sv.engineTable.pfnRegUserMsg(pszName, iSize);
}

// The library leaves the process; the commands it registered stay, unavailable.
void ClosePlugin(ServerState &sv) {
    for (const auto &command : sv.hostCommands) command->handler = nullptr;
    CloseLibrary(sv.plugin.handle);
    std::error_code ec;
    std::filesystem::remove(sv.plugin.copyPath, ec);
    sv.plugin = PluginSlot();
}

// Attach and the table queries. A refused attach unloads the library.
bool AttachPlugin(ServerState &sv, PLUG_LOADTIME now) {
    sv.metaGlobals = meta_globals_t{};
    sv.gamedllFuncs.dllapi_table = &sv.gameDll;
    sv.gamedllFuncs.newapi_table = nullptr;
    if (!sv.plugin.attach(now, &sv.plugin.metaFunctions, &sv.metaGlobals, &sv.gamedllFuncs)) {
        sv.Print("[META] Plugin refused to attach\n");
        ClosePlugin(sv);
        return false;
    }
    sv.plugin.attached = true;
    sv.plugin.attachAtMapChange = false;

    // Each table is zeroed before the plugin fills it; every non-null slot is a hook.
    PluginSlot &plugin = sv.plugin;
    const META_FUNCTIONS &mf = plugin.metaFunctions;
    int dllVersion = kDllInterfaceVersion, engVersion = kEngineInterfaceVersion;
    if (mf.pfnGetEntityAPI2 && !mf.pfnGetEntityAPI2(&plugin.dllHooks, &dllVersion))
        sv.Fault("plugin's GetEntityAPI2 failed");
    if (mf.pfnGetEntityAPI2_Post && !mf.pfnGetEntityAPI2_Post(&plugin.dllPostHooks, &dllVersion))
        sv.Fault("plugin's GetEntityAPI2_Post failed");
    if (mf.pfnGetEngineFunctions && !mf.pfnGetEngineFunctions(&plugin.engineHooks, &engVersion))
        sv.Fault("plugin's GetEngineFunctions failed");
    if (mf.pfnGetEngineFunctions_Post && !mf.pfnGetEngineFunctions_Post(&plugin.enginePostHooks, &engVersion))
        sv.Fault("plugin's GetEngineFunctions_Post failed");
    if (!AllZero(&plugin.dllPostHooks, sizeof(DLL_FUNCTIONS)) ||
        !AllZero(&plugin.enginePostHooks, sizeof(enginefuncs_t)))
        sv.Fault("the sandbox's host does not call post hooks");
    return true;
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

// Opens a fresh copy of the library and runs GiveFnptrsToDll and Meta_Query. Gives false when
// the library is unusable or the plugin refused.
bool OpenAndQuery(ServerState &sv, const std::string &libraryPath) {
    if (sv.plugin.handle != nullptr) {
        sv.Fault("a plugin is already loaded");
        return false;
    }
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
    sv.plugin = PluginSlot();
    sv.plugin.handle = handle;
    sv.plugin.copyPath = copy.string();
    sv.plugin.sourcePath = libraryPath;
    sv.plugin.attach = attach;
    sv.plugin.detach = detach;
    if (!give || !query || !attach || !detach) {
        sv.Print("[META] error: plugin " + libraryPath + " lacks an entry point\n");
        ClosePlugin(sv);
        return false;
    }

    // The engine's table as Metamod hands it over: the registrations go through the host.
    sv.pluginEngineTable = sv.engineTable;
    sv.pluginEngineTable.pfnCVarRegister = HostCVarRegister;
    sv.pluginEngineTable.pfnAddServerCommand = HostAddServerCommand;
    sv.pluginEngineTable.pfnRegUserMsg = HostRegUserMsg;
    give(&sv.pluginEngineTable, &sv.globals);

    std::vector<char> version(sv.options.interfaceVersion.begin(), sv.options.interfaceVersion.end());
    version.push_back('\0');
    // The record is known to the host as soon as the plugin stores it, before any log line.
    int accepted = query(version.data(), &sv.plugin.info, &sv.metaUtil);
    if (sv.plugin.info == nullptr) sv.Fault("Meta_Query handed over no plugin information");
    if (!accepted || sv.plugin.info == nullptr) {
        sv.Print("[META] Plugin refused the query\n");
        ClosePlugin(sv);
        return false;
    }
    sv.lastPluginPath = libraryPath;  // a load that failed leaves the last one that worked
    return true;
}

}  // namespace

void FillMetaUtilTable(mutil_funcs_t *table) {
    *table = mutil_funcs_t{};
    table->pfnLogConsole = LogConsole;
    table->pfnLogMessage = LogMessage;
    table->pfnLogError = LogError;
    table->pfnLogDeveloper = LogDeveloper;
    table->pfnGetUserMsgID = GetUserMsgID;
    table->pfnGetUserMsgName = GetUserMsgName;
}

void RouteGameToEngine(ServerState &sv) {
    enginefuncs_t &t = sv.gameEngineTable;
    t = sv.engineTable;
    ROUTE_ENGINE(pfnPrecacheModel);
    ROUTE_ENGINE(pfnPrecacheSound);
    ROUTE_ENGINE(pfnSetModel);
    ROUTE_ENGINE(pfnModelIndex);
    ROUTE_ENGINE(pfnSetSize);
    ROUTE_ENGINE(pfnFindEntityByString);
    ROUTE_ENGINE(pfnFindEntityInSphere);
    ROUTE_ENGINE(pfnMakeVectors);
    ROUTE_ENGINE(pfnAngleVectors);
    ROUTE_ENGINE(pfnCreateEntity);
    ROUTE_ENGINE(pfnRemoveEntity);
    ROUTE_ENGINE(pfnCreateNamedEntity);
    ROUTE_ENGINE(pfnSetOrigin);
    ROUTE_ENGINE(pfnTraceLine);
    ROUTE_ENGINE(pfnTraceHull);
    ROUTE_ENGINE(pfnTraceTexture);
    ROUTE_ENGINE(pfnServerCommand);
    ROUTE_ENGINE(pfnPointContents);
    ROUTE_ENGINE(pfnMessageBegin);
    ROUTE_ENGINE(pfnMessageEnd);
    ROUTE_ENGINE(pfnWriteByte);
    ROUTE_ENGINE(pfnWriteChar);
    ROUTE_ENGINE(pfnWriteShort);
    ROUTE_ENGINE(pfnWriteLong);
    ROUTE_ENGINE(pfnWriteAngle);
    ROUTE_ENGINE(pfnWriteCoord);
    ROUTE_ENGINE(pfnWriteString);
    ROUTE_ENGINE(pfnWriteEntity);
    ROUTE_ENGINE(pfnCVarRegister);
    ROUTE_ENGINE(pfnCVarGetFloat);
    ROUTE_ENGINE(pfnCVarGetString);
    ROUTE_ENGINE(pfnCVarSetFloat);
    ROUTE_ENGINE(pfnCVarSetString);
    t.pfnAlertMessage = RoutedAlertMessage;
    ROUTE_ENGINE(pfnPvAllocEntPrivateData);
    ROUTE_ENGINE(pfnPvEntPrivateData);
    ROUTE_ENGINE(pfnFreeEntPrivateData);
    ROUTE_ENGINE(pfnSzFromIndex);
    ROUTE_ENGINE(pfnAllocString);
    ROUTE_ENGINE(pfnGetVarsOfEnt);
    ROUTE_ENGINE(pfnPEntityOfEntOffset);
    ROUTE_ENGINE(pfnEntOffsetOfPEntity);
    ROUTE_ENGINE(pfnIndexOfEdict);
    ROUTE_ENGINE(pfnPEntityOfEntIndex);
    ROUTE_ENGINE(pfnFindEntityByVars);
    ROUTE_ENGINE(pfnRegUserMsg);
    ROUTE_ENGINE(pfnServerPrint);
    ROUTE_ENGINE(pfnCmd_Args);
    ROUTE_ENGINE(pfnCmd_Argv);
    ROUTE_ENGINE(pfnCmd_Argc);
    ROUTE_ENGINE(pfnRandomLong);
    ROUTE_ENGINE(pfnRandomFloat);
    ROUTE_ENGINE(pfnTime);
    ROUTE_ENGINE(pfnLoadFileForMe);
    ROUTE_ENGINE(pfnFreeFile);
    ROUTE_ENGINE(pfnGetGameDir);
    ROUTE_ENGINE(pfnNumberOfEntities);
    ROUTE_ENGINE(pfnGetInfoKeyBuffer);
    ROUTE_ENGINE(pfnInfoKeyValue);
    ROUTE_ENGINE(pfnPrecacheGeneric);
    ROUTE_ENGINE(pfnGetPlayerUserId);
    ROUTE_ENGINE(pfnIsDedicatedServer);
    ROUTE_ENGINE(pfnCVarGetPointer);
    ROUTE_ENGINE(pfnAddServerCommand);
    ROUTE_ENGINE(pfnGetPlayerAuthId);
    ROUTE_ENGINE(pfnGetFileSize);

    DLL_FUNCTIONS &g = sv.engineToGame;
    g = sv.gameDll;
    ROUTE_GAME(pfnGameInit);
    ROUTE_GAME(pfnSpawn);
    ROUTE_GAME(pfnThink);
    ROUTE_GAME(pfnUse);
    ROUTE_GAME(pfnTouch);
    ROUTE_GAME(pfnBlocked);
    ROUTE_GAME(pfnKeyValue);
    ROUTE_GAME(pfnSave);
    ROUTE_GAME(pfnRestore);
    ROUTE_GAME(pfnSetAbsBox);
    ROUTE_GAME(pfnClientConnect);
    ROUTE_GAME(pfnClientDisconnect);
    ROUTE_GAME(pfnClientKill);
    ROUTE_GAME(pfnClientPutInServer);
    ROUTE_GAME(pfnClientCommand);
    ROUTE_GAME(pfnClientUserInfoChanged);
    ROUTE_GAME(pfnServerActivate);
    ROUTE_GAME(pfnServerDeactivate);
    ROUTE_GAME(pfnPlayerPreThink);
    ROUTE_GAME(pfnPlayerPostThink);
    ROUTE_GAME(pfnStartFrame);
    ROUTE_GAME(pfnGetGameDescription);
    ROUTE_GAME(pfnPM_FindTextureType);
    ROUTE_GAME(pfnUpdateClientData);
}

bool Server::LoadPlugin(const std::string &libraryPath) {
    return OpenAndQuery(*this, libraryPath) && AttachPlugin(*this, options.loadTime);
}

bool Server::LoadPluginWhileRunning(const std::string &libraryPath) {
    if (!OpenAndQuery(*this, libraryPath)) return false;
    if (plugin.info->loadable >= PT_ANYTIME) return AttachPlugin(*this, PT_ANYTIME);
    plugin.attachAtMapChange = true;
    Print(std::string("[META] Plugin '") + plugin.info->name + "' loaded; it attaches at the next map change\n");
    return true;
}

void AttachAtMapChange(ServerState &sv) {
    if (sv.plugin.attachAtMapChange) AttachPlugin(sv, PT_CHANGELEVEL);
}

bool Server::UnloadPlugin(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (!PluginLoaded()) return true;
    // A plugin still waiting for its attach was only queried: it is closed without a detach.
    if (plugin.attached && !plugin.detach(now, reason)) return false;
    ClosePlugin(*this);
    return true;
}

}  // namespace sandbox
