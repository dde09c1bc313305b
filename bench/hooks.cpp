// Hook overhead with tracing off: what one hooked game-DLL call and one hooked engine message
// call cost with Quorbex loaded, against the null plugin (same hook tables, empty hooks) and
// against no plugin. With every tracing variable at 0 a Quorbex hook asks the engine for one
// console variable by name and returns; that lookup (a case-insensitive walk of the engine's
// list of over 400 names) is measured on its own, so the plugin's own work is what remains.
#include <cstdio>

#include "bench.h"
#include "sandbox/game/game.h"

namespace bench {

namespace {

// The game's calls, as one loop each. Every loop is a pure function of the server and a count.
struct Loop {
    const char *name;
    int hookedCalls;  // hooked calls per iteration
    int lookups;      // console variable lookups that Quorbex makes per iteration, tracing off
    void (*run)(sandbox::Server &server, edict_t *pMonster, long count);
};

void ThinkLoop(sandbox::Server &server, edict_t *pMonster, long count) {
    auto think = server.EngineToGame().pfnThink;
    for (long i = 0; i < count; ++i) think(pMonster);
}

// One small user message: begin, four bytes, end; six hooked engine calls.
void MessageLoop(sandbox::Server &server, edict_t *, long count) {
    enginefuncs_t &e = sandbox::GameEngine();
    const int type = server.UserMsgId("HudText");
    for (long i = 0; i < count; ++i) {
        e.pfnMessageBegin(MSG_BROADCAST, type, nullptr, nullptr);
        e.pfnWriteByte(1);
        e.pfnWriteByte(2);
        e.pfnWriteByte(3);
        e.pfnWriteByte(4);
        e.pfnMessageEnd();
        if ((i & 1023) == 1023) server.TakeMessages();  // the engine's record of sent messages
    }
}

// The lookup a Quorbex hook makes, called as the plugin calls it: through the engine's table.
void LookupLoop(sandbox::Server &server, edict_t *, long count) {
    auto getFloat = server.Engine().pfnCVarGetFloat;
    volatile float sink = 0.0f;
    for (long i = 0; i < count; ++i) sink = getFloat("hook_dispatch");
    (void)sink;
}

const Loop kThink = {"game-DLL call (pfnThink)", 1, 1, ThinkLoop};
const Loop kMessage = {"engine message call (begin, 4 bytes, end)", 6, 1, MessageLoop};
const Loop kLookup = {"console variable lookup (hook_dispatch)", 1, 0, LookupLoop};

std::unique_ptr<sandbox::Server> HookServer(Variant variant, edict_t **ppMonster) {
    sandbox::Options options;
    auto server = MakeServer(variant, options);
    if (!server->LoadMapText(GridMap(1, {"monster_bench"}), "hooks")) Fail("hooks: map did not load");
    *ppMonster = nullptr;
    for (int i = server->Settings().maxClients + 1; i < server->Globals().maxEntities; ++i) {
        edict_t *e = server->Edict(i);
        if (!e->free && std::string(server->String(e->v.classname)) == "monster_bench") *ppMonster = e;
    }
    if (*ppMonster == nullptr) Fail("hooks: no monster");
    Drain(*server, "hooks setup");
    return server;
}

// Seconds per iteration, best of the rounds; each round on a fresh server.
double TimeLoop(Variant variant, const Loop &loop, long count) {
    edict_t *pMonster = nullptr;
    auto server = HookServer(variant, &pMonster);
    loop.run(*server, pMonster, count / 10 + 1);  // warm the caches
    const double start = Now();
    loop.run(*server, pMonster, count);
    const double seconds = Now() - start;
    Drain(*server, loop.name);
    return seconds / static_cast<double>(count);
}

}  // namespace

void BenchHooks() {
    Heading("1. hook overhead, tracing off (per hooked call; best of rounds)");
    const long count = Count(2000000);
    const int rounds = Rounds(7);
    const Variant kVariants[] = {Variant::None, Variant::Null, Variant::Quorbex};
    for (const Loop *loop : {&kThink, &kMessage}) {
        double best[3] = {1e30, 1e30, 1e30};
        double lookup = 1e30;
        const long n = loop == &kMessage ? count / 4 : count;
        for (int r = 0; r < rounds; ++r) {  // the variants take turns, so drift hits all alike
            for (int v = 0; v < 3; ++v) {
                double t = TimeLoop(kVariants[v], *loop, n);
                if (t < best[v]) best[v] = t;
            }
            double t = TimeLoop(Variant::Quorbex, kLookup, n);
            if (t < lookup) lookup = t;
        }
        const double perCall = 1e9 / loop->hookedCalls;
        for (int v = 0; v < 3; ++v)
            Report("hooks", std::string(loop->name) + ", " + VariantName(kVariants[v]), best[v] * perCall, "ns/call");
        Report("hooks", "  lookups by quorbex per call", static_cast<double>(loop->lookups) / loop->hookedCalls, "");
        Report("hooks", "  one lookup, 400 variables", lookup * 1e9, "ns");
        Report("hooks", "  quorbex / null plugin", best[2] / best[1], "ratio");
        Report("hooks", "  quorbex / no plugin", best[2] / best[0], "ratio");
        Report("hooks", "  quorbex less its lookups, less null plugin",
               (best[2] - best[1] - loop->lookups * lookup) * perCall, "ns/call",
               "(a difference of timings; counted exactly by bench/callgrind.sh)");
    }
}

// Under callgrind: each loop with collection switched on around it alone, dumped under its
// own name; bench/callgrind.sh reads the dumps and prints instructions per call.
void CallgrindHooks() {
#if defined(QB_HAVE_CALLGRIND)
    const long count = 20000;
    struct Case {
        Variant variant;
        const Loop *loop;
        const char *label;
    };
    const Case kCases[] = {
        {Variant::Null, &kThink, "think-null"},
        {Variant::Quorbex, &kThink, "think-quorbex"},
        {Variant::Null, &kMessage, "message-null"},
        {Variant::Quorbex, &kMessage, "message-quorbex"},
    };
    for (const Case &c : kCases) {
        edict_t *pMonster = nullptr;
        auto server = HookServer(c.variant, &pMonster);
        c.loop->run(*server, pMonster, 100);
        server->TakeMessages();
        CALLGRIND_TOGGLE_COLLECT;
        c.loop->run(*server, pMonster, count);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(c.label);
        std::printf("callgrind %s iterations %ld hooked %d lookups %d\n", c.label, count, c.loop->hookedCalls,
                    c.loop->lookups);
        Drain(*server, c.label);
    }
#else
    Fail("built without valgrind/callgrind.h");
#endif
}

}  // namespace bench
