// The per-frame work, before the game's own: the local player's outbox sends what waits, the
// entity watch reports its changes (watchent), then god mode (iaintnocheater) and no-clip
// (iaintnobirdie) of the local client. A switch that is on wins, also for a dead client or a
// spectator; a switch that is off only acts on a living client. And the two commands that
// switch them, godmode and noclipmode (the engine has god and noclip of its own, for the client
// that types them).
#include <cstring>

#include "../dump/dump.h"
#include "../host/hostapi.h"
#include "../output/outbox.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "events.h"

void ObserveStartFrame() {
    DrainOutbox();
    if (bEntityWatched) WatchEntityFrame();
    if (!IsValidEntity(pLocalClient)) return;
    entvars_t &v = pLocalClient->v;
    const bool bAlive = v.health > 0.0f && (v.flags & FL_SPECTATOR) == 0;

    if (VariableAbove(kGodMode, 0.0f))
        v.takedamage = DAMAGE_NO;
    else if (bAlive)
        v.takedamage = DAMAGE_AIM;  // whatever the game set, a living player can be hurt again

    if (VariableAbove(kNoClip, 0.0f))
        v.movetype = MOVETYPE_NOCLIP;
    else if (bAlive && v.movetype == MOVETYPE_NOCLIP)
        v.movetype = MOVETYPE_STEP;  // out of no-clip only, and to step, not walk
}

namespace {

// Without an argument the switch turns over (on: above 0, as the frame reads it); with 0 or 1
// it is set. Any other argument is refused. The variable holds "0" or "1" afterwards.
void Switch(const ConsoleVariable &variable, const char *szState) {
    const char *szArgument = g_engfuncs.pfnCmd_Argv(1);
    bool bOn = false;
    if (szArgument[0] == '\0')
        bOn = !VariableAbove(variable, 0.0f);
    else if (std::strcmp(szArgument, "0") == 0 || std::strcmp(szArgument, "1") == 0)
        bOn = szArgument[0] == '1';
    else {
        ConsolePrintf("Usage: \"%s [0 or 1]\"\n", g_engfuncs.pfnCmd_Argv(0));
        return;
    }
    SetVariableString(variable, bOn ? "1" : "0");
    ConsolePrintf("%s %s\n", szState, bOn ? "ON" : "OFF");
}

}  // namespace

void CmdGodmode() { Switch(kGodMode, "god mode"); }

void CmdNoclipmode() { Switch(kNoClip, "noclip"); }
