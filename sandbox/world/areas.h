// The engine's area nodes: a tree of fixed depth over the world's bounds, each node cutting its
// part of the map in two across its longer horizontal side, into which the engine links each
// entity when it moves or changes size. An entity sits at the deepest node whose part holds its
// box whole (one that crosses a node's cut stays at that node). A trace, a contents query or a
// sphere search walks only the nodes its line or box reaches, so it meets the entities near it
// and not every entity of the map.
#pragma once

#include <vector>

#include "../../sdk/types.h"

namespace sandbox {

class AreaTree {
public:
    // The engine's tree has depth 4; the sandbox's maps of many thousand entities need more
    // nodes for a trace to meet only its neighbours.
    static constexpr int kDepth = 12;

    // Empties the tree and builds its nodes over the bounds, for entities 0 to count - 1.
    void Build(const Vector &mins, const Vector &maxs, int count);
    // What an entity is linked as: a solid brush entity or a solid box (together, those that
    // block traces), or any other (a trigger, or not solid at all); a query names the kinds it
    // looks for.
    enum Kind { kBrushes = 1, kOthers = 2, kBoxes = 4, kBlocks = kBrushes | kBoxes, kAny = 7 };
    static constexpr int kLists = 3;
    // Links the entity with the box (moving it when it is linked already), or takes it out.
    void Link(int index, Kind kind, const Vector &mins, const Vector &maxs);
    void Unlink(int index);
    // The linked entities whose box may meet a box from lo to hi about a point moving from start
    // to end (lo and hi relative to the point), in increasing order of index, into *out. It may
    // name a few that the box only comes near (within a unit), never leaves one out.
    void Along(const Vector &start, const Vector &end, const Vector &lo, const Vector &hi, int kinds,
               std::vector<int> *out) const;
    // Counts every link and unlink, so that a walk over a saved answer can tell it is stale.
    unsigned Generation() const { return generation_; }

private:
    // An entity linked at a node, with its box beside it so that a walk reads the list in order.
    struct Item {
        int index;
        Vector mins, maxs;
    };
    // Each list of a node is sorted by the boxes' low side along the node's cut (the longer side
    // for a leaf), so that a walk reads only the stretch its line's box reaches: the entities
    // that cross a cut lie along it, and a line crosses it at one place.
    struct Node {
        int axis = -1;  // 0 or 1 (x or y); -1 for a leaf
        int along = 0;  // the axis the lists are sorted by
        float dist = 0.0f;
        int children[2] = {-1, -1};          // above the cut, below it
        std::vector<Item> entities[kLists];  // the entities of each kind
        float widest[kLists] = {};           // the widest box ever linked to each list, along that axis
        int parent = -1;
        int below[kLists] = {};  // the entities of each kind linked here and under it: a walk passes
                                 // over a part of the map where none is
    };
    struct Entry {
        int node = -1;  // -1 when not linked, kUnbounded when its box is no number
        int slot = 0;   // its place in the node's list
        int list = 0;   // which list: 0 brushes, 1 the others, 2 boxes (the kind's bit is 1 << list)
    };
    int MakeNode(int depth, int parent, const Vector &mins, const Vector &maxs);
    void Count(int node, int list, int by);
    void Walk(int node, double t0, double t1, std::vector<int> *out) const;
    void Renumber(std::vector<Item> &list, size_t from);
    bool Meets(const Item &item) const;

    static constexpr int kUnbounded = -2;
    std::vector<Node> nodes_;
    std::vector<Item> unbounded_[kLists];  // the entities whose box is no number: every query meets them
    std::vector<Entry> entries_;
    unsigned generation_ = 0;
    // The query that Along walks the tree with.
    mutable double start_[3] = {}, delta_[3] = {}, lo_[3] = {}, hi_[3] = {};
    mutable int kinds_ = kAny;
};

}  // namespace sandbox
