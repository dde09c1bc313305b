// Listing at scale: `listent`, `asearch 10000` and `printent` on maps of 512, 2048 and 8192
// entities, run by the local player standing in the middle of the grid. The growth exponent is
// the slope of log(time) over log(entities), by least squares over the three maps: 1 is linear.
// listent traces a line to each entity; the sandbox's engine walks its area nodes for it, as a
// real engine does, so a trace meets the entities near its line only. The time spent in the
// engine's traces is measured apart, and the exponent given without it too.
#include <cmath>
#include <cstdio>

#include "bench.h"

namespace bench {

namespace {

constexpr int kSizes[] = {512, 2048, 8192};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

struct ListCommand {
    const char *label;
    std::string (*line)(sandbox::Server &server);
};

std::string Listent(sandbox::Server &) { return "listent"; }
std::string Asearch(sandbox::Server &) { return "asearch 10000"; }
// An entity in the middle of the edict array.
std::string Printent(sandbox::Server &server) { return "printent " + std::to_string(server.Globals().maxEntities / 2); }

// The engine's line trace, timed: the plugin's copy of the engine table points here.
void (*gRealTraceLine)(const float *, const float *, int, edict_t *, TraceResult *);
double gTraceSeconds = 0.0;

void TimedTraceLine(const float *v1, const float *v2, int fNoMonsters, edict_t *pentToSkip, TraceResult *ptr) {
    const double start = Now();
    gRealTraceLine(v1, v2, fNoMonsters, pentToSkip, ptr);
    gTraceSeconds += Now() - start;
}

void TimeTraces(sandbox::Server &server) {
    gRealTraceLine = server.Engine().pfnTraceLine;
    server.Engine().pfnTraceLine = TimedTraceLine;
}

const ListCommand kCommands[] = {{"listent", Listent}, {"asearch 10000", Asearch}, {"printent", Printent}};

std::unique_ptr<sandbox::Server> ListingServer(int entities) {
    sandbox::Options options;
    options.maxEntities = entities + 64;
    auto server = MakeServer(Variant::Quorbex, options, TimeTraces);
    // The world and the player start count among the map's entities.
    const std::string map =
        GridMap(entities - 2, {"monster_bench", "item_healthkit", "info_target", "light", "weapon_crowbar"});
    if (!server->LoadMapText(map, "listing")) Fail("listing: map did not load");
    if (!server->Connect("Dev", "loopback")) Fail("listing: local client refused");
    Drain(*server, "listing setup");
    return server;
}

// Seconds of the whole command; *pTraces the part spent in the engine's line traces.
double TimeCommand(sandbox::Server &server, const ListCommand &c, size_t *pLines, double *pTraces) {
    const std::string line = c.line(server);
    gTraceSeconds = 0.0;
    const double start = Now();
    server.Exec(line);
    const double seconds = Now() - start;
    *pTraces = gTraceSeconds;
    const std::string console = server.Records().TakeConsole();
    size_t lines = 0;
    for (char ch : console) lines += ch == '\n';
    *pLines = lines;
    Drain(server, c.label);
    return seconds;
}

// Least-squares slope of log(seconds) over log(entities).
double Slope(const double *seconds) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (int s = 0; s < kSizeCount; ++s) {
        const double x = std::log(static_cast<double>(kSizes[s])), y = std::log(seconds[s]);
        sx += x, sy += y, sxx += x * x, sxy += x * y;
    }
    return (kSizeCount * sxy - sx * sy) / (kSizeCount * sxx - sx * sx);
}

}  // namespace

void BenchListing() {
    Heading("4. listing at scale (best of rounds)");
    const int rounds = Rounds(7);
    double best[3][kSizeCount], traces[3][kSizeCount] = {};
    size_t lines[3][kSizeCount] = {};
    for (auto &row : best)
        for (double &b : row) b = 1e30;
    for (int s = 0; s < kSizeCount; ++s) {
        auto server = ListingServer(kSizes[s]);
        for (int r = 0; r < rounds; ++r)
            for (int c = 0; c < 3; ++c) {
                double inTraces = 0.0;
                double t = TimeCommand(*server, kCommands[c], &lines[c][s], &inTraces);
                if (t < best[c][s]) best[c][s] = t, traces[c][s] = inTraces;
            }
    }
    for (int c = 0; c < 3; ++c) {
        double rest[kSizeCount];
        for (int s = 0; s < kSizeCount; ++s) {
            rest[s] = best[c][s] - traces[c][s];
            Report("listing", std::string(kCommands[c].label) + ", " + std::to_string(kSizes[s]) + " entities",
                   best[c][s] * 1e3, "ms", "(" + std::to_string(lines[c][s]) + " console lines)");
            Report("listing", "  of which the engine's line traces", traces[c][s] * 1e3, "ms");
        }
        Report("listing", std::string(kCommands[c].label) + ", growth exponent", Slope(best[c]), "", "(1 = linear)");
        Report("listing", std::string(kCommands[c].label) + ", growth exponent without the engine's traces",
               Slope(rest), "");
    }
}

}  // namespace bench

namespace bench {

// Under callgrind: each command once on each map, dumped under its own name, for the
// instructions of the plugin's own work (bench/callgrind.sh), which no cache or trace blurs.
void CallgrindListing() {
#if defined(QB_HAVE_CALLGRIND)
    for (int s = 0; s < kSizeCount; ++s) {
        auto server = ListingServer(kSizes[s]);
        for (const ListCommand &c : kCommands) {
            const std::string line = c.line(*server);
            char label[64];
            std::snprintf(label, sizeof(label), "list-%s-%d", c.label, kSizes[s]);
            for (char &ch : label)
                if (ch == ' ') ch = '_';
            CALLGRIND_TOGGLE_COLLECT;
            server->Exec(line);
            CALLGRIND_TOGGLE_COLLECT;
            CALLGRIND_DUMP_STATS_AT(label);
            std::printf("callgrind-list %s entities %d\n", label, kSizes[s]);
            Drain(*server, label);
        }
    }
#else
    Fail("built without valgrind/callgrind.h");
#endif
}

}  // namespace bench
