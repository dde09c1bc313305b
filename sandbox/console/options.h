// quorbex-sandbox's options: what the command line sets, and the run folder and paths it makes.
#pragma once

#include <string>
#include <vector>

#include "console.h"

namespace sandbox::console {

// A path compiled in as the build saw it. On Windows a path without a drive (that of a cross
// build) lies on the drive of the program itself, wherever the program was started.
std::string BuildPath(const std::string &path);

struct Settings {
    sandbox::Options options;
    std::vector<std::string> plugins;  // --plugin's, in load order, after the plugins.ini's
    std::string pluginsIni;            // none and no --plugin: the plugin built with the program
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

// Says what went wrong with the command line or the run folder and ends the program (status 2).
[[noreturn]] void Fail(const std::string &text);
// Reads the options; gives false, having said why, for an unknown one.
bool ParseArgs(int argc, char **argv, Settings *s);
// Takes the user's paths from the start folder and sets up the run folder: the one holding
// the game directory the user named, or one with a copy of the sample game directory, where
// the files the user deleted are put back and those the user made are kept.
Paths SetUpPaths(Settings *s);

}  // namespace sandbox::console
