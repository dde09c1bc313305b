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

// The game's players (players.cpp): put at a player start, hurt by TakeDamage (which honours
// takedamage) and by a hard landing, killed, and spawned again at a player start.
// Falls faster than this hurt on landing; one at the fatal speed takes 100 health.
constexpr float kMaxSafeFallSpeed = 580.0f;
constexpr float kFatalFallSpeed = 1024.0f;
constexpr int DMG_GENERIC = 0;
constexpr int DMG_FALL = 1 << 5;
// A dead player comes back when it presses attack, jump or use after this long, or after the
// longer time in any case.
constexpr float kRespawnDelay = 1.0f;
constexpr float kForcedRespawnDelay = 5.0f;

// Sets a player up for life and puts it at the level's player start: health, damage and
// movement, the standing box, the view of the start's angles (fixangle).
void SpawnPlayer(edict_t *pent);
// Hurts an entity as the game's TakeDamage does: nothing when its takedamage is DAMAGE_NO;
// else its health goes down by the damage, and at 0 or below it is killed. Gives whether it
// took the damage.
bool TakeDamage(edict_t *victim, edict_t *inflictor, float damage, int damageBits);
// When a player died, which its respawn waits from (a kill, a hurt).
void NoteDeath(edict_t *pent);
// A dead player's respawn, before its move; the falling damage of a landing, after it.
void PlayerPreThink(edict_t *pent);
void PlayerPostThink(edict_t *pent);
// The game's server command "hurt ENTITY DAMAGE".
void HurtCommand();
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
