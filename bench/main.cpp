// quorbex_bench: the plugin's cost on a running (sandbox) server, each figure a ratio against
// a baseline measured in the same process and the same run.
//
//   quorbex_bench [--smoke] [--only NAME] [--workdir DIR] [--tsv]   (--tsv: for bench/report.sh)
//   quorbex_bench --callgrind   (under valgrind --tool=callgrind; see bench/callgrind.sh)
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <unistd.h>

#include "bench.h"

namespace bench {

// Holds the setup, reporting and entry point that the benchmarks share. main parses the options
// into g_settings, prepares a work directory and runs the chosen benchmarks in turn. They build
// servers with MakeServer and maps with GridMap, empty the server's records with Drain and print
// figures through Report. Any failure goes through Fail, which ends the whole process, so callers
// carry on without checking for errors.
Settings g_settings;

const char *VariantName(Variant v) {
    switch (v) {
    case Variant::None: return "no plugin";
    case Variant::Null: return "null plugin";
    case Variant::Quorbex: return "quorbex";
    }
    return "?";
}

int Rounds(int full) { return g_settings.smoke ? 1 : full; }
// A smoke run caps the work at 8 but never raises it: 20000 becomes 8, while 5 stays 5.
long Count(long full) { return g_settings.smoke ? (full < 8 ? full : 8) : full; }

// Seconds on a monotonic clock with an arbitrary start, so only the difference of two calls means
// anything.
double Now() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

namespace {

// Console variables standing for the engine's and a game DLL's own, with names of the usual
// prefixes, so that a lookup compares against many names before it finds the plugin's.
cvar_t gPadding[kCvarsBefore + kCvarsAfter];
// The registered variables point into this static storage, so the names stay valid for as long as
// a server refers to them.
char szPaddingNames[kCvarsBefore + kCvarsAfter][32];

// Fills and registers slots from (inclusive) to to (exclusive). The prefix cycles with the index
// while the number keeps names distinct: slot 13 takes prefix 3 and becomes "gl_var013".
void RegisterPadding(sandbox::Server &server, int from, int to) {
    static const char *const kPrefixes[] = {"sv_", "mp_", "cl_", "gl_", "r_", "host_", "hud_", "net_", "s_", "bot_"};
    for (int i = from; i < to; ++i) {
        std::snprintf(szPaddingNames[i], sizeof(szPaddingNames[i]), "%svar%03d",
                      kPrefixes[i % (sizeof(kPrefixes) / sizeof(kPrefixes[0]))], i);
        // The whole record is rewritten because the same slots are registered anew with each
        // server, and an earlier one may have changed them.
        gPadding[i] = cvar_t{szPaddingNames[i], const_cast<char *>("0"), 0, 0.0f, nullptr};
        server.Engine().pfnCVarRegister(&gPadding[i]);
    }
}

float (*gRealGetFloat)(const char *);
const char *(*gRealGetString)(const char *);

float CountedGetFloat(const char *szVarName) {
    ++g_lookups;
    return gRealGetFloat(szVarName);
}

const char *CountedGetString(const char *szVarName) {
    ++g_lookups;
    return gRealGetString(szVarName);
}

}  // namespace

long g_lookups = 0;

// Must be applied once per server: a second call would save the counting wrappers as the real
// functions, and a lookup would then recurse without end. The saved pointers are shared, so they
// belong to the server hooked last.
void CountLookups(sandbox::Server &server) {
    gRealGetFloat = server.Engine().pfnCVarGetFloat;
    gRealGetString = server.Engine().pfnCVarGetString;
    server.Engine().pfnCVarGetFloat = CountedGetFloat;
    server.Engine().pfnCVarGetString = CountedGetString;
}

// The order matters: half of the padding is registered before the plugin and half after it, and
// beforeLoad runs ahead of LoadPlugin so that its changes to the engine table are in place when
// the plugin loads.
std::unique_ptr<sandbox::Server> MakeServer(Variant variant, const sandbox::Options &options,
                                            void (*beforeLoad)(sandbox::Server &server)) {
    auto server = std::make_unique<sandbox::Server>(options);
    RegisterPadding(*server, 0, kCvarsBefore);
    if (beforeLoad) beforeLoad(*server);
    const char *path = variant == Variant::Quorbex ? QUORBEX_PLUGIN_PATH : QUORBEX_NULL_PLUGIN_PATH;
    if (variant != Variant::None && !server->LoadPlugin(path)) Fail(std::string("cannot load ") + path);
    RegisterPadding(*server, kCvarsBefore, kCvarsBefore + kCvarsAfter);
    // Discards the output of loading, so it is not counted with a benchmark's own. Faults are not
    // taken here.
    server->Records().TakeConsole();
    server->Records().TakeHostLog();
    return server;
}

// grid.classes must not be empty when count is above zero, as the classes are dealt out by index
// modulo their number.
std::string GridMap(const Grid &grid) {
    std::string text = "{\n\"classname\" \"worldspawn\"\n" + grid.world +
                       "}\n{\n\"classname\" \"info_player_start\"\n\"origin\" \"" + grid.start + "\"\n}\n";
    // Finds the smallest square that holds all entities: 200 need 15 columns, since 14 * 14 is
    // only 196.
    int columns = 1;
    while (columns * columns < grid.count) ++columns;
    char entity[256];
    for (int i = 0; i < grid.count; ++i) {
        // Shifts the grid by half its width to surround the origin. With 200 entities and a
        // spacing of 64, x runs from -480 to 416.
        const int x = (i % columns) * grid.spacing - columns * grid.spacing / 2,
                  y = (i / columns) * grid.spacing - columns * grid.spacing / 2;
        std::snprintf(entity, sizeof(entity), "{\n\"classname\" \"%s\"\n\"origin\" \"%d %d 0\"\n}\n",
                      grid.classes[i % grid.classes.size()].c_str(), x, y);
        text += entity;
    }
    return text;
}

std::string GridMap(int count, const std::vector<std::string> &classes) { return GridMap(Grid{count, classes, ""}); }

// Calls frame with 0 as an unmeasured warm-up, then with 1 to frames under measurement. The toggle
// flips the current state, so collection must be off on entry. Both Drain calls stay outside the
// measured stretch.
void CallgrindFrames(sandbox::Server &server, const char *label, int frames, const std::function<void(int)> &frame) {
#if defined(QB_HAVE_CALLGRIND)
    frame(0);
    Drain(server, label);
    CALLGRIND_TOGGLE_COLLECT;
    for (int f = 1; f <= frames; ++f) frame(f);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT(label);
    // Gives the frame count beside the label of the dump, so that its total can be turned into a
    // cost per frame.
    std::printf("callgrind-frame %s frames %d\n", label, frames);
    Drain(server, label);
#else
    (void)server, (void)label, (void)frames, (void)frame;
    Fail("built without valgrind/callgrind.h");
#endif
}

// Empties the records between measurements and ends the run if the sandbox noted a fault; only the
// first is shown.
void Drain(sandbox::Server &server, const char *where) {
    server.Records().TakeConsole();
    server.Records().TakeChat();
    server.Records().TakeBeams();
    server.Records().TakeMessages();
    server.Records().TakePackets();
    std::vector<std::string> faults = server.Records().TakeFaults();
    if (!faults.empty()) Fail(std::string(where) + ": sandbox fault: " + faults.front());
}

void Heading(const std::string &title) {
    if (g_settings.tsv)
        std::printf("#\t%s\n", title.c_str());
    else
        std::printf("\n== %s\n", title.c_str());
}

void Report(const std::string &bench, const std::string &what, double value, const char *unit,
            const std::string &note) {
    if (g_settings.tsv)
        std::printf("%s\t%s\t%.10g\t%s\t%s\n", bench.c_str(), what.c_str(), value, unit, note.c_str());
    else
        std::printf("%-10s %-52s %14.4g %-10s %s\n", bench.c_str(), what.c_str(), value, unit, note.c_str());
    // Pushes each result out at once, so it is visible while the next benchmark runs, even into a
    // pipe.
    std::fflush(stdout);
}

// Does not return or unwind its callers, so main's final removal of the work directory is skipped.
void Fail(const std::string &why) {
    std::fprintf(stderr, "quorbex_bench: %s\n", why.c_str());
    std::exit(1);
}

}  // namespace bench

int main(int argc, char **argv) {
    using namespace bench;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            g_settings.smoke = true;
        else if (std::strcmp(argv[i], "--tsv") == 0)
            g_settings.tsv = true;
        else if (std::strcmp(argv[i], "--callgrind") == 0)
            g_settings.callgrind = true;
        else if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            g_settings.only = argv[++i];
        else if (std::strcmp(argv[i], "--workdir") == 0 && i + 1 < argc)
            g_settings.workDir = argv[++i];
        else {
            // Also reached when --only or --workdir comes last without its value.
            std::fprintf(stderr, "usage: %s [--smoke] [--only NAME] [--workdir DIR] [--tsv] | --callgrind\n", argv[0]);
            return 2;
        }
    }
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs with the default directory apart.
    if (g_settings.workDir.empty())
        g_settings.workDir = (fs::temp_directory_path() / ("quorbex-bench-" + std::to_string(getpid()))).string();
    std::error_code ec;
    // Deletes everything already in the directory, including one named with --workdir; it is
    // removed again after the run.
    fs::remove_all(g_settings.workDir, ec);
    fs::create_directories(g_settings.workDir);

    // This mode runs its full set and ignores --only.
    if (g_settings.callgrind) {
        CallgrindHooks();
        CallgrindFrame();
        CallgrindBots();
        CallgrindListing();
        CallgrindOutbox();
    } else {
        struct Row {
            const char *name;
            void (*run)();
        };
        static const Row kBenches[] = {
            {"hooks", BenchHooks},     {"frame", BenchFrame},     {"bots", BenchBots},     {"logfile", BenchLogfile},
            {"listing", BenchListing}, {"extract", BenchExtract}, {"memory", BenchMemory}, {"outbox", BenchOutbox},
        };
        if (!g_settings.tsv)
            std::printf("quorbex_bench: lane %s%s\n", QUORBEX_LANE, g_settings.smoke ? ", smoke run" : "");
        // --only matches any part of a name: "bo" runs both bots and outbox. A name that matches
        // nothing runs nothing and still returns 0.
        for (const Row &row : kBenches)
            if (g_settings.only.empty() || std::strstr(row.name, g_settings.only.c_str())) row.run();
    }
    fs::remove_all(g_settings.workDir, ec);
    return 0;
}
