// The sandbox console: the commands a game or a player would give, on top of the engine's.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "../sandbox.h"

namespace sandbox::console {

// Where the console finds the files a user names. Every path is absolute.
struct Paths {
    std::string start;    // the folder the sandbox was started in: user paths are taken from it
    std::string run;      // the server's current folder, which holds the game directory
    std::string gameDir;  // the game directory on disk: exec looks there first
    std::string maps;     // the sample maps: "map NAME" finds NAME.map there
};

// How the console shows the beams sent: a line each, one line a frame saying how many of
// which colour and life, or not at all.
enum class BeamDisplay { Full, Summary, Off };

struct Console {
    sandbox::Server &sv;
    Paths paths;
    bool quit = false;
    bool registered = false;  // its commands are the engine's typed commands (the first RunLine)
    int execDepth = 0;
    BeamDisplay beamDisplay = BeamDisplay::Full;
    bool stepping = true;  // frames run only when a line asks (--step); else in real time between lines
    bool paused = false;   // real-time frames stopped (pause, Ctrl-C at the prompt)
    std::function<void()> frameDone = nullptr;    // after each frame a command runs: the beam summary
    std::function<bool()> interrupted = nullptr;  // Ctrl-C was pressed: a long run stops
};

// Runs one typed console line through the engine's console: engine commands and variables
// first, then the sandbox's own, which the first line registers as the engine's typed commands
// (one console for a server at a time).
void RunLine(Console &console, const std::string &line);
// Runs every line of a config file found as exec finds it; gives false when there is none.
bool ExecFile(Console &console, const std::string &name);

// Whether a picture's file name ends in .svg (in any case).
bool IsSvgName(const std::string &name);
// A path typed by the user, taken from the start folder; empty stays empty.
std::string FromStart(const Paths &paths, const std::string &name);
// The config file exec runs: NAME in the game directory, else NAME from the start folder.
// Empty when neither exists.
std::string FindConfig(const Paths &paths, const std::string &name);
// The map file "map NAME" loads: NAME (or NAME.map) from the start folder, else NAME.map among
// the sample maps. Empty when none exists.
std::string FindMap(const Paths &paths, const std::string &name);

// The names a console line may start with: the engine's commands and variables (the plugin's
// among them) and the sandbox's own commands, sorted.
std::vector<std::string> CommandNames(sandbox::Server &sv);
// What the word being typed may become: the first word of a command a command or variable
// name; a later one a word of the command's own where it has a fixed set (tracehull's hulls,
// meta's subcommands, 0 and 1 for a switch, spawn's classes), else a file name from the start
// folder (for exec, folders and .cfg files, the game directory's first; for map also the
// sample maps' names), a folder's name ending in '/'.
std::vector<std::string> Completions(Console &console, const std::string &line, size_t start, const std::string &word);

}  // namespace sandbox::console
