// Tracing throughput with a log file: think lines per second at hook_dispatch 2 with `logfile`
// set (each line printed on the server console and appended to the file, which is opened and
// closed for each line), against a plain loop that does only the open (for appending), one write
// and the close of the very same lines: the cheapest correct way. The ratio is the share of that
// limit that the plugin reaches.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench.h"

namespace bench {

namespace {

std::string LogPath() { return g_settings.workDir + "/trace.log"; }

double TimeTracing(long lines, std::string *pLine) {
    sandbox::Options options;
    auto server = MakeServer(Variant::Quorbex, options, CountLookups);
    sandbox::Server &sv = *server;
    if (!sv.LoadMapText(GridMap(1, {"monster_bench"}), "logfile")) Fail("logfile: map did not load");
    edict_t *pMonster = nullptr;
    for (int i = sv.Settings().maxClients + 1; i < sv.Globals().maxEntities && !pMonster; ++i)
        if (!sv.Edict(i)->free && std::string(sv.String(sv.Edict(i)->v.classname)) == "monster_bench")
            pMonster = sv.Edict(i);
    if (pMonster == nullptr) Fail("logfile: no monster");
    std::filesystem::remove(LogPath());
    sv.SetCvar("hook_dispatch", "2");
    sv.SetCvar("logfile", LogPath());
    Drain(sv, "logfile setup");
    std::filesystem::remove(LogPath());

    auto think = sv.EngineToGame().pfnThink;
    g_lookups = 0;
    const double start = Now();
    for (long i = 0; i < lines; ++i) {
        think(pMonster);
        if ((i & 1023) == 1023) sv.Records().TakeConsole();
    }
    const double seconds = Now() - start;
    Drain(sv, "logfile");
    // Its level and the log file's name are read from the engine's records, not looked up.
    if (g_lookups != 0) Fail("logfile: the traced lines looked console variables up by name");

    char line[128];
    std::snprintf(line, sizeof(line), "QUORBEX (HUD): Entity %d (\"monster_bench\") THINKS\n", sv.IndexOf(pMonster));
    *pLine = line;
    std::error_code ec;
    const auto size = std::filesystem::file_size(LogPath(), ec);
    if (ec || size != pLine->size() * static_cast<size_t>(lines)) Fail("logfile: the log does not hold every line");
    return seconds;
}

// The cheapest correct way to do what the variable asks: open for appending, write the tagged
// line in one write, close; three system calls a line and nothing else.
double TimePlain(long lines, const std::string &line) {
    std::filesystem::remove(LogPath());
    const std::string path = LogPath();
    const double start = Now();
    for (long i = 0; i < lines; ++i) {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) Fail("logfile: cannot open " + path);
        if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) Fail("logfile: short write");
        close(fd);
    }
    return Now() - start;
}

}  // namespace

void BenchLogfile() {
    Heading("3. tracing throughput with a log file (best of rounds)");
    const long lines = Count(20000);
    const int rounds = Rounds(5);
    double bestTrace = 1e30, bestPlain = 1e30;
    std::string line;
    for (int r = 0; r < rounds; ++r) {
        double t = TimeTracing(lines, &line);
        if (t < bestTrace) bestTrace = t;
        t = TimePlain(lines, line);
        if (t < bestPlain) bestPlain = t;
    }
    std::filesystem::remove(LogPath());
    Report("logfile", "quorbex, think lines traced to console and log", lines / bestTrace, "lines/s");
    Report("logfile", "plain open (append), one write, close of the same lines", lines / bestPlain, "lines/s");
    Report("logfile", "quorbex / plain", bestPlain / bestTrace, "ratio",
           "(the rest is the line's formatting and its copy to the console)");
}

}  // namespace bench
