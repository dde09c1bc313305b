// quorbex-sandbox: a listen server in a terminal. It loads the plugin, a map and a local
// player, runs the startup config, then console lines from the terminal, a script or standard
// input, printing the server console, the local player's chat lines and the beams it is sent.
// Between the lines the server runs frames in real time, as a listen server does (--step: only
// the frames a "frame" line asks for). It exits with status 0, or 3 when the sandbox recorded a
// fault.
#include <unistd.h>
#if !defined(_WIN32)
#include <poll.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "console.h"

namespace {

struct Settings {
    sandbox::Options options;
    std::string plugin = QUORBEX_DEFAULT_PLUGIN;
    std::string map = std::string(QUORBEX_SAMPLE_DIR) + "/sample.map";
    std::string startup = std::string(QUORBEX_SAMPLE_DIR) + "/startup.cfg";
    std::string script;
    std::string snapshotAtExit;
    bool dedicated = false;
    bool step = false;  // frames only when asked for, as scripts and tests want
    double fps = 50.0;  // frames a second in real time
};

void Usage() {
    std::printf(
        "usage: quorbex-sandbox [options]\n"
        "  --plugin FILE        the plugin library (default: the one built with this program)\n"
        "  --map FILE           a .map source file to load (default: the sample level)\n"
        "  --gamedir PATH       the game directory on disk (default: the sample one); the server\n"
        "                       runs in the folder that holds it, where logs and extracted files land\n"
        "  --gamedir-name NAME  what the engine reports as the game directory (default: valve)\n"
        "  --dedicated          a dedicated server: no local player\n"
        "  --interface VER      the host's interface version (default 5:13)\n"
        "  --loadtime N         the host's load time, 1 (startup) to 4 (default 1)\n"
        "  --maxentities N      the number of entity slots (default 512)\n"
        "  --startup FILE       the config run first (default: the sample's tour); --no-startup for none\n"
        "  --script FILE        run FILE's lines instead of reading the terminal or standard input\n"
        "  --snapshot FILE.svg  write a picture of the level and the beams at exit\n"
        "  --fps N              frames a second while the server runs in real time (default 50)\n"
        "  --step               no frames between lines: only those a \"frame N\" line runs\n"
        "                       (always so on Windows)\n");
}

bool ParseArgs(int argc, char **argv, Settings *s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorbex-sandbox: %s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--plugin")
            s->plugin = value();
        else if (a == "--map")
            s->map = value();
        else if (a == "--gamedir")
            s->options.gameDirPath = value();
        else if (a == "--gamedir-name")
            s->options.gameDirName = value();
        else if (a == "--dedicated")
            s->dedicated = true;
        else if (a == "--interface")
            s->options.interfaceVersion = value();
        else if (a == "--loadtime")
            s->options.loadTime = static_cast<PLUG_LOADTIME>(std::atoi(value().c_str()));
        else if (a == "--maxentities")
            s->options.maxEntities = std::atoi(value().c_str());
        else if (a == "--startup")
            s->startup = value();
        else if (a == "--no-startup")
            s->startup.clear();
        else if (a == "--script")
            s->script = value();
        else if (a == "--snapshot")
            s->snapshotAtExit = value();
        else if (a == "--step")
            s->step = true;
        else if (a == "--fps") {
            s->fps = std::atof(value().c_str());
            if (!(s->fps >= 1.0 && s->fps <= 1000.0)) {
                std::fprintf(stderr, "quorbex-sandbox: --fps takes 1 to 1000\n");
                return false;
            }
        } else if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "quorbex-sandbox: unknown option %s (see --help)\n", a.c_str());
            return false;
        }
    }
    return true;
}

void PrintBeam(const sandbox::Beam &b) {
    std::printf("[beam] (%.1f %.1f %.1f) -> (%.1f %.1f %.1f) colour %d %d %d life %d\n", b.start.x, b.start.y,
                b.start.z, b.end.x, b.end.y, b.end.z, b.red, b.green, b.blue, b.life);
}

// The server's clock in real time: runs the frames whose time has come.
struct FrameClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    Clock::time_point next;

    explicit FrameClock(double fps)
        : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
          next(Clock::now() + period) {}

    // Runs the due frames (after a long stall, at most a second's worth: the rest are skipped);
    // gives the milliseconds until the next one is due.
    int RunDueFrames(sandbox::Server &sv) {
        const Clock::time_point now = Clock::now();
        for (int ran = 0; next <= now; next += period) {
            if (++ran > 1000 || Clock::duration(period * ran) > std::chrono::seconds(1)) {
                next = now + period;
                break;
            }
            sv.RunFrames(1);
        }
        std::fflush(stdout);
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
    }
};

// Waits up to timeoutMs for input on standard input (a terminal or a pipe); true when a line
// may be read. A script file is read as fast as it goes.
bool WaitForLine(std::istream &in, int timeoutMs) {
#if defined(_WIN32)
    (void)in, (void)timeoutMs;
    return true;
#else
    if (&in != &std::cin || in.rdbuf()->in_avail() > 0) return true;
    pollfd input{0, POLLIN, 0};
    return poll(&input, 1, timeoutMs < 0 ? 0 : timeoutMs) != 0;
#endif
}

}  // namespace

int main(int argc, char **argv) {
    Settings s;
    if (!ParseArgs(argc, argv, &s)) return 2;
    // The server runs in the folder that holds the game directory, as a real one does: the log
    // file and extracted files land there. Without --gamedir that is the sample game directory.
    namespace fs = std::filesystem;
    auto absolute = [](std::string &path) {
        if (!path.empty()) path = fs::absolute(path).string();
    };
    absolute(s.plugin), absolute(s.map), absolute(s.startup), absolute(s.script), absolute(s.snapshotAtExit);
    if (s.options.gameDirPath.empty()) s.options.gameDirPath = std::string(QUORBEX_SAMPLE_DIR) + "/../gamedir/valve";
    s.options.gameDirPath = fs::absolute(s.options.gameDirPath).lexically_normal().string();
    std::error_code ec;
    fs::current_path(fs::path(s.options.gameDirPath).parent_path(), ec);
    if (ec) std::fprintf(stderr, "quorbex-sandbox: cannot enter the folder of %s\n", s.options.gameDirPath.c_str());
    sandbox::Server sv(s.options);
    sv.onConsole = [](const std::string &text) { std::fputs(text.c_str(), stdout); };
    sv.onChat = [](const sandbox::ChatLine &line) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        std::printf("[chat to %d] %s\n", line.client, text.c_str());
    };
    sv.onBeam = PrintBeam;
    sv.onFault = [](const std::string &text) {
        std::fflush(stdout);
        std::fprintf(stderr, "[FAULT] %s\n", text.c_str());
    };
    sv.onHostLog = [](const std::string &text) { std::printf("[log] %s\n", text.c_str()); };

    if (!sv.LoadPlugin(s.plugin)) {
        std::fprintf(stderr, "quorbex-sandbox: the plugin %s did not load\n", s.plugin.c_str());
        return 1;
    }
    if (!sv.LoadMap(s.map)) return 1;
    if (!s.dedicated) sv.Connect("Player", "loopback");

    sbc::Console console{sv};
    if (!s.startup.empty() && !sbc::ExecFile(console, s.startup))
        std::fprintf(stderr, "quorbex-sandbox: cannot read the startup config %s\n", s.startup.c_str());

    std::ifstream scriptFile;
    std::istream *in = &std::cin;
    if (!s.script.empty()) {
        scriptFile.open(s.script);
        if (!scriptFile) {
            std::fprintf(stderr, "quorbex-sandbox: cannot read %s\n", s.script.c_str());
            return 2;
        }
        in = &scriptFile;
    }
    const bool interactive = s.script.empty() && isatty(0);
    if (interactive)
        std::printf("Quorbex sandbox: %s, %s. Type help for the commands, quit or Ctrl-D to leave.\n",
                    sv.MapName().c_str(), s.dedicated ? "dedicated server" : "you are the local player");

#if defined(_WIN32)
    s.step = true;
#endif
    FrameClock clock(s.fps);
    if (!s.step) {
        sv.Globals().frametime = static_cast<float>(1.0 / s.fps);
        // Standard input buffered by the stream alone, so that a line already read from the
        // pipe shows in the stream's count instead of hiding in the C library's buffer.
        std::ios::sync_with_stdio(false);
    }
    std::string line;
    while (!console.quit) {
        if (interactive) {
            std::printf("] ");
            std::fflush(stdout);
        }
        if (!s.step)
            while (!WaitForLine(*in, clock.RunDueFrames(sv))) {
            }
        if (!std::getline(*in, line)) break;
        sbc::RunLine(console, line);
        std::fflush(stdout);
    }
    if (interactive && !console.quit) std::printf("\n");
    if (!s.snapshotAtExit.empty()) {
        std::string error;
        if (!sbc::WriteSnapshot(sv, s.snapshotAtExit, &error))
            std::fprintf(stderr, "quorbex-sandbox: %s\n", error.c_str());
    }
    sv.CheckLentBuffers();
    std::fflush(stdout);
    return sv.Faults().empty() ? 0 : 3;
}
