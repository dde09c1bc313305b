// The sandbox's game DLL: a small game that spawns map entities, sets up players, registers
// user messages and answers texture types. It calls the engine through the host, as a real
// game DLL behind Metamod does, so the plugin's engine hooks see its calls.
#pragma once

#include "../sandbox.h"

namespace sb {

// The engine table the game uses: the host's routed table.
enginefuncs_t &GameEngine();

// The player's hull and eye height.
constexpr float kPlayerHalfWidth = 16.0f;
constexpr float kPlayerHalfHeight = 36.0f;
constexpr float kPlayerEyeHeight = 28.0f;

}  // namespace sb
