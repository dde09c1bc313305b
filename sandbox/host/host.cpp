// The host: loads the plugin, hands it the engine, takes its hook tables, and routes the
// game's engine calls and the engine's game calls through the plugin's pre-hooks, checking
// the result each hook reports.
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <tuple>
#include <type_traits>

#include "../engine/internal.h"
#include "../game/classes.h"
#include "loader.h"
#include "slotnames.h"
#include "traps.h"

namespace sandbox {

namespace {

constexpr int kDllInterfaceVersion = 140;
constexpr int kNewDllInterfaceVersion = 1;
constexpr int kEngineInterfaceVersion = 138;

template <typename F>
F SlotOf(const void *table, size_t offset) {
    F f;
    std::memcpy(&f, static_cast<const char *>(table) + offset, sizeof(F));
    return f;
}

// The plugin the host is loading or calling now.
PluginSlot &Current(ServerState &sv) { return *sv.host.current; }

const char *TagOf(const PluginSlot &p) {
    if (p.info && p.info->logtag) return p.info->logtag;
    return p.sourcePath.c_str();
}
const char *PluginTag(ServerState &sv) { return TagOf(Current(sv)); }

// After a call that hands the plugin a table or takes one back: the guard space after it must
// be as the host left it. A plugin that wrote there is a fault that names the table.
template <typename T>
void CheckGuard(ServerState &sv, Guarded<T> &table, const char *what, const char *call) {
    if (table.Intact()) return;
    sv.Fault("plugin %s wrote past the end of the %s (%d bytes) in %s", PluginTag(sv), what,
             static_cast<int>(sizeof(T)), call);
    for (unsigned char &b : table.guard) b = kGuardByte;  // reported once
}

// After a hook: MRES_UNSET is a plugin fault, and so is MRES_SUPERCEDE from a post hook, which
// comes too late to stop the call. Gives the result as it counts.
META_RES CheckResult(ServerState &sv, const PluginSlot &p, const char *slotName, bool post) {
    const META_RES res = sv.host.metaGlobals.mres;
    if (res == MRES_UNSET || res > MRES_SUPERCEDE) {
        sv.Fault("plugin %s: hook %s left mres %s", TagOf(p), slotName,
                 res == MRES_UNSET ? "MRES_UNSET" : "out of range");
        return MRES_UNSET;
    }
    if (post && res == MRES_SUPERCEDE) {
        sv.Fault("plugin %s: post hook %s gave MRES_SUPERCEDE, which a post hook cannot", TagOf(p), slotName);
        return MRES_UNSET;
    }
    return res;
}

// ---- Client variable queries, as the host keeps them for IsQueryingClientCvar ----

int ClientIndexOf(ServerState &sv, const edict_t *player) {
    return player ? sv.engineTable.pfnIndexOfEdict(player) : 0;
}

void AnswerArrived(ServerState &sv, const edict_t *player) { sv.host.cvarQueries.erase(ClientIndexOf(sv, player)); }

void HostQueryClientCvarValue(const edict_t *player, const char *cvarName) {
    ServerState &sv = S();
    if (player && cvarName) sv.host.cvarQueries[ClientIndexOf(sv, player)] = cvarName;
    sv.engineTable.pfnQueryClientCvarValue(player, cvarName);
}

// The two tables the host routes: where the plugin's pre-hooks and the called functions are,
// the slots' names, and what a call of a slot with no function is.
struct EngineSide {
    static const void *Hooks(const PluginSlot &p) { return &p.engineHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.enginePostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.engineTable; }
    static const char *Name(size_t slot) { return kEngineSlotNames[slot]; }
    static constexpr bool kMissingIsFault = true;  // the game called what the engine lacks
};
struct GameSide {
    static const void *Hooks(const PluginSlot &p) { return &p.dllHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.dllPostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.gameDll; }
    static const char *Name(size_t slot) { return kDllSlotNames[slot]; }
    static constexpr bool kMissingIsFault = false;  // a game without the function: nothing happens
};
struct NewGameSide {
    static const void *Hooks(const PluginSlot &p) { return &p.newDllHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.newDllPostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.gameNewDll; }
    static const char *Name(size_t slot) { return kNewDllSlotNames[slot]; }
    static constexpr bool kMissingIsFault = false;
};

// One hooked call as the host makes it. Each attached plugin that is not paused, in load order,
// has its pre hook called: before it mres is MRES_UNSET, prev_mres the previous hook's result,
// status the highest so far, orig_ret and override_ret point at the call's values; a hook that
// gives MRES_OVERRIDE or MRES_SUPERCEDE gives its return value as the override. Then the real
// function, unless superseded (a superseded call's original value is the override); then the
// post hooks the same way (an MRES_OVERRIDE there gives the override). The caller gets the
// override when status ended at MRES_OVERRIDE, else the original value. The globals are saved
// and restored around the call, so that a call a hook makes keeps the outer call's.
template <typename Side, typename F, typename R, typename Hook, typename Real>
R HookedCall(ServerState &sv, size_t offset, const char *name, Hook callHook, Real callReal) {
    using V = std::conditional_t<std::is_void_v<R>, char, R>;
    meta_globals_t &g = sv.host.metaGlobals;
    const meta_globals_t saved = g;
    PluginSlot *const caller = sv.host.current;
    V orig{}, over{};
    META_RES status = MRES_UNSET;
    auto pass = [&](bool post) {
        META_RES prev = MRES_UNSET;
        for (size_t i = 0; i < sv.host.plugins.size(); ++i) {
            PluginSlot &p = *sv.host.plugins[i];
            if (!p.attached || p.paused) continue;
            F hook = SlotOf<F>(post ? Side::PostHooks(p) : Side::Hooks(p), offset);
            if (hook == nullptr) continue;
            g.mres = MRES_UNSET;
            g.prev_mres = prev;
            g.status = status;
            g.orig_ret = std::is_void_v<R> ? nullptr : &orig;
            g.override_ret = std::is_void_v<R> ? nullptr : &over;
            sv.host.current = &p;
            const V value = callHook(hook);
            const META_RES res = CheckResult(sv, p, name, post);
            if (res >= MRES_OVERRIDE) over = value;
            if (res > status) status = res;
            prev = res;
        }
    };
    pass(false);
    F real = SlotOf<F>(Side::Called(sv), offset);
    if (real == nullptr && Side::kMissingIsFault)
        sv.Fault("the game called %s, which the sandbox's engine does not serve", name);
    if (status == MRES_SUPERCEDE)
        orig = over;
    else if (real)
        orig = callReal(real);
    pass(true);
    static_cast<meta_globals_t &>(g) = saved;
    sv.host.current = caller;
    if constexpr (!std::is_void_v<R>) return status == MRES_OVERRIDE ? over : orig;
}

// A routed slot: the call through every plugin's hooks, as above.
template <typename Side, size_t Offset, typename Fn>
struct Route;

template <typename Side, size_t Offset, typename R, typename... A>
struct Route<Side, Offset, R (*)(A...)> {
    using F = R (*)(A...);
    using V = std::conditional_t<std::is_void_v<R>, char, R>;
    static R Call(A... a) {
        ServerState &sv = S();
        // An answer to a client variable query: the host no longer waits for one from that client.
        if constexpr (std::is_same_v<Side, NewGameSide> && (Offset == offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue) ||
                                                            Offset == offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue2)))
            AnswerArrived(sv, std::get<0>(std::tie(a...)));
        auto invoke = [&](F f) -> V {
            if constexpr (std::is_void_v<R>) {
                f(a...);
                return V{};
            } else {
                return f(a...);
            }
        };
        auto real = [&](F f) -> V {
            // The engine tells the game's messages from the plugin's own, which bypass the host.
            if constexpr (std::is_same_v<Side, EngineSide> && Offset == offsetof(enginefuncs_t, pfnMessageBegin))
                sv.NoteGameMessageBegin();
            return invoke(f);
        };
        return HookedCall<Side, F, R>(sv, Offset, Side::Name(Offset / sizeof(void *)), invoke, real);
    }
};

// A slot with a variable argument list is routed by its own function.
template <typename Side, size_t Offset, typename R, typename... A>
struct Route<Side, Offset, R (*)(A..., ...)> {
    static constexpr R (*Call)(A..., ...) = nullptr;
};

#define ROUTE_ENGINE(member) \
    t.member = Route<EngineSide, offsetof(enginefuncs_t, member), decltype(enginefuncs_t::member)>::Call
// The newer slots lie after the 155, one pointer each.
#define ROUTE_ENGINE_NEWER(number, member) \
    t.member = Route<EngineSide, number * sizeof(void *), decltype(enginefuncs_sdk_t::member)>::Call;
#define ROUTE_NEW_GAME(number, member) \
    n.member = Route<NewGameSide, offsetof(NEW_DLL_FUNCTIONS, member), decltype(NEW_DLL_FUNCTIONS::member)>::Call;
#define ROUTE_GAME(member) \
    g.member = Route<GameSide, offsetof(DLL_FUNCTIONS, member), decltype(DLL_FUNCTIONS::member)>::Call

// A slot with a variable argument list (an alert, a line for a client's console): the host
// formats the text once and hands it on as "%s", as a real host does.
template <typename First>
void RouteFormatted(size_t offset, const char *name, First first, const char *szFmt, va_list args) {
    ServerState &sv = S();
    if (szFmt == nullptr) {
        sv.Fault("%s given a null format", name);
        return;
    }
    char text[2048];
    std::vsnprintf(text, sizeof(text), szFmt, args);
    using F = void (*)(First, char *, ...);
    auto invoke = [&](F f) -> char {
        f(first, const_cast<char *>("%s"), text);
        return 0;
    };
    HookedCall<EngineSide, F, void>(sv, offset, name, invoke, invoke);
}

void RoutedAlertMessage(ALERT_TYPE atype, char *szFmt, ...) {
    va_list args;
    va_start(args, szFmt);
    RouteFormatted(offsetof(enginefuncs_t, pfnAlertMessage), "pfnAlertMessage", atype, szFmt, args);
    va_end(args);
}

void RoutedClientCommand(edict_t *pEdict, char *szFmt, ...) {
    va_list args;
    va_start(args, szFmt);
    RouteFormatted(offsetof(enginefuncs_t, pfnClientCommand), "pfnClientCommand", pEdict, szFmt, args);
    va_end(args);
}

// ---- The utility table ----

std::string FormatV(const char *fmt, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

const char *TagOf(plid_t plid) { return (plid && plid->logtag) ? plid->logtag : "unknown"; }

// The loaded plugin whose information record this is, or null.
PluginSlot *PluginOf(plid_t plid) {
    for (const auto &p : S().host.plugins)
        if (plid != nullptr && p->info == plid) return p.get();
    return nullptr;
}

void CheckPlid(plid_t plid, const char *call) {
    if (PluginOf(plid) == nullptr) S().Fault("%s given a PLID that is not a plugin's information record", call);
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
    if (msgname == nullptr) {
        S().Fault("pfnGetUserMsgID given a null name");
        return 0;
    }
    const int id = S().UserMsgId(msgname);
    if (id != 0 && size) *size = S().UserMessageOf(id)->size;
    return id;
}

const char *GetUserMsgName(plid_t plid, int msgid, int *size) {
    CheckPlid(plid, "pfnGetUserMsgName");
    ServerState &sv = S();
    // Of the engine's own messages the host names the temporary entity only, each host its own way.
    if (msgid == SVC_TEMPENTITY) return sv.options.hostStyle == HostStyle::MetamodR ? "svc_temp_entity" : "tempentity?";
    const UserMessage *message = sv.UserMessageOf(msgid);
    if (message == nullptr) return nullptr;
    if (size) *size = message->size;
    return message->name.c_str();
}

const char *GetPluginPath(plid_t plid) {
    CheckPlid(plid, "pfnGetPluginPath");
    const PluginSlot *p = PluginOf(plid);
    return p ? p->fullPath.c_str() : nullptr;
}

// The sandbox's game is built into it: its library is named as a game's in its dlls folder.
const char *GameInfoText(ServerState &sv, ginfo_t tag) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = sv.options.gameDirPath.empty() ? fs::current_path(ec) / sv.options.gameDirName
                                                        : fs::path(sv.options.gameDirPath);
#if defined(_WIN32)
    const std::string dll = "sandbox.dll";
#else
    const std::string dll = "sandbox_i386.so";
#endif
    if (tag < GINFO_NAME || tag > GINFO_REALDLL_FULLPATH) return nullptr;
    std::string &text = sv.host.gameInfoText[tag];  // each answer stays as the host's own text
    switch (tag) {
    case GINFO_NAME: text = sv.options.gameDirName; break;
    case GINFO_DESC: text = sv.gameDll.pfnGetGameDescription ? sv.gameDll.pfnGetGameDescription() : ""; break;
    case GINFO_GAMEDIR: text = dir.string(); break;
    case GINFO_DLL_FULLPATH:
    case GINFO_REALDLL_FULLPATH: text = (dir / "dlls" / dll).string(); break;
    case GINFO_DLL_FILENAME: text = dll; break;
    }
    return text.c_str();
}

const char *GetGameInfo(plid_t plid, ginfo_t tag) {
    CheckPlid(plid, "pfnGetGameInfo");
    return GameInfoText(S(), tag);
}

// A TE_TEXTMESSAGE to every connected client but the bots, through the engine itself.
void CenterSayText(plid_t plid, const char *call, const hudtextparms_t &p, const char *fmt, va_list args) {
    CheckPlid(plid, call);
    ServerState &sv = S();
    if (fmt == nullptr) {
        sv.Fault("%s given a null format", call);
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof(text), fmt, args);
    const enginefuncs_sdk_t &e = sv.engineTable;
    auto fixed = [](float value, float scale) { return static_cast<int>(value * scale); };
    for (int i = 1; i <= sv.GlobalsRecord()->maxClients; ++i) {
        edict_t *client = e.pfnPEntityOfEntIndex(i);
        if (!sv.IsConnected(i) || (client->v.flags & FL_FAKECLIENT)) continue;
        e.pfnMessageBegin(MSG_ONE, SVC_TEMPENTITY, nullptr, client);
        e.pfnWriteByte(TE_TEXTMESSAGE);
        e.pfnWriteByte(p.channel & 0xFF);
        e.pfnWriteShort(fixed(p.x, 8192.0f));
        e.pfnWriteShort(fixed(p.y, 8192.0f));
        e.pfnWriteByte(p.effect);
        for (int c : {p.r1, p.g1, p.b1, p.a1, p.r2, p.g2, p.b2, p.a2}) e.pfnWriteByte(c);
        e.pfnWriteShort(fixed(p.fadeinTime, 256.0f));
        e.pfnWriteShort(fixed(p.fadeoutTime, 256.0f));
        e.pfnWriteShort(fixed(p.holdTime, 256.0f));
        if (p.effect == 2) e.pfnWriteShort(fixed(p.fxTime, 256.0f));
        e.pfnWriteString(text);
        e.pfnMessageEnd();
    }
}

// CenterSay's own parameters: centred, a quarter down, green text written out over 10 seconds.
constexpr hudtextparms_t kCenterSayParms = {-1.0f, 0.25f, 2, 0,     255,  0,     0,     255,
                                            255,   255,   0, 0.01f, 1.0f, 10.0f, 0.05f, 1};

void CenterSay(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CenterSayText(plid, "pfnCenterSay", kCenterSayParms, fmt, args);
    va_end(args);
}

void CenterSayParms(plid_t plid, hudtextparms_t tparms, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CenterSayText(plid, "pfnCenterSayParms", tparms, fmt, args);
    va_end(args);
}

void CenterSayVarargs(plid_t plid, hudtextparms_t tparms, const char *fmt, va_list ap) {
    CenterSayText(plid, "pfnCenterSayVarargs", tparms, fmt, ap);
}

int MakeRequestID(plid_t plid) {
    CheckPlid(plid, "pfnMakeRequestID");
    return ++S().host.lastRequestId;
}

// The variable the host is querying of the player, or null.
const char *IsQueryingClientCvar(plid_t plid, const edict_t *player) {
    CheckPlid(plid, "pfnIsQueryingClientCvar");
    ServerState &sv = S();
    auto it = sv.host.cvarQueries.find(ClientIndexOf(sv, player));
    return it == sv.host.cvarQueries.end() ? nullptr : it->second.c_str();
}

// The plugin's own hook tables, which it may change while it runs.
void GetHookTables(plid_t plid, enginefuncs_t **peng, DLL_FUNCTIONS **pdll, NEW_DLL_FUNCTIONS **pnewdll) {
    CheckPlid(plid, "pfnGetHookTables");
    PluginSlot *p = PluginOf(plid);
    if (p == nullptr) return;
    PluginSlot &plugin = *p;
    if (peng) *peng = &plugin.engineHooks;
    if (pdll) *pdll = &plugin.dllHooks;
    if (pnewdll) *pnewdll = &plugin.newDllHooks;
}

// ---- The plugin's registrations, copied as Metamod copies them ----

void HostCVarRegister(cvar_t *pCvar) {
    ServerState &sv = S();
    if (pCvar == nullptr || pCvar->name == nullptr) {
        sv.Fault("pfnCVarRegister given a null record or name");
        return;
    }
    if (sv.host.current == nullptr) {  // the host knows no plugin that is calling
        sv.Fault("pfnCVarRegister called outside any call the host made to a plugin");
        return;
    }
    HostCvar *copy = nullptr;
    for (const auto &known : sv.host.hostCvars)
        if (strcasecmp(known->name.c_str(), pCvar->name) == 0) copy = known.get();
    if (copy == nullptr) {
        auto made = std::make_unique<HostCvar>();
        made->name = pCvar->name;
        made->text = pCvar->string ? pCvar->string : "";
        made->record = cvar_t{&made->name[0], &made->text[0], pCvar->flags, pCvar->value, nullptr};
        copy = made.get();
        sv.host.hostCvars.push_back(std::move(made));
        sv.engineTable.pfnCVarRegister(&copy->record);
    }
    Current(sv).cvars.push_back(&copy->record);
}

// The engine runs this for every command registered through the host; the command's name is
// the first word of the line.
void HostCommandDispatch() {
    ServerState &sv = S();
    const char *word = sv.engineTable.pfnCmd_Argv(0);
    for (const auto &command : sv.host.hostCommands) {
        if (strcasecmp(command->name.c_str(), word) != 0) continue;
        if (command->handler) {
            PluginSlot *const caller = sv.host.current;
            sv.host.current = command->owner;
            command->handler();
            sv.host.current = caller;
        } else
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
    if (sv.host.current == nullptr) {  // the host knows no plugin that is calling
        sv.Fault("pfnAddServerCommand called outside any call the host made to a plugin");
        return;
    }
    HostCommand *command = nullptr;
    for (const auto &known : sv.host.hostCommands)
        if (strcasecmp(known->name.c_str(), cmd_name) == 0) command = known.get();
    if (command == nullptr) {
        sv.host.hostCommands.push_back(std::make_unique<HostCommand>());
        command = sv.host.hostCommands.back().get();
        command->name = cmd_name;
        sv.engineTable.pfnAddServerCommand(&command->name[0], HostCommandDispatch);
    }
    command->handler = function;
    command->owner = &Current(sv);
    Current(sv).commands.push_back(command->name.c_str());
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
    PluginSlot *const p = sv.host.current;
    for (const auto &command : sv.host.hostCommands)
        if (command->owner == p) {
            command->handler = nullptr;
            command->owner = nullptr;
        }
    if (p->handle) CloseLibrary(p->handle);
    std::error_code ec;
    std::filesystem::remove(p->copyPath, ec);
    for (auto it = sv.host.plugins.begin(); it != sv.host.plugins.end(); ++it)
        if (it->get() == p) {
            sv.host.plugins.erase(it);
            break;
        }
    sv.host.current = nullptr;
}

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
    sv.Print(std::string("[META] Rejected plugin '") + Current(sv).info->name + "': " + name +
             " interface version mismatch (mm=" + std::to_string(version) + ", pl=" + std::to_string(asked) +
             (ok ? ")\n" : ", the query failed)\n"));
    return false;
}

// The eight table queries: every non-null slot the plugin leaves is a hook. The old
// GetEntityAPI fills the same tables as GetEntityAPI2, which a plugin gives in its place.
bool QueryTables(ServerState &sv) {
    PluginSlot &plugin = Current(sv);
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

// Attach and the table queries. A refused attach, or a rejected table, unloads the library.
bool AttachPlugin(ServerState &sv, PLUG_LOADTIME now) {
    sv.host.metaGlobals.Reset();
    sv.host.gamedllFuncs.Reset();
    sv.host.gamedllFuncs.dllapi_table = &sv.gameDll;
    sv.host.gamedllFuncs.newapi_table = &sv.gameNewDll;
    Current(sv).metaFunctions.Reset();
    const int attached =
        Current(sv).attach(now, &Current(sv).metaFunctions, &sv.host.metaGlobals, &sv.host.gamedllFuncs);
    CheckGuard(sv, Current(sv).metaFunctions, "table of queries (META_FUNCTIONS)", "Meta_Attach");
    CheckGuard(sv, sv.host.metaGlobals, "meta globals", "Meta_Attach");
    CheckGuard(sv, sv.host.gamedllFuncs, "game DLL's tables (gamedll_funcs_t)", "Meta_Attach");
    if (!attached) {
        sv.Print("[META] Plugin refused to attach\n");
        ClosePlugin(sv);
        return false;
    }
    Current(sv).attached = true;
    Current(sv).attachAtMapChange = false;

    if (!QueryTables(sv)) {
        Current(sv).detach(now, PNL_NULL);
        ClosePlugin(sv);
        return false;
    }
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

// The lowest number no loaded plugin has: the plugin's number in the host's list.
int FreeNumber(const ServerState &sv) {
    for (int n = 1;; ++n) {
        bool taken = false;
        for (const auto &p : sv.host.plugins) taken = taken || p->number == n;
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
    sv.host.plugins.push_back(std::make_unique<PluginSlot>());
    sv.host.current = sv.host.plugins.back().get();
    Current(sv).number = FreeNumber(sv);
    Current(sv).handle = handle;
    Current(sv).copyPath = copy.string();
    Current(sv).sourcePath = libraryPath;
    Current(sv).fullPath = fs::absolute(source, ec).lexically_normal().string();
    Current(sv).attach = attach;
    Current(sv).detach = detach;
    if (!give || !query || !attach || !detach) {
        sv.Print("[META] error: plugin " + libraryPath + " lacks an entry point\n");
        ClosePlugin(sv);
        return false;
    }

    // The engine's table as Metamod hands it over: the registrations go through the host.
    sv.host.pluginEngineTable.Reset();
    sv.host.pluginEngineTable.Table() = sv.engineTable;
    sv.host.pluginEngineTable.pfnCVarRegister = HostCVarRegister;
    sv.host.pluginEngineTable.pfnAddServerCommand = HostAddServerCommand;
    sv.host.pluginEngineTable.pfnRegUserMsg = HostRegUserMsg;
    sv.host.pluginEngineTable.pfnQueryClientCvarValue = HostQueryClientCvarValue;
    TrapUnservedSlots(&sv.host.pluginEngineTable.Table());
    give(&sv.host.pluginEngineTable, sv.GlobalsRecord());
    CheckGuard(sv, sv.host.pluginEngineTable, "engine table", "GiveFnptrsToDll");

    std::vector<char> version(sv.options.interfaceVersion.begin(), sv.options.interfaceVersion.end());
    version.push_back('\0');
    // The record is known to the host as soon as the plugin stores it, before any log line.
    int accepted = query(version.data(), &Current(sv).info, reinterpret_cast<mutil_funcs_t *>(&sv.host.metaUtil));
    CheckGuard(sv, sv.host.metaUtil, "utility table", "Meta_Query");
    if (Current(sv).info == nullptr) sv.Fault("Meta_Query handed over no plugin information");
    if (!accepted || Current(sv).info == nullptr) {
        sv.Print("[META] Plugin refused the query\n");
        ClosePlugin(sv);
        return false;
    }
    if (!AcceptsVersion(sv, *Current(sv).info)) {
        ClosePlugin(sv);
        return false;
    }
    sv.host.lastPluginPath = libraryPath;  // a load that failed leaves the last one that worked
    return true;
}

// ---- The utility table's loads and unloads, and the game's entity functions ----

// A load happens at once: attached now when the plugin may load at this time, else at the next
// map change, as "meta load" does. Gives 0, and the library's handle, when it loaded.
int LoadPluginForPlugin(plid_t plid, const char *cmdline, PLUG_LOADTIME now, void **handle) {
    CheckPlid(plid, "pfnLoadPlugin");
    ServerState &sv = S();
    const std::vector<std::string> words = SplitWords(cmdline ? cmdline : "");
    if (words.empty()) return 1;
    PluginSlot *const caller = sv.host.current;
    bool loaded = OpenAndQuery(sv, words[0]);
    PluginSlot *const p = loaded ? sv.host.current : nullptr;
    void *const library = p ? p->handle : nullptr;
    if (loaded && p->info->loadable >= now) {
        loaded = AttachPlugin(sv, now);
    } else if (loaded) {
        p->attachAtMapChange = true;
        sv.Print(std::string("[META] Plugin '") + p->info->name + "' loaded; it attaches at the next map change\n");
    }
    sv.host.current = caller;
    if (!loaded) return 1;
    if (handle) *handle = library;
    return 0;
}

// An unload is done at the start of the next frame, when no plugin's call is in progress: a
// plugin may ask for its own from inside its own call, and the host's list of plugins may not
// change under a call that walks it. Gives 0 when the unload was taken.
int QueueUnload(ServerState &sv, PluginSlot *p, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (p == nullptr || p->info == nullptr) return 1;
    if (p->info->unloadable < now) {
        sv.Print(std::string("[META] Plugin '") + p->info->name + "' may not be unloaded now\n");
        return 1;
    }
    sv.host.pendingUnloads.push_back({p, now, reason});
    return 0;
}

// The plugin a command line names: its name or log tag (any case), its file as given, or the
// file's name.
PluginSlot *PluginNamed(ServerState &sv, const std::string &word) {
    namespace fs = std::filesystem;
    for (const auto &p : sv.host.plugins) {
        const plugin_info_t *info = p->info;
        if (info && ((info->name && strcasecmp(info->name, word.c_str()) == 0) ||
                     (info->logtag && strcasecmp(info->logtag, word.c_str()) == 0)))
            return p.get();
        if (p->sourcePath == word || fs::path(p->sourcePath).filename().string() == word) return p.get();
    }
    return nullptr;
}

int UnloadPluginForPlugin(plid_t plid, const char *cmdline, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    CheckPlid(plid, "pfnUnloadPlugin");
    ServerState &sv = S();
    const std::vector<std::string> words = SplitWords(cmdline ? cmdline : "");
    return words.empty() ? 1 : QueueUnload(sv, PluginNamed(sv, words[0]), now, reason);
}

int UnloadPluginByHandle(plid_t plid, void *handle, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    CheckPlid(plid, "pfnUnloadPluginByHandle");
    ServerState &sv = S();
    for (const auto &p : sv.host.plugins)
        if (handle != nullptr && p->handle == handle) return QueueUnload(sv, p.get(), now, reason);
    return 1;
}

// A game DLL exports one function per entity class, which makes an entity one of that class;
// the host calls the game's by name. The sandbox's built-in game has one for each class it knows,
// with nothing to set up beyond what its spawn does: the answer is whether the game has it.
qboolean CallGameEntity(plid_t plid, const char *entStr, entvars_t *pev) {
    CheckPlid(plid, "pfnCallGameEntity");
    if (entStr == nullptr || pev == nullptr) {
        S().Fault("pfnCallGameEntity given a null class name or entity");
        return 0;
    }
    return GameKnowsClass(entStr) ? 1 : 0;
}

}  // namespace

void FillMetaUtilTable(mutil_funcs_sdk_t *table) {
    *table = mutil_funcs_sdk_t{};
    table->pfnLogConsole = LogConsole;
    table->pfnLogMessage = LogMessage;
    table->pfnLogError = LogError;
    table->pfnLogDeveloper = LogDeveloper;
    table->pfnGetUserMsgID = GetUserMsgID;
    table->pfnGetUserMsgName = GetUserMsgName;
    table->pfnCenterSay = CenterSay;
    table->pfnCenterSayParms = CenterSayParms;
    table->pfnCenterSayVarargs = CenterSayVarargs;
    table->pfnGetPluginPath = GetPluginPath;
    table->pfnGetGameInfo = GetGameInfo;
    table->pfnIsQueryingClientCvar = IsQueryingClientCvar;
    table->pfnMakeRequestID = MakeRequestID;
    table->pfnGetHookTables = GetHookTables;
    table->pfnCallGameEntity = CallGameEntity;
    table->pfnLoadPlugin = LoadPluginForPlugin;
    table->pfnUnloadPlugin = UnloadPluginForPlugin;
    table->pfnUnloadPluginByHandle = UnloadPluginByHandle;
    TrapUnservedSlots(table);
}

void RouteGameToEngine(ServerState &sv) {
    // Every slot of each table goes through the host: one the engine does not serve is a fault
    // when the game calls it, one the game lacks does nothing, as under Metamod.
    enginefuncs_sdk_t &t = sv.host.gameEngineTable;
#define ROUTE_ENGINE_SLOT(number, member) ROUTE_ENGINE(member);
    ENGINE_FUNCS_SLOT_LIST(ROUTE_ENGINE_SLOT)
    ENGINE_FUNCS_NEWER_SLOT_LIST(ROUTE_ENGINE_NEWER)
#undef ROUTE_ENGINE_SLOT
    t.pfnAlertMessage = RoutedAlertMessage;  // a variable argument list: formatted once by the host
    t.pfnClientCommand = RoutedClientCommand;
    DLL_FUNCTIONS &g = sv.engineToGame;
#define ROUTE_GAME_SLOT(number, member) ROUTE_GAME(member);
    DLL_FUNCTIONS_SLOT_LIST(ROUTE_GAME_SLOT)
#undef ROUTE_GAME_SLOT
    NEW_DLL_FUNCTIONS &n = sv.engineToGameNew;
    NEW_DLL_FUNCTIONS_SLOT_LIST(ROUTE_NEW_GAME)
}

bool Server::LoadPlugin(const std::string &libraryPath) {
    PluginSlot *const caller = host.current;
    const bool loaded = OpenAndQuery(*this, libraryPath) && AttachPlugin(*this, options.loadTime);
    host.current = caller;
    return loaded;
}

bool Server::LoadPluginWhileRunning(const std::string &libraryPath) {
    PluginSlot *const caller = host.current;
    bool loaded = OpenAndQuery(*this, libraryPath);
    if (loaded && host.current->info->loadable >= PT_ANYTIME) {
        loaded = AttachPlugin(*this, PT_ANYTIME);
    } else if (loaded) {
        host.current->attachAtMapChange = true;
        Print(std::string("[META] Plugin '") + host.current->info->name +
              "' loaded; it attaches at the next map change\n");
    }
    host.current = caller;
    return loaded;
}

void AttachAtMapChange(ServerState &sv) {
    PluginSlot *const caller = sv.host.current;
    std::vector<PluginSlot *> waiting;
    for (const auto &p : sv.host.plugins)
        if (p->attachAtMapChange) waiting.push_back(p.get());
    for (PluginSlot *p : waiting) {
        sv.host.current = p;
        AttachPlugin(sv, PT_CHANGELEVEL);
    }
    sv.host.current = caller;
}

bool Server::UnloadPluginAt(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (position >= host.plugins.size()) return false;
    PluginSlot *const p = host.plugins[position].get();
    PluginSlot *const caller = host.current == p ? nullptr : host.current;
    host.current = p;
    // A plugin still waiting for its attach was only queried: it is closed without a detach.
    if (p->attached && !p->detach(now, reason)) {
        host.current = caller;
        return false;
    }
    ClosePlugin(*this);
    host.current = caller;
    return true;
}

std::string Server::GameInfo(ginfo_t tag) {
    const char *text = GameInfoText(*this, tag);
    return text ? text : "";
}

bool Server::UnloadPlugin(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    return !PluginLoaded() || UnloadPluginAt(0, now, reason);
}

// The unloads plugins asked for through the utility table, now that no call is in progress.
void UnloadPendingPlugins(ServerState &sv) {
    std::vector<PendingUnload> pending;
    pending.swap(sv.host.pendingUnloads);
    for (const PendingUnload &u : pending)
        for (size_t i = 0; i < sv.host.plugins.size(); ++i)
            if (sv.host.plugins[i].get() == u.slot) {
                g_server->UnloadPluginAt(i, u.now, u.reason);
                break;
            }
}

}  // namespace sandbox
