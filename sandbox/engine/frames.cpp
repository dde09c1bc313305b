// The engine's level and its frames: a map loaded and its entities spawned, the clients
// connected and signed on (again at a map change), and the server's frames in the engine's order.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "moves.h"
#include "shared.h"
#include "state.h"

namespace sandbox {

// The game is initialised once, after the host has loaded its plugins.
static void EnsureGameInit(ServerState &sv) {
    if (TheEngine().gameInitialised) return;
    TheEngine().gameInitialised = true;
    sv.routedGameTable.pfnGameInit();
}

// A client's sign-on: the game is asked to accept it, then puts it into the level; it hears
// nothing until that call has ended. Gives its entity, or null when the game refused it (the
// slot is then free again).
static edict_t *SignOn(ServerState &sv, int slot, const std::string &name) {
    BeginSignOn(TheEngine().clients[slot]);
    edict_t *e = &TheEngine().edicts[slot];
    ClearEdict(e);
    if (TheEngine().clients[slot].fakeClient) e->v.flags = FL_FAKECLIENT;
    const std::string address = TheEngine().clients[slot].address;
    char reject[128] = "";
    if (!sv.routedGameTable.pfnClientConnect(e, name.c_str(), address.c_str(), reject)) {
        sv.Print("Client " + name + " refused: " + reject + "\n");
        TheEngine().clients[slot] = ClientSlot();
        ClearEdict(e);
        return nullptr;
    }
    sv.routedGameTable.pfnClientPutInServer(e);
    if (TheEngine().clients[slot].connected) TheEngine().clients[slot].inGame = true;
    if (TheEngine().clients[slot].connected) SendFixedAngles(slot);  // its view starts where it was put
    return e;
}

// The name a client signs on with again: the one its info keys hold.
static std::string InfoName(ServerState &, int slot) {
    return InfoValue(TheEngine().clients[slot].info, "name");
}

// When the old map ends the engine drops every bot; the game sees it disconnect.
static void DropBots(ServerState &sv) {
    for (int i = 1; i <= sv.options.maxClients; ++i) {
        if (!TheEngine().clients[i].connected || !TheEngine().clients[i].fakeClient) continue;
        edict_t *e = &TheEngine().edicts[i];
        sv.Print("Dropped " + std::string(sv.String(e->v.netname)) +
                 " from server\nReason:  Dropping fakeclient on level change\n");
        sv.routedGameTable.pfnClientDisconnect(e);
        TheEngine().clients[i] = ClientSlot();
        ClearEdict(e);
    }
}

bool Engine::LoadMap(const std::string &path) {
    ServerState &sv = TheServer();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        sv.Print("map load failed: cannot read " + path + "\n");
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
        sv.routedGameTable.pfnKeyValue(e, &kvd);
    }
    // In deathmatch an entity for single play only goes as the level loads, before its spawn.
    if (bLevelLoad && sv.IndexOf(e) != 0 && TheEngine().globals.deathmatch != 0.0f &&
        (e->v.spawnflags & kNotInDeathmatch)) {
        sv.engineTable.pfnRemoveEntity(e);
        return;
    }
    if (sv.routedGameTable.pfnSpawn(e) < 0) sv.engineTable.pfnRemoveEntity(e);
}

bool Engine::LoadMapText(const std::string &text, const std::string &name) {
    ServerState &sv = TheServer();
    MapData parsed;
    std::string error;
    if (!ParseMap(text, &parsed, &error)) {
        sv.Print("map load failed: " + name + ": " + error + "\n");
        return false;
    }
    for (const std::string &warning : parsed.warnings) sv.Print("map warning: " + name + ": " + warning + "\n");
    EnsureGameInit(sv);
    // The old level ends: every real client signs on again, hearing nothing until put in.
    for (int i = 1; i <= sv.options.maxClients; ++i)
        if (TheEngine().clients[i].connected && !TheEngine().clients[i].fakeClient) BeginSignOn(TheEngine().clients[i]);
    if (TheEngine().active && sv.routedGameTable.pfnServerDeactivate) sv.routedGameTable.pfnServerDeactivate();
    sv.hostSteps.mapEnds(sv);  // as Metamod does when the old map ends
    DropBots(sv);
    for (int i = sv.options.maxClients + 1; i < sv.options.maxEntities; ++i) {
        ClearEdict(&TheEngine().edicts[i]);
        TheEngine().edicts[i].free = 1;
    }
    sv.world.SetMap(parsed);
    const MapData &map = sv.world.Map();
    TheEngine().mapName = name;
    TheEngine().globals.mapname = sv.AllocString(name);
    TheEngine().globals.time = 1.0f;  // as a real server's, the time of each new map starts at 1
    SetGameModeGlobals(sv);
    TheEngine().precached.clear();
    TheEngine().events.clear();
    TheEngine().spawning = true;
    TheEngine().active = false;

    // Brush entities are numbered as a map compiler numbers them: *1, *2, ... in map order.
    int brushModel = 0;
    for (size_t n = 0; n < map.entities.size(); ++n) {
        MapEntity source = map.entities[n];
        if (n > 0 && !source.brushes.empty() && source.Value("model").empty())
            source.keys.emplace_back("model", "*" + std::to_string(++brushModel));
        edict_t *e = nullptr;
        if (n == 0) {
            e = &TheEngine().edicts[0];
            ClearEdict(e);
        } else {
            e = AllocEdict();
            if (e == nullptr) break;
        }
        SpawnWithKeys(sv, e, source, true);
    }
    sv.routedGameTable.pfnServerActivate(TheEngine().edicts.get(), sv.options.maxEntities, sv.options.maxClients);
    InitPlayerMovement(sv);
    TheEngine().spawning = false;
    TheEngine().active = true;
    // Clients still connected sign on to the new map, with no disconnect before.
    for (int i = 1; i <= sv.options.maxClients; ++i)
        if (TheEngine().clients[i].connected) SignOn(sv, i, InfoName(sv, i));
    return true;
}

edict_t *Engine::Spawn(const std::string &classname, const std::vector<std::pair<std::string, std::string>> &keys) {
    ServerState &sv = TheServer();
    edict_t *e = AllocEdict();
    if (e == nullptr) return nullptr;
    MapEntity source;
    source.keys.emplace_back("classname", classname);
    for (const auto &kv : keys) source.keys.push_back(kv);
    SpawnWithKeys(sv, e, source);
    return e->free ? nullptr : e;
}

static edict_t *ConnectClient(ServerState &sv, const std::string &name, const std::string &address, bool bot) {
    EnsureGameInit(sv);
    int slot = 0;
    for (int i = 1; i <= sv.options.maxClients && slot == 0; ++i)
        if (!TheEngine().clients[i].connected) slot = i;
    if (slot == 0) {
        sv.Print("Server is full.\n");
        return nullptr;
    }
    TheEngine().clients[slot].connected = true;
    TheEngine().clients[slot].fakeClient = bot;
    TheEngine().clients[slot].address = address;
    // A real client's userinfo carries what its game sends by default: 20 updates a second and
    // a rate of 30000 bytes a second. A bot's has neither. A name is at most 31 characters; one
    // the info functions refuse (a backslash, a quote or ".." in it) never leaves a real client,
    // whose own side refuses it, so the client enters as the engine names one without a name.
    char *info = TheEngine().clients[slot].info;
    InfoAssign(info, kInfoSize, "");
    const std::string wanted = name.substr(0, kMaxNameLength);
    const bool usable = !wanted.empty() && wanted.find_first_of("\\\"") == std::string::npos &&
                        wanted.find("..") == std::string::npos;
    InfoSet(info, kInfoSize, "name", usable ? wanted.c_str() : "unnamed", false);
    InfoAssign(info, kInfoSize,
               std::string(info) + "\\model\\gordon\\topcolor\\30\\bottomcolor\\6" +
                   (bot ? "" : "\\cl_updaterate\\20\\rate\\30000"));
    return SignOn(sv, slot, InfoValue(info, "name"));
}

edict_t *Engine::Connect(const std::string &name, const std::string &address) {
    ServerState &sv = TheServer();
    if (address == "loopback" || address.find(':') != std::string::npos)
        return ConnectClient(sv, name, address, false);
    return ConnectClient(sv, name, address + ":27005", false);
}

edict_t *Engine::ConnectBot(const std::string &name, const std::string &address) {
    ServerState &sv = TheServer();
    return ConnectClient(sv, name, address, true);
}

void Engine::Disconnect(edict_t *pClient) { DropClient(pClient); }

void DropClient(edict_t *pClient) {
    ServerState &sv = TheServer();
    if (pClient == nullptr || !sv.OwnsEdict(pClient) || !sv.IsConnected(sv.IndexOf(pClient))) {
        sv.Fault("disconnect of an entity that is no connected client");
        return;
    }
    sv.routedGameTable.pfnClientDisconnect(pClient);
    TheEngine().clients[sv.IndexOf(pClient)] = ClientSlot();
    ClearEdict(pClient);  // the slot stays in use: classname, netname and model read as empty
}

void Engine::RunFrames(int count) {
    ServerState &sv = TheServer();
    for (int frame = 0; frame < count; ++frame) {
        sv.hostSteps.frameBegins();
        TheEngine().globals.frametime = static_cast<float>(FrameTime());
        ++TheEngine().frameNumber;
        TheEngine().globals.time += TheEngine().globals.frametime;
        TheEngine().realtime += TheEngine().globals.frametime;
        std::vector<std::string> lines;
        lines.swap(TheEngine().commandBuffer);
        for (const std::string &line : lines) Exec(line);
        AnswerCvarQueries(sv);
        RunClientCommands(sv);
        sv.routedGameTable.pfnStartFrame();
        // The physics leaves out the client slots: players think and move in their commands.
        for (int i = sv.options.maxClients + 1; i < sv.options.maxEntities; ++i) {
            edict_t *e = &TheEngine().edicts[i];
            if (e->free || e->v.nextthink <= 0.0f || e->v.nextthink > TheEngine().globals.time) continue;
            e->v.nextthink = 0.0f;
            sv.routedGameTable.pfnThink(e);
        }
        TouchTriggers(sv);
        EndOfPhysics();
        SendPackets();
    }
}

void Engine::SetTicrate(double framesPerSecond) {
    ServerState &sv = TheServer();
    char text[32];
    std::snprintf(text, sizeof(text), "%g", framesPerSecond);
    sv.SetCvar("sys_ticrate", text);
    TheEngine().globals.frametime = static_cast<float>(FrameTime());
}

// sys_ticrate is the one frame rate: the frames, the globals and the console's clock read it,
// held to 1 to 1000 frames a second.
double Engine::FrameTime() {
    ServerState &sv = TheServer();
    const cvar_t *ticrate = sv.FindCvar("sys_ticrate");
    const double rate = ticrate ? ticrate->value : kDefaultTicrate;
    return 1.0 / std::clamp(rate, 1.0, 1000.0);
}

double Engine::UpdateInterval(int index) { return ClientUpdateInterval(index); }
double Engine::Rate(int index) { return ClientRate(index); }

void Engine::SetUserInfo(int index, const std::string &key, const std::string &value) {
    SetClientUserInfo(index, key, value);
}

void SetClientUserInfo(int index, const std::string &key, const std::string &value) {
    ServerState &sv = TheServer();
    if (!sv.IsConnected(index)) {
        sv.Fault("userinfo set for slot %d, which holds no client", index);
        return;
    }
    char *info = TheEngine().clients[index].info;
    if (InfoSet(info, kInfoSize, key.c_str(), value.c_str(), false))
        sv.routedGameTable.pfnClientUserInfoChanged(&TheEngine().edicts[index], info);
}

}  // namespace sandbox
