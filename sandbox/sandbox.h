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
#include "world/map.h"

namespace sb {

struct Options {
    std::string interfaceVersion = "5:13";  // what the host passes to Meta_Query
    PLUG_LOADTIME loadTime = PT_STARTUP;     // when the host attaches the plugin
    int maxClients = 8;
    int maxEntities = 512;
    std::string gameDirName = "valve";       // what pfnGetGameDir writes
    std::string gameDirPath;                 // the game directory on disk; empty: the current directory
    bool gameHasSayText = true;              // whether the game registers "SayText"
    bool echo = false;                       // print console, chat, beams and faults as they happen
};

// One field of a network message, as the sender passed it (not cut to the field's width).
struct MessageField {
    enum Kind { Byte, Char, Short, Long, Angle, Coord, String, Entity } kind;
    int i = 0;
    float f = 0.0f;
    std::string s;
};

struct Message {
    int dest = 0;
    int type = 0;
    bool hasOrigin = false;
    Vector origin;
    int target = -1;  // entity index of the target, -1 for none
    std::vector<MessageField> fields;
    int size = 0;     // bytes of data on the wire
};

struct ChatLine {
    int client;  // entity index of the receiving client
    int sender;  // the entity byte of the message
    std::string text;
};

// A TE_BEAMPOINTS beam as it reached one client; every parameter as the sender passed it.
struct Beam {
    int client;
    Vector start, end;
    int sprite, startFrame, frameRate, life, width, noise, red, green, blue, brightness, speed;
};

struct ClientSlot {
    bool connected = false;
    std::string address;
    std::string info;  // the info key buffer, "\key\value..."
};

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

// The plugin as the host holds it.
struct PluginSlot {
    void *handle = nullptr;
    std::string copyPath;
    std::string sourcePath;  // the library as the host was given it
    plugin_info_t *info = nullptr;
    bool attached = false;
    META_FUNCTIONS metaFunctions{};
    DLL_FUNCTIONS dllHooks{};
    DLL_FUNCTIONS dllPostHooks{};
    enginefuncs_t engineHooks{};
    enginefuncs_t enginePostHooks{};
    META_DETACH_FN detach = nullptr;
    std::vector<const cvar_t *> cvars;   // registered by the plugin at attach
    std::vector<const char *> commands;
};

class Server;
extern Server *g_server;

class Server {
public:
    explicit Server(const Options &options = Options());
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Host: load the plugin library (a fresh copy of it), run query, attach and table queries.
    // Gives false when the library is unusable or the plugin refused.
    bool LoadPlugin(const std::string &libraryPath);
    // Host: detach and unload. Gives false when the plugin refused to detach.
    bool UnloadPlugin(PLUG_LOADTIME now = PT_ANYTIME, PL_UNLOAD_REASON reason = PNL_COMMAND);
    bool PluginLoaded() const { return plugin.handle != nullptr; }

    // Engine: load a map from a .map source file, or from its text; spawns its entities.
    bool LoadMap(const std::string &path);
    bool LoadMapText(const std::string &text, const std::string &name);
    // Engine: connect a client; gives its entity, or null when refused or the server is full.
    edict_t *Connect(const std::string &name, const std::string &address);
    void Disconnect(edict_t *pClient);
    void RunFrames(int count = 1);
    // Console: one line, split into commands and words as a console does.
    void Exec(const std::string &line);
    // Runs one command already split into words; gives false for an unknown command.
    bool ExecWords(const std::vector<std::string> &words);

    // What the server showed and recorded since the last take.
    std::string TakeConsole();
    std::vector<ChatLine> TakeChat();
    std::vector<Beam> TakeBeams();
    std::vector<Message> TakeMessages();
    std::vector<std::string> TakeFaults();
    std::vector<std::string> TakeHostLog();

    // Engine records.
    edict_t *Edict(int index);
    int IndexOf(const edict_t *pEdict) const;
    bool OwnsEdict(const edict_t *pEdict) const;
    const char *String(string_t offset) const { return stringPool.get() + offset; }
    string_t AllocString(const std::string &text);
    void SetCvar(const std::string &name, const std::string &value);
    cvar_t *FindCvar(const std::string &name);
    bool IsConnected(int index) const;
    int UserMsgId(const std::string &name) const;
    edict_t *LocalPlayer();  // the first client connected from loopback, or null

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

    // Records a fault: a real engine or host would crash, drop a message or leak here.
    void Fault(const char *fmt, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
    // Appends text to the server console.
    void Print(const std::string &text);
    // Records a fault for every file buffer still lent (a leak for the server's life) and
    // reclaims them. Run when a test ends and when the server shuts down.
    void CheckLentBuffers();

    // Listeners for the console program.
    std::function<void(const std::string &)> onConsole;
    std::function<void(const ChatLine &)> onChat;
    std::function<void(const Beam &)> onBeam;
    std::function<void(const std::string &)> onFault;
    std::function<void(const std::string &)> onHostLog;

    // ---- State shared by the sandbox's parts ----
    Options options;
    globalvars_t globals{};
    std::unique_ptr<edict_t[]> edicts;
    std::unique_ptr<char[]> stringPool;
    size_t stringPoolUsed = 0;
    std::unordered_map<std::string, string_t> stringIndex;

    cvar_t *cvarList = nullptr;                                 // the engine's list, newest first
    std::map<const cvar_t *, std::unique_ptr<char[]>> cvarStrings;  // engine-owned texts
    std::vector<std::unique_ptr<cvar_t>> ownCvars;              // variables of the engine itself
    std::vector<std::unique_ptr<std::string>> ownCvarNames;
    std::vector<CommandEntry> commands;
    std::vector<std::string> danglingNames;
    std::vector<std::string> cvarRegistrations;  // each record as it arrived: name, text, flags, value, next
    std::string registrationOrder;               // "command NAME" and "cvar NAME" lines, in order  // commands and variables of an unloaded plugin
    std::vector<std::string> argv;
    std::string args;

    bool messageOpen = false;
    Message current;
    std::vector<UserMessage> userMessages;  // type 64 + position

    std::vector<ClientSlot> clients;  // index 1..maxClients
    std::vector<std::string> precached;
    bool gameInitialised = false;
    bool spawning = false;            // precaching allowed
    bool active = false;              // the game was activated after the map's spawns
    std::string mapName;
    MapData map;
    std::string savedMap;  // the last save: its map and, per entity, its slot, class and the game's data
    std::vector<SavedEntity> savedEntities;

    // Host.
    PluginSlot plugin;
    enginefuncs_t engineTable{};      // the engine itself: given to the plugin
    enginefuncs_t gameEngineTable{};  // given to the game: routed through the plugin's engine hooks
    DLL_FUNCTIONS gameDll{};          // the game's own functions
    DLL_FUNCTIONS engineToGame{};     // what the engine calls: routed through the plugin's game hooks
    meta_globals_t metaGlobals{};
    gamedll_funcs_t gamedllFuncs{};
    mutil_funcs_t metaUtil{};

    // Records.
    std::string console;
    std::vector<ChatLine> chat;
    std::vector<Beam> beams;
    // The newest beams, for pictures; a fixed number, as the server may run for any time.
    static constexpr size_t kBeamLogSize = 4096;
    std::deque<Beam> beamLog;
    std::vector<Message> messages;
    std::vector<std::string> faults;
    std::vector<std::string> hostLog;
    std::map<const void *, size_t> lentBuffers;  // file buffers handed out and not yet freed
};

// Parts of the engine, host and game, wired up by the server.
void FillEngineTable(enginefuncs_t *table);
void FillGameTable(DLL_FUNCTIONS *table);
void FillMetaUtilTable(mutil_funcs_t *table);
void RouteGameToEngine(Server &server);  // builds gameEngineTable and engineToGame
void RegisterEngineCvars(Server &server);
std::vector<std::string> SplitCommands(const std::string &line);
std::vector<std::string> SplitWords(const std::string &command);

}  // namespace sb
