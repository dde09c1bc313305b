// The sandbox: a strict simulated listen server (engine, Metamod-like host, a small game DLL,
// a world and a file system) that loads the built plugin library through its exported names.
// Only one server exists at a time: the tables are plain C functions, so each part's reach its
// own state through an accessor of its own, and the server's composition through TheServer().
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../sdk/current.h"
#include "engine/engine.h"
#include "host/host.h"
#include "recorder.h"
#include "world/world.h"

namespace sandbox {

// The two hosts in wide use answer some questions differently; the sandbox's host answers as one.
enum class HostStyle {
    MetamodP,  // keeps a pre hook's value only with MRES_SUPERCEDE; names six engine messages ("tempentity?")
    MetamodR,  // keeps it with MRES_OVERRIDE too; counts a hook that sets nothing as IGNORED; names 0..58
};

// The server's frames a second unless sys_ticrate is set: frames of 0.1 s.
constexpr double kDefaultTicrate = 10.0;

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

class Server;
extern Server *g_server;
struct ServerState;
// The one server as its parts see it: for the C functions of the engine's and the host's tables.
ServerState &TheServer();

// The server's parts as it composes them (the engine, the world, the host, the recorder, and
// the tables the parts hand one another), with the engine's interface that the host and the
// server use: faults, the console, entities, strings, variables, user messages. The engine and
// the host reach it through TheServer(); the other parts never do (tests/check_parts.sh); users
// of the sandbox see the Server's interface only.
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
    const char *String(string_t offset) const;
    string_t AllocString(const std::string &text);
    void SetCvar(const std::string &name, const std::string &value);
    cvar_t *FindCvar(const std::string &name);
    bool IsConnected(int index) const;
    int UserMsgId(const std::string &name) const;
    const UserMessage *UserMessageOf(int id) const;  // a registered user message, or null
    globalvars_t *GlobalsRecord();                   // the engine's globals, as it hands them out
    edict_t *LocalPlayer();                          // the first client connected from loopback, or null

    Options options;
    Engine engine;  // the entities, strings, variables and commands, messages, clients, files
    World world;    // the map and the geometry, which sees the entities
    // The tables the parts hand one another, each named [how][whose]Table: the engine's and the
    // game's own, and each as the host routes it through the plugins' hooks for the other side.
    enginefuncs_sdk_t engineTable{};          // the engine itself, at a current SDK's size
    enginefuncs_sdk_t gameCallEngineTable{};  // the same where the game's calls reach it through the host
    DLL_FUNCTIONS gameTable{};                // the game's own functions
    DLL_FUNCTIONS routedGameTable{};          // what the engine calls: routed through the plugins' game hooks
    NEW_DLL_FUNCTIONS gameNewTable{};         // the game's newer table
    NEW_DLL_FUNCTIONS routedGameNewTable{};   // what the engine calls of it, routed the same way
    // What the game's library exports besides its tables: whether it has the function that makes
    // an entity of a class (a real host looks the class's name up in the library).
    bool (*gameExportsClass)(const std::string &classname) = nullptr;

    Host host;          // the plugins and the host's tables and copies
    // What the host does at the engine's steps, handed to the engine by the composition so
    // that the engine tells the host through it and never names the host's functions.
    struct HostSteps {
        void (*mapEnds)(ServerState &) = nullptr;  // the old map ended: plugins waiting for it attach
        void (*frameBegins)() = nullptr;           // a frame begins: the unloads plugins asked for
    } hostSteps;
    Recorder recorder;  // every record, each capped
};

class Server : private ServerState {
public:
    explicit Server(const Options &options = Options());
    ~Server();
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    // Host: load the plugin library (opened where it lies), run query, attach and table queries
    // at the load time the options give; the attach is the host's log line "dll: Loaded plugin".
    // Gives false when the library is unusable (a file that is no library stays in the host's
    // list as "badf"), already loaded, or the plugin refused.
    bool LoadPlugin(const std::string &libraryPath);
    // Host, in a running server ("meta load"): loads and queries the plugin now; attaches it now
    // when it may load at any time, at the next map change when it may load then, and refuses
    // it at once otherwise. Gives false when it did not load.
    bool LoadPluginWhileRunning(const std::string &libraryPath);
    // Host, at startup: the plugins of a Metamod plugins.ini ("linux PATH [description]" or
    // "win32 PATH [description]" lines, ; and // comments), each found as "meta load" finds it
    // and loaded as LoadPlugin loads one, in the file's order, after the host's log line "ini:
    // Begin reading plugins list: FILE". A line that fails is said and passed over; the answer
    // is then false.
    bool LoadPluginsIni(const std::string &file);
    // Host: detach and unload. Gives false when the plugin refused to detach. The commands and
    // variables it registered stay with the engine: the host's copies.
    bool UnloadPlugin(PLUG_LOADTIME now = PT_ANYTIME, PL_UNLOAD_REASON reason = PNL_COMMAND);
    bool PluginLoaded() const;
    // Host: "meta unload" of the plugin at this position of the list: refused, with the host's
    // lines, once its unloadable time has passed; else detached and unloaded.
    bool UnloadPluginByCommand(size_t position);
    // Host: detach and unload the plugin at this position of the list.
    bool UnloadPluginAt(size_t position, PLUG_LOADTIME now = PT_ANYTIME, PL_UNLOAD_REASON reason = PNL_COMMAND);
    // Host: the plugins in the order of their numbers, the hooks' order; a paused one's hooks
    // are skipped.
    const std::vector<std::unique_ptr<PluginSlot>> &Plugins() const;
    void SetPaused(size_t position, bool paused);
    // Host: what GetGameInfo answers for the tag ("meta game").
    std::string GameInfo(ginfo_t tag);
    // Host: the meta command (words[0] "meta"), answered as Metamod-P answers it.
    void Meta(const std::vector<std::string> &words);
    // Host: the file a plugins.ini line or "meta load" names, found as the host finds it (in
    // the game directory, then its dlls folder, with a prefix and suffixes); false when none.
    bool ResolvePluginPath(const std::string &word, std::string *path);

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
    void QueueCommand(const std::string &line);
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
    // Console: a command of the console program, which only a typed line runs (ExecTyped); to
    // the command buffer and a plugin's ServerCommand its name stays unknown.
    void AddTypedCommand(TypedCommand command);
    void ExecTyped(const std::string &line);
    // What a typed line shows for a word that names nothing (else "Unknown command: WORD").
    void SetTypedUnknown(std::function<std::string(const std::string &word)> line);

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
    // What pfnLoadFileForMe finds, in the order it looks: each archive's entries (the highest
    // numbered first), then the game directory's loose files; a name found earlier hides a later.
    std::vector<CacheFile> CacheFiles() const;

    // ---- What the server's users read ----
    const Options &Settings() const { return options; }
    // From now on pfnGetGameDir writes this name.
    void ReportGameDir(const std::string &name) { options.gameDirName = name; }
    // The engine's globals, which the game writes too.
    globalvars_t &Globals();
    // The engine's table, from which the host makes the plugin's (a benchmark may wrap a slot
    // before the plugin loads); the engine as the game sees it (through the plugin's engine hooks); what the
    // engine calls (through the plugin's game hooks).
    enginefuncs_t &Engine() { return engineTable; }
    const enginefuncs_t &GameEngineTable() const;
    const DLL_FUNCTIONS &EngineToGame() const { return routedGameTable; }
    // The game's own functions: a test may take one away, as a game without it.
    DLL_FUNCTIONS &GameDll() { return gameTable; }
    // The first plugin loaded (an empty slot when none is).
    const PluginSlot &Plugin() const;
    const std::string &LastPluginPath() const;
    // The host's per-call globals and utility table, for a caller that acts as the host.
    meta_globals_t &MetaGlobals();
    // The utility table as Quorbex declares it (its first twelve slots), and whole.
    mutil_funcs_t *MetaUtil();
    mutil_funcs_sdk_t &MetaUtilTable();
    const MapData &Map() const { return world.Map(); }
    const World &GetWorld() const { return world; }
    const std::string &MapName() const;
    const ClientSlot &Client(int index) const;
    void SetClientInfo(int index, const std::string &info);  // the buffer's whole text, as far as it fits
    // What a simulated client's commands say from the next frame on, kept until changed (a bot's
    // commands come from its plugin's pfnRunPlayerMove).
    void SetClientCommands(int index, const ClientCommandSettings &settings);
    // A client sets one key of its userinfo (as its setinfo does): the engine changes the info
    // buffer and tells the game. A real client's info holds cl_updaterate and rate from its connect.
    void SetUserInfo(int index, const std::string &key, const std::string &value);
    // The bytes of client data and entity updates in each packet to the client (0 by default).
    void SetEntityBytes(int index, int bytes);
    // The server's frames a second: sys_ticrate, which the frames and their time read.
    void SetTicrate(double framesPerSecond);
    // The time of one frame, as sys_ticrate gives it now.
    double FrameTime();
    // What the engine computes for a client from its userinfo and the server's variables: the
    // seconds between its packets and its rate in bytes a second.
    double UpdateInterval(int index);
    double Rate(int index);
    const std::vector<UserMessage> &UserMessages() const;
    const std::vector<std::string> &Precached() const;
    const std::vector<CommandEntry> &Commands() const;
    const cvar_t *CvarList() const;  // the engine's variables, linked as it keeps them
    const std::vector<std::string> &CvarRegistrations() const;
    const std::string &RegistrationOrder() const;
    int FrameNumber() const;
    double NetworkTime() const;  // the clock of the packets' times
    const std::map<const void *, size_t> &LentBuffers() const;
    // The string pool's fill mark, and a return to it: the texts added after it are cleared.
    size_t StringPoolUsed() const;
    void TrimStringPool(size_t used);

private:
    friend ServerState &TheServer();
};

// Parts of the engine, host and game, wired up by the server.
void FillEngineTable(enginefuncs_sdk_t *table);
void FillMetaUtilTable(mutil_funcs_sdk_t *table);
void RegisterEngineCvars(ServerState &server);
// Whether the engine has a command of its own of this name (case as the console ignores it).
bool IsEngineCommand(const std::string &name);
std::vector<std::string> SplitCommands(const std::string &line);
std::vector<std::string> SplitWords(const std::string &command);

}  // namespace sandbox
