/*
 * Posts beams that outline entities for the local client, and decides by sight which entities
 * qualify. Both outline functions end in DrawBeam, which drops the beam when the local client is
 * not valid. IsMarkable joins the sight tests, and MarkEntity draws without repeating them, so a
 * caller that wants the rule applied asks IsMarkable first.
 */
#include "../draw/beams.h"

#include <cstring>

#include "../host/hostapi.h"
#include "../state/localstate.h"

void DrawBeam(Vector vecStart, Vector vecEnd, const BeamStyle &style) {
    if (!IsValidEntity(pLocalClient)) return;
    PostBeam(vecStart, vecEnd, style.wire);
}

Vector BoxCentre(const edict_t *pEntity) { return pEntity->v.absmin + pEntity->v.size * 0.5f; }

bool HasSize(const edict_t *pEntity) { return pEntity->v.size != Vector(0.0f, 0.0f, 0.0f); }

namespace {

// A corner of a box: bit 0 picks the maximum x, bit 1 the maximum y, bit 2 the maximum z.
constexpr int X = 1, Y = 2, Z = 4;

// The twelve edges in their drawing order: from the minimum corner along +x, +y, +z; from the
// maximum corner along -x, -y, -z; then two edges from each corner next to the minimum corner.
constexpr struct {
    int from, to;
} kBoxEdges[] = {
    {0, X},     {0, Y},     {0, Z},     {X | Y | Z, Y | Z}, {X | Y | Z, X | Z}, {X | Y | Z, X | Y},
    {X, X | Y}, {X, X | Z}, {Y, X | Y}, {Y, Y | Z},         {Z, X | Z},         {Z, Y | Z},
};

// Example: corner 3 (X | Y) gives (M.x, M.y, m.z).
Vector Corner(const Vector &m, const Vector &M, int corner) {
    return Vector((corner & X) ? M.x : m.x, (corner & Y) ? M.y : m.y, (corner & Z) ? M.z : m.z);
}

}  // namespace

void DrawBoundingBox(edict_t *pEntity) {
    const Vector m = pEntity->v.absmin;
    const Vector M = pEntity->v.absmin + pEntity->v.size;
    for (const auto &edge : kBoxEdges) DrawBeam(Corner(m, M, edge.from), Corner(m, M, edge.to), kBoxBeam);
}

void DrawEyeBeam(edict_t *pEntity) {
    if (std::strcmp(STRING(pEntity->v.classname), "player") != 0) return;
    const Vector centre = BoxCentre(pEntity);
    DrawBeam(centre, centre + pEntity->v.view_ofs, kEyeBeam);
}

bool IsInViewCone(Vector vecPoint, edict_t *pViewer) {
    if (!IsValidEntity(pViewer)) return false;
    // Fills gpGlobals->v_forward, so it must come before the dot product; vectors left there by an
    // earlier call are overwritten.
    g_engfuncs.pfnMakeVectors(pViewer->v.angles.Base());
    const Vector vecDelta = vecPoint - pViewer->v.origin;
    const float dx = vecDelta.x, dy = vecDelta.y;
    const float len = VectorLength2D(vecDelta);
    float dirX = 0.0f, dirY = 0.0f;
    // A point straight above or below the viewer has no horizontal direction: the zeros stay, the
    // dot is 0 and the test fails, without a division by zero.
    if (len != 0.0f) {
        dirX = dx * (1.0f / len);
        dirY = dy * (1.0f / len);
    }
    const float dot = dirX * gpGlobals->v_forward.x + dirY * gpGlobals->v_forward.y;
    return dot > 0.5f;
}

bool IsVisible(edict_t *pViewer, edict_t *pTarget) {
    if (!IsValidEntity(pViewer) || !IsValidEntity(pTarget)) return false;
    if (pTarget->v.flags & FL_NOTARGET) return false;
    const Vector end = BoxCentre(pTarget);
    const Vector start = BoxCentre(pViewer) + pViewer->v.view_ofs;
    TraceResult tr;
    // Non-brush entities do not stop this trace, so a player in open view is seen at fraction 1; a
    // brush target stops it at its own surface and is recognised by the index comparison.
    g_engfuncs.pfnTraceLine(start.Base(), end.Base(), ignore_monsters, pViewer, &tr);
    if (tr.flFraction == 1.0f) return true;
    return g_engfuncs.pfnIndexOfEdict(tr.pHit) == g_engfuncs.pfnIndexOfEdict(pTarget);
}

bool IsMarkable(edict_t *pEntity) {
    // The order matters: IsVisible rejects an invalid pEntity before BoxCentre and HasSize read
    // it.
    return IsValidEntity(pLocalClient) && IsVisible(pLocalClient, pEntity) &&
           IsInViewCone(BoxCentre(pEntity), pLocalClient) && HasSize(pEntity);
}

void MarkEntity(edict_t *pEntity) {
    DrawBoundingBox(pEntity);
    DrawEyeBeam(pEntity);
}
