#include "areas.h"

#include <algorithm>
#include <cmath>

namespace sandbox {

namespace {

// How near a box must come to count: a unit, well above the rounding of floats across a map.
constexpr double kMargin = 1.0;

// The list of a kind, and whether a query of the kinds reads the list.
int ListOf(AreaTree::Kind kind) { return kind == AreaTree::kBrushes ? 0 : kind == AreaTree::kOthers ? 1 : 2; }
bool Reads(int kinds, int list) { return (kinds & (1 << list)) != 0; }

}  // namespace

int AreaTree::MakeNode(int depth, int parent, const Vector &mins, const Vector &maxs) {
    const int index = static_cast<int>(nodes_.size());
    nodes_.emplace_back();
    nodes_[index].parent = parent;
    const int axis = (maxs.x - mins.x) >= (maxs.y - mins.y) ? 0 : 1;
    nodes_[index].along = depth == kDepth ? axis : 1 - axis;
    if (depth == kDepth) return index;
    const float dist = 0.5f * (mins.Base()[axis] + maxs.Base()[axis]);
    Vector upperMins = mins, lowerMaxs = maxs;
    upperMins.Base()[axis] = dist;
    lowerMaxs.Base()[axis] = dist;
    const int upper = MakeNode(depth + 1, index, upperMins, maxs);
    const int lower = MakeNode(depth + 1, index, mins, lowerMaxs);
    nodes_[index].axis = axis;
    nodes_[index].dist = dist;
    nodes_[index].children[0] = upper;
    nodes_[index].children[1] = lower;
    return index;
}

void AreaTree::Build(const Vector &mins, const Vector &maxs, int count) {
    nodes_.clear();
    nodes_.reserve((2u << kDepth) - 1);
    MakeNode(0, -1, mins, maxs);
    entries_.assign(static_cast<size_t>(count > 0 ? count : 0), Entry());
    for (std::vector<Item> &list : unbounded_) list.clear();
    ++generation_;
}

void AreaTree::Renumber(std::vector<Item> &list, size_t from) {
    for (size_t i = from; i < list.size(); ++i) entries_[list[i].index].slot = static_cast<int>(i);
}

void AreaTree::Count(int node, int list, int by) {
    for (; node >= 0; node = nodes_[node].parent) nodes_[node].below[list] += by;
}

void AreaTree::Unlink(int index) {
    if (index < 0 || index >= static_cast<int>(entries_.size())) return;
    Entry &entry = entries_[index];
    if (entry.node == -1) return;
    std::vector<Item> &list =
        entry.node == kUnbounded ? unbounded_[entry.list] : nodes_[entry.node].entities[entry.list];
    list.erase(list.begin() + entry.slot);
    Renumber(list, static_cast<size_t>(entry.slot));
    if (entry.node != kUnbounded) Count(entry.node, entry.list, -1);
    entry.node = -1;
    ++generation_;
}

void AreaTree::Link(int index, Kind kind, const Vector &mins, const Vector &maxs) {
    if (index < 0 || index >= static_cast<int>(entries_.size()) || nodes_.empty()) return;
    Unlink(index);
    Entry &entry = entries_[index];
    entry.list = ListOf(kind);
    ++generation_;
    const Item item{index, mins, maxs};
    if (!(std::isfinite(mins.x) && std::isfinite(mins.y) && std::isfinite(mins.z) && std::isfinite(maxs.x) &&
          std::isfinite(maxs.y) && std::isfinite(maxs.z))) {
        entry.node = kUnbounded;
        entry.slot = static_cast<int>(unbounded_[entry.list].size());
        unbounded_[entry.list].push_back(item);
        return;
    }
    int node = 0;
    while (nodes_[node].axis >= 0) {
        const Node &n = nodes_[node];
        if (mins.Base()[n.axis] > n.dist)
            node = n.children[0];
        else if (maxs.Base()[n.axis] < n.dist)
            node = n.children[1];
        else
            break;
    }
    Node &n = nodes_[node];
    const int along = n.along;
    std::vector<Item> &list = n.entities[entry.list];
    const auto at = std::upper_bound(list.begin(), list.end(), mins.Base()[along],
                                     [along](float key, const Item &it) { return key < it.mins.Base()[along]; });
    const size_t slot = static_cast<size_t>(at - list.begin());
    list.insert(at, item);
    Renumber(list, slot);
    Count(node, entry.list, 1);
    entry.node = node;
    n.widest[entry.list] = std::max(n.widest[entry.list], maxs.Base()[along] - mins.Base()[along]);
}

// Whether the query's box, moving along its line, meets the entity's box (widened by the
// margin): the slab test, each axis narrowing the part of the line inside.
bool AreaTree::Meets(const Item &entry) const {
    double t0 = 0.0, t1 = 1.0;
    for (int axis = 0; axis < 3; ++axis) {
        const double lo = entry.mins.Base()[axis] - hi_[axis] - kMargin;
        const double hi = entry.maxs.Base()[axis] - lo_[axis] + kMargin;
        const double s = start_[axis], d = delta_[axis];
        if (d == 0.0) {
            if (s < lo || s > hi) return false;
            continue;
        }
        double a = (lo - s) / d, b = (hi - s) / d;
        if (a > b) std::swap(a, b);
        if (a > t0) t0 = a;
        if (b < t1) t1 = b;
        if (t0 > t1) return false;
    }
    return true;
}

// The part of the line from t0 to t1 reaches the node: its entities that it meets, then each
// child the part reaches, cut to the stretch on that child's side (the box's extent and the
// margin added, so that no cut is too tight).
void AreaTree::Walk(int node, double t0, double t1, std::vector<int> *out) const {
    const Node &n = nodes_[node];
    bool bEmpty = true;
    for (int list = 0; list < kLists; ++list) bEmpty = bEmpty && (!Reads(kinds_, list) || n.below[list] == 0);
    if (bEmpty) return;
    // The box this part of the line sweeps (widened by the margin): an entity's box apart from it
    // on an axis is passed over without the slab test.
    float sweptLo[3], sweptHi[3];
    bool bNone = true;
    for (int list = 0; list < kLists; ++list) bNone = bNone && (!Reads(kinds_, list) || n.entities[list].empty());
    for (int axis = 0; axis < 3 && !bNone; ++axis) {
        const double a = start_[axis] + delta_[axis] * t0, b = start_[axis] + delta_[axis] * t1;
        sweptLo[axis] = static_cast<float>(std::min(a, b) + lo_[axis] - 2.0 * kMargin);
        sweptHi[axis] = static_cast<float>(std::max(a, b) + hi_[axis] + 2.0 * kMargin);
    }
    for (int list = 0; list < kLists && !bNone; ++list) {
        if (!Reads(kinds_, list)) continue;
        // From the first whose low side lies within the widest box of the swept box's low side, to
        // the last whose low side lies before its high side.
        const std::vector<Item> &items = n.entities[list];
        const int along = n.along;
        const float from = sweptLo[along] - n.widest[list];
        auto it = std::lower_bound(items.begin(), items.end(), from,
                                   [along](const Item &item, float key) { return item.mins.Base()[along] < key; });
        for (; it != items.end() && it->mins.Base()[along] <= sweptHi[along]; ++it) {
            const Item &entry = *it;
            if (entry.maxs.x < sweptLo[0] || entry.mins.x > sweptHi[0] || entry.maxs.y < sweptLo[1] ||
                entry.mins.y > sweptHi[1] || entry.maxs.z < sweptLo[2] || entry.mins.z > sweptHi[2])
                continue;
            if (Meets(entry)) out->push_back(entry.index);
        }
    }
    if (n.axis < 0) return;
    const int axis = n.axis;
    const double s = start_[axis], d = delta_[axis];
    // Above the cut: where the box's top reaches past it; below: where its bottom does.
    const double upperFrom = n.dist - hi_[axis] - kMargin, lowerTo = n.dist - lo_[axis] + kMargin;
    auto walkSide = [&](int child, double limit, bool above) {
        double a = t0, b = t1;
        if (d == 0.0) {
            if (above ? s < limit : s > limit) return;
        } else {
            const double t = (limit - s) / d;
            if ((d > 0.0) == above)
                a = std::max(a, t);
            else
                b = std::min(b, t);
            if (a > b) return;
        }
        Walk(child, a, b, out);
    };
    walkSide(n.children[0], upperFrom, true);
    walkSide(n.children[1], lowerTo, false);
}

void AreaTree::Along(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi, int kinds,
                     std::vector<int> *out) const {
    out->clear();
    kinds_ = kinds;
    if (nodes_.empty()) return;
    for (int axis = 0; axis < 3; ++axis) {
        start_[axis] = start.Base()[axis];
        delta_[axis] = static_cast<double>(end.Base()[axis]) - start.Base()[axis];
        lo_[axis] = lo.Base()[axis];
        hi_[axis] = hi.Base()[axis];
    }
    for (int list = 0; list < kLists; ++list)
        if (Reads(kinds, list))
            for (const Item &item : unbounded_[list]) out->push_back(item.index);
    Walk(0, 0.0, 1.0, out);
    std::sort(out->begin(), out->end());
}

}  // namespace sandbox
