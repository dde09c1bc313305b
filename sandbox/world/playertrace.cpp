// The player's movement against the world: traces of the player's hull through the physents of
// a move, as the engine's movement callbacks answer them.
#include "world.h"

namespace sandbox {

namespace {

// Whether the trace leaves this physent out.
bool LeftOut(physent_t *pe, int index, int traceFlags, int ignore, int (*filter)(physent_t *)) {
    // The index is the place in the physents list, so an ignore of -1 matches nothing, and index 0
    // is exempt from PM_WORLD_ONLY below.
    if (index == ignore) return true;
    if (index > 0 && (traceFlags & PM_WORLD_ONLY)) return true;
    if (pe->solid == SOLID_NOT || pe->solid == SOLID_TRIGGER) return true;
    if ((traceFlags & PM_GLASS_IGNORE) && pe->rendermode != 0) return true;
    if ((traceFlags & PM_STUDIO_IGNORE) && pe->studiomodel != nullptr) return true;
    // The callback runs last, so it sees only physents that passed every test above; a nonzero
    // answer drops the physent.
    return filter != nullptr && filter(pe) != 0;
}

// Without a hit the fraction is 1 and endpos is the requested end, even when the trace is all
// solid. With a hit at 0.25 on a move from x = 0 to x = 100, endpos.x is 25.
pmtrace_t ToPmtrace(const ObjectTrace &t, int ent, const Vector &start, const Vector &end) {
    pmtrace_t out{};
    out.allsolid = t.allSolid ? 1 : 0;
    out.startsolid = t.startSolid ? 1 : 0;
    out.inopen = t.inOpen ? 1 : 0;
    out.inwater = t.inWater ? 1 : 0;
    out.fraction = t.hit ? t.fraction : 1.0f;
    out.endpos = t.hit ? start + (end - start) * t.fraction : end;
    out.plane.normal = t.hit ? t.plane.normal : Vector();
    out.plane.dist = t.hit ? t.plane.dist : 0.0f;
    out.ent = ent;
    return out;
}

}  // namespace

// The handle is the address of the BrushModel itself under another type: it must not be read as a
// model_s, and it goes stale if map_.models reallocates.
model_s *World::ModelHandle(size_t index) const {
    if (index >= map_.models.size()) return nullptr;
    return reinterpret_cast<model_s *>(const_cast<BrushModel *>(&map_.models[index]));
}

// Compares addresses without reading through the handle, so null or a foreign pointer gives null,
// and TraceOne then uses the physent's box.
const BrushModel *World::ModelOfHandle(const model_s *handle) const {
    for (const BrushModel &model : map_.models)
        if (reinterpret_cast<const model_s *>(&model) == handle) return &model;
    return nullptr;
}

pmtrace_t World::TracePlayer(physent_t *physents, int count, const HullSize &hull, const Vector &start,
                             const Vector &end, int traceFlags, int ignore, int (*filter)(physent_t *)) const {
    ObjectTrace best;
    // Must be cleared, since the loop condition stops on an all-solid result.
    best.allSolid = false;
    int bestEnt = -1;
    bool first = true;
    for (int i = 0; i < count && !best.allSolid; ++i) {
        physent_t *pe = &physents[i];
        if (LeftOut(pe, i, traceFlags, ignore, filter)) continue;
        ObjectTrace t = TraceOne(ModelOfHandle(pe->model), pe->origin, pe->mins, pe->maxs, hull, start, end);
        if (first) {
            // The first object traced gives the crossing of open space and water.
            best = t;
            bestEnt = (t.hit || t.startSolid) ? i : -1;
            first = false;
        } else if (t.allSolid || t.startSolid || (t.hit && t.fraction < best.fraction)) {
            // A physent that holds the start replaces even a nearer hit; otherwise only a strictly
            // smaller fraction does, so on a tie the earlier one stays. The start-solid mark
            // survives later replacements.
            bool wasStartSolid = best.startSolid;
            best = t;
            best.startSolid = best.startSolid || wasStartSolid;
            bestEnt = i;
        }
    }
    if (first) best.inOpen = true;  // nothing to meet
    return ToPmtrace(best, bestEnt, start, end);
}

// Start and end are the same point, so TraceObject examines only the start, and merely touching a
// face doesn't count as stuck. Gives the first blocking index in list order, or -1.
int World::TestPlayerPosition(physent_t *physents, int count, const HullSize &hull, const Vector &pos, pmtrace_t *out,
                              int (*filter)(physent_t *)) const {
    for (int i = 0; i < count; ++i) {
        physent_t *pe = &physents[i];
        if (LeftOut(pe, i, PM_NORMAL, -1, filter)) continue;
        ObjectTrace t = TraceOne(ModelOfHandle(pe->model), pe->origin, pe->mins, pe->maxs, hull, pos, pos);
        if (!t.startSolid) continue;
        if (out != nullptr) *out = ToPmtrace(t, i, pos, pos);
        return i;
    }
    ObjectTrace open;
    open.allSolid = false;
    open.inOpen = true;
    if (out != nullptr) *out = ToPmtrace(open, -1, pos, pos);
    return -1;
}

}  // namespace sandbox
