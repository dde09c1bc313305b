// The game's players: spawned at a player start, hurt, hurt by a landing, killed, spawned again.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../../sdk/pmove.h"
#include "game.h"

namespace sandbox {

namespace {

// Carries a player through a life: spawning puts it at a start with full health, damage lowers
// that health, and death waits for a respawn. Landing damage and the hurt command both go through
// TakeDamage, which hands over to Killed once health reaches zero. Killed stamps the time of a
// player's death in gDeathTime, and PlayerPreThink later compares that stamp with the game clock
// before calling SpawnPlayer again. The deadflag field ties these steps together: damage needs
// DEAD_NO, respawning needs DEAD_DEAD, and SpawnPlayer resets it.
constexpr int kMaxEntitiesTracked = 4096;
float gDeathTime[kMaxEntitiesTracked];  // when each player died, by entity index

int IndexOf(const edict_t *pent) { return GameEngine().pfnIndexOfEdict(pent); }
edict_t *World() { return GameEngine().pfnPEntityOfEntIndex(0); }
bool IsPlayer(const edict_t *pent) { return (pent->v.flags & FL_CLIENT) != 0; }

void SetSizeOf(edict_t *pent, const Vector &mins, const Vector &maxs) {
    GameEngine().pfnSetSize(pent, mins.Base(), maxs.Base());
}

// What a player's HUD shows of its health.
void SendHealth(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    const int id = GameMessageId("Health");
    const float health = pent->v.health;
    e.pfnMessageBegin(MSG_ONE, id, nullptr, pent);
    // The value travels as one byte, so it is clamped before the cast: -20 is sent as 0 and 300 as
    // 255.
    e.pfnWriteByte(health <= 0.0f ? 0 : (health > 255.0f ? 255 : static_cast<int>(health)));
    e.pfnMessageEnd();
}

// A killed entity: dead, no longer solid nor hurt. A player's death goes to the server log as
// a multiplayer game writes one, and it waits to be spawned again.
void Killed(edict_t *victim, edict_t *inflictor) {
    entvars_t &v = victim->v;
    v.deadflag = DEAD_DEAD;
    v.takedamage = DAMAGE_NO;
    v.solid = SOLID_NOT;
    // Other entities stop here; the toss movement, the death time and the log line are for players
    // only.
    if (!IsPlayer(victim)) return;
    v.movetype = MOVETYPE_TOSS;
    NoteDeath(victim);
    enginefuncs_t &e = GameEngine();
    e.pfnAlertMessage(at_logged, const_cast<char *>("\"%s<%d><%s><>\" committed suicide with \"%s\" (world)\n"),
                      GameString(v.netname), e.pfnGetPlayerUserId(victim), e.pfnGetPlayerAuthId(victim),
                      GameString(inflictor->v.classname));
}

bool ReadNumber(const char *text, float *out) {
    char *end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // make a good number look bad.
    errno = 0;
    const double value = std::strtod(text, &end);
    // The whole text must be one finite number: an empty text leaves end at its start, "12x" stops
    // at the x, and "inf" or "nan" parse but are not finite.
    if (end == text || *end != '\0' || errno != 0 || !std::isfinite(value)) return false;
    *out = static_cast<float>(value);
    return true;
}

void Print(const char *text) { GameEngine().pfnServerPrint(text); }

// Whether another living player stands within a player's width of the spot.
bool Occupied(const edict_t *start, const edict_t *self) {
    enginefuncs_t &e = GameEngine();
    // Player slots start at index 1; index 0 is the world.
    for (int i = 1; i <= GameGlobals().maxClients; ++i) {
        const edict_t *other = e.pfnPEntityOfEntIndex(i);
        if (other == nullptr || other == self || !IsPlayer(other) || other->v.solid == SOLID_NOT ||
            other->v.health <= 0.0f)
            continue;
        const Vector d = other->v.origin - start->v.origin;
        // Compares squared lengths, which spares a square root: offsets of 40 and 40 give 3200,
        // under 4096, so the spot is taken, while 50 and 50 give 5000 and leave it free.
        if (d.x * d.x + d.y * d.y + d.z * d.z < 64.0f * 64.0f) return true;
    }
    return false;
}

// The player start a player spawns at: the first in the level's order that no other player
// stands on (info_player_start, then info_player_deathmatch), else the first; null when the
// level has none.
edict_t *FreeStart(const edict_t *self) {
    enginefuncs_t &e = GameEngine();
    edict_t *first = nullptr;
    for (const char *classname : {"info_player_start", "info_player_deathmatch"}) {
        for (edict_t *start = e.pfnFindEntityByString(nullptr, "classname", classname); start != nullptr;
             start = e.pfnFindEntityByString(start, "classname", classname)) {
            // Remembered as the fallback, so a level whose starts are all taken still gives a
            // place to spawn.
            if (first == nullptr) first = start;
            if (!Occupied(start, self)) return start;
        }
    }
    return first;
}

}  // namespace

void SpawnPlayer(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    entvars_t &v = pent->v;
    v.health = 100.0f;
    v.max_health = 100.0f;
    v.takedamage = DAMAGE_AIM;
    v.deadflag = DEAD_NO;
    v.solid = SOLID_SLIDEBOX;
    v.movetype = MOVETYPE_WALK;
    // Only these two bits are cleared; FL_CLIENT has to survive, since IsPlayer depends on it.
    v.flags &= ~(FL_ONGROUND | FL_DUCKING);
    v.velocity = Vector();
    v.flFallVelocity = 0.0f;
    v.view_ofs = Vector(0, 0, kPlayerEyeHeight);
    v.fov = 90.0f;
    v.maxspeed = 320.0f;
    v.gravity = 1.0f;
    v.friction = 1.0f;
    v.scale = 1.0f;
    // The player already counts as solid and alive here, but FreeStart leaves it out of the check,
    // so its own old position cannot block a start. Without any start it respawns where it is.
    edict_t *start = FreeStart(pent);
    if (start != nullptr) {
        v.origin = start->v.origin;
        v.angles = start->v.angles;
    }
    v.v_angle = v.angles;
    // Tells the engine to turn the client's view to these angles; otherwise the client would keep
    // its own.
    v.fixangle = 1;
    SetSizeOf(pent, Vector(-kPlayerHalfWidth, -kPlayerHalfWidth, -kPlayerHalfHeight),
              Vector(kPlayerHalfWidth, kPlayerHalfWidth, kPlayerHalfHeight));
    e.pfnSetOrigin(pent, v.origin.Base());
}

void NoteDeath(edict_t *pent) {
    const int index = IndexOf(pent);
    // An index outside the table is not recorded; PlayerPreThink makes the same check and takes 0
    // as the time of death.
    if (index >= 0 && index < kMaxEntitiesTracked) gDeathTime[index] = GameGlobals().time;
}

// Returns whether the victim could be hurt, not whether health changed: a damage of 0 still gives
// true. The damage type is ignored.
bool TakeDamage(edict_t *victim, edict_t *inflictor, float damage, int) {
    entvars_t &v = victim->v;
    // The deadflag test keeps an entity from being killed twice, which would log the death again
    // and restart the respawn wait.
    if (v.takedamage == DAMAGE_NO || v.deadflag != DEAD_NO) return false;
    v.health -= damage;
    if (IsPlayer(victim)) SendHealth(victim);
    if (v.health <= 0.0f) Killed(victim, inflictor);
    return true;
}

void PlayerPreThink(edict_t *pent) {
    entvars_t &v = pent->v;
    if (v.deadflag != DEAD_DEAD) return;
    const int index = IndexOf(pent);
    const float died = index >= 0 && index < kMaxEntitiesTracked ? gDeathTime[index] : 0.0f;
    const float now = GameGlobals().time;
    const bool pressed = (v.button & (IN_ATTACK | IN_JUMP | IN_USE)) != 0;
    // A button counts only once the shorter delay has passed; after the forced delay the player
    // respawns without one.
    if ((pressed && now >= died + kRespawnDelay) || now >= died + kForcedRespawnDelay) {
        SpawnPlayer(pent);
        // SpawnPlayer sets the health but sends no message, so the HUD is updated here.
        SendHealth(pent);
    }
}

// A landing faster than the safe speed hurts, more the faster, unless into water.
void PlayerPostThink(edict_t *pent) {
    entvars_t &v = pent->v;
    if (!(v.flags & FL_ONGROUND) || v.health <= 0.0f || v.flFallVelocity < kMaxSafeFallSpeed) return;
    const float fall = v.flFallVelocity;
    // Cleared before the water test, so a landing is judged once, whether it hurts or not.
    v.flFallVelocity = 0.0f;
    if (v.waterlevel > 0) return;
    // Linear from 0 at the safe speed to 100, a fresh player's whole health, at the fatal speed;
    // halfway between them costs 50.
    TakeDamage(pent, World(), (fall - kMaxSafeFallSpeed) * (100.0f / (kFatalFallSpeed - kMaxSafeFallSpeed)), DMG_FALL);
}

void HurtCommand() {
    enginefuncs_t &e = GameEngine();
    float index = 0.0f, damage = 0.0f;
    // Both arguments are read as floats, so the floor test refuses an entity such as 2.5. A
    // negative damage is refused because subtracting it would heal.
    if (e.pfnCmd_Argc() != 3 || !ReadNumber(e.pfnCmd_Argv(1), &index) || !ReadNumber(e.pfnCmd_Argv(2), &damage) ||
        index != std::floor(index) || damage < 0.0f) {
        Print("usage: hurt ENTITY DAMAGE\n");
        return;
    }
    char line[160];
    // The range is tested before the cast and the lookup, and starts at 1 so that the world cannot
    // be chosen.
    edict_t *victim = index >= 1.0f && index < static_cast<float>(GameGlobals().maxEntities)
                          ? e.pfnPEntityOfEntIndex(static_cast<int>(index))
                          : nullptr;
    if (victim == nullptr || victim->free || victim->v.classname == 0) {
        std::snprintf(line, sizeof(line), "hurt: no entity %s\n", e.pfnCmd_Argv(1));
        Print(line);
        return;
    }
    const int n = static_cast<int>(index);
    // Saved first, because TakeDamage changes the health in place and the report shows both
    // values.
    const float before = victim->v.health;
    if (!TakeDamage(victim, World(), damage, DMG_GENERIC)) {
        std::snprintf(line, sizeof(line), "hurt: entity %d (%s) takes no damage\n", n, GameString(victim->v.classname));
    } else {
        std::snprintf(line, sizeof(line), "hurt: entity %d (%s) health %g -> %g%s\n", n,
                      GameString(victim->v.classname), before, victim->v.health,
                      victim->v.deadflag == DEAD_DEAD ? ", killed" : "");
    }
    Print(line);
}

}  // namespace sandbox
