// The engine's touches: at each frame, every trigger (items, trigger brushes) whose box meets
// the box of a solid entity is touched by that entity, as an engine does when it links a
// moving entity. The call goes to the game through the host, so the plugin sees it.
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

void TouchTriggers(ServerState &sv) {
    for (int t = 1; t < TheEngine().globals.maxEntities; ++t) {
        edict_t *trigger = &TheEngine().edicts[t];
        if (!InWorld(*trigger) || trigger->v.solid != SOLID_TRIGGER) continue;
        // Players are out of the frame's physics: they touch when their commands link them.
        for (int o = TheEngine().globals.maxClients + 1; o < TheEngine().globals.maxEntities && InWorld(*trigger); ++o) {
            edict_t *other = &TheEngine().edicts[o];
            if (o == t || !InWorld(*other) || other->v.solid == SOLID_NOT || other->v.solid == SOLID_TRIGGER) continue;
            if (BoxesMeet(trigger->v, other->v)) sv.routedGameTable.pfnTouch(trigger, other);
        }
    }
}

void TouchTriggersOf(ServerState &sv, edict_t *other) {
    if (!InWorld(*other) || other->v.solid == SOLID_NOT || other->v.solid == SOLID_TRIGGER) return;
    for (int t = 1; t < TheEngine().globals.maxEntities && InWorld(*other); ++t) {
        edict_t *trigger = &TheEngine().edicts[t];
        if (trigger == other || !InWorld(*trigger) || trigger->v.solid != SOLID_TRIGGER) continue;
        if (BoxesMeet(trigger->v, other->v)) sv.routedGameTable.pfnTouch(trigger, other);
    }
}

}  // namespace sandbox
