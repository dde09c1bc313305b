// Observers of the game-DLL calls: one line per call while hook_dispatch (or, for client
// connections, hook_network) is above the call's threshold and, while hook_filter is not empty,
// one of the call's entities passes the filter; plus the shared-state work of the spawn, connect
// and disconnect hooks.
#include <cstring>

#include "../host/hostapi.h"
#include "../output/hud.h"
#include "../output/outbox.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "events.h"

namespace {

// hook_dispatch bands: above 0 uses, touches, blocks, saves, restores; above 1 also spawns,
// thinks and key values; above 3 also collision boxes.
constexpr float kEventLevel = 0.0f;
constexpr float kLifeLevel = 1.0f;
constexpr float kBoxLevel = 3.0f;

bool DispatchAbove(float level) { return VariableAbove(kHookDispatch, level); }

int IndexOf(const edict_t *pEntity) { return g_engfuncs.pfnIndexOfEdict(pEntity); }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the word, of the given length (it is not terminated), occurs in the text.
bool ContainsWord(const char *szText, const char *pWord, size_t iLength) {
    for (; *szText != '\0'; ++szText)
        if (std::strncmp(szText, pWord, iLength) == 0) return true;
    return false;
}

// A word "#N", N being 1 to 9 digits, names the index N; any other word is read as a piece of
// a class name.
bool IsIndexWord(const char *pWord, size_t iLength, int *piIndex) {
    if (iLength < 2 || iLength > 10 || pWord[0] != '#') return false;
    int iIndex = 0;
    for (size_t i = 1; i < iLength; ++i) {
        if (pWord[i] < '0' || pWord[i] > '9') return false;
        iIndex = iIndex * 10 + (pWord[i] - '0');
    }
    *piIndex = iIndex;
    return true;
}

// hook_filter's test, read in place (no copy, so a filter of any length is read whole): true
// when the filter has no word, or when one of its words names the entity's index or occurs in
// its class name.
bool PassesFilter(const char *szFilter, const edict_t *pEntity) {
    const char *szClassname = STRING(pEntity->v.classname);
    bool bAnyWord = false;
    for (const char *p = szFilter;;) {
        while (IsBlank(*p)) ++p;
        if (*p == '\0') return !bAnyWord;
        const char *pWord = p;
        while (*p != '\0' && !IsBlank(*p)) ++p;
        const size_t iLength = static_cast<size_t>(p - pWord);
        bAnyWord = true;
        int iIndex = 0;
        if (IsIndexWord(pWord, iLength, &iIndex) ? iIndex == IndexOf(pEntity)
                                                 : ContainsWord(szClassname, pWord, iLength))
            return true;
    }
}

// Read only once the level asks for the line, so that with tracing off a hook reads nothing more.
bool Filtered(const edict_t *pEntity, const edict_t *pOther = nullptr) {
    const char *szFilter = VariableString(kHookFilter);
    if (szFilter == nullptr) return false;
    return !PassesFilter(szFilter, pEntity) && (pOther == nullptr || !PassesFilter(szFilter, pOther));
}

// The traced paths, each out of line behind its hook's quick test, which it makes again exactly.
QUORBEX_COLD void TraceOne(float level, edict_t *pEntity, const char *verb) {
    if (!DispatchAbove(level) || Filtered(pEntity)) return;
    HudPrintf("Entity %d (\"%s\") %s\n", IndexOf(pEntity), Printable(EntityNetnameOrClassname(pEntity)), verb);
}

// The acting entity (the call's second argument) first.
QUORBEX_COLD void TraceTwo(edict_t *pActedOn, edict_t *pActor, const char *verb) {
    if (!DispatchAbove(kEventLevel) || Filtered(pActor, pActedOn)) return;
    HudPrintf("Entity %d (\"%s\") %s Entity %d (\"%s\")\n", IndexOf(pActor),
              Printable(EntityNetnameOrClassname(pActor)), verb, IndexOf(pActedOn),
              Printable(EntityNetnameOrClassname(pActedOn)));
}

QUORBEX_COLD void TraceKeyValue(edict_t *pentKeyvalue, KeyValueData *pkvd) {
    if (!DispatchAbove(kLifeLevel) || Filtered(pentKeyvalue)) return;
    HudPrintf("Entity %d (\"%s\") SETS KEY \"%s\" TO VALUE \"%s\" FOR Classname \"%s\"\n", IndexOf(pentKeyvalue),
              Printable(EntityNetnameOrClassname(pentKeyvalue)), Printable(pkvd->szKeyName), Printable(pkvd->szValue),
              Printable(pkvd->szClassName));
}

QUORBEX_COLD void TraceConnect(edict_t *pEntity, const char *pszName, const char *pszAddress) {
    if (!VariableAbove(kHookNetwork, 0.0f)) return;
    const int iIndex = IndexOf(pEntity);
    HudPrintf("Client %d (Entity %d) CONNECTS AS \"%s\" FROM %s\n", iIndex, iIndex, Printable(pszName),
              Printable(pszAddress));
}

// Each call's traced path with the hook's own arguments, so that the hook reaches it by a jump.
QUORBEX_COLD void TraceSpawn(edict_t *pent) { TraceOne(kLifeLevel, pent, "SPAWNS"); }
QUORBEX_COLD void TraceThink(edict_t *pent) { TraceOne(kLifeLevel, pent, "THINKS"); }
QUORBEX_COLD void TraceUse(edict_t *pentUsed, edict_t *pentOther) { TraceTwo(pentUsed, pentOther, "USES"); }
QUORBEX_COLD void TraceTouch(edict_t *pentTouched, edict_t *pentOther) { TraceTwo(pentTouched, pentOther, "TOUCHES"); }
QUORBEX_COLD void TraceBlocked(edict_t *pentBlocked, edict_t *pentOther) { TraceTwo(pentBlocked, pentOther, "BLOCKS"); }
QUORBEX_COLD void TraceSave(edict_t *pent) { TraceOne(kEventLevel, pent, "SAVES DATA"); }
QUORBEX_COLD void TraceRestore(edict_t *pent) { TraceOne(kEventLevel, pent, "RESTORES DATA"); }
QUORBEX_COLD void TraceSetAbsBox(edict_t *pent) { TraceOne(kBoxLevel, pent, "SETS OBJECT COLLISION BOX"); }

// With tracing off a hook costs this test: hook_dispatch's record against the call's level.
bool MayTrace(float level) { return VariableMayExceed(kHookDispatch, level); }

// A new map starts with the world: its key values, then its spawn. What still waits for the
// local player belongs to the old map and is dropped at the first of those calls, before any
// line of the new map is made (the world's own key-value and spawn lines among them); the
// game's message ids are asked again. The local player hears nothing from the old level's end
// (ServerDeactivate) until it is put in the server on the new one: the new level's lines go to
// the server console.
bool bNewMapBegun = false;  // the world's key values have begun; cleared at its spawn

bool IsWorld(const edict_t *pEntity) { return pEntity != nullptr && g_engfuncs.pfnEntOffsetOfPEntity(pEntity) == 0; }

void BeginNewMap() {
    if (bNewMapBegun) return;
    bNewMapBegun = true;
    NoteLevelEnd();  // when the old level's end was not seen (the plugin attached at it)
    DiscardOutbox("the map changed");
    ForgetSayTextId();
}

}  // namespace

void ObserveSpawn(edict_t *pent) {
    const bool bWorld = IsWorldSpawn(pent);
    if (bWorld) BeginNewMap();
    if (MayTrace(kLifeLevel)) TraceSpawn(pent);
    if (bWorld) {
        RecordWorldSpawn(pent);
        bNewMapBegun = false;
    }
}

void ObserveThink(edict_t *pent) {
    if (MayTrace(kLifeLevel)) TraceThink(pent);
}
void ObserveUse(edict_t *pentUsed, edict_t *pentOther) {
    if (MayTrace(kEventLevel)) TraceUse(pentUsed, pentOther);
}
void ObserveTouch(edict_t *pentTouched, edict_t *pentOther) {
    if (MayTrace(kEventLevel)) TraceTouch(pentTouched, pentOther);
}
void ObserveBlocked(edict_t *pentBlocked, edict_t *pentOther) {
    if (MayTrace(kEventLevel)) TraceBlocked(pentBlocked, pentOther);
}

void ObserveKeyValue(edict_t *pentKeyvalue, KeyValueData *pkvd) {
    if (!bNewMapBegun && IsWorld(pentKeyvalue)) BeginNewMap();
    if (MayTrace(kLifeLevel)) TraceKeyValue(pentKeyvalue, pkvd);
}
void ObserveSave(edict_t *pent, SAVERESTOREDATA *) {
    if (MayTrace(kEventLevel)) TraceSave(pent);
}
void ObserveRestore(edict_t *pent, SAVERESTOREDATA *, int) {
    if (MayTrace(kEventLevel)) TraceRestore(pent);
}
void ObserveSetAbsBox(edict_t *pent) {
    if (MayTrace(kBoxLevel)) TraceSetAbsBox(pent);
}

void ObserveClientConnect(edict_t *pEntity, const char *pszName, const char *pszAddress, char *) {
    // A client that signs on again at a map change stays the same local player, paced as before.
    const edict_t *pBefore = pLocalClient;
    RecognizeLocalClient(pEntity, pszAddress);
    if (pLocalClient != pBefore) StartPacing(std::strcmp(pszAddress, "loopback") == 0);
    if (VariableMayExceed(kHookNetwork, 0.0f)) TraceConnect(pEntity, pszName, pszAddress);
}

// The post hook: the end of the call, when the engine begins to send the client what it is sent.
void ObserveClientPutInServer(edict_t *pEntity) { NoteClientInGame(pEntity); }

void ObserveServerDeactivate() { NoteLevelEnd(); }

void ObserveUpdateClientData(const edict_t *pEntity, int, clientdata_t *) { NotePacket(pEntity); }

void ObserveClientDisconnect(edict_t *pEntity) {
    if (ForgetLocalClient(pEntity)) DiscardOutbox("the local client left");
}
