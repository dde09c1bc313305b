// The sandbox's game DLL: a small game that spawns map entities, sets up players, registers
// user messages and answers texture types. As a real game DLL it sees only what it is handed:
// the engine's table (the host's, so the plugin's engine hooks see its calls) and the engine's
// globals; and, from the sandbox, where to report what a real game would crash on.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "../../sdk/current.h"
#include "../../sdk/savedata.h"


namespace sandbox {

// What the game is handed when it is loaded.
struct GameSetup {
    const enginefuncs_t *engine;  // copied, as a game copies the table it is given
    globalvars_t *globals;
    bool hasSayText;                                 // whether it registers "SayText"
    std::function<void(const std::string &)> fault;  // what a real game would crash on
};
void GiveFnptrsToGame(const GameSetup &setup);
// The game's own functions, for the host to route the engine's calls through the plugin.
void FillGameTable(DLL_FUNCTIONS *table);
// The game's newer table: the answers to client variable queries, which the game ignores.
void FillNewGameTable(NEW_DLL_FUNCTIONS *table);

// The engine table the game uses: its copy of the table it was handed; the globals it was
// handed, and a text of the string pool they lead to.
enginefuncs_t &GameEngine();
globalvars_t &GameGlobals();
const char *GameString(string_t offset);

// The game's doors: the direction and speed set at spawn; a use starts the door to its other
// position, each think moves it a step. Use and think give false for an entity that is no door.
// A button, used, uses the doors its target names.
void SpawnDoor(edict_t *pent);
bool UseDoor(edict_t *pent);
bool UseButton(edict_t *pent);
bool ThinkDoor(edict_t *pent);

// The game's log line of a player, "NAME<USERID><AUTHID><TEAM>" WHAT, and the id the engine
// gave one of its user messages (0: not registered).
void GameLogPlayer(edict_t *pent, const char *name, const char *team, const char *what);
int GameMessageId(const char *name);

// What a player types that is not the engine's (say, say_team; any other is answered as
// unknown), and the player's kill command (game/commands.cpp).
void ClientCommand(edict_t *pEntity);
void ClientKill(edict_t *pEntity);

// The player's hull and eye height.
constexpr float kPlayerHalfWidth = 16.0f;
constexpr float kPlayerHalfHeight = 36.0f;
constexpr float kPlayerEyeHeight = 28.0f;

}  // namespace sandbox
