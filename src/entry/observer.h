// Every hook is an observer: it runs its body and then, on every path, reports MRES_IGNORED
// so that the host goes on with the call unchanged. Hooks with a result return 0, which the
// host disregards because of MRES_IGNORED.
#pragma once

#include <type_traits>

#include "../host/hostapi.h"

template <typename Fn, auto Body>
struct Observer;

template <typename R, typename... Args, auto Body>
struct Observer<R (*)(Args...), Body> {
    static R Hook(Args... args) {
        Body(args...);
        gpMetaGlobals->mres = MRES_IGNORED;
        if constexpr (!std::is_void_v<R>) return R();
    }
};

// Fills a table slot with the observer of `body`, typed after the slot itself.
#define OBSERVE(table, member, body) ((table).member = &Observer<decltype((table).member), body>::Hook)

// For the one hook that cannot be wrapped (the variadic alert): sets the result when it leaves scope.
struct IgnoredOnExit {
    IgnoredOnExit() = default;
    IgnoredOnExit(const IgnoredOnExit &) = delete;
    IgnoredOnExit &operator=(const IgnoredOnExit &) = delete;
    ~IgnoredOnExit() { gpMetaGlobals->mres = MRES_IGNORED; }
};
