// Hook overhead with tracing off: what one hooked game-DLL call, one hooked engine message call
// and one hooked UpdateClientData of the local player (the outbox's packet count) cost with
// Quorbex loaded, against the null plugin (same hook tables, empty hooks) and
// against no plugin. With every tracing variable at 0 a Quorbex hook reads one console variable
// from the engine's record for it and returns. The engine's lookup by name (a case-insensitive
// walk of its list of over 400 names), which the hooks made before they read the records, is
// measured on its own for comparison; the counted lookups per call show that none is made.
#include <cstdio>

#include "../sandbox/game/game.h"
#include "bench.h"

namespace bench {

namespace {

// The game's calls, as one loop each. Every loop is a pure function of the server and a count.
struct Loop {
    const char *name;
    int hookedCalls;  // hooked calls per iteration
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
        if ((i & 1023) == 1023) server.Records().TakeMessages();  // the engine's record of sent messages
    }
}

// The engine asking the game for the local player's client data, as it does for each packet it
// builds; the outbox has nothing queued. The player connects at the first (warming) run.
void ClientDataLoop(sandbox::Server &server, edict_t *, long count) {
    edict_t *pLocal = server.LocalPlayer();
    if (pLocal == nullptr) pLocal = server.Connect("Dev", "loopback");
    if (pLocal == nullptr) Fail("hooks: local client refused");
    auto updateClientData = server.EngineToGame().pfnUpdateClientData;
    static unsigned char clientData[512];
    for (long i = 0; i < count; ++i) updateClientData(pLocal, 1, reinterpret_cast<clientdata_t *>(clientData));
}

// A lookup by name, called as the plugin would call it: through the engine's table.
void LookupLoop(sandbox::Server &server, edict_t *, long count) {
    auto getFloat = server.Engine().pfnCVarGetFloat;
    volatile float sink = 0.0f;
    for (long i = 0; i < count; ++i) sink = getFloat("hook_dispatch");
    (void)sink;
}

const Loop kThink = {"game-DLL call (pfnThink)", 1, ThinkLoop};
const Loop kMessage = {"engine message call (begin, 4 bytes, end)", 6, MessageLoop};
const Loop kClientData = {"game-DLL call (pfnUpdateClientData), nothing queued", 1, ClientDataLoop};
const Loop kLookup = {"console variable lookup (hook_dispatch)", 1, LookupLoop};

std::unique_ptr<sandbox::Server> HookServer(Variant variant, edict_t **ppMonster) {
    sandbox::Options options;
    auto server = MakeServer(variant, options, CountLookups);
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

// Seconds per iteration, best of the rounds; each round on a fresh server. Also counts the
// console variable lookups by name made per iteration.
double TimeLoop(Variant variant, const Loop &loop, long count, double *pLookups = nullptr) {
    edict_t *pMonster = nullptr;
    auto server = HookServer(variant, &pMonster);
    loop.run(*server, pMonster, count / 10 + 1);  // warm the caches
    g_lookups = 0;
    const double start = Now();
    loop.run(*server, pMonster, count);
    const double seconds = Now() - start;
    if (pLookups) *pLookups = static_cast<double>(g_lookups) / static_cast<double>(count);
    Drain(*server, loop.name);
    return seconds / static_cast<double>(count);
}

}  // namespace

void BenchHooks() {
    Heading("1. hook overhead, tracing off (per hooked call; best of rounds)");
    const long count = Count(2000000);
    const int rounds = Rounds(7);
    const Variant kVariants[] = {Variant::None, Variant::Null, Variant::Quorbex};
    for (const Loop *loop : {&kThink, &kMessage, &kClientData}) {
        double best[3] = {1e30, 1e30, 1e30};
        double lookup = 1e30, lookups = 0.0;
        const long n = loop == &kMessage ? count / 4 : count;
        for (int r = 0; r < rounds; ++r) {  // the variants take turns, so drift hits all alike
            for (int v = 0; v < 3; ++v) {
                double t = TimeLoop(kVariants[v], *loop, n, v == 2 ? &lookups : nullptr);
                if (t < best[v]) best[v] = t;
            }
            double t = TimeLoop(Variant::Quorbex, kLookup, n);
            if (t < lookup) lookup = t;
        }
        const double perCall = 1e9 / loop->hookedCalls;
        for (int v = 0; v < 3; ++v)
            Report("hooks", std::string(loop->name) + ", " + VariantName(kVariants[v]), best[v] * perCall, "ns/call");
        Report("hooks", "  lookups by name by quorbex per call (counted)", lookups / loop->hookedCalls, "");
        Report("hooks", "  one lookup by name, 400 variables (for comparison)", lookup * 1e9, "ns");
        Report("hooks", "  quorbex / null plugin (goal: at most 1.5 by callgrind)", best[2] / best[1], "ratio");
        Report("hooks", "  quorbex / no plugin", best[2] / best[0], "ratio");
        Report("hooks", "  quorbex less its lookups, less null plugin",
               (best[2] - best[1] - lookups * lookup) * perCall, "ns/call",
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
        {Variant::Null, &kThink, "think-null"},           {Variant::Quorbex, &kThink, "think-quorbex"},
        {Variant::Null, &kMessage, "message-null"},       {Variant::Quorbex, &kMessage, "message-quorbex"},
        {Variant::Null, &kClientData, "clientdata-null"}, {Variant::Quorbex, &kClientData, "clientdata-quorbex"},
    };
    for (const Case &c : kCases) {
        edict_t *pMonster = nullptr;
        auto server = HookServer(c.variant, &pMonster);
        c.loop->run(*server, pMonster, 100);
        server->Records().TakeMessages();
        CALLGRIND_TOGGLE_COLLECT;
        c.loop->run(*server, pMonster, count);
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_DUMP_STATS_AT(c.label);
        std::printf("callgrind %s iterations %ld hooked %d\n", c.label, count, c.loop->hookedCalls);
        Drain(*server, c.label);
    }
#else
    Fail("built without valgrind/callgrind.h");
#endif
}

}  // namespace bench
