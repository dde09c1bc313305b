// The world's engine functions: positions, directions, the sphere search, traces, point
// contents and texture queries (the geometry behind them is in trace.cpp).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "../world/world.h"
#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

constexpr float kPi = 3.14159265358979323846f;

void AngleVectorsOf(const float *angles, Vector *forward, Vector *right, Vector *up) {
    float pitch = angles[0] * (kPi / 180.0f), yaw = angles[1] * (kPi / 180.0f), roll = angles[2] * (kPi / 180.0f);
    float sp = std::sin(pitch), cp = std::cos(pitch);
    float sy = std::sin(yaw), cy = std::cos(yaw);
    float sr = std::sin(roll), cr = std::cos(roll);
    if (forward) *forward = Vector(cp * cy, cp * sy, -sp);
    if (right) *right = Vector(-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp);
    if (up) *up = Vector(cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp);
}

void MakeVectors(const float *rgflVector) {
    globalvars_t &g = TheEngine().globals;
    AngleVectorsOf(rgflVector, &g.v_forward, &g.v_right, &g.v_up);
}

void AngleVectors(const float *rgflVector, float *forward, float *right, float *up) {
    Vector f, r, u;
    AngleVectorsOf(rgflVector, &f, &r, &u);
    auto put = [](float *out, const Vector &v) {
        if (out) out[0] = v.x, out[1] = v.y, out[2] = v.z;
    };
    put(forward, f);
    put(right, r);
    put(up, u);
}

void SetOrigin(edict_t *e, const float *rgflOrigin) {
    if (e == nullptr || !TheServer().OwnsEdict(e)) {
        TheServer().Fault("pfnSetOrigin given no entity");
        return;
    }
    e->v.origin = Vector(rgflOrigin);
    LinkEntity(e);
}

// Distance from a point to a box; 0 inside it.
float DistanceToBox(const Vector &p, const Vector &mins, const Vector &maxs) {
    auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    float dx = axis(p.x, mins.x, maxs.x), dy = axis(p.y, mins.y, maxs.y), dz = axis(p.z, mins.z, maxs.z);
    return VectorLength(Vector(dx, dy, dz));
}

// A walk continued from the world entity starts over: a caller that waits for null never
// stops. Past this many restarts since the last walk that began with null, the sandbox gives
// up with a clear message instead of hanging as a real server would.
constexpr int kMaxSphereRestarts = 10000;
int iSphereRestarts = 0;

// The entities linked near a sphere, from the area nodes: kept for the walk that goes on from
// one to the next with the same centre and radius, until an entity is linked or unlinked. A
// radius that is no number, or beyond any map, takes every slot.
struct SphereWalk {
    bool bKept = false;
    Vector centre;
    float radius = 0.0f;
    unsigned generation = 0;
    std::vector<int> entities;
};
SphereWalk sphereWalk;

const std::vector<int> &SphereCandidates(ServerState &sv, const Vector &centre, float rad) {
    SphereWalk &walk = sphereWalk;
    if (walk.bKept && walk.centre == centre && walk.radius == rad && walk.generation == sv.world.LinkGeneration())
        return walk.entities;
    walk.bKept = true;
    walk.centre = centre;
    walk.radius = rad;
    walk.generation = sv.world.LinkGeneration();
    const bool bFinite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
    if (bFinite && rad >= 0.0f && rad < 1.0e6f) {
        sv.world.EntitiesInBox(centre - Vector(rad, rad, rad), centre + Vector(rad, rad, rad), &walk.entities);
    } else {
        walk.entities.clear();
        for (int i = 1; i < TheEngine().globals.maxEntities; ++i) walk.entities.push_back(i);
    }
    return walk.entities;
}

// Walks the slots after the start (all when null), skipping free slots and those without a
// classname; the first entity within the radius, else the world entity (never null).
edict_t *FindEntityInSphere(edict_t *pStart, const float *org, float rad) {
    ServerState &sv = TheServer();
    int from = 1;
    if (org == nullptr) {
        sv.Fault("pfnFindEntityInSphere given no centre");
        return &TheEngine().edicts[0];
    }
    if (pStart == nullptr) iSphereRestarts = 0;
    if (pStart != nullptr) {
        if (!sv.OwnsEdict(pStart)) {
            sv.Fault("pfnFindEntityInSphere given a pointer that is no entity");
            return &TheEngine().edicts[0];
        }
        from = sv.IndexOf(pStart) + 1;
        if (from == 1 && ++iSphereRestarts >= kMaxSphereRestarts) {
            std::fprintf(stderr,
                         "sandbox: pfnFindEntityInSphere continued from the world entity %d times: the walk never "
                         "ends (it ends with the world, not null)\n",
                         iSphereRestarts);
            std::abort();
        }
    }
    Vector centre(org);
    const std::vector<int> &entities = SphereCandidates(sv, centre, rad);
    for (auto it = std::lower_bound(entities.begin(), entities.end(), from); it != entities.end(); ++it) {
        if (*it >= TheEngine().globals.maxEntities) break;
        edict_t *e = &TheEngine().edicts[*it];
        if (e->free || e->v.classname == 0) continue;
        if (DistanceToBox(centre, e->v.absmin, e->v.absmax) <= rad) return e;
    }
    return &TheEngine().edicts[0];
}

bool CheckedVectors(const char *caller, const float *v1, const float *v2, const void *out) {
    if (v1 != nullptr && v2 != nullptr && out != nullptr) return true;
    TheServer().Fault("%s given a null pointer", caller);
    return false;
}

bool CheckedSkip(const char *caller, edict_t *pentToSkip) {
    if (pentToSkip == nullptr || TheServer().OwnsEdict(pentToSkip)) return true;
    TheServer().Fault("%s given a pointer that is no entity to pass through", caller);
    return false;
}

// A trace whose box meets a SOLID_BSP entity stops the engine when the entity cannot be traced as
// a brush: it does not move as a pusher, or its model is no brush model. The engine meets the
// entities linked as solid in its area nodes within the box of the whole move: those linked as
// brushes there, and, when the trace does not ignore monsters, one linked as a box whose solid
// has since become SOLID_BSP where the trace itself tests it. False after the fault.
bool BrushEntitiesTraceable(const Vector &start, const Vector &end, int flags, int hull, const edict_t *pSkip) {
    ServerState &sv = TheServer();
    auto at = [](const Vector &v, int k) { return k == 0 ? v.x : k == 1 ? v.y : v.z; };
    float lo[3], hi[3];
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(at(start, k), at(end, k)) + at(kHullSizes[hull].mins, k) - 1.0f;
        hi[k] = std::max(at(start, k), at(end, k)) + at(kHullSizes[hull].maxs, k) + 1.0f;
    }
    static std::vector<int> near, along;
    sv.world.BrushEntitiesInBox(Vector(lo[0], lo[1], lo[2]), Vector(hi[0], hi[1], hi[2]), &near);
    if ((flags & 0xFF) != ignore_monsters) {
        sv.world.SolidEntitiesAlong(start, end, kHullSizes[hull].mins, kHullSizes[hull].maxs, &along);
        near.insert(near.end(), along.begin(), along.end());
    }
    std::sort(near.begin(), near.end());
    const EngineState &engine = TheEngine();
    for (int i : near) {
        const edict_t *e = &engine.edicts[i];
        if (e->free || e == pSkip || e->v.solid != SOLID_BSP) continue;
        bool meets = true;
        for (int k = 0; k < 3; ++k)
            meets = meets && at(e->v.origin, k) + at(e->v.mins, k) <= hi[k] &&
                    at(e->v.origin, k) + at(e->v.maxs, k) >= lo[k];
        if (!meets) continue;
        if (e->v.movetype != MOVETYPE_PUSH && e->v.movetype != MOVETYPE_PUSHSTEP) {
            sv.Fault("SV_HullForEntity: SOLID_BSP without MOVETYPE_PUSH (entity %d, %s)", i, sv.String(e->v.classname));
            return false;
        }
        if (sv.world.BrushModelOf(e) == nullptr) {
            sv.Fault("Hit a %s with no model (entity %d, %s)", sv.String(e->v.classname), i, sv.String(e->v.model));
            return false;
        }
    }
    return true;
}

// What a trace the engine stopped gives: nothing met.
void NoTrace(const Vector &end, TraceResult *out) {
    *out = TraceResult{};
    out->flFraction = 1.0f;
    out->vecEndPos = end;
}

void TraceLine(const float *v1, const float *v2, int fNoMonsters, edict_t *pentToSkip, TraceResult *ptr) {
    if (!CheckedVectors("pfnTraceLine", v1, v2, ptr) || !CheckedSkip("pfnTraceLine", pentToSkip)) return;
    if (!BrushEntitiesTraceable(Vector(v1), Vector(v2), fNoMonsters, 0, pentToSkip)) {
        NoTrace(Vector(v2), ptr);
        ptr->pHit = TheServer().Edict(0);
        return;
    }
    TheServer().world.Trace(Vector(v1), Vector(v2), fNoMonsters, 0, pentToSkip, ptr);
    // The engine's line trace never gives a null pHit: a line that meets nothing names the world,
    // as one that meets the world does (the hull trace keeps null).
    if (ptr->pHit == nullptr) ptr->pHit = TheServer().Edict(0);
}

void TraceHull(const float *v1, const float *v2, int fNoMonsters, int hullNumber, edict_t *pentToSkip,
               TraceResult *ptr) {
    if (!CheckedVectors("pfnTraceHull", v1, v2, ptr) || !CheckedSkip("pfnTraceHull", pentToSkip)) return;
    if (hullNumber < 0 || hullNumber > 3) {
        TheServer().Fault("pfnTraceHull given hull number %d", hullNumber);
        hullNumber = 0;
    }
    if (!BrushEntitiesTraceable(Vector(v1), Vector(v2), fNoMonsters, hullNumber, pentToSkip))
        return NoTrace(Vector(v2), ptr);
    TheServer().world.Trace(Vector(v1), Vector(v2), fNoMonsters, hullNumber, pentToSkip, ptr);
}

const char *TraceTexture(edict_t *pTextureEntity, const float *v1, const float *v2) {
    if (!CheckedVectors("pfnTraceTexture", v1, v2, v1)) return nullptr;
    if (pTextureEntity != nullptr && !TheServer().OwnsEdict(pTextureEntity)) {
        TheServer().Fault("pfnTraceTexture given a pointer that is no entity");
        return nullptr;
    }
    return TheServer().world.TextureAlong(pTextureEntity, Vector(v1), Vector(v2));
}

int PointContents(const float *rgflVector) {
    if (rgflVector == nullptr) {
        TheServer().Fault("pfnPointContents given a null pointer");
        return CONTENTS_EMPTY;
    }
    return TheServer().world.ContentsAt(Vector(rgflVector));
}

constexpr double kDegreesPerRadian = 180.0 / 3.14159265358979323846;

// The direction's yaw in whole degrees, 0 to 359, as the engine's (which truncates it).
float VecToYaw(const float *v) {
    if (v[0] == 0.0f && v[1] == 0.0f) return 0.0f;
    int yaw = static_cast<int>(std::atan2(v[1], v[0]) * kDegreesPerRadian);
    if (yaw < 0) yaw += 360;
    return static_cast<float>(yaw);
}

// Pitch and yaw of a direction, each 0 to 360, and no roll; straight up is pitch 90.
void VecToAngles(const float *in, float *out) {
    float pitch, yaw;
    if (in[0] == 0.0f && in[1] == 0.0f) {
        yaw = 0.0f;
        pitch = in[2] > 0.0f ? 90.0f : 270.0f;
    } else {
        yaw = static_cast<float>(std::atan2(in[1], in[0]) * kDegreesPerRadian);
        if (yaw < 0.0f) yaw += 360.0f;
        pitch = static_cast<float>(std::atan2(in[2], std::sqrt(in[0] * in[0] + in[1] * in[1])) * kDegreesPerRadian);
        if (pitch < 0.0f) pitch += 360.0f;
    }
    out[0] = pitch;
    out[1] = yaw;
    out[2] = 0.0f;
}

}  // namespace

void FillWorldSlots(enginefuncs_t *t) {
    t->pfnVecToYaw = VecToYaw;
    t->pfnVecToAngles = VecToAngles;
    t->pfnMakeVectors = MakeVectors;
    t->pfnAngleVectors = AngleVectors;
    t->pfnSetOrigin = SetOrigin;
    t->pfnFindEntityInSphere = FindEntityInSphere;
    t->pfnTraceLine = TraceLine;
    t->pfnTraceHull = TraceHull;
    t->pfnTraceTexture = TraceTexture;
    t->pfnPointContents = PointContents;
}

// The game sets the box (through the host, so the plugin sees it); then the entity is linked
// into the area nodes with it.
void LinkEntity(edict_t *pEntity) {
    ServerState &sv = TheServer();
    if (sv.routedGameTable.pfnSetAbsBox) sv.routedGameTable.pfnSetAbsBox(pEntity);
    sv.world.Link(pEntity);
}

}  // namespace sandbox
