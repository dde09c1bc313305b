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

#include "../snapshot/snapshot.h"
#include "clock.h"
#include "console.h"
#include "lineinput.h"
#include "options.h"
#include "scripts.h"

namespace fs = std::filesystem;

namespace {

using sandbox::console::Fail;
using sandbox::console::Settings;

sandbox::console::Expectations g_expect;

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
        for (const std::string &path : added) std::printf("[file] %s written\n", sandbox::Printable(path).c_str());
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

// At a terminal Ctrl-C does not end the program: it stops a long run, or the server's frames.
volatile sig_atomic_t g_interruptible = 0;
volatile sig_atomic_t g_interrupted = 0;

// Ends the program as the signal would.
void OnSignal(int signo) {
    if (signo == SIGINT && g_interruptible) {
        g_interrupted = 1;
        return;
    }
    signal(signo, SIG_DFL);
    raise(signo);
}

void CatchSignals() {
    sandbox::CatchCrashes(3, nullptr);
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

// Room for six coordinates of a float's widest and every number besides: the line keeps its end.
void PrintBeam(const sandbox::Beam &b) {
    char text[512];
    std::snprintf(text, sizeof(text), "[beam] (%.1f %.1f %.1f) -> (%.1f %.1f %.1f) colour %d %d %d life %d\n",
                  b.start.x, b.start.y, b.start.z, b.end.x, b.end.y, b.end.z, b.red, b.green, b.blue, b.life);
    Out(text);
}

// The console shows each record as it comes: the server console, the local player's chat lines
// and beams (as the display asks), the faults and the host's log.
void ShowRecords(sandbox::Recorder &records, sandbox::console::Console &console, BeamTally &tally) {
    records.onConsole = [](const std::string &text) { Out(text.c_str()); };
    records.onChat = [](const sandbox::ChatLine &line) {
        std::string text = line.text;
        if (!text.empty() && text.back() == '\n') text.pop_back();
        Out(("[chat to " + std::to_string(line.client) + "] " + text + "\n").c_str());
    };
    records.onThrownAway = [](const sandbox::ThrownAway &t) {
        Out(("[thrown away: " + std::to_string(t.client) + " signs on] " + t.what + "\n").c_str());
    };
    records.onBeam = [&console, &tally](const sandbox::Beam &b) {
        if (console.beamDisplay == sandbox::console::BeamDisplay::Full) PrintBeam(b);
        if (console.beamDisplay == sandbox::console::BeamDisplay::Summary) tally.Add(b);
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

// Piped lines come faster than frames, so the beams a line made (which wait in the plugin for
// room in the player's packets) would show after the next lines' output: the frames that send
// them run at once, before the next line, until two in a row send no beam (at most ten seconds'
// worth). Two: the packet the line filled leaves at the end of the first frame, so that frame
// has no room for more.
void DeliverBeams(sandbox::console::Console &console) {
    const sandbox::Recorder &records = console.sv.Records();
    for (int frame = 0, idle = 0, limit = static_cast<int>(10.0 / console.sv.FrameTime()); frame < limit && idle < 2;
         ++frame) {
        const size_t before = records.Beams().Total();
        console.sv.RunFrames(1);
        console.frameDone();
        idle = records.Beams().Total() == before ? idle + 1 : 0;
    }
}

// Whether a stepped run ran lines but never a frame, and so never sent the beams it made.
struct StepWatch {
    bool lines = false, frames = false;
    void Line(double before, double after) {
        lines = true;
        frames = frames || before != after;  // only a frame moves the time (a map sets it back to 1.0 after one)
    }
};
StepWatch g_steps;

// Reads and runs console lines until quit or the input's end; between them, unless stepping,
// the server's frames run in real time (after a piped line, at once until its beams are sent).
void ReadLines(sandbox::console::Console &console, const Settings &s, std::istream &in, bool interactive, FileWatch &watch) {
    sandbox::Server &sv = console.sv;
    auto complete = [&console](const std::string &text, size_t at, const std::string &word) {
        return sandbox::console::Completions(console, text, at, word);
    };
    sandbox::console::LineInput input(in, interactive, s.history, complete);
    sandbox::console::FrameClock clock(sv);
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
    sandbox::console::LineInput::Idle idle;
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
            const int wait = clock.RunDueFrames(console.frameDone);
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
            const double before = sv.Globals().time;
            sandbox::console::RunLine(console, line);
            console.frameDone();  // the beams the line sent
            if (console.stepping) g_steps.Line(before, sv.Globals().time);
            if (!interactive && !console.stepping && !console.quit) {
                DeliverBeams(console);
                clock.Restart();
            }
        };
        if (g_expect.pending.empty())
            run();
        else
            g_expect.Run(line, run);
        g_interrupted = 0;  // a Ctrl-C during the line stopped it
        watch.Report();
        std::fflush(stdout);
    }
}

// The end of a session: what the plugin still holds is sent, the snapshot at exit written, and
// the exit status given: 3, saying why, when the sandbox recorded a fault; else 5 when an
// expectation of the script failed; else 4 when a plugin called a slot the sandbox does not serve.
int Finish(sandbox::console::Console &console, const Settings &s) {
    sandbox::Server &sv = console.sv;
    const sandbox::Recorder &records = sv.Records();
    // A server that runs in real time would go on sending what the plugin still holds for the
    // local player: the frames that send it run now, without waiting (at most ten seconds' worth).
    // What is left after them, or at the end of a stepped run, the plugin reports as it unloads.
    auto sent = [&records] { return records.Chat().Total() + records.Beams().Total(); };
    if (!s.step) {
        for (int frame = 0, limit = static_cast<int>(10 / sv.FrameTime()); frame < limit; ++frame) {
            const size_t before = sent();
            sv.RunFrames(1);
            console.frameDone();
            if (sent() == before) break;
        }
    }
    if (!s.snapshotAtExit.empty()) {
        std::string error;
        if (!sandbox::WriteSnapshot(sv, s.snapshotAtExit, &error))
            std::fprintf(stderr, "quorbex-sandbox: %s\n", error.c_str());
        else
            std::printf("snapshot written to %s\n", s.snapshotAtExit.c_str());
    }
    sv.CheckLentBuffers();
    if (g_steps.lines && !g_steps.frames)
        std::printf("quorbex-sandbox: --step ran no frame (no frame N line), so no beam went out: beams wait for "
                    "a frame\n");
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
    if (!sandbox::console::ParseArgs(argc, argv, &s)) return 2;
    if (!s.snapshotAtExit.empty() && !sandbox::console::IsSvgName(s.snapshotAtExit))
        Fail("--snapshot takes a file name ending in .svg");
    const sandbox::console::Paths paths = sandbox::console::SetUpPaths(&s);
    sandbox::Server sv(s.options);
    // The option sets sys_ticrate, the one frame time, in real time and for frame N alike.
    sv.SetTicrate(s.fps);
    sandbox::console::Console console{sv, paths};
    BeamTally tally;
    ShowRecords(sv.Records(), console, tally);
    console.frameDone = [&] { Out(tally.Take(sv.Globals().time).c_str()); };
    console.interrupted = [] { return g_interrupted != 0; };
    CatchSignals();
    // The plugins.ini's plugins first, the host's to read; then each of --plugin.
    if (!s.pluginsIni.empty() && !sv.LoadPluginsIni(s.pluginsIni)) {
        std::fprintf(stderr, "quorbex-sandbox: the plugins of %s did not all load\n", s.pluginsIni.c_str());
        return 1;
    }
    for (const std::string &plugin : s.plugins) {
        if (!sv.LoadPlugin(plugin)) {
            std::fprintf(stderr, "quorbex-sandbox: the plugin %s did not load\n", plugin.c_str());
            return 1;
        }
    }
    if (!sv.LoadMap(s.map)) return 1;
    if (!s.dedicated) sv.Connect("Player", "loopback");

    const bool interactive = s.script.empty() && isatty(0);
    if (interactive) {
        g_interruptible = 1;
        // A person at a terminal reads a line a frame; scripts and tests get every beam.
        console.beamDisplay = sandbox::console::BeamDisplay::Summary;
    }
    FileWatch watch(paths.run, s.history);
    if (!s.startup.empty() && !sandbox::console::ExecFile(console, s.startup))
        std::fprintf(stderr, "quorbex-sandbox: cannot read the startup config %s\n", s.startup.c_str());
    console.frameDone();
    if (!interactive && !s.step) DeliverBeams(console);  // the tour's, before the first piped line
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
