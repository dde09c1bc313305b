// The quorbex-sandbox program driven as a user drives it: from a script or a pipe, and at a
// terminal (a pseudo-terminal) for line editing, history and completion.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <thread>

#include "../sandbox/console/console.h"
#include "../src/entry/commands.h"
#include "../src/state/variables.h"
#include "support/fixture.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#endif

using ::testing::HasSubstr;
using ::testing::Not;

namespace tests {
namespace {

namespace fs = std::filesystem;

// Tab's completions, word by word: the command's own words where it has a fixed set, else the
// files it takes.
class Completion : public SandboxTest {};

TEST_F(Completion, CompletesTheWordsOfCommandsAndTheirFiles) {
    Start();
    const fs::path dir = TempDir();
    sandbox::console::Paths paths;
    paths.start = (dir / "start").string();
    paths.gameDir = (dir / "run" / "valve").string();
    paths.maps = (fs::path(QUORBEX_SOURCE_DIR) / "sandbox" / "maps").string();
    fs::create_directories(fs::path(paths.start) / "cfgs");
    fs::create_directories(paths.gameDir);
    for (const char *name : {"start/mine.cfg", "start/mine.txt", "start/own.map", "run/valve/game.cfg",
                             "run/valve/mine.cfg", "run/valve/notes.txt"})
        std::ofstream(dir / name) << "echo\n";
    sandbox::console::Console console{sv(), paths};
    using Words = std::vector<std::string>;
    const struct {
        const char *line;
        Words expected;
    } kCases[] = {
        {"tracehull 300 l", {"large_hull"}},
        {"tracehull h", {"head_hull", "human_hull"}},
        {"tracehull 300 ignore_monsters ",
         {"head_hull", "human_hull", "ignore_glass", "ignore_monsters", "large_hull", "point_hull"}},
        {"traceline i", {"ignore_glass", "ignore_monsters"}},
        {"traceline p", {}},
        {"meta ", {"cmds", "cvars", "game", "info", "list", "load", "pause", "unload", "unpause", "version"}},
        {"meta u", {"unload", "unpause"}},
        {"meta list ", {}},
        {"meta load m", {"mine.cfg", "mine.txt"}},
        {"godmode ", {"0", "1"}},
        {"noclipmode 1", {"1"}},
        {"iaintnocheater ", {"0", "1"}},
        {"echo a; iaintnobirdie ", {"0", "1"}},
        {"godmode 1 ", {}},
        {"beams s", {"summary"}},
        {"spawn monster_z", {"monster_zombie"}},
        // exec: the game directory's configs first, then the start folder's; folders, and no
        // file but a .cfg.
        {"exec ", {"game.cfg", "mine.cfg", "cfgs/"}},
        {"exec m", {"mine.cfg"}},
        // map: the sample maps by name, then folders and .map files only.
        {"map ", {"sample", "cfgs/", "own.map"}},
        {"map o", {"own.map"}},
    };
    for (const auto &c : kCases) {
        const std::string line = c.line;
        const size_t start = line.find_last_of(" ;") + 1;
        EXPECT_EQ(sandbox::console::Completions(console, line, start, line.substr(start)), c.expected) << c.line;
    }
    // The first word: commands and variables of the engine, the plugin and the sandbox.
    EXPECT_EQ(sandbox::console::Completions(console, "hook_d", 0, "hook_d"), Words{"hook_dispatch"});
    EXPECT_EQ(sandbox::console::Completions(console, "echo x; pa", 8, "pa"), Words{"pause"});
}

// The console's own commands are the engine's typed commands: a typed line runs them, quit
// ending the rest of it, while to the command buffer and a plugin's ServerCommand they are unknown.
class TypedCommands : public SandboxTest {};

TEST_F(TypedCommands, RunFromATypedLineAloneAndQuitEndsTheLine) {
    Start();
    sandbox::console::Console console{sv(), sandbox::console::Paths{}};
    sv().Records().TakeConsole();
    sandbox::console::RunLine(console, "echo typed; think; hook_alert; quit; echo after");
    EXPECT_EQ(sv().Records().TakeConsole(), "typed\nusage: think N\n\"hook_alert\" is \"0\"\n");
    EXPECT_TRUE(console.quit);
    sv().QueueCommand("echo queued");
    sv().RunFrames(1);
    sv().Engine().pfnServerCommand(const_cast<char *>("status\n"));
    sv().RunFrames(1);  // a plugin's command waits in the command buffer for the next frame
    // Both are the engine's names, which the sandbox's engine does not run: recorded as such.
    EXPECT_EQ(sv().Records().TakeConsole(), "");
    EXPECT_THAT(sv().Records().TakeUnsupported(),
                ::testing::ElementsAre("[UNSUPPORTED] engine command echo", "[UNSUPPORTED] engine command status"));
}

#if defined(QUORBEX_SANDBOX_PROGRAM)

struct RunResult {
    int status;
    std::string output;
};

std::string Quote(const std::string &text) { return "\"" + text + "\""; }
// The plugin library's file name, and that name without its extension.
std::string PluginFileName() { return fs::path(PluginPath()).filename().string(); }
std::string PluginStem() { return fs::path(PluginPath()).stem().string(); }

[[maybe_unused]] size_t CountOf(const std::string &text, const std::string &part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// Each test gets a folder of its own: the folder the program is started in, and its run folder.
class ConsoleProgram : public ::testing::Test {
protected:
    fs::path dir, start, run;
    bool step = true;  // --step: frames only where the script asks for them
    void SetUp() override {
        dir = TempDir();
        start = dir / "start";
        run = dir / "run";
        fs::create_directories(start);
    }
    std::string InStart(const std::string &name = "") const { return Normal(start / name); }
    std::string InRun(const std::string &name = "") const { return Normal(run / name); }
    static std::string Normal(const fs::path &path) {
        fs::path p = path.lexically_normal();
        return (p.has_filename() ? p : p.parent_path()).string();
    }

    // Runs the program in the start folder with the script's lines on standard input, stepping; the
    // result is its exit status and everything it printed.
    RunResult Sandbox(const std::string &script, const std::string &options = "--no-startup") {
        const std::string input = (dir / "input.txt").string();
        std::ofstream(input, std::ios::binary) << script;
        const std::string runDir =
            options.find("--gamedir ") == std::string::npos ? " --run-dir " + Quote(run.string()) : "";
#if defined(_WIN32)
        std::string command = "cd /d " + Quote(start.string()) + " && ";
#else
        std::string command = "cd " + Quote(start.string()) + " && ";
#endif
        // Frames run only when the script says so (--step), so that the output is the same every run.
        command += Quote(QUORBEX_SANDBOX_PROGRAM) + (step ? " --step" : "") + runDir + " " + options + " < " +
                   Quote(input) + " 2>&1";
#if defined(_WIN32)
        // cmd.exe /c drops the outermost pair of quotes of a line that holds several quoted words.
        command = "\"" + command + "\"";
#endif
        RunResult result{-1, ""};
        FILE *pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return result;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, n);
        int status = pclose(pipe);
#if defined(_WIN32)
        result.status = status;  // the exit code of the command itself
#else
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
        return result;
    }
};

TEST_F(ConsoleProgram, RunsPipedLinesAndEndsWithStatusZero) {
    RunResult r = Sandbox(
        "hook_alert 1\n"
        "alert 3 careful there\n"
        "hook_alert\n"
        "connect Bob 10.0.0.2:27005\n"
        "status\n"
        "no_such_thing\n"
        "meta list\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Quorbex: plugin attaching\n"));
    EXPECT_THAT(r.output, HasSubstr("[chat to 1] ALERT MESSAGE (at_warning): careful there\n"));
    EXPECT_THAT(r.output, HasSubstr("\"hook_alert\" is \"1\"\n"));
    EXPECT_THAT(r.output, HasSubstr("Bob connected as client 2 from 10.0.0.2:27005\n"));
    EXPECT_THAT(r.output, HasSubstr("#2 \"Bob\" 10.0.0.2:27005"));
    EXPECT_THAT(r.output, HasSubstr("Unknown command: no_such_thing\n"));
    EXPECT_THAT(r.output, HasSubstr(" [ 1] Quorbex "));
}

// The transcript shows apart what a client signing on did not hear; the local player's own
// connection line, made while it signs on again at a map, is on the console.
TEST_F(ConsoleProgram, WhatAClientSigningOnDidNotHearIsShownAsThrownAway) {
    RunResult r = Sandbox("hook_network 1\nconnect Bob 10.0.0.2\nmap sample\n", "--no-startup");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[thrown away: 2 signs on] InitHUD (1 byte)\n"
                                    "[thrown away: 2 signs on] ResetHUD (2 bytes)\n"
                                    "[thrown away: 2 signs on] Health (2 bytes)\n"));
    EXPECT_THAT(r.output, HasSubstr("\nClient 1 (Entity 1) CONNECTS AS \"Player\" FROM loopback\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("[chat to 1] Client 1 ")));
    EXPECT_THAT(r.output, HasSubstr("[thrown away: 1 signs on] Health (2 bytes)\n"));
}

// "meta load" finds a plugin as Metamod-P does: a relative name in the game directory or its
// dlls folder, with "mm_" before it or a suffix after it; an absolute path only with a prefix or
// a suffix added, so the full file name fails; no name is the usage.
TEST_F(ConsoleProgram, MetaLoadResolvesANameAsTheHostDoes) {
    const fs::path dlls = run / "valve" / "dlls";
    fs::create_directories(dlls);
    const std::string file = fs::path(PluginPath()).filename().string();
    fs::copy_file(PluginPath(), dlls / ("mm_" + file), fs::copy_options::overwrite_existing);
    const std::string stem = fs::path(file).stem().string();
    const std::string full = fs::absolute(PluginPath()).string();
    RunResult r = Sandbox(
        "meta unload 1\n"
        "meta load\n"
        "meta load no_such_plugin\n"
        "meta load " + Quote(full) + "\n"
        "meta load " + Quote(full.substr(0, full.size() - fs::path(file).extension().string().size())) + " Mine\n"
        "meta list\n"
        "meta unload Mine\n"
        "meta load " + stem + "\n"
        "meta info 2\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("usage: meta load <name> [<description>]\n"
                                    "Couldn't resolve given path into a file: no_such_plugin\n"
                                    "Couldn't resolve given path into a file: " + file + "\n"));
    EXPECT_THAT(r.output, HasSubstr("[META] Plugin 'Quorbex' loaded; it attaches at the next map change\n"));
    EXPECT_THAT(r.output, HasSubstr(" [ 1] Mine             open atch  " + file.substr(0, 16)));
    // The copy in dlls/ with its prefix is another file: it takes the next number, as plugin 1
    // keeps its slot for its own file.
    EXPECT_THAT(r.output, HasSubstr("     filename: " + (dlls / ("mm_" + file)).lexically_normal().string() +
                                    "\n         file: mm_" + file + "\n"));
    EXPECT_THAT(r.output, HasSubstr("\n        index: 2\n       source: console command\n"));
}

// A plugins.ini line is found as the host finds it: a relative name in the game directory's
// dlls folder with its suffix added; a full path with its suffix is not found, as on a server.
TEST_F(ConsoleProgram, APluginsIniLineIsFoundAsTheHostFindsIt) {
#if defined(_WIN32)
    const char *platform = "win32";
#else
    const char *platform = "linux";
#endif
    const fs::path dlls = run / "valve" / "dlls";
    fs::create_directories(dlls);
    const fs::path file = fs::path(PluginPath()).filename();
    fs::copy_file(PluginPath(), dlls / file, fs::copy_options::overwrite_existing);
    std::ofstream(InStart("plugins.ini")) << platform << " " << fs::path(file).replace_extension().string() << "\n";
    RunResult r = Sandbox("meta info 1\n", "--no-startup --plugins-ini plugins.ini");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("     pathname: " + (dlls / file).lexically_normal().string() + "\n"));
    const std::string full = fs::absolute(PluginPath()).string();
    std::ofstream(InStart("plugins.ini")) << platform << " " << full << "\n";
    r = Sandbox("meta info 1\n", "--no-startup --plugins-ini plugins.ini");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_THAT(r.output, HasSubstr("plugins.ini: couldn't resolve given path into a file: " + full + "\n"));
}

// What the plugin still holds for the local player is not dropped without a word: "meta unload"
// and the end of a stepped run say how much was not sent; a run in real time sends it before it
// ends, even when its input ends first.
TEST_F(ConsoleProgram, BeamsStillQueuedAreSentOrReported) {
    const std::regex unloaded("Quorbex: ([0-9]+) beams were not sent \\(the plugin was unloaded\\)\n");
    RunResult r = Sandbox("asearch 2000\nmeta unload 1\n", "--no-startup");
    EXPECT_EQ(r.status, 0) << r.output;
    // The host's log line of the unload comes between.
    EXPECT_TRUE(std::regex_search(r.output, std::regex("Quorbex: [0-9]+ beams were not sent \\(the plugin was "
                                                       "unloaded\\)\n\\[log\\] [^\n]*\nUnloaded plugin 'Quorbex'\n")))
        << r.output;
    // Stepped to its end: the beams sent, and those reported as not sent, make the whole.
    r = Sandbox("asearch 2000\n", "--no-startup");
    std::smatch notSent;
    ASSERT_TRUE(std::regex_search(r.output, notSent, unloaded)) << r.output;
#if !defined(_WIN32)
    const size_t whole = CountOf(r.output, "[beam] ") + std::stoul(notSent[1].str());
    step = false;  // Windows always steps
    r = Sandbox("asearch 2000\n", "--no-startup");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("not sent")));
    EXPECT_EQ(CountOf(r.output, "[beam] "), whole);
#endif
}

// A stepped run that never runs a frame says, once at its end, that beams wait for one; a run
// with a frame line does not. In real time a piped line's beams (more than one packet holds)
// are sent before the next line runs, the tour's before the first.
TEST_F(ConsoleProgram, BeamsOfAPipedLineComeBeforeTheNextLine) {
    const std::string note =
        "quorbex-sandbox: --step ran no frame (no frame N line), so no beam went out: beams wait for a frame\n";
    RunResult r = Sandbox("listent monster\nlistent item\n", "--no-startup");
    EXPECT_EQ(CountOf(r.output, note), 1u) << r.output;
    r = Sandbox("listent monster\nframe 1\n", "--no-startup");
    EXPECT_THAT(r.output, Not(HasSubstr(note)));
#if !defined(_WIN32)
    step = false;  // Windows always steps
    r = Sandbox("asearch 2000\necho next line\n", "--no-startup");
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t next = r.output.find("next line\n");
    ASSERT_NE(next, std::string::npos) << r.output;
    EXPECT_GT(CountOf(r.output, "[beam] "), 100u) << r.output;  // several packets' worth
    EXPECT_EQ(r.output.find("[beam] ", next), std::string::npos) << r.output;
    r = Sandbox("echo first line\n", "");
    const size_t first = r.output.find("first line\n");
    ASSERT_NE(first, std::string::npos) << r.output;
    EXPECT_GT(CountOf(r.output.substr(0, first), "[beam] "), 0u) << r.output;
    EXPECT_EQ(r.output.find("[beam] ", first), std::string::npos) << r.output;
#endif
}

// meta unload and meta load in the running server, as on a real one: the load attaches at the
// next map, the variable keeps its value, and nothing is a fault (status 0).
TEST_F(ConsoleProgram, MetaUnloadAndLoadAgainKeepTheVariables) {
    RunResult r = Sandbox(
        "hook_alert 1\n"
        "meta unload 1\n"
        "listent\n"
        "meta load " +
        Quote(fs::absolute(fs::path(PluginPath()).replace_extension()).string()) +
        "\n"
        "listent\n"
        "hook_alert\n"
        "map \"" +
        fs::absolute(FixturePath("maps/room.map")).string() +
        "\"\n"
        "meta list\n"
        "connect Again loopback\n"
        "alert 3 still on\n"
        "frame 2\n");  // the join's chat lines used this frame's share: the alert comes at the next
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Unloaded plugin 'Quorbex'\n"
                                    "[metamod: command 'listent' unavailable; plugin unloaded]\n"));
    // Loaded again and waiting, as meta list shows it ("open"): its commands say so.
    EXPECT_THAT(r.output, HasSubstr("[META] Plugin 'Quorbex' loaded; it attaches at the next map change\n"
                                    "[metamod: command 'listent' unavailable; plugin loaded, waiting for the next "
                                    "map change to attach]\n"
                                    "\"hook_alert\" is \"1\"\n"
                                    "Quorbex: plugin attaching\n"));
    EXPECT_THAT(r.output, HasSubstr(" [ 1] Quorbex "));
    EXPECT_THAT(r.output, HasSubstr("[chat to 2] ALERT MESSAGE (at_warning): still on\n"));
}

// meta unload takes the plugin's index or name as Metamod does: the index, the name or its
// start, the file's name, in any case.
TEST_F(ConsoleProgram, MetaUnloadTakesANameOrAnIndex) {
    const std::vector<std::string> words = {"1", "Quorbex", "quor", "QUORBEX", PluginFileName(), PluginStem()};
    for (const std::string &word : words) {
        RunResult r = Sandbox("meta unload " + word + "\nmeta list\n");
        EXPECT_EQ(r.status, 0) << word << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr("Unloaded plugin 'Quorbex'\nCurrently loaded plugins:\n")) << word;
        EXPECT_THAT(r.output, HasSubstr("\n0 plugins, 0 running\n")) << word;
    }
}

TEST_F(ConsoleProgram, QuitStopsBeforeTheRestAndTheStartupTourShowsWhatItNames) {
    RunResult r = Sandbox("echo before\nquit\necho after\n", "");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("---- Quorbex sandbox: a tour ----"));
    // The tour's search finds what the player faces: the scientist and the battery.
    std::smatch found;
    ASSERT_TRUE(
        std::regex_search(r.output, found, std::regex("VISIBLE entities[^]*?End of list - (\\d+) entities found")))
        << r.output;
    EXPECT_GE(std::stoi(found[1]), 2) << r.output;
    EXPECT_THAT(r.output, HasSubstr(" monster_scientist (models/monster.mdl)"));
    EXPECT_THAT(r.output, HasSubstr("before\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("after\n")));
}

TEST_F(ConsoleProgram, ARecordedFaultGivesANonZeroStatus) {
    // A model precached after the map has spawned is a fatal engine error: on a level without
    // items, a weapon spawned later needs a model nobody precached.
    RunResult r = Sandbox("spawn weapon_crowbar origin \"0 0 0\"\n",
                          "--no-startup --map " + Quote(fs::absolute(FixturePath("console/bare.map")).string()));
    EXPECT_EQ(r.status, 3) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[FAULT] "));
    // The last line says why the status is not 0.
    std::smatch last;
    ASSERT_TRUE(std::regex_search(r.output, last, std::regex("[^\n]*\n$"))) << r.output;
    EXPECT_THAT(last.str(), HasSubstr("quorbex-sandbox: exit status 3: the sandbox recorded 1 fault, the first: "
                                      "Host_Error: PF_precache_model_I: "))
        << r.output;
}

// A plugin's call of a slot the sandbox does not serve is shown by name and gives a status of
// its own; the server runs on after it.
TEST_F(ConsoleProgram, AnUnservedSlotGivesStatusFour) {
    RunResult r = Sandbox("full_unserved\necho after\n",
                          "--no-startup --plugin " + Quote(fs::absolute(QUORBEX_FULL_TABLES_PLUGIN_PATH).string()));
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[UNSUPPORTED] pfnGetPlayerStats\n"));
    EXPECT_THAT(r.output, HasSubstr("[UNSUPPORTED] pfnModelFrames\n"));
    EXPECT_THAT(r.output, HasSubstr("after\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("[FAULT]")));
    EXPECT_THAT(r.output, HasSubstr("quorbex-sandbox: exit status 4: 2 calls of slots the sandbox does not serve\n"));
}

// A plugin that misbehaves never ends the sandbox without a named fault and its status: a crash
// in any of its calls names the signal, the plugin, the call and the plugin's frames; the
// engine's fatal errors are faults; the lines before a crash are kept though the output is a
// pipe (not a terminal, so buffered).
TEST_F(ConsoleProgram, AMisbehavingPluginEndsWithANamedFaultAndItsStatus) {
    // What each crash is called: the signal on Linux, the exception on Windows.
#if defined(_WIN32)
    const std::string segv = "access violation", fpe = "integer divide by zero", overflow = "stack overflow";
#else
    const std::string segv = "SIGSEGV", fpe = "SIGFPE", overflow = "SIGSEGV (stack overflow)";
#endif
    const struct {
        const char *plugin, *script;
        std::vector<std::string> lines;
        std::string frame;  // the plugin's function named among the frames (by symbol: Linux)
    } kCases[] = {
        {"crashing_record", "",
         {"[FAULT] plugin crashing_record" QUORBEX_LIBRARY_SUFFIX " crashed: " + segv + " (address 0x10)",
          " in Meta_Query (the plugin record it gave)\n"},
         ""},
        {"crashing_attach", "", {"[FAULT] plugin Crashing crashed: " + segv + " (address 0x0) in Meta_Attach\n"},
         "CrashingWriteNowhere"},
        {"crashing_hook", "echo before the crash\nframe 2\n",
         {"before the crash\n", "[FAULT] plugin Crashing crashed: " + segv + " (address 0x0) in pfnStartFrame\n"},
         "CrashingWriteNowhere"},
        {"crashing_plugin", "echo before the crash\ncrash_null\necho never\n",
         {"before the crash\n", "[FAULT] plugin Crashing crashed: " + segv + " (address 0x0) in command crash_null\n"},
         "CrashingWriteNowhere"},
        {"crashing_plugin", "crash_divide\n", {"[FAULT] plugin Crashing crashed: " + fpe + " in command crash_divide\n"},
         "CrashingDivide"},
        {"crashing_plugin", "crash_deep\n", {"[FAULT] plugin Crashing crashed: " + overflow + " in command crash_deep\n"},
         "CrashingRecurse"},
        {"crashing_plugin", "crash_again\necho after\n",
         {"after\n", "[FAULT] the command buffer re-entered 64 deep (crash_again): a real server overflows its stack\n"},
         ""},
        {"crashing_plugin", "crash_print_null\necho after\n",
         {"after\n", "[FAULT] NUM_FOR_EDICT: bad pointer (pfnClientPrintf)\n"}, ""},
        {"crashing_plugin", "crash_bad_edict\n", {"[FAULT] pfnIndexOfEdict given a pointer that is no entity\n"}, ""},
    };
    for (const auto &c : kCases) {
        const std::string plugin =
            fs::absolute(std::string(QUORBEX_CRASHING_DIR) + "/" + c.plugin + QUORBEX_LIBRARY_SUFFIX).string();
        RunResult r = Sandbox(c.script, "--no-startup --plugin " + Quote(plugin));
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.script);
        EXPECT_EQ(r.status, 3) << r.output;
        for (const std::string &line : c.lines) EXPECT_THAT(r.output, HasSubstr(line)) << r.output;
#if !defined(_WIN32)
        if (!c.frame.empty()) {
            EXPECT_THAT(r.output, HasSubstr(": " + c.frame + "+0x")) << r.output;
        }
#endif
        EXPECT_THAT(r.output, Not(HasSubstr("never\n")));
        EXPECT_THAT(r.output, HasSubstr("quorbex-sandbox: exit status 3: ")) << r.output;
    }
    // A recursion's frames are shown once, with their count.
    const std::string plugin =
        fs::absolute(std::string(QUORBEX_CRASHING_DIR) + "/crashing_plugin" QUORBEX_LIBRARY_SUFFIX).string();
    RunResult deep = Sandbox("crash_deep\n", "--no-startup --plugin " + Quote(plugin));
#if !defined(_WIN32)
    EXPECT_THAT(deep.output, HasSubstr("(the frame above ")) << deep.output;
#endif
    EXPECT_LT(deep.output.size(), 8000u) << deep.output;
}

// A file that cannot be a plugin here is named for what it is: a folder, a file that is no
// library, a library of the other word size; the server runs on.
TEST_F(ConsoleProgram, MetaLoadSaysWhatAFileThatIsNoPluginIs) {
    std::ofstream(InStart("notes.txt"), std::ios::binary) << "just text\n";
    fs::create_directories(start / "folder");
    std::string script = "meta load " + InStart("folder") + "\nmeta load " + InStart("notes.txt") + "\n";
    std::vector<std::string> expected = {
        "[META] error: Failed to dlopen " + InStart("folder") + ": it is a folder, not a plugin library\n",
        "[META] error: Failed to dlopen " + InStart("notes.txt") + ": it is not a shared library\n"};
#if !defined(_WIN32)
    const std::string other = std::string(QUORBEX_CRASHING_DIR) + "/crashing_other_size" QUORBEX_LIBRARY_SUFFIX;
    script += "meta load " + other + "\n";
    expected.push_back("[META] error: Failed to dlopen " + other +
                       (sizeof(void *) == 4 ? ": it is built for 64-bit; build it with -m32 or use the native sandbox\n"
                                            : ": it is built for 32-bit; load it in the i386 sandbox"));
#endif
    RunResult r = Sandbox(script + "echo still running\n");
    EXPECT_EQ(r.status, 0) << r.output;
    for (const std::string &line : expected) EXPECT_THAT(r.output, HasSubstr(line));
    EXPECT_THAT(r.output, HasSubstr("still running\n"));
}

// Several plugins, from a plugins.ini and --plugin, in that order, each attach a line of the
// host's log; the meta command names them by number or name, pauses and unpauses the one that
// allows it, and refuses Quorbex's pause.
TEST_F(ConsoleProgram, MetaCommandsNameEachOfSeveralPlugins) {
#if defined(_WIN32)
    const char *platform = "win32", *other = "linux";
#else
    const char *platform = "linux", *other = "win32";
#endif
    // Its line as a server takes it: a full path without the suffix, which the host adds.
    std::ofstream(InStart("plugins.ini")) << "; the plugins\n// in order\n\n"
                                          << platform << " "
                                          << fs::absolute(fs::path(PluginPath()).replace_extension()).string()
                                          << " Quorbex\n"
                                          << other << " not_this_one.so\n";
    RunResult r = Sandbox(
        "meta list\nmeta info chainb\nmeta pause 2\nmeta list\nmeta unpause chainb\n"
        "meta pause quorbex\nmeta game\nmeta unload 2\nmeta list\n",
        "--no-startup --plugins-ini plugins.ini --plugin " + Quote(fs::absolute(QUORBEX_CHAIN_B_PATH).string()));
    EXPECT_EQ(r.status, 0) << r.output;
    // The host's log of the startup: the plugins.ini it reads, then each plugin's attach in order.
    const size_t ini = r.output.find("[log] [META] ini: Begin reading plugins list: " + InStart("plugins.ini") + "\n");
    const size_t first = r.output.find("\n[log] [META] dll: Loaded plugin 'Quorbex': Quorbex v");
    const size_t second = r.output.find("\n[log] [META] dll: Loaded plugin 'ChainB': ChainB v1 2026/12/25, tests\n");
    EXPECT_NE(second, std::string::npos) << r.output;
    EXPECT_LT(ini, first) << r.output;
    EXPECT_LT(first, second) << r.output;
    EXPECT_THAT(r.output, HasSubstr(" [ 1] Quorbex "));
    EXPECT_THAT(r.output, HasSubstr("      description      stat pend  file              vers      src   load  unlod\n"
                                    " [ 1] Quorbex          RUN   -    "));
    EXPECT_THAT(r.output, HasSubstr(" [ 2] ChainB           RUN   -    chain_b"));
    EXPECT_THAT(r.output, HasSubstr("  v1        ini   ANY   Pause\n"));
    EXPECT_THAT(r.output, HasSubstr("2 plugins, 2 running\n"));
    EXPECT_THAT(r.output, HasSubstr("         name: ChainB\n         desc: ChainB\n"));
    EXPECT_THAT(r.output, HasSubstr("Paused plugin 'ChainB'\n"));
    EXPECT_THAT(r.output, HasSubstr(" [ 2] ChainB           PAUS  -    chain_b"));
    EXPECT_THAT(r.output, HasSubstr("2 plugins, 1 running\n"));
    EXPECT_THAT(r.output, HasSubstr("Unpaused plugin 'ChainB'\n"));
    EXPECT_THAT(r.output, HasSubstr("Plugin 'Quorbex' may not be paused (unloadable: anytime)\n"));
    EXPECT_THAT(r.output, HasSubstr("GameDLL info:\n        name: valve\n        desc: Quorbex Sandbox Game\n"));
    EXPECT_THAT(r.output, HasSubstr("Unloaded plugin 'ChainB'\n"));
    EXPECT_THAT(r.output, HasSubstr("1 plugins, 1 running\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("not_this_one")));
}

// A script is a test: each expect line is checked against the next line's output, and one not
// met (or with no line after it) gives status 5, saying which.
TEST_F(ConsoleProgram, ExpectLinesMakeAScriptATest) {
    const std::string hello = " --plugin " + Quote(fs::absolute(QUORBEX_HELLO_PATH).string());
    RunResult r =
        Sandbox("expect Hello, Bob!\nconnect Bob 10.0.0.2\nexpect-no Hello\necho quiet\n", "--no-startup" + hello);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Hello, Bob!\n"));
    r = Sandbox("expect Hello, Alice!\nconnect Bob 10.0.0.2\nexpect-no Bob\necho Bob\nexpect quiet\n",
                "--no-startup" + hello);
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_THAT(r.output,
                HasSubstr("[EXPECT] line 1: the output of \"connect Bob 10.0.0.2\" does not show \"Hello, Alice!\"\n"));
    EXPECT_THAT(r.output, HasSubstr("[EXPECT] line 3: the output of \"echo Bob\" shows \"Bob\"\n"));
    EXPECT_THAT(r.output, HasSubstr("[EXPECT] line 5: no line follows \"expect quiet\"\n"));
    EXPECT_THAT(r.output, HasSubstr("quorbex-sandbox: exit status 5: 3 expectations of the script failed\n"));
}

// What a plugin tells the player who typed a chat command is in the transcript, a line each, and
// a script's expect lines pass on it; a line at the prompt that no command takes is the local
// player's (the game answers it), and an engine command the sandbox does not run is recorded,
// with its exit status.
TEST_F(ConsoleProgram, APluginsAnswerToAChatCommandIsInTheTranscript) {
    const std::string players = "--no-startup --plugin " + Quote(fs::absolute(QUORBEX_PLAYERS_PLUGIN_PATH).string());
    RunResult r = Sandbox(
        "expect [TextMsg chat to 1] Hello, Player!\nexpect [centre to 1] Welcome\nexpect [menu to 1] 2. Blue\n"
        "expect [chat to 1] Player: /hello\nsay /hello\n"
        "expect [TextMsg console to 1] Unknown command: gesture\ngesture hello\n"
        "connect Bob\nexpect [TextMsg chat to 2] Hello, Bob!\nexpect-no to 1] Hello\nclientcmd 2 say /hello\n",
        players);
    EXPECT_EQ(r.status, 0) << r.output;
    r = Sandbox("changelevel other\n", players);
    EXPECT_EQ(r.status, 4) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[UNSUPPORTED] engine command changelevel\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("Unknown command")));
}

// say at a listen server's prompt is the local player's: the sandbox's game cuts a long chat
// line as Half-Life's does (126 bytes with the player's name, never inside a UTF-8 character), so
// a long say is no fault.
TEST_F(ConsoleProgram, TheGameCutsALongChatLine) {
    const std::string text = std::string(117, 'a') + "\xc3\xa9" + std::string(4, 'b');
    RunResult r = Sandbox("say " + text + "\nsay " + std::string(118, 'c') + "d\nsay short\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, Not(HasSubstr("[FAULT]")));
    EXPECT_THAT(r.output, HasSubstr("[chat to 1] Player: " + std::string(117, 'a') + "\n"));
    EXPECT_THAT(r.output, HasSubstr("[chat to 1] Player: " + std::string(118, 'c') + "\n"));
    EXPECT_THAT(r.output, HasSubstr("[chat to 1] Player: short\n"));
}

TEST_F(ConsoleProgram, DedicatedServerHasNoLocalPlayer) {
    RunResult r = Sandbox("traceline\nstatus\nsetpos 1 2 3\n", "--no-startup --dedicated");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("traceline: only works from a local client console\n"));
    EXPECT_THAT(r.output, HasSubstr("setpos: no local player\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("(local)")));
}

// One frame time, given by --fps, in stepped frames as in real time, shown by status; the
// server time starts at 1 on each map, as a real server's does.
TEST_F(ConsoleProgram, TheFrameTimeIsOneSettingAndEachMapStartsAtTimeOne) {
    const struct {
        const char *options, *frames, *status;
    } kCases[] = {
        {"--no-startup", "frame 50", "map: sample, time 2.000, frames of 0.02 s (50 a second), "},
        {"--no-startup --fps 10", "frame 15", "map: sample, time 2.500, frames of 0.1 s (10 a second), "},
        {"--no-startup --fps 100", "frame 1000", "map: sample, time 11.000, frames of 0.01 s (100 a second), "},
    };
    for (const auto &c : kCases) {
        RunResult r = Sandbox(std::string("status\n") + c.frames + "\nstatus\nmap sample\nstatus\n", c.options);
        EXPECT_EQ(r.status, 0) << r.output;
        const std::string frameTime = std::string(c.status).substr(std::string(c.status).find(", frames"));
        const size_t first = r.output.find("map: sample, time 1.000" + frameTime);
        const size_t ran = r.output.find(c.status, first);
        const size_t again = r.output.find("map: sample, time 1.000" + frameTime, ran);
        EXPECT_NE(first, std::string::npos) << c.options << "\n" << r.output;
        EXPECT_NE(ran, std::string::npos) << c.options << "\n" << r.output;
        EXPECT_NE(again, std::string::npos) << c.options << "\n" << r.output;
    }
}

// help lists what the loaded plugin registered, with the usage and help of the plugin's own
// rows, then the sandbox's commands; with no plugin loaded it says so.
TEST_F(ConsoleProgram, HelpListsThePluginsRegistryAndTheSandboxsCommands) {
    RunResult r = Sandbox("hook_alert 1\nhelp\necho ==unloaded\nmeta unload 1\nhelp\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const size_t split = r.output.find("==unloaded\n");
    ASSERT_NE(split, std::string::npos) << r.output;
    const std::string loaded = r.output.substr(0, split), unloaded = r.output.substr(split);
    EXPECT_THAT(loaded, HasSubstr("\nQuorbex commands:\n"));
    size_t previous = 0;
    auto inOrder = [&](const std::string &text) {
        const size_t at = loaded.find(text, previous);
        EXPECT_NE(at, std::string::npos) << text << "\n" << loaded;
        if (at != std::string::npos) previous = at;
    };
#define QT_HELP_ROW(name, usage, help, handler) inOrder(std::string("\n  ") + usage);
    QUORBEX_COMMANDS(QT_HELP_ROW)
#undef QT_HELP_ROW
    inOrder("\nQuorbex variables (type a name to see it, a name and a value to set it):\n");
    for (const ConsoleVariable *variable : kConsoleVariables) {
        const std::string value = variable == &kHookAlert ? "1" : variable->szDefault;
        inOrder(std::string("\n  ") + variable->szName + " \"" + value + "\" ");
        // The help's first words follow on the line.
        const std::string help = variable->szHelp;
        inOrder(help.substr(0, help.find(' ', 20)));
    }
    inOrder("\nSandbox commands (file names are taken from the folder it was started in):\n");
    inOrder("\n  frame [N] ");
    EXPECT_THAT(unloaded, HasSubstr("\nNo plugin is loaded (meta load loads it again).\nSandbox commands"));
}

// A game on the server's own machine at its own rate and update rate, at 1000 frames a second on
// a crowded map: userinfo shows and sets its keys, and an asearch reaches it whole, with no fault.
TEST_F(ConsoleProgram, AGameOnTheSameMachineGetsEveryBeamAtItsRate) {
    std::string crowd;
    for (int i = 0; i < 150; ++i)
        crowd += "spawn monster_zombie origin \"" + std::to_string(-400 + 40 * (i % 20)) + " " +
                 std::to_string(-200 + 40 * (i / 20)) + " 0\"\n";
    RunResult r = Sandbox(
        crowd +
            "connect Dev 127.0.0.1\nuserinfo 1\nuserinfo 1 rate 25000\nentitybytes 1 1500\nuserinfo\nuserinfo 1 "
            "rate\nuserinfo 2\nentitybytes 1 5000\necho ==search\nasearch 10000\necho ==frames\nframe 20000\n",
        "--no-startup --dedicated --ticrate 1000");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output,
                HasSubstr("client 1: \\name\\Dev\\model\\gordon\\topcolor\\30\\bottomcolor\\6\\cl_"
                          "updaterate\\20\\rate\\30000\n  a packet every 0.050 s at most, rate 30000 "
                          "bytes a second; 0 frames choked\n  client data and entity updates: 0 bytes a packet\n"));
    EXPECT_THAT(r.output, HasSubstr("\\rate\\25000\n  a packet every 0.050 s at most, rate 25000 bytes a second"));
    EXPECT_THAT(r.output, HasSubstr("client 1: 1500 bytes of client data and entity updates a packet\n"));
    EXPECT_THAT(r.output, HasSubstr("usage: userinfo N [KEY VALUE]\nusage: userinfo N [KEY VALUE]\n"
                                    "userinfo: no client in slot 2\nusage: entitybytes N BYTES\n"));
    const size_t search = r.output.find("==search\n"), frames = r.output.find("==frames\n");
    ASSERT_NE(frames, std::string::npos) << r.output;
    size_t listed = 0;
    for (const std::string &line : Lines(r.output.substr(search, frames - search)))
        if (!line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) ++listed;
    EXPECT_GT(listed, 150u);
    // Each entity's box, the player's with its eye beam; some went at once, the rest with the frames.
    size_t beams = 0;
    for (size_t at = r.output.find("[beam] "); at != std::string::npos; at = r.output.find("[beam] ", at + 1)) ++beams;
    EXPECT_EQ(beams, listed * 12 + 1);
    EXPECT_THAT(r.output, Not(HasSubstr("FAULT")));
}

// Every sandbox command checks its words; each row runs in one program, its answer between
// two markers. Rows that change the server (disconnect) come last.
const char kMetaUsage[] =
    "usage: meta <command> [<arguments>]\n"
    "valid commands are:\n"
    "   version          - display metamod version info\n"
    "   game             - display gamedll info\n"
    "   list             - list plugins currently loaded\n"
    "   cmds             - list commands registered by plugins\n"
    "   cvars            - list cvars registered by plugins\n"
    "   load <name>      - find and load a plugin with the given name\n"
    "   unload <plugin>  - unload a loaded plugin\n"
    "   info <plugin>    - give detailed info about a plugin\n"
    "   pause <plugin>   - pause a loaded, running plugin\n"
    "   unpause <plugin> - unpause a previously paused plugin\n";

TEST_F(ConsoleProgram, EachCommandChecksItsWordsAndAnswersBadOnesWithItsUsage) {
    struct Case {
        const char *line;
        const char *answer;  // the whole answer, or with exact false a part of it
        bool exact;
    };
    const Case kCases[] = {
        {"help me", "usage: help\n", true},
        {"exec", "usage: exec FILE\n", true},
        {"map", "usage: map FILE|NAME\n", true},
        {"map a b", "usage: map FILE|NAME\n", true},
        {"connect", "usage: connect NAME [ADDRESS]\n", true},
        {"connect \"\"", "usage: connect NAME [ADDRESS]\n", true},
        {"connect Bob \"\"", "usage: connect NAME [ADDRESS]\n", true},
        {"disconnect", "usage: disconnect N\n", true},
        {"disconnect abc", "usage: disconnect N\n", true},
        {"disconnect 99", "usage: disconnect N\n", true},
        {"disconnect 5", "disconnect: no client in slot 5\n", true},
        {"status now", "usage: status\n", true},
        {"frame abc", "usage: frame [N]\n", true},
        {"frame 0", "usage: frame [N]\n", true},
        {"frame 2x", "usage: frame [N]\n", true},
        {"frame 1000001", "usage: frame [N]\n", true},
        {"think", "usage: think N\n", true},
        {"think x", "usage: think N\n", true},
        {"think 400", "think: no entity 400\n", true},
        {"touch 1", "usage: touch A B\n", true},
        {"use 1 b", "usage: use A B\n", true},
        {"blocked", "usage: blocked A B\n", true},
        {"usercmd", "usage: usercmd N [FIELD VALUE]...\n", true},
        {"usercmd 1 yaw", "usage: usercmd N [FIELD VALUE]...\n", true},
        {"usercmd 1 speed 3", "usage: usercmd N [FIELD VALUE]...\n", true},
        {"usercmd 1 yaw x", "usage: usercmd N [FIELD VALUE]...\n", true},
        {"usercmd 1 buttons 70000", "usage: usercmd N [FIELD VALUE]...\n", true},
        {"usercmd 5 yaw 90", "usercmd: no client in slot 5\n", true},
        {"usercmd 1 yaw 90 buttons 4 impulse 101",
         "client 1 commands: pitch 0 yaw 90 roll 0 forward 0 side 0 up 0 buttons 4 impulse 101\n", true},
        {"hurt 1", "usage: hurt ENTITY DAMAGE\n", true},
        {"clientcmd", "usage: clientcmd N LINE\n", true},
        {"clientcmd 0 say hi", "usage: clientcmd N LINE\n", true},
        {"clientcmd 5 say hi", "clientcmd: no client in slot 5\n", true},
        {"alert", "usage: alert TYPE TEXT\n", true},
        {"alert 9 text", "usage: alert TYPE TEXT\n", true},
        {"alert 1", "usage: alert TYPE TEXT\n", true},
        {"spawn", "usage: spawn CLASSNAME [KEY VALUE]...\n", true},
        {"spawn monster_zombie origin", "usage: spawn CLASSNAME [KEY VALUE]...\n", true},
        {"spawn no_such_class", "spawn: the game knows no class no_such_class; it knows:\n  ammo_9mmclip", false},
        {"spawn no_such_class", " monster_zombie ", false},
        {"spawn item_battery origin \"0 0 0\"", "spawned item_battery as entity ", false},
        {"setpos 1", "usage: setpos X Y Z\n", true},
        {"setpos 1 2 z", "usage: setpos X Y Z\n", true},
        {"setpos 1 2 3 4", "usage: setpos X Y Z\n", true},
        {"setang", "usage: setang P Y R\n", true},
        {"setang 0 nan 0", "usage: setang P Y R\n", true},
        {"meta", kMetaUsage, true},
        {"meta bogus", kMetaUsage, true},
        {"meta info", "usage: meta info <plugin> [<plugin> ...]\n", true},
        {"meta unload", "usage: meta unload <plugin> [<plugin> ...]\n", true},
        {"meta pause", "usage: meta pause <plugin> [<plugin> ...]\n", true},
        {"meta unpause", "usage: meta unpause <plugin> [<plugin> ...]\n", true},
        {"meta load", "usage: meta load <name> [<description>]\n", true},
        {"meta info 2", "Unmatched plugin index 2\n", true},
        {"meta info 2 quor", "Unmatched plugin index 2\n         name: Quorbex\n", false},
        {"meta unload 2", "Unmatched plugin index 2\n", true},
        {"meta unload 0", "Unmatched plugin index 0\n", true},
        {"meta unload other", "Couldn't find plugin matching 'other'\n", true},
        {"meta version",
         "Metamod host of the Quorbex sandbox\n  interface version: 5:13\n  plugins attached at: startup\n", true},
        {"meta info 1", "         name: Quorbex\n         desc: Quorbex\n       status: running\n       action: none\n",
         false},
        {"meta info 1", "        index: 1\n       source: ini file\n     loadable: at changelevel\n"
                        "   unloadable: at any time\n", false},
        {"meta info QUORBEX", "       logtag: QUORBEX\n       ifvers: 5:10\n  last loaded: ", false},
        {"meta info 1", "\nNo NEWAPI-Post functions.\n", false},
        {"meta info 1", "\nRegistered commands:\n   listent\n", false},
        {"meta info 1", "\nNo child plugins.\n", false},
        {"meta cmds", "Registered plugin commands:\n        plugin              command\n [   1] Quorbex             listent\n", false},
        {"meta cmds", " [   1] Quorbex             extract\n", false},
        {"meta cmds", " [   1] Quorbex             useent\n21 commands, 21 available (32 allocated)\n", false},
        {"meta cvars", "Registered plugin cvars:\n        plugin         cvar                      float value  string value\n", false},
        {"meta cvars", " [   1] Quorbex        hook_dispatch                0.000000  0\n", false},
        {"meta cvars", "\n8 cvars, 8 available (64 allocated)\n", false},
        {"trace 0 0 0 1 1", "usage: trace X1 Y1 Z1 X2 Y2 Z2 [HULL] [FLAGS]\n", true},
        {"trace 0 0 0 1 1 1 4", "usage: trace X1 Y1 Z1 X2 Y2 Z2 [HULL] [FLAGS]\n", true},
        {"contents 0 0", "usage: contents X Y Z\n", true},
        {"texture 0 0 0 1 1 1 x", "usage: texture X1 Y1 Z1 X2 Y2 Z2 [N]\n", true},
        {"sphere 0 0 0", "usage: sphere X Y Z RADIUS\n", true},
        {"sphere 0 0 0 -5", "usage: sphere X Y Z RADIUS\n", true},
        {"files test.bsp", "       380  maps/test.bsp (pak0.pak)\n1 file\n", false},
        {"snapshot", "usage: snapshot FILE.svg (an SVG picture, which a web browser opens)\n", true},
        {"snapshot foo.png", "usage: snapshot FILE.svg (an SVG picture, which a web browser opens)\n", true},
        {"snapshot .svg", "usage: snapshot FILE.svg (an SVG picture, which a web browser opens)\n", true},
        // The time with the digits it has: 1.06 after three frames of 0.02 s, never "1.1".
        {"frame 3", "frame: ran 3, server time 1.060\n", true},
        {"frame 5000", "frame: 500 of 5000, server time ", false},
        // A word that names nothing, with the closest names.
        {"lisent", "Unknown command: lisent (close: listent)\n", true},
        {"TELEPROT 1 2 3", "Unknown command: TELEPROT (close: teleport)\n", true},
        {"snapshat x.svg", "Unknown command: snapshat (close: snapshot)\n", true},
        {"frame 5000", "frame: 4500 of 5000, server time ", false},
        {"frame 5000", "frame: ran 5000, server time ", false},
        {"frame", "frame: ran 1, server time ", false},
        {"disconnect 1",
         "client 1 \"Player\" disconnected: that was the local player; the commands that act for it now refuse\n",
         false},
    };
    std::string script;
    for (size_t i = 0; i < std::size(kCases); ++i)
        script += "echo ==" + std::to_string(i) + "\n" + kCases[i].line + "\n";
    script += "echo ==end\n";
    RunResult r = Sandbox(script);
    EXPECT_EQ(r.status, 0) << r.output;
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const std::string begin = "==" + std::to_string(i) + "\n";
        const std::string end = i + 1 < std::size(kCases) ? "==" + std::to_string(i + 1) + "\n" : "==end\n";
        size_t from = r.output.find(begin), to = r.output.find(end);
        ASSERT_NE(from, std::string::npos) << r.output;
        ASSERT_NE(to, std::string::npos) << r.output;
        const std::string answer = r.output.substr(from + begin.size(), to - from - begin.size());
        if (kCases[i].exact)
            EXPECT_EQ(answer, kCases[i].answer) << kCases[i].line;
        else
            EXPECT_THAT(answer, HasSubstr(kCases[i].answer)) << kCases[i].line;
    }
}

// File names the user types are taken from the start folder; exec looks in the game directory
// first; the plugin's own files land in the run folder; each file written is named in full.
TEST_F(ConsoleProgram, PathsAreTakenFromTheStartFolderAndTheServerRunsInItsOwn) {
    std::ofstream(start / "mine.map") << ReadFile(FixturePath("console/bare.map"));
    std::ofstream(start / "shadowed.cfg") << "echo shadowed from the start folder\n";
    std::ofstream(start / "own.cfg") << "echo own from the start folder\n";
    fs::create_directories(start / "sub");
    std::ofstream(start / "sub" / "lines.txt") << "snapshot x.svg\n"
                                                  "map mine\n"
                                                  "status\n"
                                                  "map sample\n"
                                                  "map sub/../mine.map\n"
                                                  "map sub/sample\n"
                                                  "exec shadowed.cfg\n"
                                                  "exec own.cfg\n"
                                                  "exec none.cfg\n"
                                                  "logfile q.log\n"
                                                  "extract maps/test.bsp\n";
    fs::create_directories(run / "valve");
    std::ofstream(run / "valve" / "shadowed.cfg") << "echo shadowed from the game directory\n";

    RunResult r = Sandbox("", "--no-startup --map mine --script sub/lines.txt");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string maps =
        fs::absolute(fs::path(QUORBEX_SOURCE_DIR) / "sandbox" / "maps").lexically_normal().string();
    EXPECT_THAT(r.output, HasSubstr("snapshot written to " + InStart("x.svg") + "\n"));
    EXPECT_TRUE(fs::exists(start / "x.svg"));
    EXPECT_THAT(r.output, HasSubstr("map mine loaded from " + InStart("mine.map") + "\n"));
    EXPECT_THAT(r.output, HasSubstr("run folder: " + InRun() + " (game directory " + InRun("valve") + ")\n"));
    EXPECT_THAT(r.output, HasSubstr("map sample loaded from " + (fs::path(maps) / "sample.map").string() + "\n"));
    EXPECT_THAT(r.output, HasSubstr("map: no map sub/sample (looked in " + InStart() + " and " + maps + ")\n"));
    EXPECT_THAT(r.output, HasSubstr("shadowed from the game directory\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("shadowed from the start folder")));
    EXPECT_THAT(r.output, HasSubstr("own from the start folder\n"));
    EXPECT_THAT(r.output,
                HasSubstr("couldn't exec none.cfg (looked in " + InRun("valve") + " and " + InStart() + ")\n"));
    // The plugin's paths keep the server's rule: from the folder that holds the game directory.
    EXPECT_THAT(r.output, HasSubstr("[file] " + InRun("q.log") + " written\n"));
    EXPECT_THAT(r.output, HasSubstr("[file] " + (run / "valve" / "maps" / "test.bsp").string() + " written\n"));
    EXPECT_TRUE(fs::exists(run / "q.log"));
    EXPECT_TRUE(fs::exists(run / "valve" / "maps" / "test.bsp"));
    EXPECT_TRUE(fs::exists(run / "valve" / "pak0.pak"));  // the copy of the sample game directory
    EXPECT_FALSE(fs::exists(start / "q.log"));
    EXPECT_FALSE(fs::exists(start / "valve"));
}

// The run folder's game directory is made again at each start over the last copy: a file deleted
// comes back, one changed or added is kept. Here the run folder lies on the sample's own drive
// (under Wine the temporary folder is on another), where the Windows C++ library's copy took
// any two files for one ("cannot make the run folder ...: File exists").
TEST_F(ConsoleProgram, TheRunFolderIsMadeAgainOverItsLastCopy) {
    run = fs::absolute(fs::path(QUORBEX_SOURCE_DIR) / "build" / ("run-test-" + std::to_string(getpid())));
    fs::remove_all(run);
    for (int i = 0; i < 3; ++i) {
        RunResult r = Sandbox("echo started\n");
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_THAT(r.output, HasSubstr("started\n"));
        EXPECT_TRUE(fs::exists(run / "valve" / "pak0.pak"));
        EXPECT_EQ(ReadFile((run / "valve" / "liblist.gam").string()),
                  ReadFile((fs::path(QUORBEX_SOURCE_DIR) / "sandbox" / "gamedir" / "valve" / "liblist.gam").string()));
        if (i == 0) fs::remove(run / "valve" / "pak0.pak");
        if (i == 1) std::ofstream(run / "valve" / "mine.cfg", std::ios::binary) << "echo mine\n";
    }
    EXPECT_EQ(ReadFile((run / "valve" / "mine.cfg").string()), "echo mine\n");
    fs::remove_all(run);
}

TEST_F(ConsoleProgram, OptionsAreCheckedAndTakenFromTheStartFolder) {
    const struct {
        const char *options, *message;
    } kCases[] = {
        {"--map nowhere", "quorbex-sandbox: no map nowhere (looked in "},
        {"--snapshot at-exit.png", "quorbex-sandbox: --snapshot takes a file name ending in .svg\n"},
        {"--maxentities many", "quorbex-sandbox: --maxentities takes a number from 16 to 65536\n"},
        {"--loadtime 9", "quorbex-sandbox: --loadtime takes a number from 1 to 4\n"},
        {"--script missing.txt", "quorbex-sandbox: cannot read "},
        {"--script .", ": it is a folder, not a script\n"},
        {"--run-dir \"\"", "quorbex-sandbox: --run-dir takes a folder; an empty one names none\n"},
        {"--interface garbage", "quorbex-sandbox: --interface takes a version as MAJOR:MINOR, such as 5:13\n"},
        {"--interface 5:", "quorbex-sandbox: --interface takes a version as MAJOR:MINOR, such as 5:13\n"},
        {"--map", "quorbex-sandbox: --map needs a value\n"},
    };
    for (const auto &c : kCases) {
        RunResult r = Sandbox("", std::string("--no-startup ") + c.options);
        EXPECT_EQ(r.status, 2) << c.options << "\n" << r.output;
        EXPECT_THAT(r.output, HasSubstr(c.message)) << c.options;
    }
    // A script that is not there stops the program before the startup config's tour runs.
    RunResult missing = Sandbox("", "--script missing.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.output, "quorbex-sandbox: cannot read " + InStart("missing.txt") + ": no such file\n");
    RunResult r = Sandbox("", "--no-startup --snapshot at-exit.svg");
    EXPECT_THAT(r.output, HasSubstr("snapshot written to " + InStart("at-exit.svg") + "\n"));
    EXPECT_TRUE(fs::exists(start / "at-exit.svg"));
}

// The label boxes of a picture, as the picture draws them: from the baseline up by the size,
// and as wide as its characters at most.
struct LabelBox {
    float left, top, right, bottom;
    std::string text;
};
std::vector<LabelBox> Labels(const std::string &svg) {
    std::vector<LabelBox> boxes;
    size_t from = svg.find("<g class=\"labels\">"), to = svg.find("</g>", from);
    std::string part = svg.substr(from, to - from);
    std::regex text("<text x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\" font-size=\"([0-9.]+)\"[^>]*>([^<]*)</text>");
    for (std::sregex_iterator it(part.begin(), part.end(), text), end; it != end; ++it) {
        float x = std::stof((*it)[1]), y = std::stof((*it)[2]), size = std::stof((*it)[3]);
        std::string label = (*it)[4];
        boxes.push_back({x, y - size, x + static_cast<float>(label.size()) * size * 0.6f, y + 2.0f, label});
    }
    return boxes;
}

// The marks of the level that labels keep clear of: the circles (players, point entities) and
// the entity boxes up to 64 units a side.
std::vector<LabelBox> Marks(const std::string &svg) {
    std::vector<LabelBox> marks;
    const std::regex circle("<circle cx=\"([-0-9.e]+)\" cy=\"([-0-9.e]+)\" r=\"([0-9.]+)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), circle), end; it != end; ++it) {
        const float x = std::stof((*it)[1]), y = std::stof((*it)[2]), r = std::stof((*it)[3]);
        marks.push_back({x - r, y - r, x + r, y + r, "a circle at " + (*it)[1].str() + "," + (*it)[2].str()});
    }
    const std::regex box("<rect x=\"([-0-9.e]+)\" y=\"([-0-9.e]+)\" width=\"([0-9.]+)\" height=\"([0-9.]+)\" "
                         "fill=\"none\" stroke=\"#f8f\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), box), end; it != end; ++it) {
        const float x = std::stof((*it)[1]), y = std::stof((*it)[2]), w = std::stof((*it)[3]), h = std::stof((*it)[4]);
        if (w <= 64 && h <= 64) marks.push_back({x, y, x + w, y + h, "a box at " + (*it)[1].str() + "," + (*it)[2].str()});
    }
    return marks;
}

float Attribute(const std::string &svg, const std::string &name) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(svg, m, std::regex(name + "=\"([0-9.]+)\"")));
    return m.empty() ? 0.0f : std::stof(m[1]);
}

#if !defined(_WIN32)
size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Without --step the server runs in real time between the lines: a second after asearch, with
// nothing more typed, every beam has been shown and the game's clock has moved on.
TEST_F(ConsoleProgram, FramesGoOnInRealTimeBetweenTheLines) {
    RunResult stepped = Sandbox("asearch 600\nframe 50\n");
    ASSERT_EQ(stepped.status, 0) << stepped.output;
    const size_t beams = Count(stepped.output, "[beam] ");
    ASSERT_GT(beams, 38u);  // more than a packet's share

    // The program on two pipes: asearch, then, once its list has been printed (the program is
    // running whatever the machine's load), a second of nothing typed, then status.
    int toProgram[2], fromProgram[2];
    ASSERT_EQ(pipe(toProgram), 0);
    ASSERT_EQ(pipe(fromProgram), 0);
    const std::string command = "cd " + Quote(start.string()) + " && " + Quote(QUORBEX_SANDBOX_PROGRAM) +
                                " --run-dir " + Quote(run.string()) + " --no-startup --fps 100 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(toProgram[0], 0);
        dup2(fromProgram[1], 1);
        for (int fd : {toProgram[0], toProgram[1], fromProgram[0], fromProgram[1]}) close(fd);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    close(toProgram[0]);
    close(fromProgram[1]);
    std::string output;
    auto readUntil = [&](const std::string &text) {
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (output.find(text) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            const ssize_t n = read(fromProgram[0], buffer, sizeof(buffer));
            if (n <= 0) break;
            output.append(buffer, static_cast<size_t>(n));
        }
    };
    const std::string asearch = "asearch 600\n", statusCommand = "status\n";
    ASSERT_EQ(write(toProgram[1], asearch.data(), asearch.size()), static_cast<ssize_t>(asearch.size()));
    readUntil("End of list");
    const size_t listed = Count(output, "[beam] ");
    std::this_thread::sleep_for(std::chrono::seconds(1));
    ASSERT_EQ(write(toProgram[1], statusCommand.data(), statusCommand.size()),
              static_cast<ssize_t>(statusCommand.size()));
    close(toProgram[1]);
    readUntil("\x01");  // to the end of the output
    close(fromProgram[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_LT(listed, beams);  // a packet's share came with the list; the rest came later
    const size_t statusLine = output.find("map: sample, time ");
    ASSERT_NE(statusLine, std::string::npos) << output;
    EXPECT_EQ(Count(output.substr(0, statusLine), "[beam] "), beams);
    EXPECT_GE(std::atof(output.c_str() + statusLine + 18), 1.5);  // a hundred frames of 0.01 s and more
}
#endif

#if !defined(_WIN32)
// The program on two pipes, not stepping, with its temporary folder in the test's own.
class Piped {
public:
    Piped(const std::string &command, const fs::path &tmp) {
        int to[2], from[2];
        if (pipe(to) != 0 || pipe(from) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(to[0], 0);
            dup2(from[1], 1);
            dup2(from[1], 2);
            for (int fd : {to[0], to[1], from[0], from[1]}) close(fd);
            setenv("TMPDIR", tmp.string().c_str(), 1);
            execl("/bin/sh", "sh", "-c", ("exec " + command).c_str(), static_cast<char *>(nullptr));
            _exit(127);
        }
        close(to[0]);
        close(from[1]);
        in_ = to[1];
        out_ = from[0];
    }
    ~Piped() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (in_ >= 0) close(in_);
        if (out_ >= 0) close(out_);
    }
    pid_t Pid() const { return pid_; }
    // Reads until the output holds the text; false after 60 s or at its end.
    bool ReadUntil(const std::string &text) {
        char buffer[4096];
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (output_.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            const ssize_t n = read(out_, buffer, sizeof(buffer));
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        return true;
    }
    // The wait status once the program has ended (its output read to the end).
    int Wait() {
        ReadUntil(std::string(1, '\0'));
        int status = 0;
        if (waitpid(pid_, &status, 0) != pid_) return -1;
        pid_ = -1;
        return status;
    }
    const std::string &Output() const { return output_; }

private:
    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    std::string output_;
};

// The usual signals end the program as they would. The host opens the plugin where it lies, so
// the temporary folder is left as it was: no copy of the plugin is made there.
TEST_F(ConsoleProgram, SignalsEndTheProgramAndTheTemporaryFolderStaysEmpty) {
    const fs::path tmp = dir / "tmp";
    fs::create_directories(tmp);
    for (int signo : {SIGINT, SIGTERM, SIGHUP}) {
        Piped p(Quote(QUORBEX_SANDBOX_PROGRAM) + " --run-dir " + Quote(run.string()) + " --no-startup", tmp);
        ASSERT_TRUE(p.ReadUntil("Quorbex: plugin attaching\n")) << p.Output();
        EXPECT_TRUE(fs::is_empty(tmp)) << signo;
        kill(p.Pid(), signo);
        const int status = p.Wait();
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signo) << signo << ": " << status;
        EXPECT_TRUE(fs::is_empty(tmp)) << signo;
    }
}
#endif

TEST_F(ConsoleProgram, SnapshotDrawsTheLevelALegendAGridAndOnlyTheBeamsStillAlive) {
    // Four items at one spot and the sample's close neighbours (crowbar and start, headcrab and
    // ladder at the wall) give labels that must not overlap nor leave the picture.
    std::string crowd;
    for (int i = 0; i < 4; ++i) crowd += "spawn item_battery origin \"-200 200 0\"\n";
    RunResult r = Sandbox(crowd +
                              "asearch 600\n"   // boxes: life 2000, 20.8 s on the wire
                              "frame 5\n"       // more than one packet's worth: sent over the next frames
                              "locate 0 0 0\n"  // one beam: life 100, 10 s
                              "snapshot a.svg\n"
                              "frame 99\n"  // 9.9 s later: the locate beam still shows
                              "snapshot b.svg\n"
                              "frame 2\n"  // 10.1 s: it has gone
                              "snapshot c.svg\n"
                              "frame 200\n"  // 30 s: every beam has gone
                              "snapshot d.svg\n",
                          "--no-startup --fps 10");  // frames of 0.1 s
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string a = ReadFile(InStart("a.svg")), b = ReadFile(InStart("b.svg")), c = ReadFile(InStart("c.svg")),
                      d = ReadFile(InStart("d.svg"));
    EXPECT_EQ(a.rfind("<svg ", 0), 0u);
    EXPECT_EQ(a.substr(a.size() - 7), "</svg>\n");
    EXPECT_THAT(a, HasSubstr("<polygon points="));           // brushes
    EXPECT_THAT(a, HasSubstr(">monster_scientist</text>"));  // an entity with its class name
    EXPECT_THAT(a, HasSubstr(">Player</text>"));             // the local player
    EXPECT_THAT(a, HasSubstr("class=\"view\""));             // its view direction
    EXPECT_THAT(a, HasSubstr("stroke=\"#00ff00\""));         // the green boxes asearch sent
    EXPECT_THAT(a, HasSubstr("stroke=\"#ff0000\""));         // the red eye beam of the player
    EXPECT_THAT(a, HasSubstr("stroke=\"#ffffff\""));         // the locate beam
    // The legend names every colour drawn; the grid gives its unit.
    for (const char *row : {">Legend<", ">floor (top at most a step above your feet)<", ">wall (rises higher)<", ">water<", ">slime<", ">entity box, class name<",
                            ">player, facing its view<", ">your view direction and cone<"})
        EXPECT_THAT(a, HasSubstr(row));
    // Only what was drawn: the sample level has no lava and no sky. The beams' rows give each
    // colour drawn, in that colour, and how many.
    EXPECT_THAT(a, Not(HasSubstr(">lava<")));
    EXPECT_THAT(a, Not(HasSubstr(">sky<")));
    EXPECT_THAT(a, HasSubstr("stroke=\"#00ff00\" stroke-width=\"2\"/><text x=\""));  // a swatch, then its row
    EXPECT_THAT(a, HasSubstr(">beams sent to you: 120 in 0 255 0</text>"));
    EXPECT_THAT(a, HasSubstr(">beams sent to you: 1 in 255 0 0</text>"));
    EXPECT_THAT(a, HasSubstr(">beams sent to you: 1 in 255 255 255</text>"));
    EXPECT_THAT(c, Not(HasSubstr(">beams sent to you: 1 in 255 255 255</text>")));
    EXPECT_THAT(d, Not(HasSubstr(">beams sent to you:")));
    EXPECT_THAT(a, HasSubstr("<g class=\"grid\""));
    EXPECT_THAT(a, HasSubstr(">grid: 128 units a square</text>"));
    // Ten boxes of twelve beams, the player's eye beam and the locate beam.
    const std::string sent = "122";
    size_t beams = 0;
    for (size_t at = r.output.find("[beam] "); at != std::string::npos; at = r.output.find("[beam] ", at + 1)) ++beams;
    EXPECT_EQ(std::to_string(beams), sent);
    EXPECT_THAT(a, HasSubstr(">beams alive at time 1.5: " + sent + "</text>"));
    EXPECT_THAT(b, HasSubstr("stroke=\"#ffffff\""));
    EXPECT_THAT(b, HasSubstr(">beams alive at time 11.4: " + sent + "</text>"));
    EXPECT_THAT(c, Not(HasSubstr("stroke=\"#ffffff\"")));
    EXPECT_THAT(c, HasSubstr("stroke=\"#00ff00\""));
    EXPECT_THAT(c, HasSubstr(">beams whose life has ended: 1</text>"));
    EXPECT_THAT(d, Not(HasSubstr("class=\"beam\"")));
    EXPECT_THAT(d, HasSubstr(">beams alive at time 31.6: 0</text>"));
    EXPECT_THAT(d, HasSubstr(">beams whose life has ended: " + sent + "</text>"));

    const float width = Attribute(a, "width") - 250.0f, height = Attribute(a, "height");
    std::vector<LabelBox> boxes = Labels(a);
    ASSERT_GE(boxes.size(), 13u);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const LabelBox &l = boxes[i];
        EXPECT_TRUE(l.left >= 0 && l.right <= width && l.top >= 0 && l.bottom <= height)
            << l.text << " leaves the level";
        for (size_t j = 0; j < i; ++j) {
            const LabelBox &o = boxes[j];
            EXPECT_FALSE(l.left < o.right && o.left < l.right && l.top < o.bottom && o.top < l.bottom)
                << l.text << " overlaps " << o.text;
        }
        // Nor does a name cover a player, a point entity or a small box (the crowbar's name lay on
        // the start, the headcrab's on the ladder).
        for (const LabelBox &m : Marks(a))
            EXPECT_FALSE(l.left < m.right && m.left < l.right && l.top < m.bottom && m.top < l.bottom)
                << l.text << " covers " << m.text;
    }
    // Walls and floors in colours of their own.
    EXPECT_THAT(a, HasSubstr("fill=\"#666\" fill-opacity=\"0.6\""));
    EXPECT_THAT(a, HasSubstr("fill=\"#ddd\" fill-opacity=\"0.6\""));
}

#endif

#if defined(QUORBEX_SANDBOX_PROGRAM) && defined(QUORBEX_SANDBOX_LINE_EDITING)

// The program at a pseudo-terminal, started in a folder and typed at as a user types.
class Terminal {
public:
    Terminal(const std::vector<std::string> &args, const std::string &folder) {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        const std::string slave = ptsname(master_);
        pid_ = fork();
        if (pid_ == 0) {
            setsid();
            int fd = open(slave.c_str(), O_RDWR);
            dup2(fd, 0), dup2(fd, 1), dup2(fd, 2);
            if (fd > 2) close(fd);
            close(master_);
            if (chdir(folder.c_str()) != 0) _exit(126);
            setenv("TERM", "xterm", 1);
            std::vector<char *> argv;
            for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
            argv.push_back(nullptr);
            execv(argv[0], argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    bool Started() const { return master_ >= 0 && pid_ > 0; }
    void Type(const std::string &keys) {
        EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    // Reads until the output seen so far holds text after the last mark; false after 10 s.
    bool WaitFor(const std::string &text) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (output_.find(text, mark_) == std::string::npos) {
            using std::chrono::milliseconds;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p{master_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            ssize_t n = read(master_, buffer, sizeof(buffer));
            if (n <= 0) return false;
            output_.append(buffer, static_cast<size_t>(n));
        }
        mark_ = output_.find(text, mark_) + text.size();
        return true;
    }
    // The status the program ended with; -1 when it did not end within 10 s.
    int Wait() {
        for (int i = 0; i < 1000; ++i) {
            int status = 0;
            char buffer[4096];
            pollfd p{master_, POLLIN, 0};
            while (poll(&p, 1, 0) > 0 && read(master_, buffer, sizeof(buffer)) > 0) {
            }
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            usleep(10000);
        }
        return -1;
    }
    const std::string &Output() const { return output_; }

private:
    int master_ = -1;
    pid_t pid_ = -1;
    std::string output_;
    size_t mark_ = 0;
};

// Types keys, then waits for what they show and for the next prompt.
bool Enter(Terminal &t, const std::string &keys, const std::string &shows) {
    t.Type(keys);
    return t.WaitFor(shows) && t.WaitFor("] ");
}

TEST_F(ConsoleProgram, TerminalLinesHaveHistoryKeptInAFileAndCompletion) {
    const std::string history = (dir / "history").string();
    const std::vector<std::string> args = {
        QUORBEX_SANDBOX_PROGRAM, "--no-startup", "--run-dir", run.string(), "--history", history};
    const std::string up = "\x1b[A";
    fs::create_directories(start / "maps-of-mine");
    std::ofstream(start / "maps-of-mine" / "own.map") << ReadFile(FixturePath("console/bare.map"));
    fs::create_directories(run / "valve");
    std::ofstream(run / "valve" / "shadowed.cfg") << "echo shadowed from the game directory\n";
    {
        Terminal t(args, start.string());
        ASSERT_TRUE(t.Started());
        ASSERT_TRUE(t.WaitFor("] ")) << t.Output();
        ASSERT_TRUE(Enter(t, "echo first line\r", "\nfirst line\r\n")) << t.Output();
        ASSERT_TRUE(Enter(t, "echo second line\r", "\nsecond line\r\n")) << t.Output();
        // Up twice goes back to the first line; Enter runs it again.
        ASSERT_TRUE(Enter(t, up + up + "\r", "\nfirst line\r\n")) << t.Output();
        // Tab completes a plugin variable and a sandbox command from their first letters.
        ASSERT_TRUE(Enter(t, "hook_disp\t\r", "\"hook_dispatch\" is \"0\"")) << t.Output();
        // Later words complete to file names: from the start folder, folder by folder, and for
        // exec also from the game directory; after a ';' a new command begins.
        ASSERT_TRUE(Enter(t, "map maps-of\town\t\r", "map own loaded from ")) << t.Output();
        ASSERT_TRUE(Enter(t, "exec shad\t\r", "shadowed from the game directory")) << t.Output();
        ASSERT_TRUE(Enter(t, "echo a; disc\t 7\r", "disconnect: no client in slot 7")) << t.Output();
        t.Type("quit\r");
        EXPECT_EQ(t.Wait(), 0) << t.Output();
        EXPECT_THAT(t.Output(), Not(HasSubstr("Unknown command")));
    }
    // A new session finds the lines of the last one: quit is the last, the disconnect before it.
    Terminal t(args, start.string());
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.WaitFor("] ")) << t.Output();
    ASSERT_TRUE(Enter(t, up + up + "\r", "disconnect: no client in slot 7")) << t.Output();
    t.Type("\x04");  // Ctrl-D leaves
    EXPECT_EQ(t.Wait(), 0) << t.Output();
}

// Typed UTF-8 reaches the line whole, whatever the locale the program was started in (the C
// locale too, where the line-editing library would drop every accented letter).
TEST_F(ConsoleProgram, TerminalLinesTakeUtf8) {
    for (const char *locale : {"LC_ALL=C", "LANG=C.UTF-8"}) {
        const std::vector<std::string> args = {"/usr/bin/env", locale,      QUORBEX_SANDBOX_PROGRAM,
                                               "--no-startup", "--step",    "--run-dir",
                                               run.string(),   "--history", (dir / "history").string()};
        Terminal t(args, start.string());
        ASSERT_TRUE(t.Started());
        ASSERT_TRUE(t.WaitFor("] ")) << t.Output();
        ASSERT_TRUE(Enter(t,
                          "echo caf\xc3\xa9 \xe2\x82\xac"
                          "5 \xe6\x97\xa5\xe6\x9c\xac\r",
                          "\ncaf\xc3\xa9 \xe2\x82\xac"
                          "5 \xe6\x97\xa5\xe6\x9c\xac\r\n"))
            << locale << "\n"
            << t.Output();
        t.Type("quit\r");
        EXPECT_EQ(t.Wait(), 0) << t.Output();
    }
}

// The server time that status shows in the output after the last mark.
float StatusTime(Terminal &t) {
    t.Type("status\r");
    if (!t.WaitFor("map: sample, time ")) return -1.0f;
    const float time = std::strtof(t.Output().c_str() + t.Output().rfind("map: sample, time ") + 18, nullptr);
    return t.WaitFor("] ") ? time : -1.0f;
}

// At a terminal beams show as a line a frame; Ctrl-C stops a long frame run, and at the prompt
// it stops the server's frames (the traces with them) without ending the program.
TEST_F(ConsoleProgram, AtATerminalCtrlCStopsARunOrTheFramesAndBeamsShowAsALineAFrame) {
    const std::vector<std::string> args = {
        QUORBEX_SANDBOX_PROGRAM,    "--no-startup", "--run-dir", run.string(), "--history",
        (dir / "history").string(), "--fps",        "100"};
    Terminal t(args, start.string());
    ASSERT_TRUE(t.Started());
    ASSERT_TRUE(t.WaitFor("] ")) << t.Output();
    ASSERT_TRUE(Enter(t, "asearch 600\r", "End of list")) << t.Output();
    ASSERT_TRUE(t.WaitFor("[beams] ")) << t.Output();
    EXPECT_TRUE(t.WaitFor(" colour 0 255 0 life 2000")) << t.Output();
    EXPECT_THAT(t.Output(), Not(HasSubstr("[beam] (")));
    ASSERT_TRUE(Enter(t, "beams\r", "beams: summary (one line a frame: how many, of which colour and life)"))
        << t.Output();

    t.Type("echo go; frame 1000000\r");
    ASSERT_TRUE(t.WaitFor("\ngo\r\n")) << t.Output();
    t.Type("\x03");
    ASSERT_TRUE(t.WaitFor("frame: interrupted after ")) << t.Output();
    ASSERT_TRUE(t.WaitFor(" of 1000000, server time ")) << t.Output();
    ASSERT_TRUE(t.WaitFor("] ")) << t.Output();

    t.Type("\x03");
    ASSERT_TRUE(t.WaitFor("server paused (Ctrl-C): frames run only as frame N asks; pause runs them again"))
        << t.Output();
    const float paused = StatusTime(t);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(StatusTime(t), paused) << t.Output();
    ASSERT_TRUE(Enter(t, "pause\r", "server running again")) << t.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_GT(StatusTime(t), paused) << t.Output();
    t.Type("quit\r");
    EXPECT_EQ(t.Wait(), 0) << t.Output();
}

#elif defined(QUORBEX_SANDBOX_PROGRAM) && !defined(_WIN32)

TEST_F(ConsoleProgram, TerminalLinesHaveHistoryKeptInAFileAndCompletion) {
    GTEST_SKIP() << "quorbex-sandbox was built without libedit (Debian: libedit-dev): lines are read plainly";
}
TEST_F(ConsoleProgram, AtATerminalCtrlCStopsARunOrTheFramesAndBeamsShowAsALineAFrame) {
    GTEST_SKIP() << "quorbex-sandbox was built without libedit (Debian: libedit-dev): lines are read plainly";
}
TEST_F(ConsoleProgram, TerminalLinesTakeUtf8) {
    GTEST_SKIP() << "quorbex-sandbox was built without libedit (Debian: libedit-dev): lines are read plainly";
}

#endif

}  // namespace
}  // namespace tests
