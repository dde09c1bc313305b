// The players' movement as the engine runs it: user commands (usercmd.cpp) and the move each
// hands the game's pfnPM_Move, with the callbacks that serve it on the world (playermove.cpp).
#pragma once

#include <memory>
#include <vector>

#include "../../sdk/pmove.h"
#include "../sandbox.h"

namespace sandbox {

struct MoveState {
    std::unique_ptr<playermove_t> move = std::make_unique<playermove_t>();  // one, filled for each move
    movevars_t movevars{};
    int currentPlayer = -1;       // pfnGetCurrentPlayer: the slot index whose command runs, or -1
    unsigned int randomSeed = 0;  // what the simulated clients' commands carry, one after another
    std::vector<int> nearby;      // the entities near the player of the move being filled
};
MoveState &TheMoves();

// At each map's start: the player hulls from the game's pfnGetHullBounds (the engine's own
// where it gives none), then the game's pfnPM_Init.
void InitPlayerMovement(ServerState &sv);
// One user command of the client in slot index, as the engine runs a client's: a command over
// 50 ms as two halves (the second without the impulse), each from CmdStart to CmdEnd.
void RunUserCommand(ServerState &sv, int index, const usercmd_t &cmd, unsigned int randomSeed);
// The movement of one command: the move filled from the player's entity, the game's
// pfnPM_Move(move, 1), and what it gives copied back; gives the move for the touches.
const playermove_t &MovePlayer(ServerState &sv, edict_t *player, const usercmd_t &cmd, float frametime, double time);
// Each connected client that is in the game and is no bot sends one command a frame, as its
// settings say, over the frame's time.
void RunClientCommands(ServerState &sv);
}  // namespace sandbox
