// The world's side of the area nodes: the box an entity is linked with, the map's bounds the
// nodes are built over, and the entities a query is handed (through the nodes, or all of them
// for the plain scan they are checked against).
#include <cmath>
#include <cstdio>
#include <string>

#include "world.h"

namespace sandbox {

namespace {

// Without a map the nodes cover a box as large as a map may be.
constexpr float kLargestMap = 16384.0f;

}  // namespace

// The table is kept by pointer, and its length sizes the tree's entries. Each build empties the
// tree, so entities linked before this call or before SetMap must be linked again.
void World::See(edict_t *edicts, int count, const char *strings) {
    edicts_ = edicts, count_ = count, strings_ = strings;
    areas_.Build(Vector(-kLargestMap, -kLargestMap, -kLargestMap), Vector(kLargestMap, kLargestMap, kLargestMap),
                 count_);
}

void World::SetMap(const MapData &map) {
    map_ = map;
    bool bAny = false;
    Vector mins, maxs;
    auto hold = [&](const Vector &lo, const Vector &hi) {
        for (int i = 0; i < 3; ++i) {
            // The first box is taken as it is; measured against the starting vectors instead, the
            // bounds could stretch to a place the map never reaches.
            mins.Base()[i] = bAny ? std::fmin(mins.Base()[i], lo.Base()[i]) : lo.Base()[i];
            maxs.Base()[i] = bAny ? std::fmax(maxs.Base()[i], hi.Base()[i]) : hi.Base()[i];
        }
        bAny = true;
    };
    for (const BrushModel &model : map_.models)
        if (model.maxs.x > model.mins.x) hold(model.mins, model.maxs);
    for (const MapEntity &entity : map_.entities) {
        float x = 0.0f, y = 0.0f, z = 0.0f;
        const std::string origin = entity.Value("origin");
        if (std::sscanf(origin.c_str(), "%f %f %f", &x, &y, &z) == 3 && std::fabs(x) < kLargestMap &&
            std::fabs(y) < kLargestMap && std::fabs(z) < kLargestMap)
            hold(Vector(x, y, z), Vector(x, y, z));
    }
    // The nodes cut only across x and y, so height does not count here. A lone point spans nothing
    // and gets the largest box.
    if (bAny && maxs.x - mins.x + maxs.y - mins.y > 0.0f)
        areas_.Build(mins, maxs, count_);
    else
        areas_.Build(Vector(-kLargestMap, -kLargestMap, -kLargestMap), Vector(kLargestMap, kLargestMap, kLargestMap),
                     count_);
}

// The box is the union of up to three: absmin to absmax, the origin plus mins and maxs, and the
// brush model's bounds at the origin. With absmin.x 50, origin.x 100 and mins.x -16 the low side
// is 50, so an absolute box that lags behind the origin still leaves the entity findable. Index 0,
// the world, is not linked.
void World::Link(const edict_t *pEntity) {
    const int index = static_cast<int>(pEntity - edicts_);
    if (index <= 0 || index >= count_) return;
    const entvars_t &v = pEntity->v;
    Vector mins = v.absmin, maxs = v.absmax;
    auto hold = [&mins, &maxs](const Vector &lo, const Vector &hi) {
        for (int i = 0; i < 3; ++i) {
            mins.Base()[i] = std::fmin(mins.Base()[i], lo.Base()[i]);
            maxs.Base()[i] = std::fmax(maxs.Base()[i], hi.Base()[i]);
        }
    };
    hold(v.origin + v.mins, v.origin + v.maxs);
    if (const BrushModel *model = BrushModelOf(pEntity)) hold(v.origin + model->mins, v.origin + model->maxs);
    AreaTree::Kind kind = v.solid == SOLID_BSP ? AreaTree::kBrushes : AreaTree::kBoxes;
    if (v.solid == SOLID_NOT || v.solid == SOLID_TRIGGER) kind = AreaTree::kOthers;
    areas_.Link(index, kind, mins, maxs);
}

void World::Unlink(const edict_t *pEntity) { areas_.Unlink(static_cast<int>(pEntity - edicts_)); }

// The answer lives in one list that the next query overwrites, so the callers below copy it. Both
// ways give rising indexes, but the plain scan ignores box and kinds, so whoever reads the list
// must still test each entity.
const std::vector<int> &World::Candidates(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi,
                                          int kinds) const {
    if (plainScan_) {
        candidates_.clear();
        for (int i = 1; i < count_; ++i) candidates_.push_back(i);
    } else {
        areas_.Along(start, end, lo, hi, kinds, &candidates_);
    }
    return candidates_;
}

// The box is asked for as a point standing still at mins, with its size as the high side: 0 to 64
// becomes lo 0, hi 64 and no movement.
void World::EntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const {
    *out = Candidates(mins, mins, Vector(), maxs - mins, AreaTree::kAny);
}

void World::SolidEntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const {
    *out = Candidates(mins, mins, Vector(), maxs - mins, AreaTree::kBlocks);
}

void World::BrushEntitiesInBox(const Vector &mins, const Vector &maxs, std::vector<int> *out) const {
    *out = Candidates(mins, mins, Vector(), maxs - mins, AreaTree::kBrushes);
}

void World::SolidEntitiesAlong(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi,
                               std::vector<int> *out) const {
    *out = Candidates(start, end, lo, hi, AreaTree::kBlocks);
}

}  // namespace sandbox
