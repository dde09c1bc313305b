// The per-frame work, before the game's own: the local player's outbox sends what waits, then
// god mode (iaintnocheater) and no-clip (iaintnobirdie) of the local client. A switch that is
// on wins, also for a dead client or a spectator; a switch that is off only acts on a living
// client.
#include "../host/hostapi.h"
#include "../output/outbox.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "events.h"

void ObserveStartFrame() {
    DrainOutbox();
    if (!IsValidEntity(pLocalClient)) return;
    entvars_t &v = pLocalClient->v;
    const bool bAlive = v.health > 0.0f && (v.flags & FL_SPECTATOR) == 0;

    if (VariableFloat(kGodMode) > 0.0f)
        v.takedamage = DAMAGE_NO;
    else if (bAlive)
        v.takedamage = DAMAGE_AIM;  // whatever the game set, a living player can be hurt again

    if (VariableFloat(kNoClip) > 0.0f)
        v.movetype = MOVETYPE_NOCLIP;
    else if (bAlive && v.movetype == MOVETYPE_NOCLIP)
        v.movetype = MOVETYPE_STEP;  // out of no-clip only, and to step, not walk
}
