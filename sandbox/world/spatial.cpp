// Positions, directions and searches of the world. Line and hull traces, point contents and
// texture queries see no brush geometry yet: they report open space.
#include <cmath>

#include "../engine/internal.h"

namespace sb {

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
    globalvars_t &g = S().globals;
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
    if (e == nullptr || !S().OwnsEdict(e)) {
        S().Fault("pfnSetOrigin given no entity");
        return;
    }
    e->v.origin = Vector(rgflOrigin);
    LinkEntity(e);
}

// Distance from a point to a box; 0 inside it.
float DistanceToBox(const Vector &p, const Vector &mins, const Vector &maxs) {
    auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
    float dx = axis(p.x, mins.x, maxs.x), dy = axis(p.y, mins.y, maxs.y), dz = axis(p.z, mins.z, maxs.z);
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Walks the slots after the start (all when null), skipping free slots and those without a
// classname; the first entity within the radius, else the world entity (never null).
edict_t *FindEntityInSphere(edict_t *pStart, const float *org, float rad) {
    Server &sv = S();
    int from = 1;
    if (pStart != nullptr) {
        if (!sv.OwnsEdict(pStart)) {
            sv.Fault("pfnFindEntityInSphere given a pointer that is no entity");
            return &sv.edicts[0];
        }
        from = sv.IndexOf(pStart) + 1;
    }
    Vector centre(org);
    for (int i = from; i < sv.globals.maxEntities; ++i) {
        edict_t *e = &sv.edicts[i];
        if (e->free || e->v.classname == 0) continue;
        if (DistanceToBox(centre, e->v.absmin, e->v.absmax) <= rad) return e;
    }
    return &sv.edicts[0];
}

void FillNoHit(const float *v1, const float *v2, TraceResult *ptr) {
    (void)v1;
    *ptr = TraceResult{};
    ptr->fInOpen = 1;
    ptr->flFraction = 1.0f;
    ptr->vecEndPos = Vector(v2);
    ptr->pHit = nullptr;
}

void TraceLine(const float *v1, const float *v2, int, edict_t *, TraceResult *ptr) { FillNoHit(v1, v2, ptr); }
void TraceHull(const float *v1, const float *v2, int, int hullNumber, edict_t *, TraceResult *ptr) {
    if (hullNumber < 0 || hullNumber > 3) S().Fault("pfnTraceHull given hull number %d", hullNumber);
    FillNoHit(v1, v2, ptr);
}
const char *TraceTexture(edict_t *, const float *, const float *) { return nullptr; }
int PointContents(const float *) { return CONTENTS_EMPTY; }

}  // namespace

void FillWorldSlots(enginefuncs_t *t) {
    t->pfnMakeVectors = MakeVectors;
    t->pfnAngleVectors = AngleVectors;
    t->pfnSetOrigin = SetOrigin;
    t->pfnFindEntityInSphere = FindEntityInSphere;
    t->pfnTraceLine = TraceLine;
    t->pfnTraceHull = TraceHull;
    t->pfnTraceTexture = TraceTexture;
    t->pfnPointContents = PointContents;
}

// The game sets the box (through the host, so the plugin sees it).
void LinkEntity(edict_t *pEntity) {
    Server &sv = S();
    if (sv.engineToGame.pfnSetAbsBox) sv.engineToGame.pfnSetAbsBox(pEntity);
}

}  // namespace sb
