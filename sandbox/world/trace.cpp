// Traces, contents and texture queries against the compiled map and the entities' boxes.
//
// A trace follows the engine's rules: each object (the world, then every entity that can
// block it) is traced on its own, and the nearest result wins. Along one object the line is
// cut into pieces by the brushes it crosses; a trace stops where it passes from a piece that
// is not solid into one that is. On the way it notes whether it crossed open space (in-open)
// or water, slime, lava or sky (in-water). It starts solid when its start lies inside
// something solid, and it is all solid when it never leaves solid at all; then the fraction
// stays 1, as on the engine. A point trace (hull 0) sees every brush but clip brushes, with
// the contents of its texture; the three box hulls see only solid, sky and clip brushes, each
// moved out by the hull's box, and no water.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "world.h"

namespace sandbox {

namespace {

// Which contents wins where brushes overlap: earlier rows win; anything else loses to them all.
constexpr int kContentsRank[] = {
    CONTENTS_SOLID,        CONTENTS_SKY,         CONTENTS_LAVA,        CONTENTS_SLIME,       CONTENTS_WATER,
    CONTENTS_CURRENT_0,    CONTENTS_CURRENT_90,  CONTENTS_CURRENT_180, CONTENTS_CURRENT_270, CONTENTS_CURRENT_UP,
    CONTENTS_CURRENT_DOWN, CONTENTS_TRANSLUCENT, CONTENTS_LADDER,      CONTENTS_FLYFIELD,    CONTENTS_GRAVITY_FLYFIELD,
    CONTENTS_FOG,
};

int Rank(int contents) {
    for (size_t i = 0; i < std::size(kContentsRank); ++i)
        if (kContentsRank[i] == contents) return static_cast<int>(i);
    return static_cast<int>(std::size(kContentsRank));
}

int Stronger(int a, int b) { return Rank(a) <= Rank(b) ? a : b; }

// The contents of a brush as a hull sees it; 0 when the hull leaves the brush out.
int HullContents(int brushContents, bool point) {
    if (point) return brushContents == CONTENTS_CLIP ? 0 : brushContents;
    bool blocks = brushContents == CONTENTS_SOLID || brushContents == CONTENTS_SKY || brushContents == CONTENTS_CLIP;
    return blocks ? CONTENTS_SOLID : 0;
}

// A plane moved out by a hull box: the box's centre touches the moved plane where the box
// touches the original one.
Plane Expanded(const Plane &p, const Vector &offset, const HullSize &h) {
    Plane out = p;
    out.dist += DotProduct(p.normal, offset);
    const float *n = p.normal.Base();
    const float *lo = h.mins.Base();
    const float *hi = h.maxs.Base();
    for (int i = 0; i < 3; ++i) out.dist -= n[i] * (n[i] > 0 ? lo[i] : hi[i]);
    return out;
}

// A convex volume: the points behind all its planes.
struct Volume {
    std::vector<Plane> planes;
    int contents = CONTENTS_SOLID;
};

// The volumes of one object's trace. Traces run by the thousand a frame, so the storage is kept
// from one to the next: a volume taken again reuses its planes' room.
class Volumes {
public:
    void Clear() { count_ = 0; }
    Volume &Add() {
        if (count_ == items_.size()) items_.emplace_back();
        Volume &v = items_[count_++];
        v.planes.clear();
        v.contents = CONTENTS_SOLID;
        return v;
    }
    size_t size() const { return count_; }
    const Volume &operator[](size_t i) const { return items_[i]; }

private:
    std::vector<Volume> items_;
    size_t count_ = 0;
};

// The one set of volumes that the traces fill in turn (a trace is over before the next begins).
Volumes &ScratchVolumes() {
    static Volumes volumes;
    volumes.Clear();
    return volumes;
}

void BoxPlanes(const Vector &mins, const Vector &maxs, std::vector<Plane> *out) {
    std::vector<Plane> &planes = *out;
    planes.clear();
    for (int axis = 0; axis < 3; ++axis) {
        Plane hi, lo;
        hi.normal.Base()[axis] = 1.0f;
        hi.dist = maxs.Base()[axis];
        lo.normal.Base()[axis] = -1.0f;
        lo.dist = -mins.Base()[axis];
        planes.push_back(hi);
        planes.push_back(lo);
    }
}

// A box of no size is the point hull: it sees every brush but clip brushes, by their contents.
bool IsPoint(const HullSize &h) { return h.mins == Vector() && h.maxs == Vector(); }

// Where a line crosses a volume: the part of [0, 1] strictly inside it, and the plane by
// which it enters.
struct Crossing {
    bool inside = false;  // some part of the line lies inside
    float a = 0.0f, b = 0.0f;
    bool enters = false;  // it enters at a, coming from outside (else it starts inside)
    Plane enterPlane;
    float enterD1 = 0.0f, enterD2 = 0.0f;  // the line's start and end measured from that plane
};

Crossing CrossVolume(const std::vector<Plane> &planes, const Vector &s, const Vector &e) {
    Crossing c;
    float tin = -1.0f, tout = 2.0f;
    bool haveEnter = false, haveLeave = false;
    for (const Plane &p : planes) {
        float d1 = DotProduct(p.normal, s) - p.dist;
        float d2 = DotProduct(p.normal, e) - p.dist;
        if (d1 >= 0.0f && d2 >= 0.0f) return c;  // wholly in front: outside (on the plane counts as outside)
        if (d1 < 0.0f && d2 < 0.0f) continue;
        float t = d1 / (d1 - d2);
        if (d1 > d2) {
            if (!haveEnter || t > tin) {
                tin = t;
                haveEnter = true;
                c.enterPlane = p;
                c.enterD1 = d1;
                c.enterD2 = d2;
            }
        } else if (!haveLeave || t < tout) {
            tout = t;
            haveLeave = true;
        }
    }
    c.enters = haveEnter;
    c.a = tin < 0.0f ? 0.0f : tin;
    c.b = tout > 1.0f ? 1.0f : tout;
    c.inside = c.a < c.b;
    return c;
}

bool StrictlyInside(const std::vector<Plane> &planes, const Vector &p) {
    for (const Plane &plane : planes)
        if (DotProduct(plane.normal, p) - plane.dist >= 0.0f) return false;
    return true;
}

// The brushes of an entity's model, moved out by the hull, that a line from s to e reaches or
// starts inside: the others add nothing to its trace, so they are left out before they are
// copied.
void AddBrushVolumes(Volumes *out, const MapEntity &entity, const Vector &offset, const HullSize &h, const Vector &s,
                     const Vector &e) {
    static std::vector<Plane> planes;
    for (const Brush &brush : entity.brushes) {
        int contents = HullContents(brush.contents, IsPoint(h));
        if (contents == 0) continue;
        planes.clear();
        for (const BrushFace &face : brush.faces) planes.push_back(Expanded(face.plane, offset, h));
        for (const Plane &bevel : brush.bevels) planes.push_back(Expanded(bevel, offset, h));
        if (!CrossVolume(planes, s, e).inside && !StrictlyInside(planes, s)) continue;
        Volume &v = out->Add();
        v.contents = contents;
        v.planes = planes;
    }
}

// The same of a brush's faces placed at offset (as the point hull sees them).
bool StrictlyInsideFaces(const Brush &brush, const Vector &offset, const Vector &p) {
    for (const BrushFace &face : brush.faces) {
        const Plane plane = offset == Vector() ? face.plane : Expanded(face.plane, offset, kHullSizes[0]);
        if (DotProduct(plane.normal, p) - plane.dist >= 0.0f) return false;
    }
    return true;
}

// Everything outside the world's bounds is solid, as the void around a sealed map is. The
// box here is the part of the bounds where a hull's centre may be.
struct VoidBox {
    bool present = false;
    Vector mins, maxs;
};

bool OutsideBox(const VoidBox &box, const Vector &p) {
    return p.x < box.mins.x || p.y < box.mins.y || p.z < box.mins.z || p.x > box.maxs.x || p.y > box.maxs.y ||
           p.z > box.maxs.z;
}

// The fraction at which a trace stops before a plane: moved back by kDistEpsilon along the
// plane's normal, never before the start.
float StopFraction(float d1, float d2) {
    float f = (d1 - kDistEpsilon) / (d1 - d2);
    return f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
}

// Where a line leaves the world's box into the void: the first face it passes outwards.
struct BoxExit {
    bool leaves = false;
    float t = 2.0f;
    Plane plane;  // facing back into the map
    float d1 = 0.0f, d2 = 0.0f;
};

BoxExit ExitOfBox(const std::vector<Plane> &boxPlanes, const Vector &s, const Vector &e) {
    BoxExit exit;
    for (const Plane &p : boxPlanes) {
        float d1 = DotProduct(p.normal, s) - p.dist;
        float d2 = DotProduct(p.normal, e) - p.dist;
        if (!(d1 <= 0.0f && d2 > 0.0f)) continue;
        float t = d1 / (d1 - d2);
        if (t < exit.t) {
            exit.leaves = true;
            exit.t = t;
            exit.plane.normal = p.normal * -1.0f;
            exit.plane.dist = -p.dist;
            exit.d1 = -d1;
            exit.d2 = -d2;
        }
    }
    return exit;
}

// One object's trace: the world (with the void around it) or one entity.
ObjectTrace TraceObject(const Volumes &volumes, const VoidBox &world, const Vector &s, const Vector &e) {
    auto isSolid = [](int contents) { return contents == CONTENTS_SOLID; };
    static std::vector<Crossing> crossings;
    crossings.clear();
    for (size_t i = 0; i < volumes.size(); ++i) crossings.push_back(CrossVolume(volumes[i].planes, s, e));
    Crossing box;
    BoxExit exit;
    if (world.present) {
        static std::vector<Plane> boxPlanes;
        BoxPlanes(world.mins, world.maxs, &boxPlanes);
        box = CrossVolume(boxPlanes, s, e);
        // The box is closed: a line lying in one of its faces still counts as inside.
        if (!box.inside && !OutsideBox(world, s) && !OutsideBox(world, e)) box.inside = true, box.a = 0, box.b = 1;
        exit = ExitOfBox(boxPlanes, s, e);
    }

    // Contents at the start point.
    int startContents = CONTENTS_EMPTY;
    if (world.present && OutsideBox(world, s)) startContents = CONTENTS_SOLID;
    for (size_t i = 0; i < volumes.size(); ++i)
        if (StrictlyInside(volumes[i].planes, s)) startContents = Stronger(startContents, volumes[i].contents);

    ObjectTrace out;
    bool prevSolid = isSolid(startContents);
    if (prevSolid) {
        out.startSolid = true;
    } else {
        out.allSolid = false;
        (startContents == CONTENTS_EMPTY ? out.inOpen : out.inWater) = true;
    }

    static std::vector<float> cuts;
    cuts.assign({0.0f, 1.0f});
    for (const Crossing &c : crossings)
        if (c.inside) cuts.push_back(c.a), cuts.push_back(c.b);
    if (box.inside) cuts.push_back(box.a), cuts.push_back(box.b);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    if (s == e) cuts.assign(1, 0.0f);  // a trace of no length only looks at its start

    for (size_t k = 0; k + 1 < cuts.size(); ++k) {
        float p = cuts[k], q = cuts[k + 1];
        float mid = (p + q) * 0.5f;
        int contents = CONTENTS_EMPTY;
        if (world.present && (!box.inside || mid < box.a || mid > box.b)) contents = CONTENTS_SOLID;
        for (size_t i = 0; i < crossings.size(); ++i)
            if (crossings[i].inside && crossings[i].a < mid && mid < crossings[i].b)
                contents = Stronger(contents, volumes[i].contents);
        if (!isSolid(contents)) {
            out.allSolid = false;
            (contents == CONTENTS_EMPTY ? out.inOpen : out.inWater) = true;
            prevSolid = false;
            continue;
        }
        if (prevSolid) continue;
        // Passing from open space into solid: the impact, at the plane entered there.
        out.hit = true;
        out.fraction = p;
        float best = 2.0f;
        for (size_t i = 0; i < crossings.size(); ++i) {
            const Crossing &c = crossings[i];
            if (!c.inside || !c.enters || !isSolid(volumes[i].contents)) continue;
            float gap = std::fabs(c.a - p);
            if (gap < best) {
                best = gap;
                out.plane = c.enterPlane;
                out.fraction = StopFraction(c.enterD1, c.enterD2);
            }
        }
        if (exit.leaves && std::fabs(exit.t - p) < best) {
            out.plane = exit.plane;
            out.fraction = StopFraction(exit.d1, exit.d2);
        }
        break;
    }
    return out;
}

// The body part of a studio-model entity that a point trace hits, by the height of the
// impact on its box: head, chest, stomach, legs.
int HitgroupAt(const edict_t *e, const Vector &at) {
    struct Part {
        float from;  // share of the box's height
        int group;
    };
    static constexpr Part kParts[] = {{0.8f, 1}, {0.55f, 2}, {0.4f, 3}, {0.0f, 6}};
    float height = e->v.maxs.z - e->v.mins.z;
    if (height <= 0.0f) return 0;
    float share = (at.z - (e->v.origin.z + e->v.mins.z)) / height;
    for (const Part &part : kParts)
        if (share >= part.from) return part.group;
    return kParts[std::size(kParts) - 1].group;
}

bool HasStudioModel(const World &w, const edict_t *e) {
    const char *model = w.String(e->v.model);
    size_t len = std::strlen(model);
    return len > 4 && std::strcmp(model + len - 4, ".mdl") == 0;
}

VoidBox WorldVoid(const World &w, const HullSize &hull) {
    VoidBox box;
    const MapData &map = w.Map();
    if (map.models.empty() || map.entities.empty() || map.entities[0].brushes.empty()) return box;
    box.present = true;
    box.mins = map.models[0].mins - hull.mins;
    box.maxs = map.models[0].maxs - hull.maxs;
    return box;
}

const Volumes &EntityVolumes(const World &w, const edict_t *e, int hull, const Vector &start, const Vector &end) {
    Volumes &volumes = ScratchVolumes();
    const BrushModel *model = e->v.solid == SOLID_BSP ? w.BrushModelOf(e) : nullptr;
    if (model != nullptr) {
        AddBrushVolumes(&volumes, w.Map().entities[model->entity], e->v.origin, kHullSizes[hull], start, end);
        return volumes;
    }
    const HullSize &h = kHullSizes[hull];
    BoxPlanes(e->v.origin + e->v.mins - h.maxs, e->v.origin + e->v.maxs - h.mins, &volumes.Add().planes);
    return volumes;
}

}  // namespace

const BrushModel *World::BrushModelOf(const edict_t *pEntity) const {
    if (pEntity == nullptr || map_.models.empty()) return nullptr;
    if (pEntity == &edicts_[0]) return &map_.models[0];
    const char *model = String(pEntity->v.model);
    if (model[0] != '*') return nullptr;
    int n = std::atoi(model + 1);
    if (n < 1 || n >= static_cast<int>(map_.models.size())) return nullptr;
    return &map_.models[n];
}

void World::Trace(const Vector &start, const Vector &end, int flags, int hull, edict_t *pSkip, TraceResult *out) const {
    Volumes &worldVolumes = ScratchVolumes();
    if (!map_.entities.empty())
        AddBrushVolumes(&worldVolumes, map_.entities[0], Vector(), kHullSizes[hull], start, end);
    ObjectTrace best = TraceObject(worldVolumes, WorldVoid(*this, kHullSizes[hull]), start, end);
    edict_t *pHit = (best.hit || best.startSolid) ? &edicts_[0] : nullptr;
    int hitgroup = 0;

    const int type = flags & 0xFF;
    const bool ignoreGlass = (flags & ignore_glass) != 0;
    // A trace that ignores monsters meets only the entities linked as brush entities.
    const int kinds = type == ignore_monsters ? AreaTree::kBrushes : AreaTree::kBlocks;
    for (int i : Candidates(start, end, kHullSizes[hull].mins, kHullSizes[hull].maxs, kinds)) {
        if (best.allSolid) break;
        edict_t *e = &edicts_[i];
        if (e->free || e == pSkip) continue;
        if (e->v.solid == SOLID_NOT || e->v.solid == SOLID_TRIGGER) continue;
        if (type == ignore_monsters && e->v.solid != SOLID_BSP) continue;
        if (ignoreGlass && e->v.rendermode != 0) continue;
        if (pSkip != nullptr && (e->v.owner == pSkip || pSkip->v.owner == e)) continue;
        ObjectTrace t = TraceObject(EntityVolumes(*this, e, hull, start, end), VoidBox(), start, end);
        if (t.allSolid || t.startSolid || (t.hit && t.fraction < best.fraction)) {
            bool wasStartSolid = best.startSolid;
            best = t;
            best.startSolid = best.startSolid || wasStartSolid;
            pHit = e;
            hitgroup = 0;
            if (t.hit && hull == 0 && e->v.solid != SOLID_BSP && HasStudioModel(*this, e))
                hitgroup = HitgroupAt(e, start + (end - start) * t.fraction);
        } else if (t.startSolid) {
            best.startSolid = true;
        }
    }

    *out = TraceResult{};
    out->fAllSolid = best.allSolid ? 1 : 0;
    out->fStartSolid = best.startSolid ? 1 : 0;
    out->fInOpen = best.inOpen ? 1 : 0;
    out->fInWater = best.inWater ? 1 : 0;
    out->flFraction = best.hit ? best.fraction : 1.0f;
    out->vecEndPos = best.hit ? start + (end - start) * best.fraction : end;
    out->flPlaneDist = best.hit ? best.plane.dist : 0.0f;
    out->vecPlaneNormal = best.hit ? best.plane.normal : Vector();
    out->pHit = pHit;
    out->iHitgroup = hitgroup;
}

int World::ContentsAt(const Vector &point) const {
    int contents = CONTENTS_EMPTY;
    VoidBox world = WorldVoid(*this, kHullSizes[0]);
    if (world.present && OutsideBox(world, point)) return CONTENTS_SOLID;
    if (!map_.entities.empty())
        for (const Brush &brush : map_.entities[0].brushes) {
            int c = HullContents(brush.contents, true);
            if (c == 0) continue;
            if (StrictlyInsideFaces(brush, Vector(), point)) contents = Stronger(contents, c);
        }
    if (contents == CONTENTS_SOLID) return contents;
    // The engine reports currents as plain water.
    if (contents <= CONTENTS_CURRENT_0 && contents >= CONTENTS_CURRENT_DOWN) contents = CONTENTS_WATER;
    // Brush entities that are not solid carry their contents in their skin.
    for (int i : Candidates(point, point, Vector(), Vector(), AreaTree::kOthers)) {
        const edict_t *e = &edicts_[i];
        if (e->free || e->v.solid != SOLID_NOT || e->v.skin == 0) continue;
        const BrushModel *model = BrushModelOf(e);
        if (model == nullptr) continue;
        for (const Brush &brush : map_.entities[model->entity].brushes)
            if (StrictlyInsideFaces(brush, e->v.origin, point)) return e->v.skin;
    }
    return contents;
}

ObjectTrace World::TraceOne(const BrushModel *model, const Vector &origin, const Vector &boxMins, const Vector &boxMaxs,
                            const HullSize &hull, const Vector &start, const Vector &end) const {
    Volumes &volumes = ScratchVolumes();
    VoidBox around;
    if (model != nullptr) {
        AddBrushVolumes(&volumes, map_.entities[model->entity], origin, hull, start, end);
        if (model == &map_.models[0]) around = WorldVoid(*this, hull);
    } else {
        BoxPlanes(origin + boxMins - hull.maxs, origin + boxMaxs - hull.mins, &volumes.Add().planes);
    }
    return TraceObject(volumes, around, start, end);
}

const char *World::TextureAlong(edict_t *pTextureEntity, const Vector &start, const Vector &end) const {
    const BrushModel *model = BrushModelOf(pTextureEntity != nullptr ? pTextureEntity : &edicts_[0]);
    if (model == nullptr) return nullptr;
    Vector offset = (pTextureEntity != nullptr && pTextureEntity != &edicts_[0]) ? pTextureEntity->v.origin : Vector();
    const char *name = nullptr;
    float nearest = 2.0f;
    for (const Brush &brush : map_.entities[model->entity].brushes) {
        if (HullContents(brush.contents, true) == 0) continue;  // clip brushes are not drawn
        std::vector<Plane> planes;
        for (const BrushFace &face : brush.faces) planes.push_back(Expanded(face.plane, offset, kHullSizes[0]));
        Crossing c = CrossVolume(planes, start, end);
        if (!c.inside || !c.enters || c.a < 0.0f || c.a > 1.0f || c.a >= nearest) continue;
        for (size_t f = 0; f < planes.size(); ++f)
            if (planes[f].normal == c.enterPlane.normal && planes[f].dist == c.enterPlane.dist) {
                nearest = c.a;
                name = brush.faces[f].texture.c_str();
                break;
            }
    }
    return name;
}

}  // namespace sandbox
