// quorbex-sandbox's options and its run folder.
#if defined(_WIN32)
#include <windows.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "options.h"

namespace sandbox::console {

namespace fs = std::filesystem;

namespace {

// Turns the command line into a Settings, then into absolute paths and a folder the server can run
// in. ParseArgs comes first and only records values and checks their form, without touching the
// disk. SetUpPaths then resolves the recorded names against the start folder, checks the files the
// run depends on, fills the game directory and last changes the process's current folder, so a
// relative name has to be resolved before that point. Bad values and unusable folders end the
// program through Fail, while an unknown option comes back to the caller as false.
void Usage() {
    std::printf(
        "usage: quorbex-sandbox [options]\n"
        "File names are taken from the folder the program is started in.\n"
        "  --plugin FILE        a plugin library (default, without --plugins-ini: the one built with this\n"
        "                       program); repeated, several, loaded and called in that order\n"
        "  --plugins-ini FILE   the plugins of a Metamod plugins.ini (\"linux PATH [DESCRIPTION]\" or\n"
        "                       \"win32 PATH [DESCRIPTION]\" lines, ; and // comments), loaded before\n"
        "                       those of --plugin\n"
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

// Copies the sample's files that the game directory lacks, its folders too; a file there is
// kept. Never fs::copy: before it copies into a folder or a file that exists, the Windows C++
// library tests whether the two are one by device and inode number, and with no inode numbers
// there (always 0) any two of one drive are "the same", an error ("File exists"); copy_file is
// called only for a file that is not there.
void CopyMissing(const fs::path &from, const fs::path &to, std::error_code &ec) {
    for (fs::recursive_directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        // The entry's place below the source is rebuilt below the target: with from /s/game and to
        // /r/valve, /s/game/maps/a.cfg becomes /r/valve/maps/a.cfg.
        const fs::path target = to / it->path().lexically_relative(from);
        // The walk gives a folder before its contents, so the folder exists by the time its files
        // are copied. For a file, a missing target leaves ec clear, so the last test of ec tells
        // "not there" from "could not be looked up"; only the first leads to a copy.
        if (it->is_directory(ec))
            fs::create_directories(target, ec);
        else if (!ec && !fs::exists(target, ec) && !ec)
            fs::copy_file(it->path(), target, ec);
    }
}

}  // namespace

std::string BuildPath(const std::string &path) {
    fs::path p(path);
#if defined(_WIN32)
    wchar_t self[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A length of 0 means the call failed and MAX_PATH that the name was cut short; in both cases
    // the path stays without a drive. Otherwise a program on D: turns /src/sample into
    // D:/src/sample.
    if (!p.has_root_name() && n > 0 && n < MAX_PATH) p = fs::path(self).root_name() / p;
#endif
    return p.lexically_normal().string();
}

// "MAJOR:MINOR", two numbers, as a host passes its version.
static bool IsInterfaceVersion(const std::string &text) {
    const size_t colon = text.find(':');
    auto digits = [](const std::string &part) {
        // One to four digits and nothing else, so signs, spaces and empty parts are refused.
        return !part.empty() && part.size() <= 4 && part.find_first_not_of("0123456789") == std::string::npos;
    };
    // The split is at the first colon: 5:13 gives "5" and "13", while 5:13:2 fails because its
    // second part, "13:2", holds a colon.
    return colon != std::string::npos && digits(text.substr(0, colon)) && digits(text.substr(colon + 1));
}

[[noreturn]] void Fail(const std::string &text) {
    std::fprintf(stderr, "quorbex-sandbox: %s\n", text.c_str());
    std::exit(2);
}

// Options are handled from left to right and a repeated one overwrites the earlier value, so --fps
// 30 --ticrate 60 leaves 60, and --startup after --no-startup brings a config back. Only --plugin
// adds to a list.
bool ParseArgs(int argc, char **argv, Settings *s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            // Fail does not return, so the read of the next argument stays inside argv. That
            // argument is taken whatever it looks like: --map --step asks for a map named
            // "--step".
            if (i + 1 >= argc) Fail(a + " needs a value");
            // i is the loop's own counter, captured by reference; moving it here keeps the loop
            // from reading the value as an option.
            return argv[++i];
        };
        auto number = [&](int low, int high) {
            std::string text = value();
            char *end = nullptr;
            long n = std::strtol(text.c_str(), &end, 10);
            // Empty text needs its own test, since strtol then stops at the terminator just as it
            // does after a good number. The end test refuses 12x, and a number too big for long
            // comes back as the largest or smallest long, outside the ranges used here.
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
        else if (a == "--run-dir") {
            s->runDir = value();
            // SetUpPaths reads an empty runDir as "not given" and would quietly use the default
            // folder.
            if (s->runDir.empty()) Fail("--run-dir takes a folder; an empty one names none");
        }
        else if (a == "--gamedir")
            s->options.gameDirPath = value();
        else if (a == "--gamedir-name")
            s->options.gameDirName = value();
        else if (a == "--dedicated")
            s->dedicated = true;
        else if (a == "--interface") {
            s->options.interfaceVersion = value();
            if (!IsInterfaceVersion(s->options.interfaceVersion))
                Fail("--interface takes a version as MAJOR:MINOR, such as 5:13");
        }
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
        else if (a == "--script") {
            s->script = value();
            // An empty script means no script to the rest of the program, which would then wait on
            // the terminal or standard input.
            if (s->script.empty()) Fail("--script takes a file; an empty name names none");
        }
        else if (a == "--snapshot")
            s->snapshotAtExit = value();
        else if (a == "--history")
            s->history = value();
        else if (a == "--step")
            s->step = true;
        else if (a == "--fps" || a == "--ticrate") {
            s->fps = std::atof(value().c_str());
            // Written as a negated range so that NaN, which fails both comparisons, is refused
            // too; text that is no number gives 0 and is refused as well.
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

Paths SetUpPaths(Settings *s) {
    Paths paths;
    std::error_code ec;
    // Taken before the current folder changes below; FromStart and FindMap rely on start, and
    // FindMap on maps, so both are set first.
    paths.start = fs::current_path(ec).string();
    paths.maps = BuildPath(QUORBEX_SAMPLE_DIR);
    const std::string map = FindMap(paths, s->map);
    if (map.empty()) Fail("no map " + s->map + " (looked in " + paths.start + " and " + paths.maps + ")");
    s->map = map;
    if (s->plugins.empty() && s->pluginsIni.empty()) s->plugins.push_back(BuildPath(QUORBEX_DEFAULT_PLUGIN));
    // --plugin takes a path as given; a plugins.ini is the host's to read, and its lines the
    // host's to find (main.cpp).
    for (std::string &plugin : s->plugins) plugin = FromStart(paths, plugin);
    // FromStart leaves an empty name empty, so an option not given still reads as not given
    // afterwards.
    for (std::string *path : {&s->pluginsIni, &s->startup, &s->script, &s->snapshotAtExit, &s->history})
        *path = FromStart(paths, *path);
    if (!s->pluginsIni.empty()) {
        std::error_code ec;
        std::ifstream ini(s->pluginsIni);
        // Opening alone is not enough of a test: on some systems a folder opens as a stream
        // without error.
        if (!fs::is_regular_file(s->pluginsIni, ec) || !ini) Fail("cannot read " + s->pluginsIni);
    }
    // The script is read whole before anything runs: a folder or a missing file is an error at once.
    if (!s->script.empty()) {
        std::error_code ec;
        // Tested before the general check, which would also refuse a folder but say that there is
        // no such file.
        if (fs::is_directory(s->script, ec)) Fail("cannot read " + s->script + ": it is a folder, not a script");
        std::ifstream script(s->script);
        if (!fs::is_regular_file(s->script, ec) || !script) Fail("cannot read " + s->script + ": no such file");
    }
    if (!s->options.gameDirPath.empty()) {
        if (!s->runDir.empty()) Fail("give --gamedir or --run-dir, not both");
        paths.gameDir = FromStart(paths, s->options.gameDirPath);
        // The server runs beside the game directory: /srv/hl/valve gives the run folder /srv/hl.
        // In this branch nothing is created or copied, so the user's directory stays as it is.
        paths.run = fs::path(paths.gameDir).parent_path().string();
    } else {
        paths.run = s->runDir.empty() ? BuildPath(QUORBEX_RUN_DIR) : FromStart(paths, s->runDir);
        paths.gameDir = (fs::path(paths.run) / s->options.gameDirName).lexically_normal().string();
        // This makes the run folder too, as a parent. It must come before the copy, because the
        // walk in CopyMissing gives only what lies below the sample folder, not that folder
        // itself.
        fs::create_directories(paths.gameDir, ec);
        if (!ec) CopyMissing(BuildPath(QUORBEX_SAMPLE_GAMEDIR), paths.gameDir, ec);
        if (ec) Fail("cannot make the run folder " + paths.run + ": " + ec.message());
    }
    // Written back so that the server, built from these options after this call, gets the absolute
    // path in either case.
    s->options.gameDirPath = paths.gameDir;
    // From here on a relative name means the run folder; paths.start still holds the old one for
    // names typed later.
    fs::current_path(paths.run, ec);
    if (ec) Fail("cannot enter the run folder " + paths.run);
    // One history for every run of this build, wherever its server runs.
    if (s->history.empty()) {
        const fs::path buildRun = BuildPath(QUORBEX_RUN_DIR);
        // With --run-dir or --gamedir nothing above has made this folder. A failure here does not
        // stop the start.
        fs::create_directories(buildRun, ec);
        s->history = (buildRun / ".quorbex_history").string();
    }
    return paths;
}

}  // namespace sandbox::console
