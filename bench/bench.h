// The benchmark program's shared parts: the run settings, the timer, the servers it builds and
// the report it prints. Each benchmark is one function of its own file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../sandbox/sandbox.h"

// Callgrind's client requests, where valgrind's header is installed: collection is switched on
// around each measured loop alone.
#if defined(__has_include)
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#define QB_HAVE_CALLGRIND 1
#endif
#endif

namespace bench {

struct Settings {
    bool smoke = false;      // one short round of everything: checks that it runs, nothing more
    bool callgrind = false;  // only the hook loops, with callgrind's collection around each
    std::string only;        // run the benchmarks whose name contains this; empty: all
    std::string workDir;     // scratch folder for logs, game directories and copies
    bool tsv = false;        // figures as tab-separated fields, for bench/report.sh
};

extern Settings g_settings;

// Which library the host loads, if any.
enum class Variant { None, Null, Quorbex };
const char *VariantName(Variant v);

// The repetitions of a measurement: best-of-N rounds, fewer in smoke mode.
int Rounds(int full);
// Iterations of a loop, cut to a handful in smoke mode.
long Count(long full);

double Now();  // seconds, steady clock

// A server with the variant loaded, the engine's console variables padded to a realistic list
// (kCvarsBefore registered before the plugin, as the engine's own, and kCvarsAfter after it, as
// a game DLL's at its init), and optionally a map.
constexpr int kCvarsBefore = 200;
constexpr int kCvarsAfter = 200;
// `beforeLoad` may change the engine's table before the plugin takes its copy of it.
std::unique_ptr<sandbox::Server> MakeServer(Variant variant, const sandbox::Options &options,
                                            void (*beforeLoad)(sandbox::Server &server) = nullptr);

// The plugin's console variable lookups, counted: as `beforeLoad`, routes the engine's
// pfnCVarGetFloat and pfnCVarGetString through counters (one increment each).
void CountLookups(sandbox::Server &server);
extern long g_lookups;

// A map source with a world (its brushes given in the .map form, or none), a player start and
// `count` point entities of the classes given in turn, spread over a square grid `spacing` units
// apart in x and y, from -columns * spacing / 2 in each, at height 0.
struct Grid {
    int count;
    std::vector<std::string> classes;
    std::string world;
    std::string start = "0 0 36";
    int spacing = 64;
};
std::string GridMap(const Grid &grid);
std::string GridMap(int count, const std::vector<std::string> &classes);

// Under callgrind: frame 0 run uncounted, then frames 1 to `frames`, each by `frame(f)`, with
// collection switched on around them alone, dumped under the label and announced on stdout as
// "callgrind-frame LABEL frames N" for bench/callgrind.sh.
void CallgrindFrames(sandbox::Server &server, const char *label, int frames, const std::function<void(int)> &frame);

// Throws away what the server recorded (console, chat, beams, messages, packets), so long loops keep a
// flat memory; fails the run on any fault.
void Drain(sandbox::Server &server, const char *where);

// A row of the report: a name, a measured value with its unit, and an optional note.
void Report(const std::string &bench, const std::string &what, double value, const char *unit,
            const std::string &note = "");
void Heading(const std::string &title);
[[noreturn]] void Fail(const std::string &why);

// The benchmarks.
void BenchHooks();
void BenchFrame();
void BenchBots();
void BenchLogfile();
void BenchListing();
void BenchExtract();
void BenchMemory();
void BenchOutbox();
void CallgrindHooks();
void CallgrindFrame();
void CallgrindBots();
void CallgrindListing();
void CallgrindOutbox();

}  // namespace bench
