// The sandbox: a strict simulated listen server (engine, Metamod-like host, a small game DLL,
// a world and a file system) that loads the built plugin library through its exported names.
// Only one server exists at a time: the engine's function table is plain C functions, so they
// reach their state through g_server.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "../src/host/host.h"
#include "recorder.h"
#include "world/world.h"

namespace sandbox {

// The two hosts in wide use answer some questions differently; the sandbox's host answers as one.
enum class HostStyle {
    MetamodP,  // names message type 23 "tempentity?"
    MetamodR,  // names it "svc_temp_entity"
};

struct Options {
    std::string interfaceVersion = "5:13";  // what the host passes to Meta_Query
    HostStyle hostStyle = HostStyle::MetamodP;
    PLUG_LOADTIME loadTime = PT_STARTUP;  // when the host attaches the plugin
    int maxClients = 8;
    int maxEntities = 512;
    std::string gameDirName = "valve";  // what pfnGetGameDir writes
    std::string gameDirPath;            // the game directory on disk; empty: the current directory
    bool gameHasSayText = true;         // whether the game registers "SayText"
    bool echo = false;                  // print console, chat, beams and faults as they happen
};

// An info buffer of a client: "\key\value" pairs and the terminator.
constexpr size_t kInfoSize = 256;

struct ClientSlot {
    bool connected = false;
    bool fakeClient = false;  // a bot: no packets, messages to it thrown away, dropped at a map change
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

// One entity of a saved game: the engine's table entry and what the game wrote.
struct SavedEntity {
    int index;
    string_t classname;
    std::vector<unsigned char> data;
};

struct UserMessage {
    std::string name;
    int size;
};

// A query of a client's variable, waiting for the client's answer.
struct CvarQuery {
    int client;
    std::string name;
    bool withId;  // QueryClientCvarValue2: answered with the request id
    int requestID;
};

// A table the host hands over or takes back, with guard space after it: a plugin built against
// a longer declaration than the host's writes there, and the host checks it after every query.
constexpr size_t kGuardBytes = 64 * sizeof(void *);
constexpr unsigned char kGuardByte = 0xA5;

template <typename T>
struct Guarded : T {
    unsigned char guard[kGuardBytes];
    Guarded() : T{} { Reset(); }
    // The table zeroed, the guard space refilled.
    void Reset() {
        static_cast<T &>(*this) = T{};
        for (unsigned char &b : guard) b = kGuardByte;
    }
    bool Intact() const {
        for (unsigned char b : guard)
            if (b != kGuardByte) return false;
        return true;
    }
    T &Table() { return *this; }
    const T &Table() const { return *this; }
};

// The plugin as the host holds it.
struct PluginSlot {
    int number = 0;  // in the host's list, as "meta list" shows it
    void *handle = nullptr;
    std::string copyPath;
    std::string sourcePath;  // the library as the host was given it
    std::string fullPath;    // and as a full path (GetPluginPath)
    plugin_info_t *info = nullptr;
    bool attached = false;
    bool attachAtMapChange = false;  // loaded while a map ran: attaches at the next map change
    bool paused = false;             // its hooks are skipped
    // The tables it filled, each of a current SDK's size, with guard space after it.
    Guarded<META_FUNCTIONS> metaFunctions;
    Guarded<DLL_FUNCTIONS> dllHooks;
    Guarded<DLL_FUNCTIONS> dllPostHooks;
    Guarded<NEW_DLL_FUNCTIONS> newDllHooks;
    Guarded<NEW_DLL_FUNCTIONS> newDllPostHooks;
    Guarded<enginefuncs_sdk_t> engineHooks;
    Guarded<enginefuncs_sdk_t> enginePostHooks;
    META_ATTACH_FN attach = nullptr;
    META_DETACH_FN detach = nullptr;
    std::vector<const cvar_t *> cvars;   // the host's copies of those the plugin registered at attach
    std::vector<const char *> commands;  // the host's copies of the names the plugin registered
};

// A variable registered through the host: the host's copy (name, text, flags, value), registered
// with the engine and kept for the server's life; a plugin that registers the name again finds it.
struct HostCvar {
    std::string name;
    std::string text;
    cvar_t record{};
};

// A command registered through the host: the engine knows it under this copy of the name, with
// the host's dispatcher, which calls the plugin's handler while there is one.
struct HostCommand {
    std::string name;
    void (*handler)() = nullptr;         // null once the plugin is unloaded
    struct PluginSlot *owner = nullptr;  // the plugin whose handler it is
};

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
    std::vector<std::string> cvarRegistrations;  // each record as it arrived: name, text, flags, value, next
    std::string registrationOrder;               // "command NAME" and "cvar NAME" lines, in order
    std::vector<std::string> argv;
    std::string args;

    bool messageOpen = false;
    Message current;
    bool gameMessageBegin = false;  // the message now beginning comes through the game's table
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
    // The server's info (entity 0's buffer) and the engine's local info (a null entity's).
    char serverInfo[512] = {};
    char localInfo[32768] = {};
    std::vector<std::string> events;  // precached events: index 1 + position
};

// An unload a plugin asked for through the host's utility table, done at the next frame's start.
struct PendingUnload {
    struct PluginSlot *slot;
    PLUG_LOADTIME now;
    PL_UNLOAD_REASON reason;
};

// The host's state: the plugin it loaded, its copies of what the plugin registered, the tables
// it makes (the plugin's and the game's engine table) and its per-call globals and utility table.
struct HostState {
    std::vector<std::unique_ptr<PluginSlot>> plugins;  // in load order
    PluginSlot *current = nullptr;                     // the plugin the host is loading or calling
    std::string lastPluginPath;                        // the library last loaded and queried
    std::vector<std::unique_ptr<HostCvar>> hostCvars;  // for the server's life
    std::vector<std::unique_ptr<HostCommand>> hostCommands;
    // Given to the plugin: the engine's, with the host's registrations (158 slots and guard space).
    Guarded<enginefuncs_sdk_t> pluginEngineTable;
    enginefuncs_sdk_t gameEngineTable{};  // given to the game: routed through the plugin's engine hooks
    Guarded<meta_globals_t> metaGlobals;
    Guarded<gamedll_funcs_t> gamedllFuncs;
    Guarded<mutil_funcs_sdk_t> metaUtil;               // the utility table at 5:13: 18 slots
    std::map<int, std::string> cvarQueries;            // client index: the variable asked of it, until it answers
    int lastRequestId = 0;                             // MakeRequestID's
    std::vector<struct PendingUnload> pendingUnloads;  // asked for through the utility table
    std::string gameInfoText[6];                       // GetGameInfo's answers, by tag
};

class Server;
extern Server *g_server;

// The server's parts as it composes them (the engine's state, the world, the host's state, the
// recorder, and the tables the parts hand one another), with the engine's interface that the
// host and the server use: faults, the console, entities, strings, variables, user messages.
// The engine and the host reach it through S() (engine/internal.h); the game and the world
// never do (tests/check_parts.sh); users of the sandbox see the Server's interface only.
struct ServerState {
    // Records a fault: a real engine or host would crash, drop a message or leak here.
    void Fault(const char *fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Appends text to the server console.
    void Print(const std::string &text);
    // Records a plugin's call of a slot the sandbox does not serve: "[UNSUPPORTED] NAME".
    void Unsupported(const char *slotName);

    // Engine records.
    edict_t *Edict(int index);
    int IndexOf(const edict_t *pEdict) const;
    bool OwnsEdict(const edict_t *pEdict) const;
    const char *String(string_t offset) const { return engine.stringPool.get() + offset; }
    string_t AllocString(const std::string &text);
    void SetCvar(const std::string &name, const std::string &value);
    cvar_t *FindCvar(const std::string &name);
    bool IsConnected(int index) const;
    int UserMsgId(const std::string &name) const;
    const UserMessage *UserMessageOf(int id) const;                  // a registered user message, or null
    void NoteGameMessageBegin() { engine.gameMessageBegin = true; }  // the host: this one comes from the game
    globalvars_t *GlobalsRecord() { return &engine.globals; }        // the engine's globals, as it hands them out
    edict_t *LocalPlayer();  // the first client connected from loopback, or null

    Options options;
    EngineState engine;  // the entities, strings, variables and commands, messages, clients, files
    World world;         // the map and the geometry, which sees the entities
    // The tables the parts hand one another: the engine's own, the game's own, and the game's as
    // the host routes it for the engine.
    enginefuncs_sdk_t engineTable{};      // the engine itself, at a current SDK's size
    DLL_FUNCTIONS gameDll{};              // the game's own functions
    DLL_FUNCTIONS engineToGame{};         // what the engine calls: routed through the plugin's game hooks
    NEW_DLL_FUNCTIONS gameNewDll{};       // the game's newer table
    NEW_DLL_FUNCTIONS engineToGameNew{};  // what the engine calls of it, routed the same way

    HostState host;     // the plugin and the host's tables and copies
    Recorder recorder;  // every record, each capped
};

class Server : private ServerState {
public:
    explicit Server(const Options &options = Options());
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Host: load the plugin library (a fresh copy of it), run query, attach and table queries.
    // Gives false when the library is unusable or the plugin refused.
    bool LoadPlugin(const std::string &libraryPath);
    // Host, in a running server ("meta load"): loads and queries the plugin now; attaches it now
    // when it may load at any time, else at the next map change. Gives false when it did not load.
    bool LoadPluginWhileRunning(const std::string &libraryPath);
    // Host: detach and unload. Gives false when the plugin refused to detach. The commands and
    // variables it registered stay with the engine: the host's copies.
    bool UnloadPlugin(PLUG_LOADTIME now = PT_ANYTIME, PL_UNLOAD_REASON reason = PNL_COMMAND);
    bool PluginLoaded() const { return !host.plugins.empty(); }
    // Host: detach and unload the plugin at this position of the list (meta unload).
    bool UnloadPluginAt(size_t position, PLUG_LOADTIME now = PT_ANYTIME, PL_UNLOAD_REASON reason = PNL_COMMAND);
    // Host: the plugins in load order; a paused one's hooks are skipped.
    const std::vector<std::unique_ptr<PluginSlot>> &Plugins() const { return host.plugins; }
    void SetPaused(size_t position, bool paused) { host.plugins.at(position)->paused = paused; }
    // Host: what GetGameInfo answers for the tag ("meta game").
    std::string GameInfo(ginfo_t tag);

    // Engine: load a map from a .map source file, or from its text; spawns its entities. At a
    // map change every bot is dropped and every other client signs on again (the game sees
    // ClientConnect, then ClientPutInServer), as the engine does.
    bool LoadMap(const std::string &path);
    bool LoadMapText(const std::string &text, const std::string &name);
    // Engine: connect a client; gives its entity, or null when refused or the server is full.
    // As a real engine does, the game gets "IP:port" for a client from the network: an address
    // without a port gets the client's default one (27005); "loopback" (the listen server's
    // own player) and an address that has a port stay as they are.
    edict_t *Connect(const std::string &name, const std::string &address);
    // A bot (a fake client, FL_FAKECLIENT): the game gets the address exactly as the code that
    // connects it passes it. The engine sends it nothing and drops it at a map change.
    edict_t *ConnectBot(const std::string &name, const std::string &address);
    void Disconnect(edict_t *pClient);
    // Server frames in the engine's order: the command buffer, the game's StartFrame, the
    // physics and every due think, then a packet to each client.
    void RunFrames(int count = 1);
    // A console line for the command buffer of the next frame, as a typed line waits for it.
    void QueueCommand(const std::string &line) { engine.commandBuffer.push_back(line); }
    // Console: one line, split into commands and words as a console does.
    void Exec(const std::string &line);
    // Runs one command already split into words; gives false for an unknown command.
    bool ExecWords(const std::vector<std::string> &words);
    // A command no command or variable took: an engine command the sandbox does not run is
    // recorded as "[UNSUPPORTED] engine command NAME"; with forward (a line typed at a listen
    // server's prompt) any other is the local player's, as the engine forwards it; else
    // "Unknown command: NAME".
    void NotACommand(const std::string &command, bool forward);
    // Client N types a line (the local player, another client or a bot): the engine runs its own
    // client commands; any other line, cut to 127 characters, goes to the game's ClientCommand
    // through the plugins' hooks, its words given by Cmd_Argc, Cmd_Argv and Cmd_Args.
    void ClientCommand(int index, const std::string &line);

    // What the server showed and recorded: taken, read or cleared there, with its listeners.
    Recorder &Records() { return recorder; }

    using ServerState::AllocString;
    using ServerState::Edict;
    using ServerState::FindCvar;
    using ServerState::IndexOf;
    using ServerState::IsConnected;
    using ServerState::LocalPlayer;
    using ServerState::OwnsEdict;
    using ServerState::SetCvar;
    using ServerState::String;
    using ServerState::UserMsgId;

    // Game: what a game DLL does on its own, through the host so that the plugin sees it.
    void GameSay(int senderIndex, const std::string &text);  // a chat line to every client
    void GameAlert(ALERT_TYPE type, const std::string &text);
    edict_t *GameSpawn(const std::string &classname, const std::vector<std::pair<std::string, std::string>> &keys);
    // The game sends one message through the host, field by field; target -1 is none.
    void GameSend(const Message &message);
    // Engine: saves every entity in use through the game (the save is kept in memory), and
    // restores the saved entities, removing those spawned since. Give false, with a console
    // line, when there is no map or no save of this map.
    bool SaveGame();
    bool LoadGame();

    using ServerState::Fault;
    using ServerState::Print;
    using ServerState::Unsupported;
    // Records a fault for every file buffer still lent (a leak for the server's life) and
    // reclaims them. Run when a test ends and when the server shuts down.
    void CheckLentBuffers();

    // ---- What the server's users read ----
    const Options &Settings() const { return options; }
    // From now on pfnGetGameDir writes this name.
    void ReportGameDir(const std::string &name) { options.gameDirName = name; }
    // The engine's globals, which the game writes too.
    globalvars_t &Globals() { return engine.globals; }
    // The engine's table, from which the host makes the plugin's (a benchmark may wrap a slot
    // before the plugin loads); the engine as the game sees it (through the plugin's engine hooks); what the
    // engine calls (through the plugin's game hooks).
    enginefuncs_t &Engine() { return engineTable; }
    const enginefuncs_t &GameEngineTable() const { return host.gameEngineTable; }
    const DLL_FUNCTIONS &EngineToGame() const { return engineToGame; }
    // The game's own functions: a test may take one away, as a game without it.
    DLL_FUNCTIONS &GameDll() { return gameDll; }
    // The first plugin loaded (an empty slot when none is).
    const PluginSlot &Plugin() const {
        static const PluginSlot none;
        return host.plugins.empty() ? none : *host.plugins.front();
    }
    const std::string &LastPluginPath() const { return host.lastPluginPath; }
    // The host's per-call globals and utility table, for a caller that acts as the host.
    meta_globals_t &MetaGlobals() { return host.metaGlobals; }
    // The utility table as Quorbex declares it (its first twelve slots), and whole.
    mutil_funcs_t *MetaUtil() { return reinterpret_cast<mutil_funcs_t *>(&host.metaUtil.Table()); }
    mutil_funcs_sdk_t &MetaUtilTable() { return host.metaUtil; }
    const MapData &Map() const { return world.Map(); }
    const World &GetWorld() const { return world; }
    const std::string &MapName() const { return engine.mapName; }
    const ClientSlot &Client(int index) const { return engine.clients[index]; }
    void SetClientInfo(int index, const std::string &info);  // the buffer's whole text, as far as it fits
    // A client sets one key of its userinfo (as its setinfo does): the engine changes the info
    // buffer and tells the game. A real client's info holds cl_updaterate and rate from its connect.
    void SetUserInfo(int index, const std::string &key, const std::string &value);
    // The bytes of client data and entity updates in each packet to the client (0 by default).
    void SetEntityBytes(int index, int bytes) { engine.clients[index].entityBytes = bytes; }
    // The server's frames a second: the frame time and sys_ticrate.
    void SetTicrate(double framesPerSecond);
    // What the engine computes for a client from its userinfo and the server's variables: the
    // seconds between its packets and its rate in bytes a second.
    double UpdateInterval(int index);
    double Rate(int index);
    const std::vector<UserMessage> &UserMessages() const { return engine.userMessages; }
    const std::vector<std::string> &Precached() const { return engine.precached; }
    const std::vector<CommandEntry> &Commands() const { return engine.commands; }
    const cvar_t *CvarList() const { return engine.cvarList; }  // the engine's variables, linked as it keeps them
    const std::vector<std::string> &CvarRegistrations() const { return engine.cvarRegistrations; }
    const std::string &RegistrationOrder() const { return engine.registrationOrder; }
    int FrameNumber() const { return engine.frameNumber; }
    double NetworkTime() const { return engine.realtime; }  // the clock of the packets' times
    const std::map<const void *, size_t> &LentBuffers() const { return engine.lentBuffers; }
    // The string pool's fill mark, and a return to it: the texts added after it are cleared.
    size_t StringPoolUsed() const { return engine.stringPoolUsed; }
    void TrimStringPool(size_t used);

private:
    friend ServerState &S();
};

// Parts of the engine, host and game, wired up by the server.
void FillEngineTable(enginefuncs_sdk_t *table);
void FillMetaUtilTable(mutil_funcs_sdk_t *table);
void RouteGameToEngine(ServerState &server);     // builds gameEngineTable and engineToGame
void AttachAtMapChange(ServerState &server);     // a plugin loaded while the last map ran
void UnloadPendingPlugins(ServerState &server);  // what plugins asked the host to unload
void RegisterEngineCvars(ServerState &server);
// Whether the engine has a command of its own of this name (case as the console ignores it).
bool IsEngineCommand(const std::string &name);
std::vector<std::string> SplitCommands(const std::string &line);
std::vector<std::string> SplitWords(const std::string &command);

}  // namespace sandbox
