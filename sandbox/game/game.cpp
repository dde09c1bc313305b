#include "game.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../engine/internal.h"

namespace sb {

enginefuncs_t &GameEngine() { return S().gameEngineTable; }

namespace {

const char *Str(string_t s) { return S().String(s); }

bool StartsWith(const char *text, const char *prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

Vector ReadVector(const char *text) {
    Vector v;
    std::sscanf(text, "%f %f %f", &v.x, &v.y, &v.z);
    return v;
}

void GameInit() {
    enginefuncs_t &e = GameEngine();
    if (S().options.gameHasSayText) e.pfnRegUserMsg("SayText", -1);
    e.pfnRegUserMsg("TextMsg", -1);
    e.pfnRegUserMsg("HudText", -1);
    e.pfnRegUserMsg("ResetHUD", 1);
    e.pfnRegUserMsg("InitHUD", 0);
    e.pfnRegUserMsg("Health", 1);
    e.pfnRegUserMsg("Damage", 12);
    e.pfnRegUserMsg("ScoreInfo", 9);
    e.pfnRegUserMsg("ServerName", -1);
}

void KeyValue(edict_t *pent, KeyValueData *pkvd) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    const char *key = pkvd->szKeyName;
    const char *value = pkvd->szValue;
    pkvd->fHandled = 1;
    if (std::strcmp(key, "origin") == 0) v.origin = ReadVector(value);
    else if (std::strcmp(key, "angles") == 0) v.angles = ReadVector(value);
    else if (std::strcmp(key, "angle") == 0) v.angles = Vector(0, static_cast<float>(std::atof(value)), 0);
    else if (std::strcmp(key, "targetname") == 0) v.targetname = e.pfnAllocString(value);
    else if (std::strcmp(key, "target") == 0) v.target = e.pfnAllocString(value);
    else if (std::strcmp(key, "netname") == 0) v.netname = e.pfnAllocString(value);
    else if (std::strcmp(key, "message") == 0) v.message = e.pfnAllocString(value);
    else if (std::strcmp(key, "model") == 0) v.model = e.pfnAllocString(value);
    else if (std::strcmp(key, "health") == 0) v.health = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "spawnflags") == 0) v.spawnflags = std::atoi(value);
    else if (std::strcmp(key, "speed") == 0) v.speed = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "renderamt") == 0) v.renderamt = static_cast<float>(std::atof(value));
    else if (std::strcmp(key, "rendermode") == 0) v.rendermode = std::atoi(value);
    else pkvd->fHandled = 0;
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
        v.model = e.pfnAllocString(("maps/" + S().mapName + ".bsp").c_str());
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
        v.nextthink = S().globals.time + 0.1f;
        SetSizeOf(pent, Vector(-16, -16, 0), Vector(16, 16, 72));
    } else if (StartsWith(classname, "item_") || StartsWith(classname, "weapon_") || StartsWith(classname, "ammo_")) {
        e.pfnPrecacheModel(const_cast<char *>("models/item.mdl"));
        v.model = e.pfnAllocString("models/item.mdl");
        v.solid = SOLID_TRIGGER;
        v.movetype = MOVETYPE_TOSS;
        SetSizeOf(pent, Vector(-16, -16, 0), Vector(16, 16, 16));
    } else if (StartsWith(classname, "func_")) {
        v.solid = SOLID_BSP;
        v.movetype = (StartsWith(classname, "func_door") || StartsWith(classname, "func_button")) ? MOVETYPE_PUSH
                                                                                                   : MOVETYPE_NONE;
        if (v.model != 0) e.pfnSetModel(pent, Str(v.model));
    }
    e.pfnSetOrigin(pent, v.origin.Base());
    return 0;
}

void Think(edict_t *pent) {
    if (pent->v.flags & FL_MONSTER) pent->v.nextthink = S().globals.time + 0.1f;
}

void Use(edict_t *, edict_t *) {}
void Touch(edict_t *, edict_t *) {}
void Blocked(edict_t *, edict_t *) {}
void Save(edict_t *, SAVERESTOREDATA *) {}
int Restore(edict_t *, SAVERESTOREDATA *, int) { return 1; }

// The box is the entity's extent moved out by one unit on every side.
void SetAbsBox(edict_t *pent) {
    entvars_t &v = pent->v;
    v.absmin = v.origin + v.mins - Vector(1, 1, 1);
    v.absmax = v.origin + v.maxs + Vector(1, 1, 1);
}

qboolean ClientConnect(edict_t *, const char *, const char *, char *) { return 1; }
void ClientDisconnect(edict_t *pEntity) { pEntity->v.solid = SOLID_NOT; }

void ClientPutInServer(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    char *info = e.pfnGetInfoKeyBuffer(pent);
    v.classname = e.pfnAllocString("player");
    v.netname = e.pfnAllocString(e.pfnInfoKeyValue(info, const_cast<char *>("name")));
    v.model = e.pfnAllocString("models/player.mdl");
    v.flags = FL_CLIENT;
    v.health = 100.0f;
    v.max_health = 100.0f;
    v.takedamage = DAMAGE_AIM;
    v.deadflag = DEAD_NO;
    v.solid = SOLID_SLIDEBOX;
    v.movetype = MOVETYPE_WALK;
    v.view_ofs = Vector(0, 0, kPlayerEyeHeight);
    v.fov = 90.0f;
    v.maxspeed = 320.0f;
    v.gravity = 1.0f;
    v.friction = 1.0f;
    v.scale = 1.0f;
    edict_t *start = e.pfnFindEntityByString(nullptr, "classname", "info_player_start");
    if (start != nullptr) {
        v.origin = start->v.origin;
        v.angles = start->v.angles;
    }
    v.v_angle = v.angles;
    v.fixangle = 1;
    SetSizeOf(pent, Vector(-kPlayerHalfWidth, -kPlayerHalfWidth, -kPlayerHalfHeight),
              Vector(kPlayerHalfWidth, kPlayerHalfWidth, kPlayerHalfHeight));
    e.pfnSetOrigin(pent, v.origin.Base());
}

void ServerActivate(edict_t *, int, int) {}
void ServerDeactivate() {}
void StartFrame() {}
void PlayerPreThink(edict_t *) {}
void PlayerPostThink(edict_t *) {}
const char *GetGameDescription() { return "Quorbex Sandbox Game"; }
char PM_FindTextureType(char *) { return 'C'; }

}  // namespace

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
    t->pfnServerActivate = ServerActivate;
    t->pfnServerDeactivate = ServerDeactivate;
    t->pfnStartFrame = StartFrame;
    t->pfnPlayerPreThink = PlayerPreThink;
    t->pfnPlayerPostThink = PlayerPostThink;
    t->pfnGetGameDescription = GetGameDescription;
    t->pfnPM_FindTextureType = PM_FindTextureType;
}

}  // namespace sb
