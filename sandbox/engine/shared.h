// What the engine's files share: the slots each fills, and the engine's steps another file takes.
#pragma once

#include "../sandbox.h"

namespace sandbox {


// Engine parts fill their slots of the engine table.
void FillEntitySlots(enginefuncs_t *t);
void FillConsoleSlots(enginefuncs_t *t);
void FillMessageSlots(enginefuncs_t *t);
void FillWorldSlots(enginefuncs_t *t);
void FillFileSlots(enginefuncs_t *t);
void FillClientSlots(enginefuncs_sdk_t *t);
void FillMoveSlots(enginefuncs_t *t);  // pfnRunPlayerMove, pfnGetCurrentPlayer
// The slots that differ where the game's calls reach the engine through the host: a message the
// game begins is the game's, one a plugin begins its own.
void FillGameCallSlots(enginefuncs_t *t);

// A client leaves: the game hears of it and its slot is emptied.
void DropClient(edict_t *pClient);
// One console line, split into commands and words, run as the console runs it (a typed one may
// also run the typed commands); and one command already split, false when no command or
// variable has its name.
void RunConsoleLine(const std::string &line, bool typed = false);
bool RunConsoleCommand(const std::vector<std::string> &words);

// An info buffer with one key set: its pair replaced in place, or added at the end.
std::string WithInfoKey(const std::string &info, const std::string &key, const std::string &value);
// The clients' answers to the variable queries made since the last: to the game's CvarValue.
void AnswerCvarQueries(ServerState &sv);

// A client signs on (before its ClientConnect, and at the old level's end at a map change): its
// buffers are emptied, and it hears nothing and gets no packets until it is in the game again.
void BeginSignOn(ClientSlot &slot);

// The end of a frame: a packet to each connected client whose time has come, from its datagram
// and reliable buffer.
void SendPackets();
// A packet to a client whose player's angles are fixed (fixangle) sets its view to them: its
// commands carry them from then on, and the flag is cleared.
void SendFixedAngles(int client);
// What the engine computes from a client's userinfo and the server's variables: the seconds
// between its packets and its rate (bytes a second).
double ClientUpdateInterval(int client);
double ClientRate(int client);

// The engine's touches at each frame: every trigger whose box meets the box of a solid entity
// is touched by it (the game's Touch through the host).
void TouchTriggers(ServerState &server);
// The same for one entity just linked: a player after its move.
void TouchTriggersOf(ServerState &server, edict_t *other);

// Links an entity after a move: the game sets its box through the host.
void LinkEntity(edict_t *pEntity);
void ClearEdict(edict_t *pEntity);
edict_t *AllocEdict();

}  // namespace sandbox
