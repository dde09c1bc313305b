// The sandbox console: the commands a game or a player would give, on top of the engine's.
#pragma once

#include <string>
#include <vector>

#include "sandbox/sandbox.h"

namespace sbc {

struct Console {
    sandbox::Server &sv;
    bool quit = false;
    int execDepth = 0;
};

// Runs one console line: engine commands and variables first, then the sandbox's own.
void RunLine(Console &console, const std::string &line);
// Runs every line of a config file; gives false when it cannot be read.
bool ExecFile(Console &console, const std::string &path);
// Writes the top view of the level with the entities and the local player's beams.
bool WriteSnapshot(sandbox::Server &sv, const std::string &path, std::string *error);

}  // namespace sbc
