// The sandbox's game DLL: a small game that spawns map entities, sets up players, registers
// user messages and answers texture types. It calls the engine through the host, as a real
// game DLL behind Metamod does, so the plugin's engine hooks see its calls.
#pragma once

#include <cstddef>
#include <vector>

#include "../sandbox.h"

// The engine's save data as the sandbox passes it to the game: a save writes the entity's
// bytes to pWrite; a restore reads them from pRead, starting at readPos.
struct SAVERESTOREDATA {
    std::vector<unsigned char> *pWrite = nullptr;
    const std::vector<unsigned char> *pRead = nullptr;
    size_t readPos = 0;
};

namespace sandbox {

// The engine table the game uses: the host's routed table.
enginefuncs_t &GameEngine();

// The engine's touches at each frame: every trigger whose box meets the box of a solid entity
// is touched by it (the game's Touch through the host).
void TouchTriggers(ServerState &server);

// The game's doors: the direction and speed set at spawn; a use starts the door to its other
// position, each think moves it a step. Use and think give false for an entity that is no door.
// A button, used, uses the doors its target names.
void SpawnDoor(edict_t *pent);
bool UseDoor(edict_t *pent);
bool UseButton(edict_t *pent);
bool ThinkDoor(edict_t *pent);

// The player's hull and eye height.
constexpr float kPlayerHalfWidth = 16.0f;
constexpr float kPlayerHalfHeight = 36.0f;
constexpr float kPlayerEyeHeight = 28.0f;

}  // namespace sandbox
