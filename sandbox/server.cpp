// The server: composes the engine, the host, the game, the world and the recorder, wires their
// tables together, and lets the game act through the host as a game DLL does.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/shared.h"
#include "engine/state.h"
#include "game/classes.h"
#include "game/game.h"

namespace sandbox {

// Builds a single running server from its parts and takes it down again. The constructor publishes
// the object through a global pointer, allocates the entity array, client slots and string pool,
// points the globals at them, fills the function tables and finally hands the game its table and
// globals. Helpers such as GameSay and GameSend then call through the game's routed table rather
// than into the engine object, so they take the path a game's own call takes. The remaining
// methods forward to the engine or host member. Teardown runs plugins first, then entity memory,
// then lent buffers, and clears the global pointer last.
Server *g_server = nullptr;

// Dereferences without a check, so it may be called only while a Server exists: from the
// assignment in the constructor until the destructor clears the pointer.
ServerState &TheServer() { return *g_server; }


// Resets the whole table before the fill functions run, so nothing from its earlier contents
// survives in a slot they leave alone.
void FillEngineTable(enginefuncs_sdk_t *table) {
    *table = enginefuncs_sdk_t{};
    FillEntitySlots(table);
    FillConsoleSlots(table);
    FillMessageSlots(table);
    FillWorldSlots(table);
    FillFileSlots(table);
    FillClientSlots(table);
    FillMoveSlots(table);
    FillInfoSlots(table);
    FillClientCommandSlots(table);
    FillPlayerSlots(table);
    FillSoundSlots(table);
}

// The copy has to come before FillGameCallSlots, because it overwrites the whole table and would
// undo the slots set there. The source stays unchanged, so the engine keeps its own version beside
// the game's.
void FillEngineTableForGame(const enginefuncs_sdk_t &engine, enginefuncs_sdk_t *table) {
    *table = engine;
    FillGameCallSlots(table);
}

Server::Server(const Options &opts) {
    options = opts;
    // Tested before the assignment below: a second server would otherwise take over the pointer
    // that TheServer() follows while the first is still alive.
    if (g_server != nullptr) {
        std::fprintf(stderr, "sandbox: only one server may exist at a time\n");
        std::abort();
    }
    g_server = this;
    // Clamped first because the entity minimum on the next line is computed from it. With
    // maxClients 0 and maxEntities 1 the results are 1 and 3: the world, one client slot and one
    // free entity.
    if (options.maxClients < 1) options.maxClients = 1;
    if (options.maxEntities < options.maxClients + 2) options.maxEntities = options.maxClients + 2;

    TheEngine().edicts.reset(new edict_t[options.maxEntities]);
    // Plain new leaves the array's bytes unset, so they are cleared here. This must precede the
    // loop, whose back pointers it would wipe.
    std::memset(static_cast<void *>(TheEngine().edicts.get()), 0, sizeof(edict_t) * options.maxEntities);
    for (int i = 0; i < options.maxEntities; ++i) {
        // With maxClients 4, entities 0 to 4 get 0 and those from 5 up get 1.
        TheEngine().edicts[i].free = (i > options.maxClients) ? 1 : 0;  // the world and the client slots never are
        TheEngine().edicts[i].v.pContainingEntity = &TheEngine().edicts[i];
    }
    // One slot more than there are clients, because clients are numbered from 1 like their
    // entities; index maxClients must be valid.
    TheEngine().clients.resize(options.maxClients + 1);

    TheEngine().stringPool.reset(new char[kStringPoolSize]);
    std::memset(TheEngine().stringPool.get(), 0, kStringPoolSize);
    // The clearing above made byte 0 a terminator, which serves as that text; starting at 1 keeps
    // a later string from overwriting it.
    TheEngine().stringPoolUsed = 1;  // offset 0 is the empty text

    TheEngine().globals = globalvars_t{};
    TheEngine().globals.time = 1.0f;
    // Seconds a frame, the inverse of the rate: 100 frames a second would give 0.01.
    TheEngine().globals.frametime = static_cast<float>(1.0 / kDefaultTicrate);
    TheEngine().globals.maxClients = options.maxClients;
    TheEngine().globals.maxEntities = options.maxEntities;
    // Needs the pool allocated above, since string offsets are counted from this base.
    TheEngine().globals.pStringBase = TheEngine().stringPool.get();
    world.See(TheEngine().edicts.get(), options.maxEntities, TheEngine().stringPool.get());

    FillEngineTable(&engineTable);
    // Copies engineTable, so that table must already be complete.
    FillEngineTableForGame(engineTable, &gameCallEngineTable);
    gameExportsClass = GameKnowsClass;
    FillGameTable(&gameTable);
    FillNewGameTable(&gameNewTable);
    FillMetaUtilTable(&MetaUtilTable());
    RouteGameToEngine(*this);
    hostSteps.mapEnds = AttachAtMapChange;
    hostSteps.frameBegins = UnloadPendingPlugins;
    // The game is handed the engine's table as the host routes it, and the globals.
    GiveFnptrsToGame({&GameEngineTable(), &TheEngine().globals, options.gameHasSayText,
                      [this](const std::string &text) { Fault("%s", text.c_str()); }});
    RegisterEngineCvars(*this);
    SetMaxPlayers(*this);
}

Server::~Server() {
    // Position 0 is taken each time, which relies on a successful unload shortening the list. A
    // refusal leaves the loop, as retrying the same plugin might never end.
    while (PluginLoaded())
        if (!UnloadPluginAt(0, PT_ANYTIME, PNL_CMD_FORCED)) {
            Fault("plugin refused a forced unload at shutdown");
            break;
        }
    // Entities without private data need no test, since free accepts null. The data must come from
    // malloc or calloc, not new.
    for (int i = 0; i < options.maxEntities; ++i) std::free(TheEngine().edicts[i].pvPrivateData);
    // Runs before the loop below, while the lent memory can still be read.
    CheckLentBuffers();
    // The map's keys are the buffers themselves; the cast is there because free takes a non-const
    // pointer.
    for (auto &lent : TheEngine().lentBuffers) std::free(const_cast<void *>(lent.first));
    // Lets another Server be constructed afterwards; the constructor aborts while this is set.
    g_server = nullptr;
}

// Text beyond 1023 characters is cut. Outside text belongs behind a "%s", or its percent signs
// would be read as directives.
void ServerState::Fault(const char *fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    recorder.Fault(text);
}

void ServerState::Print(const std::string &text) { recorder.Print(text); }

void ServerState::Unsupported(const char *slotName) { recorder.Unsupported(std::string("[UNSUPPORTED] ") + slotName); }

void Server::GameSay(int senderIndex, const std::string &text) {
    enginefuncs_t &e = GameEngine();
    int type = UserMsgId("SayText");
    if (type == 0) {
        Fault("the game has no SayText message");
        return;
    }
    // As Half-Life's game does, the line is cut to fit its 128-byte buffer: 126 bytes of text and
    // the line end (here never inside a UTF-8 character), well within a message's 192.
    constexpr size_t kMaxText = 126;
    // The line end is set aside so that it survives the cut: 130 letters and a newline become 126
    // letters and the newline, 127 bytes, or 128 with the terminator.
    const bool bLineEnd = !text.empty() && text.back() == '\n';
    std::string line = bLineEnd ? text.substr(0, text.size() - 1) : text;
    if (line.size() > kMaxText) {
        // Steps back while the first byte to be dropped is a UTF-8 continuation byte. If a
        // two-byte character occupies 125 and 126, cut moves to 125 and the whole character goes.
        size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    if (bLineEnd) line += '\n';
    e.pfnMessageBegin(MSG_ALL, type, nullptr, nullptr);
    e.pfnWriteByte(senderIndex);
    e.pfnWriteString(line.c_str());
    e.pfnMessageEnd();
}

// Replays a Message as the game would send it. The fields go out in their stored order, which a
// reader of the message depends on.
void Server::GameSend(const Message &m) {
    enginefuncs_t &e = GameEngine();
    // A negative target means no entity, while 0 is a real one, so the test is >= 0; a missing
    // origin is passed as null.
    e.pfnMessageBegin(m.dest, m.type, m.hasOrigin ? m.origin.Base() : nullptr,
                      m.target >= 0 ? Edict(m.target) : nullptr);
    for (const MessageField &f : m.fields) {
        switch (f.kind) {
        case MessageField::Byte: e.pfnWriteByte(f.i); break;
        case MessageField::Char: e.pfnWriteChar(f.i); break;
        case MessageField::Short: e.pfnWriteShort(f.i); break;
        case MessageField::Long: e.pfnWriteLong(f.i); break;
        case MessageField::Angle: e.pfnWriteAngle(f.f); break;
        case MessageField::Coord: e.pfnWriteCoord(f.f); break;
        case MessageField::String: e.pfnWriteString(f.s.c_str()); break;
        case MessageField::Entity: e.pfnWriteEntity(f.i); break;
        }
    }
    e.pfnMessageEnd();
}

void Server::GameAlert(ALERT_TYPE type, const std::string &text) {
    // The text travels as an argument, not as the format, so a percent sign in it is printed as it
    // stands.
    GameEngine().pfnAlertMessage(type, const_cast<char *>("%s"), text.c_str());
}

// The engine's behaviour, which the server's users reach through the server.
bool Server::LoadMap(const std::string &path) { return engine.LoadMap(path); }
bool Server::LoadMapText(const std::string &text, const std::string &name) { return engine.LoadMapText(text, name); }
edict_t *Server::Connect(const std::string &name, const std::string &address) { return engine.Connect(name, address); }
edict_t *Server::ConnectBot(const std::string &name, const std::string &address) {
    return engine.ConnectBot(name, address);
}
void Server::Disconnect(edict_t *pClient) { engine.Disconnect(pClient); }
void Server::RunFrames(int count) { engine.RunFrames(count); }
void Server::QueueCommand(const std::string &line) { engine.QueueCommand(line); }
void Server::Exec(const std::string &line) { engine.Exec(line); }
bool Server::ExecWords(const std::vector<std::string> &words) { return engine.ExecWords(words); }
// Taken by value and moved on, which spares a second copy of the command.
void Server::AddTypedCommand(TypedCommand command) { engine.AddTypedCommand(std::move(command)); }
void Server::ExecTyped(const std::string &line) { engine.ExecTyped(line); }
void Server::SetTypedUnknown(std::function<std::string(const std::string &word)> line) {
    engine.SetTypedUnknown(std::move(line));
}
edict_t *Server::GameSpawn(const std::string &classname, const std::vector<std::pair<std::string, std::string>> &keys) {
    return engine.Spawn(classname, keys);
}
bool Server::SaveGame() { return engine.SaveGame(); }
bool Server::LoadGame() { return engine.LoadGame(); }
void Server::CheckLentBuffers() { engine.CheckLentBuffers(); }
std::vector<CacheFile> Server::CacheFiles() const { return engine.CacheFiles(); }
// A reference to the live globals: what a caller writes here changes the engine's state.
globalvars_t &Server::Globals() { return engine.Globals(); }
const std::string &Server::MapName() const { return engine.MapName(); }
const ClientSlot &Server::Client(int index) const { return engine.Client(index); }
void Server::SetClientInfo(int index, const std::string &info) { engine.SetClientInfo(index, info); }
void Server::SetUserInfo(int index, const std::string &key, const std::string &value) {
    engine.SetUserInfo(index, key, value);
}
void Server::SetClientCommands(int index, const ClientCommandSettings &settings) {
    engine.SetClientCommands(index, settings);
}
void Server::SetEntityBytes(int index, int bytes) { engine.SetEntityBytes(index, bytes); }
void Server::SetTicrate(double framesPerSecond) { engine.SetTicrate(framesPerSecond); }
double Server::FrameTime() { return engine.FrameTime(); }
double Server::UpdateInterval(int index) { return engine.UpdateInterval(index); }
double Server::Rate(int index) { return engine.Rate(index); }
const std::vector<UserMessage> &Server::UserMessages() const { return engine.UserMessages(); }
const std::vector<std::string> &Server::Precached() const { return engine.Precached(); }
const std::vector<CommandEntry> &Server::Commands() const { return engine.Commands(); }
const cvar_t *Server::CvarList() const { return engine.CvarList(); }
const std::vector<std::string> &Server::CvarRegistrations() const { return engine.CvarRegistrations(); }
const std::string &Server::RegistrationOrder() const { return engine.RegistrationOrder(); }
int Server::FrameNumber() const { return engine.FrameNumber(); }
double Server::NetworkTime() const { return engine.NetworkTime(); }
const std::map<const void *, size_t> &Server::LentBuffers() const { return engine.LentBuffers(); }
size_t Server::StringPoolUsed() const { return engine.StringPoolUsed(); }
void Server::TrimStringPool(size_t used) { engine.TrimStringPool(used); }

// The host's behaviour, likewise.
bool Server::LoadPlugin(const std::string &libraryPath) { return host.LoadPlugin(libraryPath); }
bool Server::LoadPluginWhileRunning(const std::string &libraryPath) { return host.LoadPluginWhileRunning(libraryPath); }
bool Server::LoadPluginsIni(const std::string &file) { return host.LoadPluginsIni(file); }
bool Server::UnloadPlugin(PLUG_LOADTIME now, PL_UNLOAD_REASON reason) { return host.UnloadPlugin(now, reason); }
bool Server::UnloadPluginAt(size_t position, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    return host.UnloadPluginAt(position, now, reason);
}
bool Server::UnloadPluginByCommand(size_t position) { return host.UnloadPluginByCommand(position); }
void Server::Meta(const std::vector<std::string> &words) { host.Meta(words); }
bool Server::ResolvePluginPath(const std::string &word, std::string *path) {
    return host.ResolvePluginPath(word, path);
}
bool Server::PluginLoaded() const { return host.PluginLoaded(); }
const std::vector<std::unique_ptr<PluginSlot>> &Server::Plugins() const { return host.Plugins(); }
void Server::SetPaused(size_t position, bool paused) { host.SetPaused(position, paused); }
std::string Server::GameInfo(ginfo_t tag) { return host.GameInfo(tag); }
const PluginSlot &Server::Plugin() const { return host.Plugin(); }
// The constructor gives the game this table's address, so it has to be a lasting object and not a
// temporary copy.
const enginefuncs_t &Server::GameEngineTable() const { return host.GameEngineTable(); }
const std::string &Server::LastPluginPath() const { return host.LastPluginPath(); }
meta_globals_t &Server::MetaGlobals() { return host.MetaGlobals(); }
mutil_funcs_t *Server::MetaUtil() { return host.MetaUtil(); }
// Non-const so that the constructor can fill the host's table in place.
mutil_funcs_sdk_t &Server::MetaUtilTable() { return host.MetaUtilTable(); }

}  // namespace sandbox
