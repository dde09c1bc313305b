// The world's geometry as the engine's traces and queries see it: brush models (the world
// and brush entities), entity boxes, the four hulls and the contents of space.
#pragma once

#include <vector>

#include "../../sdk/current.h"
#include "../../sdk/pmove.h"
#include "areas.h"
#include "map.h"

namespace sandbox {

// Hull sizes by hull number: point, human (standing player), large, head (crouching player).
struct HullSize {
    Vector mins, maxs;
};
constexpr HullSize kHullSizes[4] = {
    {Vector(0, 0, 0), Vector(0, 0, 0)},
    {Vector(-16, -16, -36), Vector(16, 16, 36)},
    {Vector(-32, -32, -32), Vector(32, 32, 32)},
    {Vector(-16, -16, -18), Vector(16, 16, 18)},
};

// The engine moves a trace's end back by this much (measured along the plane's normal) from
// the plane it stops at, so that the end point lies in open space.
constexpr float kDistEpsilon = 0.03125f;

// One object's trace: where it stops (fraction, at plane) when it hits, whether it started in
// something solid or never left it, and whether it crossed open space or water on the way.
struct ObjectTrace {
    bool allSolid = true, startSolid = false, inOpen = false, inWater = false;
    bool hit = false;
    float fraction = 1.0f;
    Plane plane;
};

// The world: the map it holds, and the engine's entities as it is handed them (it reads them,
// never changes them), against which it answers traces, contents and texture queries.
class World {
public:
    // The engine's entities (the world entity first) and its string pool.
    void See(edict_t *edicts, int count, const char *strings);
    // A new map: its bounds (the world's brushes and the entities' origins) make the area nodes
    // afresh, with no entity linked.
    void SetMap(const MapData &map);
    const MapData &Map() const { return map_; }

    // A trace from start to end through the world and the entities. flags: ignore_monsters (1)
    // leaves out every entity that is not a brush entity (solid BSP now and when last linked);
    // ignore_glass (0x100) those drawn translucent. pSkip (may be null) and what it owns are
    // passed through.
    void Trace(const Vector &start, const Vector &end, int flags, int hull, edict_t *pSkip, TraceResult *out) const;
    // The contents at a point: the world's brushes (outside the world's bounds is solid), then
    // the non-solid brush entities that carry contents in their skin (water, ladders...).
    int ContentsAt(const Vector &point) const;
    // The texture of the first face that a line from start to end enters, of the entity's brush
    // model (the world when null); null when it meets none or the entity has no brush model.
    const char *TextureAlong(edict_t *pTextureEntity, const Vector &start, const Vector &end) const;
    // The brush model of an entity ("*N" models and the world), or null.
    const BrushModel *BrushModelOf(const edict_t *pEntity) const;
    // A trace of a box of the hull's size against one object: a brush model placed at origin
    // (the world's model with the solid void around it), or, when model is null, the box
    // boxMins..boxMaxs about origin.
    ObjectTrace TraceOne(const BrushModel *model, const Vector &origin, const Vector &boxMins, const Vector &boxMaxs,
                         const HullSize &hull, const Vector &start, const Vector &end) const;

    // The player's movement (playertrace.cpp). A physent's model is the engine's own pointer:
    // the handle of one of the map's brush models (0 the world, n the "*n" model).
    model_s *ModelHandle(size_t index) const;
    const BrushModel *ModelOfHandle(const model_s *handle) const;  // null for any other pointer
    // A trace of the player's hull (its box about the origin) from start to end through the
    // move's physents, as the engine's PM_PlayerTrace gives it: a physent with a brush model is
    // traced by its model at its origin, any other by its mins/maxs box; the nearest hit wins,
    // ent is its index (-1 when nothing was hit). Left out: the physent numbered ignore, those
    // the filter (may be null) gives non-zero for, and as traceFlags say (PM_WORLD_ONLY every
    // one but the first, PM_GLASS_IGNORE translucent ones, PM_STUDIO_IGNORE those traced by a
    // studio model).
    pmtrace_t TracePlayer(physent_t *physents, int count, const HullSize &hull, const Vector &start, const Vector &end,
                          int traceFlags, int ignore, int (*filter)(physent_t *)) const;
    // The index of the first physent the hull's box at pos is stuck in, or -1; its trace in
    // *out when out is not null.
    int TestPlayerPosition(physent_t *physents, int count, const HullSize &hull, const Vector &pos, pmtrace_t *out,
                           int (*filter)(physent_t *)) const;

    // Links the entity into the area nodes with the box it has now (the game has set absmin and
    // absmax; a brush model's brushes and a box's mins and maxs about the origin are held too),
    // as one that blocks traces or not by its solid now, as the engine does when an entity moves
    // or changes size; or takes it out (freed or cleared). As on the engine, traces, contents
    // and the sphere search meet an entity where and as it was last linked.
    void Link(const edict_t *pEntity);
    void Unlink(const edict_t *pEntity);
    // The entities linked whose box may meet the box from mins to maxs, in increasing order of
    // index (a few within a unit of it among them); and the count of links and unlinks so far.
    void EntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const;
    // The same of those linked as blocking traces (solid boxes and brushes), and of those linked
    // as solid brush entities.
    void SolidEntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const;
    void BrushEntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const;
    // Those linked as blocking traces that a box from lo to hi about a point moving from start to
    // end may meet (the ones a trace tests).
    void SolidEntitiesAlong(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi,
                            std::vector<int> *out) const;
    unsigned LinkGeneration() const { return areas_.Generation(); }
    // Every query tests every entity instead of walking the area nodes: the plain scan that the
    // nodes' answers are checked against.
    void SetPlainScan(bool bPlain) { plainScan_ = bPlain; }

    edict_t *Entity(int index) const { return &edicts_[index]; }
    int EntityCount() const { return count_; }
    const char *String(string_t offset) const { return strings_ + offset; }

private:
    // The entities a query from start to end with a box from lo to hi may meet, into candidates_.
    const std::vector<int> &Candidates(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi,
                                       int kinds) const;

    MapData map_;
    AreaTree areas_;
    bool plainScan_ = false;
    mutable std::vector<int> candidates_;
    edict_t *edicts_ = nullptr;
    int count_ = 0;
    const char *strings_ = "";
};

}  // namespace sandbox
