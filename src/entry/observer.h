// Every hook is an observer: it reports MRES_IGNORED, so that the host goes on with the call
// unchanged, and then runs its body as its last act. Reported first, so that the body is a
// tail call: the hook makes no call of its own, and with tracing off it is the body's quick
// test and a return. The host reads the result once the hook has returned, and no body makes a
// call that passes the host's hooks (the plugin's own engine calls go straight to the engine).
// Hooks with a result return 0, which the host disregards because of MRES_IGNORED.
#pragma once

#include <type_traits>

#include "../host/hostapi.h"

template <typename Fn, auto Body>
struct Observer;

template <typename R, typename... Args, auto Body>
struct Observer<R (*)(Args...), Body> {
    static R Hook(Args... args) {
        gpMetaGlobals->mres = MRES_IGNORED;
        if constexpr (std::is_void_v<R>) {
            return Body(args...);
        } else {
            Body(args...);
            return R();
        }
    }
};

// Fills a table slot with the observer of `body`, typed after the slot itself.
#define OBSERVE(table, member, body) ((table).member = &Observer<decltype((table).member), body>::Hook)
