// The engine's public face: the records of it others read (a client's slot, a command, a user
// message) and the Engine itself, whose state only the engine's own files see (engine/state.h).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../sdk/current.h"

namespace sandbox {

// What a simulated client's commands say, one a frame, kept until changed: its view angles,
// its forward, side and up speeds and its buttons (IN_JUMP, IN_DUCK...); an impulse goes with
// the next command only, as a client sends one for a key pressed.
struct ClientCommandSettings {
    float viewangles[3] = {0.0f, 0.0f, 0.0f};
    float forwardmove = 0.0f, sidemove = 0.0f, upmove = 0.0f;
    unsigned short buttons = 0;
    unsigned char impulse = 0;
};
// An info buffer of a client: "\key\value" pairs and the terminator.
constexpr size_t kInfoSize = 256;
constexpr size_t kMaxNameLength = 31;  // a client's name, as the engine keeps it

struct ClientSlot {
    bool connected = false;
    bool fakeClient = false;  // a bot: no packets, messages to it thrown away, dropped at a map change
    // Put in the server (the end of its ClientPutInServer): until then, from its ClientConnect on
    // and again from a level's end, a real client hears nothing and gets no packets.
    bool inGame = false;
    std::string address;
    // The client's info buffer and its physics info: fixed in the slot, so the pointer the
    // engine hands out stays the same for the connection; edited in place (engine/info.cpp).
    char info[kInfoSize] = {};
    char physinfo[kInfoSize] = {};
    std::string Info() const { return info; }
    unsigned voiceListening = 0;  // whom it hears: a bit for each sender's slot (bit 0 client 1)
    std::string menu;             // a menu's text so far, from the ShowMenu parts that said more comes
    // The client's network buffers, in wire bytes: the datagram (unreliable), which gathers from
    // one of its packets to the next, and the reliable buffer, which waits while the last
    // reliable payload sent is unacknowledged.
    int datagramBytes = 0;
    int pluginDatagramBytes = 0;  // of the datagram, what did not come through the game's table
    bool datagramOverflowed = false;
    int reliableBytes = 0;
    bool reliableOverflowed = false;
    bool reliableUnacknowledged = false;
    int acknowledgedByFrame = 0;
    // Packets: the client data and entity updates each packet carries before the datagram (a
    // stated number, as a crowded map's), when the last one went, the rate's clear time, and
    // the frames choked by the rate.
    int entityBytes = 0;
    bool sentPacket = false;
    double lastPacketTime = 0.0;
    double clearTime = 0.0;
    int chokes = 0;
    ClientCommandSettings commands;  // what its commands say (a bot's come from its plugin)
    double commandTime = 0.0;        // the time its commands have reached
};

// The engine's network limits, in wire bytes.
constexpr int kDatagramSize = 4000;
constexpr int kReliableSize = 3990;
constexpr int kPacketSize = 4000;       // time, client data, entity updates and datagram
constexpr int kPacketTimeBytes = 5;     // the time at the head of every packet
constexpr int kPacketHeaderBytes = 28;  // the UDP and IP headers, counted against the rate

struct CommandEntry {
    const char *name;  // kept as given: the registrant's text
    void (*function)();
};

// A command of the console program that a user types: run only from a typed line (never from
// the command buffer or a plugin's pfnServerCommand, to which its name is unknown), after the
// engine's commands and variables. It gives false to end the rest of the line (quit).
struct TypedCommand {
    std::string name;
    std::function<bool(const std::vector<std::string> &words)> run;
};

// A file the engine's file cache holds: its name as a plugin asks for it, its size, and the
// archive it is in ("" for a loose file).
struct CacheFile {
    std::string name;
    uint64_t size = 0;
    std::string archive;
};

struct UserMessage {
    std::string name;
    int size;
};

struct EngineState;

// The engine: the entities, strings, variables and commands, messages, clients and files. Its
// table is plain C functions, which reach the one engine's state through TheEngine().
class Engine {
public:
    Engine();
    ~Engine();
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;

    // The level and its frames (engine/frames.cpp): what the Server's methods of the same names
    // say; Spawn is the entity the game makes with its keys (Server::GameSpawn).
    bool LoadMap(const std::string &path);
    bool LoadMapText(const std::string &text, const std::string &name);
    edict_t *Spawn(const std::string &classname, const std::vector<std::pair<std::string, std::string>> &keys);
    edict_t *Connect(const std::string &name, const std::string &address);
    edict_t *ConnectBot(const std::string &name, const std::string &address);
    void Disconnect(edict_t *pClient);
    void RunFrames(int count);
    void SetTicrate(double framesPerSecond);
    double FrameTime();
    double UpdateInterval(int index);
    double Rate(int index);
    void SetUserInfo(int index, const std::string &key, const std::string &value);
    // The players' commands (engine/usercmd.cpp).
    void SetClientCommands(int index, const ClientCommandSettings &settings);
    // The console (engine/console.cpp).
    void QueueCommand(const std::string &line);
    void Exec(const std::string &line);
    bool ExecWords(const std::vector<std::string> &words);
    // A typed command, replacing one of the same name; and a typed line, which may run them.
    void AddTypedCommand(TypedCommand command);
    void ExecTyped(const std::string &line);
    // What a typed line shows for a word that names nothing (else "Unknown command: WORD").
    void SetTypedUnknown(std::function<std::string(const std::string &word)> line);
    // Saves (engine/saverestore.cpp) and the file buffers lent (engine/fs/files.cpp).
    bool SaveGame();
    bool LoadGame();
    void CheckLentBuffers();
    std::vector<CacheFile> CacheFiles() const;
    // Its records as the server's users read them (engine/reads.cpp).
    globalvars_t &Globals();
    const std::string &MapName() const;
    const ClientSlot &Client(int index) const;
    void SetClientInfo(int index, const std::string &info);
    void SetEntityBytes(int index, int bytes);
    const std::vector<UserMessage> &UserMessages() const;
    const std::vector<std::string> &Precached() const;
    const std::vector<CommandEntry> &Commands() const;
    const cvar_t *CvarList() const;
    const std::vector<std::string> &CvarRegistrations() const;
    const std::string &RegistrationOrder() const;
    int FrameNumber() const;
    double NetworkTime() const;
    const std::map<const void *, size_t> &LentBuffers() const;
    size_t StringPoolUsed() const;
    void TrimStringPool(size_t used);

private:
    friend EngineState &TheEngine();
    std::unique_ptr<EngineState> state_;
};

}  // namespace sandbox
