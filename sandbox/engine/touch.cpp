// The engine's touches: at each frame, every trigger (items, trigger brushes) whose box meets
// the box of a solid entity is touched by that entity, as an engine does when it links a
// moving entity. The call goes to the game through the host, so the plugin sees it.
#include <vector>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// Boxes that share a face or an edge count as meeting, as in an engine's link check.
bool BoxesMeet(const entvars_t &a, const entvars_t &b) {
    return a.absmin.x <= b.absmax.x && b.absmin.x <= a.absmax.x && a.absmin.y <= b.absmax.y &&
           b.absmin.y <= a.absmax.y && a.absmin.z <= b.absmax.z && b.absmin.z <= a.absmax.z;
}

bool InWorld(const edict_t &e) { return !e.free && e.v.classname != 0; }

}  // namespace

// The solid entities a trigger may meet come from the area nodes (those linked near its box), in
// the order of their index.
void TouchTriggers(ServerState &sv) {
    std::vector<int> near;
    for (int t = 1; t < TheEngine().globals.maxEntities; ++t) {
        edict_t *trigger = &TheEngine().edicts[t];
        if (!InWorld(*trigger) || trigger->v.solid != SOLID_TRIGGER) continue;
        sv.world.SolidEntitiesInBox(trigger->v.absmin, trigger->v.absmax, &near);
        for (size_t k = 0; k < near.size() && InWorld(*trigger); ++k) {
            const int o = near[k];
            if (o >= TheEngine().globals.maxEntities) break;
            // Players are out of the frame's physics: they touch when their commands link them.
            if (o <= TheEngine().globals.maxClients) continue;
            edict_t *other = &TheEngine().edicts[o];
            if (o == t || !InWorld(*other) || other->v.solid == SOLID_NOT || other->v.solid == SOLID_TRIGGER) continue;
            if (BoxesMeet(trigger->v, other->v)) sv.routedGameTable.pfnTouch(trigger, other);
        }
    }
}

void TouchTriggersOf(ServerState &sv, edict_t *other) {
    if (!InWorld(*other) || other->v.solid == SOLID_NOT || other->v.solid == SOLID_TRIGGER) return;
    std::vector<int> near;
    sv.world.EntitiesInBox(other->v.absmin, other->v.absmax, &near);
    for (size_t k = 0; k < near.size() && InWorld(*other); ++k) {
        if (near[k] >= TheEngine().globals.maxEntities) break;
        edict_t *trigger = &TheEngine().edicts[near[k]];
        if (trigger == other || !InWorld(*trigger) || trigger->v.solid != SOLID_TRIGGER) continue;
        if (BoxesMeet(trigger->v, other->v)) sv.routedGameTable.pfnTouch(trigger, other);
    }
}

}  // namespace sandbox
