// The host's routes: the game's engine calls and the engine's game calls, each through every
// plugin's pre and post hooks, with the result each hook reports checked.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <type_traits>

#include "shared.h"
#include "slotnames.h"

namespace sandbox {

namespace {

template <typename F>
F SlotOf(const void *table, size_t offset) {
    F f;
    std::memcpy(&f, static_cast<const char *>(table) + offset, sizeof(F));
    return f;
}

// After a hook: MRES_UNSET is a plugin fault, and so is MRES_SUPERCEDE from a post hook, which
// comes too late to stop the call. Gives the result as the host counts it: Metamod-R counts a
// hook that set nothing as MRES_IGNORED.
META_RES CheckResult(ServerState &sv, const PluginSlot &p, const char *slotName, bool post) {
    const META_RES res = TheHost().metaGlobals.mres;
    if (res == MRES_UNSET || res > MRES_SUPERCEDE) {
        sv.Fault("plugin %s: hook %s left mres %s", TagOf(p), slotName,
                 res == MRES_UNSET ? "MRES_UNSET" : "out of range");
        return sv.options.hostStyle == HostStyle::MetamodR ? MRES_IGNORED : MRES_UNSET;
    }
    if (post && res == MRES_SUPERCEDE) {
        sv.Fault("plugin %s: post hook %s gave MRES_SUPERCEDE, which a post hook cannot", TagOf(p), slotName);
        return MRES_UNSET;
    }
    return res;
}

// The two tables the host routes: where the plugin's pre-hooks and the called functions are,
// the slots' names, and what a call of a slot with no function is.
struct EngineSide {
    static const void *Hooks(const PluginSlot &p) { return &p.engineHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.enginePostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.gameCallEngineTable; }
    static const char *Name(size_t slot) { return kEngineSlotNames[slot]; }
    static constexpr bool kMissingIsFault = true;  // the game called what the engine lacks
};
struct GameSide {
    static const void *Hooks(const PluginSlot &p) { return &p.dllHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.dllPostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.gameTable; }
    static const char *Name(size_t slot) { return kDllSlotNames[slot]; }
    static constexpr bool kMissingIsFault = false;  // a game without the function: nothing happens
};
struct NewGameSide {
    static const void *Hooks(const PluginSlot &p) { return &p.newDllHooks.Table(); }
    static const void *PostHooks(const PluginSlot &p) { return &p.newDllPostHooks.Table(); }
    static const void *Called(ServerState &sv) { return &sv.gameNewTable; }
    static const char *Name(size_t slot) { return kNewDllSlotNames[slot]; }
    static constexpr bool kMissingIsFault = false;
};

// A pre hook's MRES_OVERRIDE under Metamod-P: its value is thrown away, which the real host
// does without a word. A plugin bug, said once for each plugin and slot.
void NoteLostOverride(ServerState &sv, const PluginSlot &p, const char *slotName) {
    const std::string key = std::string(TagOf(p)) + " " + slotName;
    if (!TheHost().lostOverrides.insert(key).second) return;
    sv.Print(std::string("[sandbox] plugin ") + TagOf(p) + ": pre hook " + slotName +
             " set MRES_OVERRIDE; Metamod-P throws its value away (the caller gets the empty value; "
             "a pre hook's value counts with MRES_SUPERCEDE)\n");
}

// One hooked call as the host makes it. Each attached plugin that is not paused, in the list's
// order, has its pre hook called: before it mres is MRES_UNSET, prev_mres the previous hook's
// result, status the highest so far, orig_ret points at the call's value. Then the real
// function, unless superseded (a superseded call's original value is the override); then the
// post hooks the same way (an MRES_OVERRIDE there gives the override). The caller gets the
// override when status ended at MRES_OVERRIDE, else the original value. As each host differs:
// - Metamod-P: override_ret is null but where a value is kept (before a pre hook, once one
//   superseded; before a post hook, once status is MRES_OVERRIDE); a pre hook's value is kept
//   with MRES_SUPERCEDE only, so a pre MRES_OVERRIDE leaves the caller the empty value.
// - Metamod-R: override_ret always points at the value; a pre hook's value is kept with
//   MRES_OVERRIDE or MRES_SUPERCEDE.
// The globals are saved and restored around the call, so that a call a hook makes keeps the
// outer call's.
template <typename Side, typename F, typename R, typename Hook, typename Real>
R HookedCall(ServerState &sv, size_t offset, const char *name, Hook callHook, Real callReal) {
    using Value = std::conditional_t<std::is_void_v<R>, char, R>;
    meta_globals_t &g = TheHost().metaGlobals;
    const meta_globals_t saved = g;
    PluginSlot *const caller = TheHost().current;
    const bool styleP = sv.options.hostStyle == HostStyle::MetamodP;
    Value orig{}, over{};
    META_RES status = MRES_UNSET;
    auto pass = [&](bool post) {
        META_RES prev = MRES_UNSET;
        for (size_t i = 0; i < TheHost().plugins.size(); ++i) {
            PluginSlot &p = *TheHost().plugins[i];
            if (!p.attached || p.paused) continue;
            F hook = SlotOf<F>(post ? Side::PostHooks(p) : Side::Hooks(p), offset);
            if (hook == nullptr) continue;
            const bool overKept = !styleP || status == (post ? MRES_OVERRIDE : MRES_SUPERCEDE);
            g.mres = MRES_UNSET;
            g.prev_mres = prev;
            g.status = status;
            g.orig_ret = std::is_void_v<R> ? nullptr : &orig;
            g.override_ret = std::is_void_v<R> || !overKept ? nullptr : &over;
            TheHost().current = &p;
            const InPluginCall mark(p.crashName.c_str(), name);
            const Value value = callHook(hook);
            const META_RES res = CheckResult(sv, p, name, post);
            if (styleP && !post && res == MRES_OVERRIDE) {
                if (!std::is_void_v<R>) NoteLostOverride(sv, p, name);
            } else if (res >= MRES_OVERRIDE) {
                over = value;
            }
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
    TheHost().current = caller;
    if constexpr (!std::is_void_v<R>) return status == MRES_OVERRIDE ? over : orig;
}

// A routed slot: the call through every plugin's hooks, as above.
template <typename Side, size_t Offset, typename Fn>
struct Route;

template <typename Side, size_t Offset, typename R, typename... A>
struct Route<Side, Offset, R (*)(A...)> {
    using F = R (*)(A...);
    using Value = std::conditional_t<std::is_void_v<R>, char, R>;
    static R Call(A... a) {
        ServerState &sv = TheServer();
        // An answer to a client variable query: the host no longer waits for one from that client.
        if constexpr (std::is_same_v<Side, NewGameSide> && (Offset == offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue) ||
                                                            Offset == offsetof(NEW_DLL_FUNCTIONS, pfnCvarValue2)))
            AnswerArrived(sv, std::get<0>(std::tie(a...)));
        auto invoke = [&](F f) -> Value {
            if constexpr (std::is_void_v<R>) {
                f(a...);
                return Value{};
            } else {
                return f(a...);
            }
        };
        return HookedCall<Side, F, R>(sv, Offset, Side::Name(Offset / sizeof(void *)), invoke, invoke);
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
    ServerState &sv = TheServer();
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

}  // namespace

void RouteGameToEngine(ServerState &sv) {
    // Every slot of each table goes through the host: one the engine does not serve is a fault
    // when the game calls it, one the game lacks does nothing, as under Metamod.
    enginefuncs_sdk_t &t = TheHost().routedEngineTable;
#define ROUTE_ENGINE_SLOT(number, member) ROUTE_ENGINE(member);
    ENGINE_FUNCS_SLOT_LIST(ROUTE_ENGINE_SLOT)
    ENGINE_FUNCS_NEWER_SLOT_LIST(ROUTE_ENGINE_NEWER)
#undef ROUTE_ENGINE_SLOT
    t.pfnAlertMessage = RoutedAlertMessage;  // a variable argument list: formatted once by the host
    t.pfnClientCommand = RoutedClientCommand;
    DLL_FUNCTIONS &g = sv.routedGameTable;
#define ROUTE_GAME_SLOT(number, member) ROUTE_GAME(member);
    DLL_FUNCTIONS_SLOT_LIST(ROUTE_GAME_SLOT)
#undef ROUTE_GAME_SLOT
    NEW_DLL_FUNCTIONS &n = sv.routedGameNewTable;
    NEW_DLL_FUNCTIONS_SLOT_LIST(ROUTE_NEW_GAME)
}

}  // namespace sandbox
