#include "game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "materials.h"
#include "movement.h"

namespace sandbox {

static_assert(kPlayerEyeHeight == kStandingViewHeight, "a player stands up to the eyes it was put in with");

namespace {

// A copy of the engine's table, while gpGlobals below points at the engine's own variables, so the
// time and map name read through it are current.
enginefuncs_t gEngine;
globalvars_t *gpGlobals = nullptr;
GameSetup gSetup;

// The user messages the game registered, by name: the ids the engine gave it.
struct MessageId {
    const char *name;
    int id;
};
MessageId gMessageIds[] = {{"SayText", 0}, {"TextMsg", 0}, {"HudText", 0},   {"ResetHUD", 0},   {"InitHUD", 0},
                           {"Health", 0},  {"Damage", 0},  {"ScoreInfo", 0}, {"ServerName", 0}, {"ShowMenu", 0}};

// Gives 0 both for a name not in the table and for a message that has not been registered.
int MessageIdOf(const char *name) {
    for (const MessageId &m : gMessageIds)
        if (std::strcmp(m.name, name) == 0) return m.id;
    return 0;
}

// The callback is optional; without one the text is dropped.
void Fault(const std::string &text) {
    if (gSetup.fault) gSetup.fault(text);
}

// A string_t is an offset from the engine's string base, not a pointer, so this works only once
// gpGlobals is set.
const char *Str(string_t s) { return gpGlobals->pStringBase + s; }

constexpr int kHudPrintNotify = 1;  // TextMsg destination: the notify area

bool StartsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Items, weapons and ammunition: what a player picks up.
bool IsItem(const char *classname) {
    return StartsWith(classname, "item_") || StartsWith(classname, "weapon_") || StartsWith(classname, "ammo_");
}

// Components the text does not reach keep what Vector's constructor gave them: "10 20" sets x and
// y only.
Vector ReadVector(const char *text) {
    Vector v;
    std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}

void GameInit() {
    static constexpr int kSizes[] = {-1, -1, -1, 1, 0, 1, 12, 9, -1, -1};  // the rows of gMessageIds
    static_assert(std::size(kSizes) == std::size(gMessageIds), "a size for each message");
    for (size_t i = 0; i < std::size(gMessageIds); ++i) {
        MessageId &m = gMessageIds[i];
        m.id = (i == 0 && !gSetup.hasSayText) ? 0 : gEngine.pfnRegUserMsg(m.name, kSizes[i]);
    }
    gEngine.pfnAddServerCommand(const_cast<char *>("hurt"), HurtCommand);
}

// "angle" is shorthand for a yaw: "90" gives the angles (0, 90, 0), and "-1" gives (0, -1, 0),
// which SpawnDoor takes as up. It shares its field with "angles", so the later of the two keys
// wins.
void KeyValue(edict_t *pent, KeyValueData *pkvd) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    const char *key = pkvd->szKeyName;
    const char *value = pkvd->szValue;
    // Assumed handled until the last branch, which takes it back for a key the game does not know.
    pkvd->fHandled = 1;
    if (std::strcmp(key, "origin") == 0)
        v.origin = ReadVector(value);
    else if (std::strcmp(key, "angles") == 0)
        v.angles = ReadVector(value);
    else if (std::strcmp(key, "angle") == 0)
        v.angles = Vector(0, static_cast<float>(std::atof(value)), 0);
    else if (std::strcmp(key, "targetname") == 0)
        v.targetname = e.pfnAllocString(value);
    else if (std::strcmp(key, "target") == 0)
        v.target = e.pfnAllocString(value);
    else if (std::strcmp(key, "netname") == 0)
        v.netname = e.pfnAllocString(value);
    else if (std::strcmp(key, "message") == 0)
        v.message = e.pfnAllocString(value);
    else if (std::strcmp(key, "model") == 0)
        v.model = e.pfnAllocString(value);
    else if (std::strcmp(key, "health") == 0)
        v.health = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "spawnflags") == 0)
        v.spawnflags = std::atoi(value);
    else if (std::strcmp(key, "speed") == 0)
        v.speed = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "renderamt") == 0)
        v.renderamt = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "rendermode") == 0)
        v.rendermode = std::atoi(value);
    else if (std::strcmp(key, "skin") == 0)
        v.skin = std::atoi(value);
    else
        pkvd->fHandled = 0;
}

void SetSizeOf(edict_t *pent, const Vector &mins, const Vector &maxs) {
    GameEngine().pfnSetSize(pent, mins.Base(), maxs.Base());
}

int Spawn(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    const char *classname = Str(v.classname);
    if (std::strcmp(classname, "worldspawn") == 0) {
        e.pfnPrecacheModel(const_cast<char *>("models/player.mdl"));
        e.pfnPrecacheModel(const_cast<char *>("sprites/laserbeam.spr"));
        v.solid = SOLID_BSP;
        v.movetype = MOVETYPE_PUSH;
        v.modelindex = 1;
        v.model = e.pfnAllocString(("maps/" + std::string(Str(gpGlobals->mapname)) + ".bsp").c_str());
        return 0;
    }
    if (StartsWith(classname, "monster_")) {
        e.pfnPrecacheModel(const_cast<char *>("models/monster.mdl"));
        v.model = e.pfnAllocString("models/monster.mdl");
        v.solid = SOLID_SLIDEBOX;
        v.movetype = MOVETYPE_STEP;
        v.flags |= FL_MONSTER;
        if (v.health <= 0.0f) v.health = 50.0f;
        v.max_health = v.health;
        v.takedamage = DAMAGE_AIM;
        v.view_ofs = Vector(0, 0, 64);
        v.nextthink = gpGlobals->time + 0.1f;
        SetSizeOf(pent, Vector(-16, -16, 0), Vector(16, 16, 72));
    } else if (IsItem(classname)) {
        e.pfnPrecacheModel(const_cast<char *>("models/item.mdl"));
        v.model = e.pfnAllocString("models/item.mdl");
        v.solid = SOLID_TRIGGER;
        v.movetype = MOVETYPE_TOSS;
        SetSizeOf(pent, Vector(-16, -16, 0), Vector(16, 16, 16));
    } else if (StartsWith(classname, "func_")) {
        v.solid = SOLID_BSP;
        // Ladders, and brushes whose skin gives contents of their own (func_water), are not
        // solid: the engine reports their skin as the contents inside them.
        if (std::strcmp(classname, "func_ladder") == 0) v.skin = CONTENTS_LADDER;
        if (v.skin != 0 || std::strcmp(classname, "func_illusionary") == 0) v.solid = SOLID_NOT;
        // A solid brush entity moves as a pusher (func_wall and func_breakable too, which never move):
        // the engine traces SOLID_BSP only so.
        v.movetype = v.solid == SOLID_BSP ? MOVETYPE_PUSH : MOVETYPE_NONE;
        if (v.model != 0) e.pfnSetModel(pent, Str(v.model));
        if (StartsWith(classname, "func_door")) SpawnDoor(pent);
    }
    e.pfnSetOrigin(pent, v.origin.Base());
    return 0;
}

void Think(edict_t *pent) {
    // The engine runs a think once for each nextthink, so a monster has to ask again every time. A
    // moving door does the same inside ThinkDoor.
    if (pent->v.flags & FL_MONSTER) pent->v.nextthink = gpGlobals->time + 0.1f;
    ThinkDoor(pent);
}

// A door opens when used, and closes when used again; a button fires its target.
void Use(edict_t *pentUsed, edict_t *) {
    // UseDoor returns false only for something that is not a door, so a button is tried just then;
    // other entities ignore being used.
    if (!UseDoor(pentUsed)) UseButton(pentUsed);
}

// A player picks up an item it touches: the item goes away, and a health kit heals up to the
// player's maximum, which the player's HUD is told.
void Touch(edict_t *pentTouched, edict_t *pentOther) {
    enginefuncs_t &e = GameEngine();
    // Only clients pick things up; a monster that walks over an item leaves it there.
    if (!(pentOther->v.flags & FL_CLIENT) || !IsItem(Str(pentTouched->v.classname))) return;
    if (std::strcmp(Str(pentTouched->v.classname), "item_healthkit") == 0) {
        entvars_t &v = pentOther->v;
        // With a maximum of 100, a health of 60 becomes 85 and a health of 90 stops at 100.
        v.health = v.health + 25.0f > v.max_health ? v.max_health : v.health + 25.0f;
        e.pfnMessageBegin(MSG_ONE, MessageIdOf("Health"), nullptr, pentOther);
        // The fraction is cut off for the HUD: 75.5 is shown as 75, while the entity keeps the
        // exact value.
        e.pfnWriteByte(static_cast<int>(v.health));
        e.pfnMessageEnd();
    }
    e.pfnRemoveEntity(pentTouched);
}

void Blocked(edict_t *, edict_t *) {}

// The game's saved data of an entity is its variables, written and read whole.
void Save(edict_t *pent, SAVERESTOREDATA *pSaveData) {
    if (pSaveData == nullptr || pSaveData->pWrite == nullptr) {
        Fault("pfnSave given no save data to write");
        return;
    }
    const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&pent->v);
    // Appended at the end, so entities saved in turn lie one after another, and Restore has to be
    // called in the same order.
    pSaveData->pWrite->insert(pSaveData->pWrite->end(), bytes, bytes + sizeof(entvars_t));
}

int Restore(edict_t *pent, SAVERESTOREDATA *pSaveData, int) {
    // Checks that a whole block is left after readPos; if not, the entity and the position stay
    // untouched.
    if (pSaveData == nullptr || pSaveData->pRead == nullptr ||
        pSaveData->pRead->size() < pSaveData->readPos + sizeof(entvars_t)) {
        Fault("pfnRestore given no saved data to read");
        return 0;
    }
    // String fields come back as plain offsets, so they name the same text only while the string
    // base holds it at the same place.
    std::memcpy(static_cast<void *>(&pent->v), pSaveData->pRead->data() + pSaveData->readPos, sizeof(entvars_t));
    pSaveData->readPos += sizeof(entvars_t);
    // The copied bytes carry the pointer of the entity that was saved, so it is set again to this
    // one.
    pent->v.pContainingEntity = pent;
    // Linked again where it stood; the world is never linked.
    if (std::strcmp(Str(pent->v.classname), "worldspawn") != 0) GameEngine().pfnSetOrigin(pent, pent->v.origin.Base());
    return 0;
}

// The box is the entity's extent moved out by one unit on every side.
void SetAbsBox(edict_t *pent) {
    entvars_t &v = pent->v;
    // A monster at (100, 0, 0) with the box (-16, -16, 0) to (16, 16, 72) gets (83, -17, -1) to
    // (117, 17, 73).
    v.absmin = v.origin + v.mins - Vector(1, 1, 1);
    v.absmax = v.origin + v.maxs + Vector(1, 1, 1);
}

void LogPlayer(edict_t *pent, const char *name, const char *what) { GameLogPlayer(pent, name, "", what); }

qboolean ClientConnect(edict_t *pEntity, const char *pszName, const char *pszAddress, char *) {
    std::string what = std::string("connected, address \"") + pszAddress + "\"";
    LogPlayer(pEntity, pszName, what.c_str());
    // Every client is accepted, so the buffer for a reason to reject is left unused.
    return 1;
}

void ClientDisconnect(edict_t *pEntity) {
    LogPlayer(pEntity, Str(pEntity->v.netname), "disconnected");
    // Keeps the leftover entity from blocking others; ClientPutInServer makes it solid again for
    // the next player in the slot.
    pEntity->v.solid = SOLID_NOT;
}

// What a game tells a player that joins: its HUD is set up and reset, its health shown, and
// every player is told who joined (a name cut to the 31 characters a player name can have).
void SendJoinMessages(edict_t *pent) {
    // Reads health and netname from the entity, so both have to be set before the call. Each
    // message is ended before the next begins, and MSG_ONE names its receiver where MSG_ALL passes
    // null.
    enginefuncs_t &e = GameEngine();
    e.pfnMessageBegin(MSG_ONE, MessageIdOf("InitHUD"), nullptr, pent);
    e.pfnMessageEnd();
    e.pfnMessageBegin(MSG_ONE, MessageIdOf("ResetHUD"), nullptr, pent);
    e.pfnWriteByte(0);
    e.pfnMessageEnd();
    e.pfnMessageBegin(MSG_ONE, MessageIdOf("Health"), nullptr, pent);
    e.pfnWriteByte(static_cast<int>(pent->v.health));
    e.pfnMessageEnd();
    char name[32];
    std::snprintf(name, sizeof(name), "%s", Str(pent->v.netname));
    e.pfnMessageBegin(MSG_ALL, MessageIdOf("TextMsg"), nullptr, nullptr);
    e.pfnWriteByte(kHudPrintNotify);
    // A text that starts with # is a key the client looks up in its own titles; the name sent
    // after it fills the gap in that text.
    e.pfnWriteString("#Game_connected");
    e.pfnWriteString(name);
    e.pfnMessageEnd();
}

void ClientPutInServer(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    char *info = e.pfnGetInfoKeyBuffer(pent);
    v.classname = e.pfnAllocString("player");
    v.netname = e.pfnAllocString(e.pfnInfoKeyValue(info, const_cast<char *>("name")));
    v.model = e.pfnAllocString("models/player.mdl");
    v.flags = FL_CLIENT | (v.flags & FL_FAKECLIENT);  // a bot stays one
    SpawnPlayer(pent);
    SendJoinMessages(pent);
    LogPlayer(pent, Str(v.netname), "entered the game");
}

void ServerActivate(edict_t *, int, int) {}
void ServerDeactivate() {}
void StartFrame() {}
const char *GetGameDescription() { return "Quorbex Sandbox Game"; }
char PM_FindTextureType(char *name) { return MaterialType(name); }

}  // namespace

// The game's server log lines about players, as a multiplayer game writes them: through the
// engine's alert function with at_logged, "name<userid><authid><team>".
void GameLogPlayer(edict_t *pent, const char *name, const char *team, const char *what) {
    enginefuncs_t &e = GameEngine();
    e.pfnAlertMessage(at_logged, const_cast<char *>("\"%s<%d><%s><%s>\" %s\n"), name, e.pfnGetPlayerUserId(pent),
                      e.pfnGetPlayerAuthId(pent), team, what);
}

int GameMessageId(const char *name) { return MessageIdOf(name); }

// The client data of a packet: the sandbox's client reads none of it, so the game fills none.
void UpdateClientData(const edict_t *, int, clientdata_t *) {}

// The engine table is copied, so the caller's may go away afterwards; the globals are kept by
// pointer and have to outlive the game's use of them.
void GiveFnptrsToGame(const GameSetup &setup) {
    gEngine = *setup.engine;
    gpGlobals = setup.globals;
    gSetup = setup;
    for (MessageId &m : gMessageIds) m.id = 0;  // registered again at the game's init
}

// These three let the game's other sources, such as the doors, share the stored engine, globals
// and strings. They are usable only after GiveFnptrsToGame.
enginefuncs_t &GameEngine() { return gEngine; }
globalvars_t &GameGlobals() { return *gpGlobals; }
const char *GameString(string_t offset) { return Str(offset); }

namespace {
// Replies to client cvar queries are accepted and ignored.
void CvarValue(const edict_t *, const char *) {}
void CvarValue2(const edict_t *, int, const char *, const char *) {}
}  // namespace

void FillNewGameTable(NEW_DLL_FUNCTIONS *t) {
    *t = NEW_DLL_FUNCTIONS{};
    t->pfnCvarValue = CvarValue;
    t->pfnCvarValue2 = CvarValue2;
}

void FillGameTable(DLL_FUNCTIONS *t) {
    *t = DLL_FUNCTIONS{};
    t->pfnGameInit = GameInit;
    t->pfnSpawn = Spawn;
    t->pfnThink = Think;
    t->pfnUse = Use;
    t->pfnTouch = Touch;
    t->pfnBlocked = Blocked;
    t->pfnKeyValue = KeyValue;
    t->pfnSave = Save;
    t->pfnRestore = Restore;
    t->pfnSetAbsBox = SetAbsBox;
    t->pfnClientConnect = ClientConnect;
    t->pfnClientDisconnect = ClientDisconnect;
    t->pfnClientPutInServer = ClientPutInServer;
    t->pfnClientCommand = ClientCommand;
    t->pfnClientKill = ClientKill;
    t->pfnServerActivate = ServerActivate;
    t->pfnServerDeactivate = ServerDeactivate;
    t->pfnStartFrame = StartFrame;
    t->pfnPlayerPreThink = PlayerPreThink;
    t->pfnPlayerPostThink = PlayerPostThink;
    t->pfnGetGameDescription = GetGameDescription;
    t->pfnPM_Move = PM_Move;
    t->pfnPM_Init = PM_Init;
    t->pfnPM_FindTextureType = PM_FindTextureType;
    t->pfnGetHullBounds = GetHullBounds;
    t->pfnUpdateClientData = UpdateClientData;
}

}  // namespace sandbox
