// The server: owns the engine's records, wires engine, host and game together, loads maps,
// connects clients and runs frames.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/internal.h"
#include "game/game.h"

namespace sandbox {

Server *g_server = nullptr;

ServerState &S() { return *g_server; }

namespace {
constexpr size_t kStringPoolSize = 4u << 20;  // fixed: pStringBase never moves
}

void FillEngineTable(enginefuncs_sdk_t *table) {
    *table = enginefuncs_sdk_t{};
    FillEntitySlots(table);
    FillConsoleSlots(table);
    FillMessageSlots(table);
    FillWorldSlots(table);
    FillFileSlots(table);
    FillClientSlots(table);
    FillInfoSlots(table);
    FillClientCommandSlots(table);
    FillPlayerSlots(table);
    FillSoundSlots(table);
}

Server::Server(const Options &opts) {
    options = opts;
    if (g_server != nullptr) {
        std::fprintf(stderr, "sandbox: only one server may exist at a time\n");
        std::abort();
    }
    g_server = this;
    if (options.maxClients < 1) options.maxClients = 1;
    if (options.maxEntities < options.maxClients + 2) options.maxEntities = options.maxClients + 2;

    engine.edicts.reset(new edict_t[options.maxEntities]);
    std::memset(static_cast<void *>(engine.edicts.get()), 0, sizeof(edict_t) * options.maxEntities);
    for (int i = 0; i < options.maxEntities; ++i) {
        engine.edicts[i].free = (i > options.maxClients) ? 1 : 0;  // the world and the client slots never are
        engine.edicts[i].v.pContainingEntity = &engine.edicts[i];
    }
    engine.clients.resize(options.maxClients + 1);

    engine.stringPool.reset(new char[kStringPoolSize]);
    std::memset(engine.stringPool.get(), 0, kStringPoolSize);
    engine.stringPoolUsed = 1;  // offset 0 is the empty text

    engine.globals = globalvars_t{};
    engine.globals.time = 1.0f;
    engine.globals.frametime = 0.1f;
    engine.globals.maxClients = options.maxClients;
    engine.globals.maxEntities = options.maxEntities;
    engine.globals.pStringBase = engine.stringPool.get();
    world.See(engine.edicts.get(), options.maxEntities, engine.stringPool.get());

    FillEngineTable(&engineTable);
    FillGameTable(&gameDll);
    FillNewGameTable(&gameNewDll);
    FillMetaUtilTable(&host.metaUtil);
    RouteGameToEngine(*this);
    // The game is handed the engine's table as the host routes it, and the globals.
    GiveFnptrsToGame({&host.gameEngineTable, &engine.globals, options.gameHasSayText,
                      [this](const std::string &text) { Fault("%s", text.c_str()); }});
    RegisterEngineCvars(*this);
    SetMaxPlayers(*this);
}

Server::~Server() {
    while (PluginLoaded())
        if (!UnloadPluginAt(0, PT_ANYTIME, PNL_CMD_FORCED)) {
            Fault("plugin refused a forced unload at shutdown");
            break;
        }
    for (int i = 0; i < options.maxEntities; ++i) std::free(engine.edicts[i].pvPrivateData);
    CheckLentBuffers();
    for (auto &lent : engine.lentBuffers) std::free(const_cast<void *>(lent.first));
    g_server = nullptr;
}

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

edict_t *ServerState::Edict(int index) {
    if (index < 0 || index >= engine.globals.maxEntities) return nullptr;
    return &engine.edicts[index];
}

bool ServerState::OwnsEdict(const edict_t *pEdict) const {
    const char *base = reinterpret_cast<const char *>(engine.edicts.get());
    const char *p = reinterpret_cast<const char *>(pEdict);
    if (p < base || p >= base + sizeof(edict_t) * options.maxEntities) return false;
    return (p - base) % sizeof(edict_t) == 0;
}

int ServerState::IndexOf(const edict_t *pEdict) const { return static_cast<int>(pEdict - engine.edicts.get()); }

string_t ServerState::AllocString(const std::string &text) {
    if (text.empty()) return 0;
    auto it = engine.stringIndex.find(text);
    if (it != engine.stringIndex.end()) return it->second;
    if (engine.stringPoolUsed + text.size() + 1 > kStringPoolSize) {
        Fault("the string pool is full");
        return 0;
    }
    string_t offset = static_cast<string_t>(engine.stringPoolUsed);
    std::memcpy(engine.stringPool.get() + engine.stringPoolUsed, text.c_str(), text.size() + 1);
    engine.stringPoolUsed += text.size() + 1;
    engine.stringIndex.emplace(text, offset);
    return offset;
}

void Server::TrimStringPool(size_t used) {
    if (engine.stringPoolUsed <= used) return;
    std::memset(engine.stringPool.get() + used, 0, engine.stringPoolUsed - used);
    engine.stringPoolUsed = used;
    for (auto it = engine.stringIndex.begin(); it != engine.stringIndex.end();)
        it = (static_cast<size_t>(it->second) >= used) ? engine.stringIndex.erase(it) : std::next(it);
}

bool ServerState::IsConnected(int index) const {
    return index >= 1 && index <= options.maxClients && engine.clients[index].connected;
}

edict_t *ServerState::LocalPlayer() {
    for (int i = 1; i <= options.maxClients; ++i)
        if (engine.clients[i].connected && engine.clients[i].address == "loopback") return &engine.edicts[i];
    return nullptr;
}

// The game is initialised once, after the host has loaded its plugins.
static void EnsureGameInit(ServerState &sv) {
    if (sv.engine.gameInitialised) return;
    sv.engine.gameInitialised = true;
    sv.engineToGame.pfnGameInit();
}

// A client's sign-on: the game is asked to accept it, then puts it into the level. Gives its
// entity, or null when the game refused it (the slot is then free again).
static edict_t *SignOn(ServerState &sv, int slot, const std::string &name) {
    edict_t *e = &sv.engine.edicts[slot];
    ClearEdict(e);
    if (sv.engine.clients[slot].fakeClient) e->v.flags = FL_FAKECLIENT;
    const std::string address = sv.engine.clients[slot].address;
    char reject[128] = "";
    if (!sv.engineToGame.pfnClientConnect(e, name.c_str(), address.c_str(), reject)) {
        sv.Print("Client " + name + " refused: " + reject + "\n");
        sv.engine.clients[slot] = ClientSlot();
        ClearEdict(e);
        return nullptr;
    }
    sv.engineToGame.pfnClientPutInServer(e);
    return e;
}

// The name a client signs on with again: the one its info keys hold.
static std::string InfoName(ServerState &sv, int slot) { return InfoValue(sv.engine.clients[slot].info, "name"); }

// When the old map ends the engine drops every bot; the game sees it disconnect.
static void DropBots(ServerState &sv) {
    for (int i = 1; i <= sv.options.maxClients; ++i) {
        if (!sv.engine.clients[i].connected || !sv.engine.clients[i].fakeClient) continue;
        edict_t *e = &sv.engine.edicts[i];
        sv.Print("Dropped " + std::string(sv.String(e->v.netname)) +
                 " from server\nReason:  Dropping fakeclient on level change\n");
        sv.engineToGame.pfnClientDisconnect(e);
        sv.engine.clients[i] = ClientSlot();
        ClearEdict(e);
    }
}

bool Server::LoadMap(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Print("map load failed: cannot read " + path + "\n");
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    std::string name = path;
    size_t slash = name.find_last_of("/\\");
    if (slash != std::string::npos) name = name.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) name = name.substr(0, dot);
    return LoadMapText(text.str(), name);
}

// Key values in the order the entity's text holds them, as the engine reads them: until the
// "classname" key has come, the entity has no class name and KeyValueData.szClassName is null.
static void SpawnWithKeys(ServerState &sv, edict_t *e, const MapEntity &source, bool bLevelLoad = false) {
    std::string classname;
    bool bClassnameRead = false;
    for (const auto &kv : source.keys) {
        if (kv.first == "classname") {
            classname = kv.second;
            e->v.classname = sv.AllocString(classname);
            bClassnameRead = true;
            continue;
        }
        std::string key = kv.first, value = kv.second;
        KeyValueData kvd{bClassnameRead ? &classname[0] : nullptr, &key[0], &value[0], 0};
        sv.engineToGame.pfnKeyValue(e, &kvd);
    }
    // In deathmatch an entity for single play only goes as the level loads, before its spawn.
    if (bLevelLoad && sv.IndexOf(e) != 0 && sv.engine.globals.deathmatch != 0.0f &&
        (e->v.spawnflags & kNotInDeathmatch)) {
        sv.engineTable.pfnRemoveEntity(e);
        return;
    }
    if (sv.engineToGame.pfnSpawn(e) < 0) sv.engineTable.pfnRemoveEntity(e);
}

bool Server::LoadMapText(const std::string &text, const std::string &name) {
    MapData parsed;
    std::string error;
    if (!ParseMap(text, &parsed, &error)) {
        Print("map load failed: " + name + ": " + error + "\n");
        return false;
    }
    for (const std::string &warning : parsed.warnings) Print("map warning: " + name + ": " + warning + "\n");
    EnsureGameInit(*this);
    if (engine.active && engineToGame.pfnServerDeactivate) engineToGame.pfnServerDeactivate();
    AttachAtMapChange(*this);  // as Metamod does when the old map ends
    DropBots(*this);
    for (int i = options.maxClients + 1; i < options.maxEntities; ++i) {
        ClearEdict(&engine.edicts[i]);
        engine.edicts[i].free = 1;
    }
    world.SetMap(parsed);
    const MapData &map = world.Map();
    engine.mapName = name;
    engine.globals.mapname = AllocString(name);
    engine.globals.time = 1.0f;  // as a real server's, the time of each new map starts at 1
    SetGameModeGlobals(*this);
    engine.precached.clear();
    engine.events.clear();
    engine.spawning = true;
    engine.active = false;

    // Brush entities are numbered as a map compiler numbers them: *1, *2, ... in map order.
    int brushModel = 0;
    for (size_t n = 0; n < map.entities.size(); ++n) {
        MapEntity source = map.entities[n];
        if (n > 0 && !source.brushes.empty() && source.Value("model").empty())
            source.keys.emplace_back("model", "*" + std::to_string(++brushModel));
        edict_t *e = nullptr;
        if (n == 0) {
            e = &engine.edicts[0];
            ClearEdict(e);
        } else {
            e = AllocEdict();
            if (e == nullptr) break;
        }
        SpawnWithKeys(*this, e, source, true);
    }
    engineToGame.pfnServerActivate(engine.edicts.get(), options.maxEntities, options.maxClients);
    engine.spawning = false;
    engine.active = true;
    // Clients still connected sign on to the new map, with no disconnect before.
    for (int i = 1; i <= options.maxClients; ++i)
        if (engine.clients[i].connected) SignOn(*this, i, InfoName(*this, i));
    return true;
}

edict_t *Server::GameSpawn(const std::string &classname, const std::vector<std::pair<std::string, std::string>> &keys) {
    edict_t *e = AllocEdict();
    if (e == nullptr) return nullptr;
    MapEntity source;
    source.keys.emplace_back("classname", classname);
    for (const auto &kv : keys) source.keys.push_back(kv);
    SpawnWithKeys(*this, e, source);
    return e->free ? nullptr : e;
}

static edict_t *ConnectClient(ServerState &sv, const std::string &name, const std::string &address, bool bot) {
    EnsureGameInit(sv);
    int slot = 0;
    for (int i = 1; i <= sv.options.maxClients && slot == 0; ++i)
        if (!sv.engine.clients[i].connected) slot = i;
    if (slot == 0) {
        sv.Print("Server is full.\n");
        return nullptr;
    }
    sv.engine.clients[slot].connected = true;
    sv.engine.clients[slot].fakeClient = bot;
    sv.engine.clients[slot].address = address;
    // A real client's userinfo carries what its game sends by default: 20 updates a second and
    // a rate of 30000 bytes a second. A bot's has neither.
    InfoAssign(sv.engine.clients[slot].info, kInfoSize,
               "\\name\\" + name + "\\model\\gordon\\topcolor\\30\\bottomcolor\\6" +
                   (bot ? "" : "\\cl_updaterate\\20\\rate\\30000"));
    return SignOn(sv, slot, name);
}

edict_t *Server::Connect(const std::string &name, const std::string &address) {
    if (address == "loopback" || address.find(':') != std::string::npos)
        return ConnectClient(*this, name, address, false);
    return ConnectClient(*this, name, address + ":27005", false);
}

edict_t *Server::ConnectBot(const std::string &name, const std::string &address) {
    return ConnectClient(*this, name, address, true);
}

void Server::Disconnect(edict_t *pClient) {
    if (pClient == nullptr || !OwnsEdict(pClient) || !IsConnected(IndexOf(pClient))) {
        Fault("disconnect of an entity that is no connected client");
        return;
    }
    engineToGame.pfnClientDisconnect(pClient);
    engine.clients[IndexOf(pClient)] = ClientSlot();
    ClearEdict(pClient);  // the slot stays in use: classname, netname and model read as empty
}

void Server::RunFrames(int count) {
    for (int frame = 0; frame < count; ++frame) {
        if (!host.pendingUnloads.empty()) UnloadPendingPlugins(*this);
        ++engine.frameNumber;
        engine.globals.time += engine.globals.frametime;
        engine.realtime += engine.globals.frametime;
        std::vector<std::string> lines;
        lines.swap(engine.commandBuffer);
        for (const std::string &line : lines) Exec(line);
        AnswerCvarQueries(*this);
        engineToGame.pfnStartFrame();
        for (int i = 1; i <= options.maxClients; ++i)
            if (engine.clients[i].connected) engineToGame.pfnPlayerPreThink(&engine.edicts[i]);
        for (int i = 1; i < options.maxEntities; ++i) {
            edict_t *e = &engine.edicts[i];
            if (e->free || e->v.nextthink <= 0.0f || e->v.nextthink > engine.globals.time) continue;
            e->v.nextthink = 0.0f;
            engineToGame.pfnThink(e);
        }
        TouchTriggers(*this);
        for (int i = 1; i <= options.maxClients; ++i)
            if (engine.clients[i].connected) engineToGame.pfnPlayerPostThink(&engine.edicts[i]);
        SendPackets();
    }
}

void Server::SetTicrate(double framesPerSecond) {
    engine.globals.frametime = static_cast<float>(1.0 / framesPerSecond);
    char text[32];
    std::snprintf(text, sizeof(text), "%g", framesPerSecond);
    SetCvar("sys_ticrate", text);
}

double Server::UpdateInterval(int index) { return ClientUpdateInterval(*this, index); }
double Server::Rate(int index) { return ClientRate(*this, index); }

void Server::SetUserInfo(int index, const std::string &key, const std::string &value) {
    if (!IsConnected(index)) {
        Fault("userinfo set for slot %d, which holds no client", index);
        return;
    }
    char *info = engine.clients[index].info;
    if (InfoSet(info, kInfoSize, key.c_str(), value.c_str(), false))
        engineToGame.pfnClientUserInfoChanged(&engine.edicts[index], info);
}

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
    const bool bLineEnd = !text.empty() && text.back() == '\n';
    std::string line = bLineEnd ? text.substr(0, text.size() - 1) : text;
    if (line.size() > kMaxText) {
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

void Server::GameSend(const Message &m) {
    enginefuncs_t &e = GameEngine();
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
    GameEngine().pfnAlertMessage(type, const_cast<char *>("%s"), text.c_str());
}

}  // namespace sandbox
