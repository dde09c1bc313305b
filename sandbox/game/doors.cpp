// The game's doors (func_door and func_door_rotating, which here slides as well) and buttons.
// Used, a door
// moves to its other position at its speed (100 by default), a step at each think of 0.1 s,
// through the engine's SetOrigin so that it is linked where it is; used again, it goes back.
// It moves along the direction its angle gives ("angle" -1 up, -2 down, else level along the
// yaw) by its own extent less 2 units, as the game DLLs of the engine's games move theirs. Its
// two positions and its state live in the entity's private data, which the engine frees. A
// button, used, uses every entity its target names, as a game fires its targets (in the game,
// not through the game-DLL table, so no plugin sees those uses).
#include <cmath>
#include <cstring>

#include "game.h"

namespace sandbox {

namespace {

enum class DoorState { Closed, Opening, Open, Closing };

struct Door {
    Vector closed, open;
    DoorState state;
};

constexpr float kThinkInterval = 0.1f;
constexpr float kDefaultSpeed = 100.0f;

bool IsDoor(const edict_t *pent) {
    return std::strncmp(GameString(pent->v.classname), "func_door", std::strlen("func_door")) == 0;
}

float Length(const Vector &v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The door's state, made at its first use from where it stands then (a restored door has none).
Door *DoorOf(edict_t *pent) {
    enginefuncs_t &e = GameEngine();
    Door *pDoor = static_cast<Door *>(e.pfnPvEntPrivateData(pent));
    if (pDoor != nullptr) return pDoor;
    pDoor = static_cast<Door *>(e.pfnPvAllocEntPrivateData(pent, sizeof(Door)));
    if (pDoor == nullptr) return nullptr;
    const entvars_t &v = pent->v;
    const Vector &d = v.movedir;
    const float flTravel =
        std::fabs(d.x * (v.size.x - 2)) + std::fabs(d.y * (v.size.y - 2)) + std::fabs(d.z * (v.size.z - 2));
    pDoor->closed = v.origin;
    pDoor->open = v.origin + d * flTravel;
    pDoor->state = DoorState::Closed;
    return pDoor;
}

}  // namespace

void SpawnDoor(edict_t *pent) {
    entvars_t &v = pent->v;
    if (v.angles == Vector(0, -1, 0)) {
        v.movedir = Vector(0, 0, 1);
    } else if (v.angles == Vector(0, -2, 0)) {
        v.movedir = Vector(0, 0, -1);
    } else {
        constexpr float kRadians = 3.14159265f / 180.0f;
        // Whole angles give whole directions: a component that is 0 but for rounding is 0.
        auto clean = [](float f) { return std::fabs(f) < 1e-6f ? 0.0f : f; };
        v.movedir = Vector(clean(std::cos(v.angles.y * kRadians)), clean(std::sin(v.angles.y * kRadians)), 0);
    }
    v.angles = Vector();
    if (v.speed <= 0.0f) v.speed = kDefaultSpeed;
}

bool UseDoor(edict_t *pent) {
    if (!IsDoor(pent)) return false;
    Door *pDoor = DoorOf(pent);
    if (pDoor == nullptr) return true;
    const bool bOpening = pDoor->state == DoorState::Closed || pDoor->state == DoorState::Closing;
    pDoor->state = bOpening ? DoorState::Opening : DoorState::Closing;
    const Vector vecTo = bOpening ? pDoor->open : pDoor->closed;
    const Vector vecWay = vecTo - pent->v.origin;
    const float flLength = Length(vecWay);
    pent->v.velocity = flLength > 0.0f ? vecWay * (pent->v.speed / flLength) : Vector();
    pent->v.nextthink = GameGlobals().time + kThinkInterval;
    return true;
}

bool UseButton(edict_t *pent) {
    if (std::strcmp(GameString(pent->v.classname), "func_button") != 0) return false;
    if (pent->v.target == 0) return true;
    const char *szTarget = GameString(pent->v.target);
    for (edict_t *e = GameEngine().pfnFindEntityByString(nullptr, "targetname", szTarget); e != nullptr;
         e = GameEngine().pfnFindEntityByString(e, "targetname", szTarget))
        UseDoor(e);
    return true;
}

bool ThinkDoor(edict_t *pent) {
    if (!IsDoor(pent)) return false;
    Door *pDoor = static_cast<Door *>(GameEngine().pfnPvEntPrivateData(pent));
    if (pDoor == nullptr || pDoor->state == DoorState::Closed || pDoor->state == DoorState::Open) return true;
    const bool bOpening = pDoor->state == DoorState::Opening;
    const Vector vecTo = bOpening ? pDoor->open : pDoor->closed;
    const Vector vecWay = vecTo - pent->v.origin;
    const float flStep = pent->v.speed * kThinkInterval;
    const float flLength = Length(vecWay);
    if (flLength <= flStep) {
        GameEngine().pfnSetOrigin(pent, vecTo.Base());
        pent->v.velocity = Vector();
        pDoor->state = bOpening ? DoorState::Open : DoorState::Closed;
        return true;
    }
    const Vector vecNext = pent->v.origin + vecWay * (flStep / flLength);
    GameEngine().pfnSetOrigin(pent, vecNext.Base());
    pent->v.nextthink = GameGlobals().time + kThinkInterval;
    return true;
}

}  // namespace sandbox
