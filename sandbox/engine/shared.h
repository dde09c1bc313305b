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
void FillInfoSlots(enginefuncs_sdk_t *t);
void FillClientCommandSlots(enginefuncs_sdk_t *t);
void FillPlayerSlots(enginefuncs_sdk_t *t);
void FillSoundSlots(enginefuncs_sdk_t *t);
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
// A command no command or variable took (see Server::NotACommand).
void RunUnknownCommand(const std::string &command, bool forward);
// A client sets one key of its userinfo, as its setinfo does: the game is told.
void SetClientUserInfo(int index, const std::string &key, const std::string &value);

// A client's typed line as the engine takes it (engine/clientcommands.cpp).
void RunClientLine(ServerState &sv, int client, const std::string &line);
// On a listen server a command of the client's (god, say, ...) is forwarded as the local
// player's line; false on a dedicated server, which has none.
bool ForwardToLocalPlayer(ServerState &sv, const std::vector<std::string> &words);
// The server commands the engine runs itself (kick, say, say_team, cmd); false for any other.
bool RunEngineCommand(ServerState &sv, const std::vector<std::string> &words);
// The variable deathmatch from maxplayers (at start), and the globals' game mode at each map.
void SetMaxPlayers(ServerState &sv);
void SetGameModeGlobals(ServerState &sv);
constexpr int kNotInDeathmatch = 2048;  // SF_NOTINDEATHMATCH: removed as a deathmatch level loads

// A message the engine makes itself (a print, a line for the client's console): recorded, in
// the client's buffer, shown as the client sees it.
void SendEngineMessage(const Message &m);
// What one message shows its clients: a line each in the transcript (engine/received.cpp).
void ShowReceived(const Message &m);
// The clients a message reaches: never a bot, which gets no packets.
std::vector<int> MessageReceivers(const Message &m);

// Info buffers, edited in place (engine/info.cpp): a key's value ("" when missing); a key
// removed; a key set as the engine sets it (false, with the engine's line, when refused; star
// keys allowed or not); a whole text put in, as far as it fits.
std::string InfoValue(const char *buffer, const char *key);
void InfoRemove(char *buffer, const char *key);
bool InfoSet(char *buffer, size_t size, const char *key, const char *value, bool starKeys);
void InfoAssign(char *buffer, size_t size, const std::string &text);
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
void FreeEdict(edict_t *pEntity);
// The end of a frame's physics: FL_KILLME entities freed, every modelindex checked.
void EndOfPhysics();
edict_t *AllocEdict();

}  // namespace sandbox
