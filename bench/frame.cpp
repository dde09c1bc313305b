// A full server frame: 1000 monsters think and are linked (moved, so the engine has the game
// set their collision box) every frame, with 32 clients connected, one of them the local
// player. Frames per second with no plugin, the null plugin, Quorbex with tracing off, and
// Quorbex at hook_dispatch 4 (a chat line to the local player for every think and every box).
#include <cstdio>

#include "../sandbox/game/game.h"
#include "bench.h"

namespace bench {

namespace {

constexpr int kMonsters = 1000;
constexpr int kClients = 32;

struct FrameCase {
    Variant variant;
    const char *dispatch;  // hook_dispatch, or null to leave it alone
    const char *label;
};

struct FrameServer {
    std::unique_ptr<sandbox::Server> server;
    std::vector<edict_t *> monsters;
};

FrameServer BuildFrameServer(const FrameCase &c) {
    sandbox::Options options;
    options.maxClients = kClients;
    options.maxEntities = kMonsters + kClients + 64;
    FrameServer fs;
    fs.server = MakeServer(c.variant, options, CountLookups);
    sandbox::Server &sv = *fs.server;
    if (!sv.LoadMapText(GridMap(kMonsters, {"monster_bench"}), "frame")) Fail("frame: map did not load");
    for (int i = sv.Settings().maxClients + 1; i < sv.Globals().maxEntities; ++i) {
        edict_t *e = sv.Edict(i);
        if (!e->free && std::string(sv.String(e->v.classname)) == "monster_bench") fs.monsters.push_back(e);
    }
    if (fs.monsters.size() != kMonsters) Fail("frame: the map has the wrong number of monsters");
    if (!sv.Connect("Dev", "loopback")) Fail("frame: local client refused");
    char address[32];
    for (int i = 1; i < kClients; ++i) {
        std::snprintf(address, sizeof(address), "10.0.0.%d:27005", i);
        if (!sv.Connect("Player" + std::to_string(i), address)) Fail("frame: client refused");
    }
    if (c.dispatch) sv.SetCvar("hook_dispatch", c.dispatch);
    Drain(sv, "frame setup");
    return fs;
}

// One frame: the engine's frame (start, player thinks, entity thinks), then every monster moves
// by one unit and is linked.
void RunFrame(FrameServer &fs, int frame) {
    fs.server->RunFrames(1);
    enginefuncs_t &e = sandbox::GameEngine();
    const float step = (frame & 1) ? -1.0f : 1.0f;
    for (edict_t *pMonster : fs.monsters) {
        Vector origin = pMonster->v.origin;
        origin.x += step;
        e.pfnSetOrigin(pMonster, origin.Base());
    }
}

// Seconds per frame over `frames` frames; the sandbox's records are emptied between frames,
// outside the timing.
double TimeFrames(const FrameCase &c, int frames, size_t *pChatPerFrame, long *pLookupsPerFrame) {
    FrameServer fs = BuildFrameServer(c);
    g_lookups = 0;
    RunFrame(fs, 0);
    *pLookupsPerFrame = g_lookups;
    // Traced lines: those that went out as chat, and those that found the plugin's chat queue
    // full and went to the console.
    size_t lines = fs.server->Records().TakeChat().size();
    for (char ch : fs.server->Records().TakeConsole()) lines += ch == '\n';
    *pChatPerFrame = lines;
    Drain(*fs.server, c.label);
    double total = 0.0;
    for (int f = 1; f <= frames; ++f) {
        const double start = Now();
        RunFrame(fs, f);
        total += Now() - start;
        Drain(*fs.server, c.label);
    }
    return total / frames;
}

}  // namespace

void BenchFrame() {
    Heading("2. full server frame: 1000 monsters thinking and linked, 32 clients (best of rounds)");
    const FrameCase kCases[] = {
        {Variant::None, nullptr, "no plugin"},
        {Variant::Null, nullptr, "null plugin"},
        {Variant::Quorbex, "0", "quorbex, tracing off"},
        {Variant::Quorbex, "4", "quorbex, hook_dispatch 4"},
    };
    constexpr int kCount = sizeof(kCases) / sizeof(kCases[0]);
    const int frames = static_cast<int>(Count(100));
    const int rounds = Rounds(5);
    double best[kCount];
    size_t chat[kCount] = {};
    long lookups[kCount] = {};
    for (double &b : best) b = 1e30;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kCount; ++i) {
            double t = TimeFrames(kCases[i], frames, &chat[i], &lookups[i]);
            if (t < best[i]) best[i] = t;
        }
    // Every think and every box is a line at level 4: the frame really traced what it says. The
    // plugin's chat queue keeps up to 512 of them for the following frames.
    if (chat[3] + 512 < 2 * kMonsters) Fail("frame: hook_dispatch 4 traced fewer lines than thinks and boxes");
    for (int i = 0; i < kCount; ++i)
        Report("frame", std::string(kCases[i].label) + ", frames per second", 1.0 / best[i], "fps",
               "(" + std::to_string(chat[i]) + " traced lines, " + std::to_string(lookups[i]) +
                   " console variable lookups a frame)");
    Report("frame", "quorbex tracing off / no plugin (frame rate)", best[0] / best[2], "ratio");
    Report("frame", "quorbex tracing off / null plugin (frame rate; goal: at least 0.95)", best[1] / best[2], "ratio");
    Report("frame", "quorbex hook_dispatch 4 / no plugin (frame rate)", best[0] / best[3], "ratio");
    Report("frame", "time quorbex adds to a frame, tracing off (vs null plugin)", (best[2] - best[1]) * 1e3, "ms");
    if (lookups[2] > 0)
        Report("frame", "  that time per console variable lookup it makes", (best[2] - best[1]) / lookups[2] * 1e9,
               "ns");
}

// Under callgrind: ten frames of the null plugin and of Quorbex with tracing off, each with
// collection switched on around them alone; bench/callgrind.sh compares the two.
void CallgrindFrame() {
    const FrameCase kCases[] = {
        {Variant::Null, nullptr, "frame-null"},
        {Variant::Quorbex, "0", "frame-quorbex"},
    };
    for (const FrameCase &c : kCases) {
        FrameServer fs = BuildFrameServer(c);
        CallgrindFrames(*fs.server, c.label, 10, [&fs](int f) { RunFrame(fs, f); });
    }
}

}  // namespace bench
