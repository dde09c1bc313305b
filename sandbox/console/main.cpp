// quorbex-sandbox: a listen server in a terminal. It loads the plugin, a map and a local
// player, runs the startup config, then console lines from the terminal, a script or standard
// input, printing the server console, the local player's chat lines and the beams it is sent.
// Between the lines the server runs frames in real time, as a listen server does (--step: only
// the frames a "frame" line asks for). It exits with status 0, or 3 when the sandbox recorded a
// fault, saying how many and the first, or 4 when a plugin called a slot the sandbox does not
// serve (each call is shown as "[UNSUPPORTED] pfnNAME"), or 5 when an "expect" or "expect-no"
// line of the script was not met.
//
// The server runs in a run folder of its own that holds the game directory, as a real server
// runs beside its game directory, so that what the plugin writes (its log file, extracted
// files) lands there and not in the source tree. Paths the user types are taken from the
// folder the program was started in.
#include <signal.h>
#include <unistd.h>
#if defined(_WIN32)
#include <windows.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "console.h"
#include "lineinput.h"

namespace fs = std::filesystem;

namespace {

// A path compiled in as the build saw it. On Windows a path without a drive (that of a cross
// build) lies on the drive of the program itself, wherever the program was started.
std::string BuildPath(const std::string &path) {
    fs::path p(path);
#if defined(_WIN32)
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (!p.has_root_name() && n > 0 && n < MAX_PATH) p = fs::path(self).root_name() / p;
#endif
    return p.lexically_normal().string();
}

struct Settings {
    sandbox::Options options;
    std::vector<std::string> plugins;  // in load order; none given: the one built with the program
    std::string pluginsIni;
    std::string map = BuildPath(QUORBEX_SAMPLE_DIR "/sample.map");
    std::string startup = BuildPath(QUORBEX_SAMPLE_DIR "/startup.cfg");
    std::string runDir;
    std::string script;
    std::string snapshotAtExit;
    std::string history;
    bool dedicated = false;
    bool step = false;  // frames only when asked for, as scripts and tests want
    double fps = 50.0;  // --fps or --ticrate: server frames a second, in real time and stepped
};

void Usage() {
    std::printf(
        "usage: quorbex-sandbox [options]\n"
        "File names are taken from the folder the program is started in.\n"
        "  --plugin FILE        a plugin library (default: the one built with this program); repeated,\n"
        "                       several, loaded and called in that order\n"
        "  --plugins-ini FILE   the plugins of a Metamod plugins.ini (\"linux PATH\" or \"win32 PATH\" lines,\n"
        "                       ; and // comments), loaded before those of --plugin\n"
        "  --map FILE|NAME      a .map source file to load, or NAME.map of the sample maps (default: sample)\n"
        "  --run-dir PATH       the folder the server runs in, with a copy of the sample game directory\n"
        "                       (default: " QUORBEX_RUN_DIR
        "); the log file and extracted files land there\n"
        "  --gamedir PATH       a game directory of your own instead; the server runs in the folder that\n"
        "                       holds it\n"
        "  --gamedir-name NAME  what the engine reports as the game directory (default: valve)\n"
        "  --dedicated          a dedicated server: no local player\n"
        "  --interface VER      the host's interface version (default 5:13)\n"
        "  --host-style STYLE   metamod-p or metamod-r: the host whose answers to give where the two\n"
        "                       differ (the name of message type 23; default metamod-p)\n"
        "  --loadtime N         the host's load time, 1 (startup) to 4 (default 1)\n"
        "  --maxentities N      the number of entity slots (default 512)\n"
        "  --startup FILE       the config run first (default: the sample's tour); --no-startup for none\n"
        "  --script FILE        run FILE's lines instead of reading the terminal or standard input\n"
        "  --snapshot FILE.svg  write a picture of the level and the beams at exit\n"
        "  --history FILE       where the terminal's line history is kept (default:\n"
        "                       " QUORBEX_RUN_DIR
        "/.quorbex_history)\n"
        "  --fps N              server frames a second, 1 to 1000 (default 50: frames of 0.02 s), in\n"
        "                       real time and for \"frame N\"; the engine's sys_ticrate too\n"
        "  --ticrate N          the same setting by the engine's name\n"
        "  --step               no frames between lines: only those a \"frame N\" line runs\n"
        "                       (always so on Windows)\n");
}

[[noreturn]] void Fail(const std::string &text) {
    std::fprintf(stderr, "quorbex-sandbox: %s\n", text.c_str());
    std::exit(2);
}

// The plugins of a plugins.ini, in its order: the path of each line for this platform
// ("linux PATH [description]" or "win32 PATH [description]"); blank lines and those starting
// with ; or // are comments.
void ReadPluginsIni(const std::string &file, std::vector<std::string> *plugins) {
    std::ifstream in(file);
    if (!in) Fail("cannot read " + file);
#if defined(_WIN32)
    const std::string platform = "win32";
#else
    const std::string platform = "linux";
#endif
    std::vector<std::string> listed;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string first, path;
        if (!(words >> first) || first[0] == ';' || first.compare(0, 2, "//") == 0) continue;
        if (!(words >> path)) Fail(file + ": a line without a path: " + line);
        if (first == platform) listed.push_back(path);
    }
    plugins->insert(plugins->begin(), listed.begin(), listed.end());
}

bool ParseArgs(int argc, char **argv, Settings *s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(a + " needs a value");
            return argv[++i];
        };
        auto number = [&](int low, int high) {
            std::string text = value();
            char *end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || n < low || n > high)
                Fail(a + " takes a number from " + std::to_string(low) + " to " + std::to_string(high));
            return static_cast<int>(n);
        };
        if (a == "--plugin")
            s->plugins.push_back(value());
        else if (a == "--plugins-ini")
            s->pluginsIni = value();
        else if (a == "--map")
            s->map = value();
        else if (a == "--run-dir")
            s->runDir = value();
        else if (a == "--gamedir")
            s->options.gameDirPath = value();
        else if (a == "--gamedir-name")
            s->options.gameDirName = value();
        else if (a == "--dedicated")
            s->dedicated = true;
        else if (a == "--interface")
            s->options.interfaceVersion = value();
        else if (a == "--host-style") {
            const std::string style = value();
            if (style == "metamod-p")
                s->options.hostStyle = sandbox::HostStyle::MetamodP;
            else if (style == "metamod-r")
                s->options.hostStyle = sandbox::HostStyle::MetamodR;
            else
                Fail("--host-style takes metamod-p or metamod-r");
        } else if (a == "--loadtime")
            s->options.loadTime = static_cast<PLUG_LOADTIME>(number(PT_STARTUP, PT_ANYPAUSE));
        else if (a == "--maxentities")
            s->options.maxEntities = number(16, 65536);
        else if (a == "--startup")
            s->startup = value();
        else if (a == "--no-startup")
            s->startup.clear();
        else if (a == "--script")
            s->script = value();
        else if (a == "--snapshot")
            s->snapshotAtExit = value();
        else if (a == "--history")
            s->history = value();
        else if (a == "--step")
            s->step = true;
        else if (a == "--fps" || a == "--ticrate") {
            s->fps = std::atof(value().c_str());
            if (!(s->fps >= 1.0 && s->fps <= 1000.0)) Fail(a + " takes 1 to 1000");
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

// Takes the user's paths from the start folder and sets up the run folder: the one holding
// the game directory the user named, or one with a copy of the sample game directory, where
// the files the user deleted are put back and those the user made are kept.
sbc::Paths SetUpPaths(Settings *s) {
    sbc::Paths paths;
    std::error_code ec;
    paths.start = fs::current_path(ec).string();
    paths.maps = BuildPath(QUORBEX_SAMPLE_DIR);
    const std::string map = sbc::FindMap(paths, s->map);
    if (map.empty()) Fail("no map " + s->map + " (looked in " + paths.start + " and " + paths.maps + ")");
    s->map = map;
    if (!s->pluginsIni.empty()) ReadPluginsIni(sbc::FromStart(paths, s->pluginsIni), &s->plugins);
    if (s->plugins.empty()) s->plugins.push_back(BuildPath(QUORBEX_DEFAULT_PLUGIN));
    for (std::string &path : s->plugins) path = sbc::FromStart(paths, path);
    for (std::string *path : {&s->startup, &s->script, &s->snapshotAtExit, &s->history})
        *path = sbc::FromStart(paths, *path);
    if (!s->options.gameDirPath.empty()) {
        if (!s->runDir.empty()) Fail("give --gamedir or --run-dir, not both");
        paths.gameDir = sbc::FromStart(paths, s->options.gameDirPath);
        paths.run = fs::path(paths.gameDir).parent_path().string();
    } else {
        paths.run = s->runDir.empty() ? BuildPath(QUORBEX_RUN_DIR) : sbc::FromStart(paths, s->runDir);
        paths.gameDir = (fs::path(paths.run) / s->options.gameDirName).lexically_normal().string();
        fs::create_directories(paths.gameDir, ec);
        const auto keep = fs::copy_options::recursive | fs::copy_options::skip_existing;
        if (!ec) fs::copy(BuildPath(QUORBEX_SAMPLE_GAMEDIR), paths.gameDir, keep, ec);
        if (ec) Fail("cannot make the run folder " + paths.run + ": " + ec.message());
    }
    s->options.gameDirPath = paths.gameDir;
    fs::current_path(paths.run, ec);
    if (ec) Fail("cannot enter the run folder " + paths.run);
    // One history for every run of this build, wherever its server runs.
    if (s->history.empty()) {
        const fs::path buildRun = BuildPath(QUORBEX_RUN_DIR);
        fs::create_directories(buildRun, ec);
        s->history = (buildRun / ".quorbex_history").string();
    }
    return paths;
}

// The files under the run folder, to tell the user where each new one landed: the plugin
// writes its log file and extracted files there. A folder too big to walk at each line (a
// real game directory) is not watched.
class FileWatch {
public:
    // Files already there, and the one given (the history), are not reported.
    FileWatch(const std::string &root, const std::string &quiet) : root_(root) {
        Scan(nullptr);
        known_.insert(fs::path(quiet).lexically_normal().string());
    }
    void Report() {
        std::vector<std::string> added;
        Scan(&added);
        for (const std::string &path : added) std::printf("[file] %s written\n", path.c_str());
    }

private:
    static constexpr size_t kMaxFiles = 4000;
    void Scan(std::vector<std::string> *added) {
        if (root_.empty()) return;
        std::error_code ec;
        size_t count = 0;
        for (fs::recursive_directory_iterator it(root_, ec), end; !ec && it != end; it.increment(ec)) {
            if (++count > kMaxFiles) {
                root_.clear();
                return;
            }
            if (!it->is_regular_file(ec)) continue;
            const std::string path = it->path().lexically_normal().string();
            if (known_.insert(path).second && added) added->push_back(path);
        }
    }
    std::string root_;
    std::set<std::string> known_;
};

// What the server prints goes to standard output, or, while frames run between the lines a
// person types, into this text, shown above the line being typed.
std::string *g_capture = nullptr;

void Out(const char *text) {
    if (g_capture)
        *g_capture += text;
    else
        std::fputs(text, stdout);
}

// A script's expectations: "expect TEXT" and "expect-no TEXT" lines say what the output of the
// next line must show, or must not. That line's output (standard output and error, in order) is
// caught in a file, then shown on standard output and checked.
struct Expectations {
    struct Pending {
        bool present;
        std::string text;
        int line;
    };
    std::vector<Pending> pending;
    int failed = 0;
    std::string file;  // where a line's output is caught

    // Takes an expect line; false for any other line.
    bool Take(const std::string &line, int number) {
        for (const char *word : {"expect ", "expect-no "}) {
            const size_t n = std::strlen(word);
            if (line.compare(0, n, word) != 0) continue;
            pending.push_back({n == 7, line.substr(n), number});
            return true;
        }
        return false;
    }
    // Runs the line with its output caught, shows the output and checks it.
    void Run(const std::string &line, const std::function<void()> &run) {
        std::fflush(stdout);
        std::fflush(stderr);
        FILE *caught = std::fopen(file.c_str(), "w+b");
        const int out = dup(1), err = dup(2);
        if (caught) {
            dup2(fileno(caught), 1);
            dup2(fileno(caught), 2);
        }
        run();
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(out, 1);
        dup2(err, 2);
        close(out);
        close(err);
        std::string text;
        if (caught) {
            std::rewind(caught);
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), caught)) > 0;) text.append(buffer, n);
            std::fclose(caught);
            std::remove(file.c_str());
        }
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
        for (const Pending &p : pending)
            if ((text.find(p.text) != std::string::npos) != p.present) {
                ++failed;
                std::fprintf(stderr, "[EXPECT] line %d: the output of \"%s\" %s \"%s\"\n", p.line, line.c_str(),
                             p.present ? "does not show" : "shows", p.text.c_str());
            }
        pending.clear();
    }
    // Expectations with no line after them fail.
    void End() {
        for (const Pending &p : pending) {
            ++failed;
            std::fprintf(stderr, "[EXPECT] line %d: no line follows \"expect%s %s\"\n", p.line, p.present ? "" : "-no",
                         p.text.c_str());
        }
        pending.clear();
    }
};
Expectations g_expect;

// The server's clock in real time: runs the frames whose time has come.
struct FrameClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    Clock::time_point next;

    explicit FrameClock(double fps)
        : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
          next(Clock::now() + period) {}

    // The next frame is due a frame from now (after a pause).
    void Restart() { next = Clock::now() + period; }

    // Runs the due frames (after a long stall, at most a second's worth: the rest are skipped),
    // each followed by after(); gives the milliseconds until the next one is due.
    int RunDueFrames(sandbox::Server &sv, const std::function<void()> &after) {
        const Clock::time_point now = Clock::now();
        for (int ran = 0; next <= now; next += period) {
            if (++ran > 1000 || Clock::duration(period * ran) > std::chrono::seconds(1)) {
                next = now + period;
                break;
            }
            sv.RunFrames(1);
            after();
        }
        return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
    }
};

// The host's private copy of the plugin, removed when a signal ends the program (the host
// removes it itself on a normal exit). A plain buffer: the handler may only call unlink.
char g_pluginCopy[4096];

void KeepPluginCopy(const sandbox::Server &sv) {
    const std::string &path = sv.Plugin().copyPath;
    std::snprintf(g_pluginCopy, sizeof(g_pluginCopy), "%s", path.size() < sizeof(g_pluginCopy) ? path.c_str() : "");
}

// At a terminal Ctrl-C does not end the program: it stops a long run, or the server's frames.
volatile sig_atomic_t g_interruptible = 0;
volatile sig_atomic_t g_interrupted = 0;

// Ends the program as the signal would, without leaving the plugin's copy behind.
void OnSignal(int signo) {
    if (signo == SIGINT && g_interruptible) {
        g_interrupted = 1;
        return;
    }
    if (g_pluginCopy[0] != '\0') unlink(g_pluginCopy);
    signal(signo, SIG_DFL);
    raise(signo);
}

void CatchSignals() {
#if defined(_WIN32)
    for (int signo : {SIGINT, SIGTERM}) signal(signo, OnSignal);
#else
    // Without SA_RESTART: a wait for input ends, so that a Ctrl-C is seen at once.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(signo, &action, nullptr);
#endif
}

// The beams of one frame (or one console line), counted by colour and life, for the summary.
class BeamTally {
public:
    void Add(const sandbox::Beam &b) {
        ++total_;
        for (Style &style : styles_)
            if (style.red == b.red && style.green == b.green && style.blue == b.blue && style.life == b.life) {
                ++style.count;
                return;
            }
        styles_.push_back({b.red, b.green, b.blue, b.life, 1});
    }
    // "[beams] 38 at time 2.40: 37 colour 0 255 0 life 2000, 1 colour 255 0 0 life 100"; then
    // the count starts again. Nothing when there were none.
    std::string Take(float time) {
        if (total_ == 0) return std::string();
        char text[96];
        std::snprintf(text, sizeof(text), "[beams] %d at time %.2f:", total_, time);
        std::string line = text;
        for (size_t i = 0; i < styles_.size(); ++i) {
            const Style &st = styles_[i];
            std::snprintf(text, sizeof(text), "%s %d colour %d %d %d life %d", i ? "," : "", st.count, st.red, st.green,
                          st.blue, st.life);
            line += text;
        }
        total_ = 0;
        styles_.clear();
        return line + "\n";
    }

private:
    struct Style {
        int red, green, blue, life, count;
    };
    std::vector<Style> styles_;
    int total_ = 0;
};

void PrintBeam(const sandbox::Beam &b) {
    char text[256];
    std::snprintf(text, sizeof(text), "[beam] (%.1f %.1f %.1f) -> (%.1f %.1f %.1f) colour %d %d %d life %d\n",
                  b.start.x, b.start.y, b.start.z, b.end.x, b.end.y, b.end.z, b.red, b.green, b.blue, b.life);
    Out(text);
}

// The console shows each record as it comes: the server console, the local player's chat lines
// and beams (as the display asks), the faults and the host's log.
void ShowRecords(sandbox::Recorder &records, sbc::Console &console, BeamTally &tally) {
    records.onConsole = [](const std::string &text) { Out(text.c_str()); };
    records.onChat = [](const sandbox::ChatLine &line) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Out(("[chat to " + std::to_string(line.client) + "] " + text + "\n").c_str());
    };
    records.onBeam = [&console, &tally](const sandbox::Beam &b) {
        if (console.beamDisplay == sbc::BeamDisplay::Full) PrintBeam(b);
        if (console.beamDisplay == sbc::BeamDisplay::Summary) tally.Add(b);
    };
    records.onFault = [](const std::string &text) {
        std::fflush(stdout);
        std::fprintf(stderr, "[FAULT] %s\n", text.c_str());
    };
    records.onHostLog = [](const std::string &text) { Out(("[log] " + text + "\n").c_str()); };
    records.onShown = [](const std::string &line) { Out((line + "\n").c_str()); };
    records.onUnsupported = [](const std::string &text) {
        std::fflush(stdout);
        std::fprintf(stderr, "%s\n", text.c_str());
    };
}

// Reads and runs console lines until quit or the input's end; between them, unless stepping,
// the server's frames run in real time.
void ReadLines(sbc::Console &console, const Settings &s, std::istream &in, bool interactive, FileWatch &watch) {
    sandbox::Server &sv = console.sv;
    auto complete = [&console](const std::string &text, size_t at, const std::string &word) {
        return sbc::Completions(console, text, at, word);
    };
    sbc::LineInput input(in, interactive, s.history, complete);
    FrameClock clock(s.fps);
    console.stepping = s.step;
    // Ctrl-C while waiting for a line stops the server's frames; while they are stopped, it
    // says how to go on.
    auto interruptAtPrompt = [&] {
        if (!g_interrupted) return;
        g_interrupted = 0;
        if (!console.stepping && !console.paused) {
            console.paused = true;
            input.ShowAbove("server paused (Ctrl-C): frames run only as frame N asks; pause runs them again\n", true);
        } else {
            input.ShowAbove("(Ctrl-C stops a long frame run or the server's frames; quit or Ctrl-D leaves)\n", true);
        }
    };
    bool wasPaused = false;
    sbc::LineInput::Idle idle;
    if (!s.step) {
        // Standard input buffered by the stream alone, so that a line already read from the
        // pipe shows in the stream's count instead of hiding in the C library's buffer.
        std::ios::sync_with_stdio(false);
        idle = [&] {
            interruptAtPrompt();
            if (console.paused) {
                wasPaused = true;
                return 250;
            }
            if (wasPaused) clock.Restart();  // no catching up on the frames of the pause
            wasPaused = false;
            std::string shown;
            g_capture = &shown;
            const int wait = clock.RunDueFrames(sv, console.frameDone);
            g_capture = nullptr;
            if (!shown.empty()) input.ShowAbove(shown);
            return wait;
        };
    } else if (interactive) {
        idle = [&] {
            interruptAtPrompt();
            return 250;
        };
    }
    std::string line;
    int number = 0;
    g_expect.file = (fs::path(console.paths.run) / ".expected-output").string();
    while (!console.quit && input.Read("] ", &line, idle)) {
        g_interrupted = 0;
        ++number;
        if (!interactive && g_expect.Take(line, number)) continue;
        auto run = [&] {
            sbc::RunLine(console, line);
            console.frameDone();  // the beams the line sent
        };
        if (g_expect.pending.empty())
            run();
        else
            g_expect.Run(line, run);
        g_interrupted = 0;   // a Ctrl-C during the line stopped it
        KeepPluginCopy(sv);  // meta unload and meta load change it
        watch.Report();
        std::fflush(stdout);
    }
}

// The end of a session: what the plugin still holds is sent, the snapshot at exit written, and
// the exit status given: 3, saying why, when the sandbox recorded a fault; else 5 when an
// expectation of the script failed; else 4 when a plugin called a slot the sandbox does not serve.
int Finish(sbc::Console &console, const Settings &s) {
    sandbox::Server &sv = console.sv;
    const sandbox::Recorder &records = sv.Records();
    // A server that runs in real time would go on sending what the plugin still holds for the
    // local player: the frames that send it run now, without waiting (at most ten seconds' worth).
    // What is left after them, or at the end of a stepped run, the plugin reports as it unloads.
    auto sent = [&records] { return records.Chat().Total() + records.Beams().Total(); };
    if (!s.step) {
        for (int frame = 0, limit = static_cast<int>(10 * s.fps); frame < limit; ++frame) {
            const size_t before = sent();
            sv.RunFrames(1);
            console.frameDone();
            if (sent() == before) break;
        }
    }
    if (!s.snapshotAtExit.empty()) {
        std::string error;
        if (!sbc::WriteSnapshot(console, s.snapshotAtExit, &error))
            std::fprintf(stderr, "quorbex-sandbox: %s\n", error.c_str());
        else
            std::printf("snapshot written to %s\n", s.snapshotAtExit.c_str());
    }
    sv.CheckLentBuffers();
    std::fflush(stdout);
    const size_t unsupported = records.UnsupportedCalls().Total();
    if (records.Faults().Total() == 0 && g_expect.failed > 0) {
        std::fprintf(stderr, "quorbex-sandbox: exit status 5: %d expectation%s of the script failed\n", g_expect.failed,
                     g_expect.failed == 1 ? "" : "s");
        return 5;
    }
    if (records.Faults().Total() == 0 && unsupported == 0) return 0;
    if (records.Faults().Total() == 0) {
        std::fprintf(stderr, "quorbex-sandbox: exit status 4: %u call%s of slots the sandbox does not serve\n",
                     static_cast<unsigned>(unsupported), unsupported == 1 ? "" : "s");
        return 4;
    }
    // Said last, so that a user who sees the status also sees why.
    const unsigned faults = static_cast<unsigned>(records.Faults().Total());
    std::fprintf(stderr, "quorbex-sandbox: exit status 3: the sandbox recorded %u fault%s, the first: %s\n", faults,
                 faults == 1 ? "" : "s", records.FirstFault().c_str());
    return 3;
}

}  // namespace

int main(int argc, char **argv) {
    Settings s;
    if (!ParseArgs(argc, argv, &s)) return 2;
    if (!s.snapshotAtExit.empty() && !sbc::IsSvgName(s.snapshotAtExit))
        Fail("--snapshot takes a file name ending in .svg");
    const sbc::Paths paths = SetUpPaths(&s);
    sandbox::Server sv(s.options);
    // One frame time, in real time and for frame N alike, and the engine's sys_ticrate.
    sv.SetTicrate(s.fps);
    sbc::Console console{sv, paths};
    BeamTally tally;
    ShowRecords(sv.Records(), console, tally);
    console.frameDone = [&] { Out(tally.Take(sv.Globals().time).c_str()); };
    console.interrupted = [] { return g_interrupted != 0; };
    CatchSignals();
    for (const std::string &plugin : s.plugins)
        if (!sv.LoadPlugin(plugin)) {
            std::fprintf(stderr, "quorbex-sandbox: the plugin %s did not load\n", plugin.c_str());
            return 1;
        }
    KeepPluginCopy(sv);
    if (!sv.LoadMap(s.map)) return 1;
    if (!s.dedicated) sv.Connect("Player", "loopback");

    const bool interactive = s.script.empty() && isatty(0);
    if (interactive) {
        g_interruptible = 1;
        // A person at a terminal reads a line a frame; scripts and tests get every beam.
        console.beamDisplay = sbc::BeamDisplay::Summary;
    }
    FileWatch watch(paths.run, s.history);
    if (!s.startup.empty() && !sbc::ExecFile(console, s.startup))
        std::fprintf(stderr, "quorbex-sandbox: cannot read the startup config %s\n", s.startup.c_str());
    console.frameDone();
    g_interrupted = 0;
    watch.Report();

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
    if (interactive)
        std::printf(
            "Quorbex sandbox: %s, %s; the server runs in %s.\n"
            "Type help for the commands, quit or Ctrl-D to leave (Ctrl-C stops a long run or the frames).\n",
            sv.MapName().c_str(), s.dedicated ? "dedicated server" : "you are the local player", paths.run.c_str());
#if defined(_WIN32)
    s.step = true;  // no waiting on standard input with a timeout there
#endif
    ReadLines(console, s, *in, interactive, watch);
    g_expect.End();
    if (interactive && !console.quit) std::printf("\n");
    return Finish(console, s);
}
