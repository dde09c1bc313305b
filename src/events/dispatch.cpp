// Observers of the game-DLL calls: one line per call while hook_dispatch (or, for client
// connections, hook_network) is above the call's threshold; plus the shared-state work of the
// spawn, connect and disconnect hooks.
#include "../host/hostapi.h"
#include "../output/outbox.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "events.h"

namespace {

// hook_dispatch bands: above 0 uses, touches, blocks, saves, restores; above 1 also spawns,
// thinks and key values; above 3 also collision boxes.
constexpr float kEventLevel = 0.0f;
constexpr float kLifeLevel = 1.0f;
constexpr float kBoxLevel = 3.0f;

bool DispatchAbove(float level) { return VariableFloat(kHookDispatch) > level; }

int IndexOf(const edict_t *pEntity) { return g_engfuncs.pfnIndexOfEdict(pEntity); }

void TraceOne(float level, edict_t *pEntity, const char *verb) {
    if (!DispatchAbove(level)) return;
    HudPrintf("Entity %d (\"%s\") %s\n", IndexOf(pEntity), EntityNetnameOrClassname(pEntity), verb);
}

// The acting entity (the call's second argument) first.
void TraceTwo(edict_t *pActedOn, edict_t *pActor, const char *verb) {
    if (!DispatchAbove(kEventLevel)) return;
    HudPrintf("Entity %d (\"%s\") %s Entity %d (\"%s\")\n", IndexOf(pActor), EntityNetnameOrClassname(pActor), verb,
              IndexOf(pActedOn), EntityNetnameOrClassname(pActedOn));
}

}  // namespace

void ObserveSpawn(edict_t *pent) {
    TraceOne(kLifeLevel, pent, "SPAWNS");
    if (RecordWorldSpawn(pent)) DiscardOutbox("the map changed");
}

void ObserveThink(edict_t *pent) { TraceOne(kLifeLevel, pent, "THINKS"); }
void ObserveUse(edict_t *pentUsed, edict_t *pentOther) { TraceTwo(pentUsed, pentOther, "USES"); }
void ObserveTouch(edict_t *pentTouched, edict_t *pentOther) { TraceTwo(pentTouched, pentOther, "TOUCHES"); }
void ObserveBlocked(edict_t *pentBlocked, edict_t *pentOther) { TraceTwo(pentBlocked, pentOther, "BLOCKS"); }

void ObserveKeyValue(edict_t *pentKeyvalue, KeyValueData *pkvd) {
    if (!DispatchAbove(kLifeLevel)) return;
    HudPrintf("Entity %d (\"%s\") SETS KEY \"%s\" TO VALUE \"%s\" FOR Classname \"%s\"\n", IndexOf(pentKeyvalue),
              EntityNetnameOrClassname(pentKeyvalue), TextOrNull(pkvd->szKeyName), TextOrNull(pkvd->szValue),
              TextOrNull(pkvd->szClassName));
}

void ObserveSave(edict_t *pent, SAVERESTOREDATA *) { TraceOne(kEventLevel, pent, "SAVES DATA"); }
void ObserveRestore(edict_t *pent, SAVERESTOREDATA *, int) { TraceOne(kEventLevel, pent, "RESTORES DATA"); }
void ObserveSetAbsBox(edict_t *pent) { TraceOne(kBoxLevel, pent, "SETS OBJECT COLLISION BOX"); }

void ObserveClientConnect(edict_t *pEntity, const char *pszName, const char *pszAddress, char *) {
    RecognizeLocalClient(pEntity, pszAddress);
    if (VariableFloat(kHookNetwork) > 0.0f) {
        const int iIndex = IndexOf(pEntity);
        HudPrintf("Client %d (Entity %d) CONNECTS AS \"%s\" FROM %s\n", iIndex, iIndex, pszName, pszAddress);
    }
}

void ObserveClientDisconnect(edict_t *pEntity) {
    if (ForgetLocalClient(pEntity)) DiscardOutbox("the local client left");
}
