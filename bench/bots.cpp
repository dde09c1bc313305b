// Moving bots on a crowded level: 32 bots (fake clients) walk among 1000 monsters on a floor,
// each given one pfnRunPlayerMove a frame, as a bot plugin moves its bots, turning as they go.
// Each move runs the game's movement against the monsters near the bot (the physents the engine
// finds through its area nodes), and it collides and slides among them; the monsters think. Frames
// per second with no plugin, the null plugin and Quorbex with tracing off.
#include <cstdio>

#include "../sandbox/game/game.h"
#include "bench.h"

namespace bench {

namespace {

constexpr int kMonsters = 1000;
constexpr int kBots = 32;
constexpr float kSpeed = 320.0f;
constexpr float kTurn = 9.0f;  // degrees a frame: a circle of some 200 units

// A box brush in the .map form, by two corners.
std::string BoxBrush(int x0, int y0, int z0, int x1, int y1, int z1) {
    char text[512];
    std::snprintf(text, sizeof(text),
                  "{\n( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n"
                  "( %d %d %d ) ( %d %d %d ) ( %d %d %d ) FLOOR 0 0 0 1 1\n}\n",
                  x0, y0, z0, x0, y0 + 1, z0, x0, y0, z0 + 1,   // x = x0
                  x1, y1, z1, x1, y1, z1 + 1, x1, y1 + 1, z1,   // x = x1
                  x0, y0, z0, x0, y0, z0 + 1, x0 + 1, y0, z0,   // y = y0
                  x1, y1, z1, x1 + 1, y1, z1, x1, y1, z1 + 1,   // y = y1
                  x0, y0, z0, x0 + 1, y0, z0, x0, y0 + 1, z0,   // z = z0
                  x1, y1, z1, x1, y1 + 1, z1, x1 + 1, y1, z1);  // z = z1
    return text;
}

// The grid of monsters (32 columns 128 units apart, -2048 to 1920) on a floor wider than it, under
// a ceiling (the world's bounds hold the space between: outside them is solid), with a player
// start for each bot in the middle of a cell of the grid, between four monsters.
std::string BotLevel() {
    Grid grid{kMonsters,
              {"monster_bench"},
              BoxBrush(-2304, -2304, -16, 2304, 2304, 0) + BoxBrush(-2304, -2304, 256, 2304, 2304, 272),
              "-1984 -1984 36",
              128};
    std::string map = GridMap(grid);
    char start[128];
    for (int k = 1; k < kBots; ++k) {
        std::snprintf(start, sizeof(start), "{\n\"classname\" \"info_player_deathmatch\"\n\"origin\" \"%d %d 36\"\n}\n",
                      -1984 + 512 * (k % 8), -1984 + 1024 * (k / 8));
        map += start;
    }
    return map;
}

struct BotServer {
    std::unique_ptr<sandbox::Server> server;
    std::vector<edict_t *> bots;
};

BotServer BuildBotServer(Variant variant) {
    sandbox::Options options;
    options.maxClients = kBots;
    options.maxEntities = kMonsters + kBots + 64;
    BotServer bs;
    bs.server = MakeServer(variant, options);
    sandbox::Server &sv = *bs.server;
    if (!sv.LoadMapText(BotLevel(), "bots")) Fail("bots: map did not load");
    for (int k = 0; k < kBots; ++k) {
        edict_t *bot = sv.ConnectBot("Bot" + std::to_string(k), "127.0.0.1");
        if (bot == nullptr) Fail("bots: bot refused");
        bs.bots.push_back(bot);
    }
    if (variant == Variant::Quorbex) sv.SetCvar("hook_dispatch", "0");
    Drain(sv, "bots setup");
    return bs;
}

// One frame: each bot's move, then the engine's frame.
void RunBotFrame(BotServer &bs, int frame) {
    enginefuncs_t &e = sandbox::GameEngine();
    for (size_t k = 0; k < bs.bots.size(); ++k) {
        const float angles[3] = {0.0f, 45.0f * static_cast<float>(k) + kTurn * static_cast<float>(frame), 0.0f};
        e.pfnRunPlayerMove(bs.bots[k], angles, kSpeed, 0.0f, 0.0f, 0, 0, 100);
    }
    bs.server->RunFrames(1);
}

// Seconds per frame; *pMoved the bots that moved in the first frame (each should: none stuck).
double TimeBotFrames(Variant variant, const char *label, int frames, int *pMoved) {
    BotServer bs = BuildBotServer(variant);
    std::vector<Vector> before;
    for (edict_t *bot : bs.bots) before.push_back(bot->v.origin);
    RunBotFrame(bs, 0);
    *pMoved = 0;
    for (size_t k = 0; k < bs.bots.size(); ++k) *pMoved += bs.bots[k]->v.origin == before[k] ? 0 : 1;
    Drain(*bs.server, label);
    double total = 0.0;
    for (int f = 1; f <= frames; ++f) {
        const double start = Now();
        RunBotFrame(bs, f);
        total += Now() - start;
        Drain(*bs.server, label);
    }
    return total / frames;
}

}  // namespace

void BenchBots() {
    Heading("2b. moving bots on a crowded level: 32 bots walking among 1000 monsters (best of rounds)");
    const struct {
        Variant variant;
        const char *label;
    } kCases[] = {
        {Variant::None, "no plugin"}, {Variant::Null, "null plugin"}, {Variant::Quorbex, "quorbex, tracing off"}};
    constexpr int kCount = sizeof(kCases) / sizeof(kCases[0]);
    const int frames = static_cast<int>(Count(100));
    const int rounds = Rounds(5);
    double best[kCount];
    int moved[kCount] = {};
    for (double &b : best) b = 1e30;
    for (int r = 0; r < rounds; ++r)
        for (int i = 0; i < kCount; ++i) {
            double t = TimeBotFrames(kCases[i].variant, kCases[i].label, frames, &moved[i]);
            if (t < best[i]) best[i] = t;
        }
    for (int i = 0; i < kCount; ++i)
        if (moved[i] != kBots) Fail("bots: " + std::to_string(kBots - moved[i]) + " bots did not move");
    for (int i = 0; i < kCount; ++i)
        Report("bots", std::string(kCases[i].label) + ", frames per second", 1.0 / best[i], "fps");
    Report("bots", "quorbex tracing off / null plugin (frame rate)", best[1] / best[2], "ratio");
    Report("bots", "frame time per bot, no plugin (its move, its share of the rest)", best[0] / kBots * 1e6, "us");
}

// Under callgrind: ten frames of the null plugin and of Quorbex with tracing off.
void CallgrindBots() {
    const struct {
        Variant variant;
        const char *label;
    } kCases[] = {{Variant::Null, "bots-null"}, {Variant::Quorbex, "bots-quorbex"}};
    for (const auto &c : kCases) {
        BotServer bs = BuildBotServer(c.variant);
        CallgrindFrames(*bs.server, c.label, 10, [&bs](int f) { RunBotFrame(bs, f); });
    }
}

}  // namespace bench
