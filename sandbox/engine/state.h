// The engine's state, for the engine's own files (engine/ and engine/fs/) alone.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../recorder.h"
#include "engine.h"

namespace sandbox {

constexpr size_t kStringPoolSize = 4u << 20;  // fixed: pStringBase never moves

// One entity of a saved game: the engine's table entry and what the game wrote.
struct SavedEntity {
    int index;
    string_t classname;
    std::vector<unsigned char> data;
};

// A query of a client's variable, waiting for the client's answer.
struct CvarQuery {
    int client;
    std::string name;
    bool withId;  // QueryClientCvarValue2: answered with the request id
    int requestID;
};

struct MoveState;  // the players' movement (moves.h)

// The engine's state: the entities in one array laid out as edict_t, the string pool, the
// globals, console variables and commands, the message being written, the clients and their
// buffers, precaching, the saved game and the file buffers lent.
struct EngineState {
    globalvars_t globals{};
    std::unique_ptr<edict_t[]> edicts;
    std::unique_ptr<char[]> stringPool;
    size_t stringPoolUsed = 0;
    std::unordered_map<std::string, string_t> stringIndex;

    cvar_t *cvarList = nullptr;                                          // the engine's list, sorted by name
    std::map<const cvar_t *, std::unique_ptr<std::string>> cvarStrings;  // engine-owned texts
    std::vector<std::unique_ptr<cvar_t>> ownCvars;                       // variables of the engine itself
    std::vector<std::unique_ptr<std::string>> ownCvarNames;
    std::vector<CommandEntry> commands;
    std::vector<TypedCommand> typedCommands;  // the console program's, for typed lines alone
    std::function<std::string(const std::string &)> typedUnknown;  // a typed line's unknown word
    std::vector<std::string> cvarRegistrations;  // each record as it arrived: name, text, flags, value, next
    std::string registrationOrder;               // "command NAME" and "cvar NAME" lines, in order
    std::vector<std::string> argv;
    std::string args;

    bool messageOpen = false;
    Message current;
    int frameNumber = 0;
    double realtime = 0.0;                   // the network clock: the frame times run, never reset
    std::vector<std::string> commandBuffer;  // console lines that run at the start of the next frame
    std::vector<UserMessage> userMessages;   // type 64 + position

    std::vector<ClientSlot> clients;  // index 1..maxClients
    std::vector<std::string> precached;
    bool gameInitialised = false;
    bool spawning = false;  // precaching allowed
    bool active = false;    // the game was activated after the map's spawns
    std::string mapName;
    std::string savedMap;  // the last save: its map and, per entity, its slot, class and the game's data
    std::vector<SavedEntity> savedEntities;
    std::map<const void *, size_t> lentBuffers;  // file buffers handed out and not yet freed
    std::vector<CvarQuery> cvarQueries;          // asked of clients, answered at the next frame
    std::shared_ptr<MoveState> moves;            // made at its first use (TheMoves())
    // The server's info (entity 0's buffer) and the engine's local info (a null entity's).
    char serverInfo[512] = {};
    char localInfo[32768] = {};
    std::vector<std::string> events;  // precached events: index 1 + position
};

// The state of the one engine.
EngineState &TheEngine();

}  // namespace sandbox
