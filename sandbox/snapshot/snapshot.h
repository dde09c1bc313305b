// The snapshot: the level seen from above as an SVG picture, drawn from what the server shows.
#pragma once

#include <string>

#include "../sandbox.h"

namespace sandbox {

// Writes the top view of the level with the entities and the local player's beams still alive.
bool WriteSnapshot(Server &sv, const std::string &path, std::string *error);

}  // namespace sandbox
