// Listing at scale: `listent`, `asearch 10000` and `printent` on maps of 512, 2048 and 8192
// entities, run by the local player standing in the middle of the grid. The growth exponent is
// the slope of log(time) over log(entities), by least squares over the three maps: 1 is linear.
#include <cmath>
#include <cstdio>

#include "bench.h"

namespace qb {

namespace {

constexpr int kSizes[] = {512, 2048, 8192};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

struct ListCommand {
    const char *label;
    std::string (*line)(sb::Server &server);
};

std::string Listent(sb::Server &) { return "listent"; }
std::string Asearch(sb::Server &) { return "asearch 10000"; }
// An entity in the middle of the edict array.
std::string Printent(sb::Server &server) { return "printent " + std::to_string(server.globals.maxEntities / 2); }

const ListCommand kCommands[] = {{"listent", Listent}, {"asearch 10000", Asearch}, {"printent", Printent}};

std::unique_ptr<sb::Server> ListingServer(int entities) {
    sb::Options options;
    options.maxEntities = entities + 64;
    auto server = MakeServer(Variant::Quorbex, options);
    // The world and the player start count among the map's entities.
    const std::string map =
        GridMap(entities - 2, {"monster_bench", "item_healthkit", "info_target", "light", "weapon_crowbar"});
    if (!server->LoadMapText(map, "listing")) Fail("listing: map did not load");
    if (!server->Connect("Dev", "loopback")) Fail("listing: local client refused");
    Drain(*server, "listing setup");
    return server;
}

double TimeCommand(sb::Server &server, const ListCommand &c, size_t *pLines) {
    const std::string line = c.line(server);
    const double start = Now();
    server.Exec(line);
    const double seconds = Now() - start;
    const std::string console = server.TakeConsole();
    size_t lines = 0;
    for (char ch : console) lines += ch == '\n';
    *pLines = lines;
    Drain(server, c.label);
    return seconds;
}

}  // namespace

void BenchListing() {
    Heading("4. listing at scale (best of rounds)");
    const int rounds = Rounds(7);
    double best[3][kSizeCount];
    size_t lines[3][kSizeCount] = {};
    for (auto &row : best)
        for (double &b : row) b = 1e30;
    for (int s = 0; s < kSizeCount; ++s) {
        auto server = ListingServer(kSizes[s]);
        for (int r = 0; r < rounds; ++r)
            for (int c = 0; c < 3; ++c) {
                double t = TimeCommand(*server, kCommands[c], &lines[c][s]);
                if (t < best[c][s]) best[c][s] = t;
            }
    }
    for (int c = 0; c < 3; ++c) {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int s = 0; s < kSizeCount; ++s) {
            Report("listing",
                   std::string(kCommands[c].label) + ", " + std::to_string(kSizes[s]) + " entities",
                   best[c][s] * 1e3, "ms", "(" + std::to_string(lines[c][s]) + " console lines)");
            const double x = std::log(static_cast<double>(kSizes[s])), y = std::log(best[c][s]);
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double slope = (kSizeCount * sxy - sx * sy) / (kSizeCount * sxx - sx * sx);
        Report("listing", std::string(kCommands[c].label) + ", growth exponent", slope, "", "(1 = linear)");
    }
}

}  // namespace qb
