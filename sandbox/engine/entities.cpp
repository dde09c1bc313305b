// Edicts, the string pool, precaching, info key buffers and the engine's small services.
#include <cmath>
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

// Gatekeeper for the table functions that dereference an entity: a null or foreign pointer raises
// a fault naming the caller and comes back as null, so each of them must leave at once on null.
// The const is cast away so that readers and writers can share one check.
edict_t *CheckedEdict(const edict_t *pEdict, const char *caller) {
    if (pEdict == nullptr) {
        TheServer().Fault("%s given a null entity", caller);
        return nullptr;
    }
    if (!TheServer().OwnsEdict(pEdict)) {
        TheServer().Fault("%s given a pointer that is no entity", caller);
        return nullptr;
    }
    return const_cast<edict_t *>(pEdict);
}

// Models, sounds and generic files share one list, and the number returned is the position in it
// plus one, leaving 0 to mean none. If a sound is the first name precached and a model the second,
// the model gets 2. Names are compared exactly, case included.
int PrecacheName(const char *s, const char *kind) {
    ServerState &sv = TheServer();
    if (s == nullptr || s[0] == '\0') {
        sv.Fault("%s: precache of an empty name", kind);
        return 0;
    }
    // The search comes before the spawning check on purpose: a name already in the list gives its
    // old number at any time, and only a new one is refused outside spawning.
    for (size_t i = 0; i < TheEngine().precached.size(); ++i)
        if (TheEngine().precached[i] == s) return static_cast<int>(i) + 1;
    if (!TheEngine().spawning) {
        sv.Fault("Host_Error: PF_precache_%s_I: '%s' Precache can only be done in spawn functions", kind, s);
        return 0;
    }
    TheEngine().precached.emplace_back(s);
    return static_cast<int>(TheEngine().precached.size());
}

int PrecacheModel(char *s) { return PrecacheName(s, "model"); }
int PrecacheSound(char *s) { return PrecacheName(s, "sound"); }
int PrecacheGeneric(char *s) { return PrecacheName(s, "generic"); }

// Gives the same number PrecacheName returned for the name, since both count positions from one.
// The list must therefore only grow at its end while entities hold these numbers; a removal would
// shift the models of those after it.
int ModelIndex(const char *m) {
    for (size_t i = 0; i < TheEngine().precached.size(); ++i)
        if (TheEngine().precached[i] == m) return static_cast<int>(i) + 1;
    TheServer().Fault("SV_ModelIndex: model %s not precached", m);
    return 0;
}

void SetModel(edict_t *e, const char *m) {
    if (!CheckedEdict(e, "pfnSetModel")) return;
    // A name without a leading '*' is a precached file. Only the model and its index are set here:
    // the bounds stay as they were and the entity is not linked again, so a box has to come from
    // SetSize.
    if (m[0] != '*') {
        e->v.model = TheServer().AllocString(m);
        e->v.modelindex = ModelIndex(m);
        return;
    }
    // A brush model of the map: the entity takes its bounds, and is linked with them.
    int n = std::atoi(m + 1);
    // Text that is no number makes atoi give 0, which is refused together with model 0; the
    // highest number taken is one below the count of the map's models.
    if (n < 1 || n >= static_cast<int>(TheServer().world.Map().models.size())) {
        TheServer().Fault("SV_ModelIndex: model %s not precached", m);
        return;
    }
    e->v.model = TheServer().AllocString(m);
    // Brush models are numbered from 1000 up to keep them apart from places in the precache list:
    // "*3" gives 1003. EndOfPhysics tests for this same offset, so the two must change together.
    e->v.modelindex = n + 1000;
    e->v.mins = TheServer().world.Map().models[n].mins;
    e->v.maxs = TheServer().world.Map().models[n].maxs;
    e->v.size = e->v.maxs - e->v.mins;
    LinkEntity(e);
}

// All three axes are checked before anything is written, so a refused box leaves the entity's old
// bounds in place. Equal minimum and maximum pass, which allows a point-sized entity. The link
// comes last because it has to see the new bounds.
void SetSize(edict_t *e, const float *rgflMin, const float *rgflMax) {
    if (!CheckedEdict(e, "pfnSetSize")) return;
    // The engine stops the server on a box whose minimum lies above its maximum.
    for (int i = 0; i < 3; ++i) {
        if (rgflMin[i] > rgflMax[i]) {
            TheServer().Fault("Host_Error: SetMinMaxSize: backwards mins/maxs");
            return;
        }
    }
    e->v.mins = Vector(rgflMin);
    e->v.maxs = Vector(rgflMax);
    e->v.size = e->v.maxs - e->v.mins;
    LinkEntity(e);
}

edict_t *CreateEntity() { return AllocEdict(); }

void RemoveEntity(edict_t *e) {
    if (!CheckedEdict(e, "pfnRemoveEntity")) return;
    int index = TheServer().IndexOf(e);
    // The world (0) and the client slots are permanent. With 8 clients, 0 to 8 are refused and 9
    // is the first that can be removed.
    if (index == 0 || index <= TheEngine().globals.maxClients) {
        TheServer().Fault("pfnRemoveEntity: entity %d may not be removed", index);
        return;
    }
    FreeEdict(e);
}

// Sets the classname, a string pool number, on a fresh edict and nothing more; private data is not
// made here. Null when no slot is free.
edict_t *CreateNamedEntity(int className) {
    edict_t *e = AllocEdict();
    if (e != nullptr) e->v.classname = className;
    return e;
}

// Any earlier block is freed first, so pointers into it are dead after this call. The new one is
// zeroed, and a size of zero or less still gets one byte, so that it is a real allocation.
void *PvAllocEntPrivateData(edict_t *pEdict, int cb) {
    if (!CheckedEdict(pEdict, "pfnPvAllocEntPrivateData")) return nullptr;
    std::free(pEdict->pvPrivateData);
    pEdict->pvPrivateData = std::calloc(1, static_cast<size_t>(cb > 0 ? cb : 1));
    return pEdict->pvPrivateData;
}
void *PvEntPrivateData(edict_t *pEdict) { return pEdict ? pEdict->pvPrivateData : nullptr; }
void FreeEntPrivateData(edict_t *pEdict) {
    if (!pEdict) return;
    std::free(pEdict->pvPrivateData);
    // Clearing the pointer makes a second call harmless, which matters because ClearEdict runs
    // this both when an edict is freed and when its slot is taken again.
    pEdict->pvPrivateData = nullptr;
}

const char *SzFromIndex(int iString) { return TheServer().String(iString); }
int AllocStringSlot(const char *szValue) { return TheServer().AllocString(szValue ? szValue : ""); }

entvars_t *GetVarsOfEnt(edict_t *pEdict) { return pEdict ? &pEdict->v : nullptr; }

// Undoes EntOffsetOfPEntity: offset 0 is the world, and three times the size of an edict is entity
// 3. An offset that falls inside an edict is refused rather than rounded down.
edict_t *PEntityOfEntOffset(int iEntOffset) {
    if (iEntOffset < 0 || iEntOffset % static_cast<int>(sizeof(edict_t)) != 0) {
        TheServer().Fault("pfnPEntityOfEntOffset given offset %d", iEntOffset);
        return nullptr;
    }
    return TheServer().Edict(iEntOffset / static_cast<int>(sizeof(edict_t)));
}

// The byte distance from the world's edict.
int EntOffsetOfPEntity(const edict_t *pEdict) {
    if (!CheckedEdict(pEdict, "pfnEntOffsetOfPEntity")) return 0;
    return static_cast<int>(reinterpret_cast<const char *>(pEdict) -
                            reinterpret_cast<const char *>(TheEngine().edicts.get()));
}

// The engine turns the pointer into a number, a null one too: anything but an edict of the
// server stops it.
int IndexOfEdict(const edict_t *pEdict) {
    if (!CheckedEdict(pEdict, "pfnIndexOfEdict")) return 0;
    return TheServer().IndexOf(pEdict);
}

// Null outside 0..maxEntities-1 and for a free slot; client slots are never free.
edict_t *PEntityOfEntIndex(int iEntIndex) {
    if (iEntIndex < 0 || iEntIndex >= TheEngine().globals.maxEntities) return nullptr;
    edict_t *e = &TheEngine().edicts[iEntIndex];
    return e->free ? nullptr : e;
}

// Compares addresses only and does not look at the free flag, so the variables of a freed slot
// still lead to its edict.
edict_t *FindEntityByVars(entvars_t *pvars) {
    for (int i = 0; i < TheEngine().globals.maxEntities; ++i)
        if (&TheEngine().edicts[i].v == pvars) return &TheEngine().edicts[i];
    return nullptr;
}

// Counts the slots in use, not the highest index: with gaps between entities, the result is no
// upper bound for a loop over indices. Client slots count even when nobody is connected.
int NumberOfEntities() {
    int n = 0;
    for (int i = 0; i < TheEngine().globals.maxEntities; ++i)
        if (!TheEngine().edicts[i].free) ++n;
    return n;
}

// The search starts just after pStart, or at the world when it is null, so passing each result
// back in walks through all the matches. A field other than the four known here ends the search
// with null, and an entity whose field is unset never matches, not even an empty value.
edict_t *FindEntityByString(edict_t *pStart, const char *pszField, const char *pszValue) {
    int from = pStart ? TheServer().IndexOf(pStart) + 1 : 0;
    for (int i = from; i < TheEngine().globals.maxEntities; ++i) {
        edict_t *e = &TheEngine().edicts[i];
        if (e->free) continue;
        string_t field = 0;
        if (std::strcmp(pszField, "classname") == 0)
            field = e->v.classname;
        else if (std::strcmp(pszField, "targetname") == 0)
            field = e->v.targetname;
        else if (std::strcmp(pszField, "target") == 0)
            field = e->v.target;
        else if (std::strcmp(pszField, "netname") == 0)
            field = e->v.netname;
        else
            return nullptr;
        if (field != 0 && std::strcmp(TheServer().String(field), pszValue) == 0) return e;
    }
    return nullptr;
}

// "" for a missing key. The text lives in a rotating set of buffers, as an engine's does.
char *InfoKeyValue(char *infobuffer, char *key) {
    // Four results stay valid at a time; the fifth call overwrites the first. The text is a copy,
    // so writing to it does not change the info buffer.
    static char values[4][512];
    static int which = 0;
    char *out = values[which];
    which = (which + 1) % 4;
    out[0] = '\0';
    if (infobuffer == nullptr || key == nullptr) return out;
    const char *p = infobuffer;
    while (*p == '\\') {
        const char *k = p + 1;
        const char *ke = std::strchr(k, '\\');
        if (!ke) break;
        const char *v = ke + 1;
        const char *ve = std::strchr(v, '\\');
        size_t vlen = ve ? static_cast<size_t>(ve - v) : std::strlen(v);
        // Lengths are compared first, so "mod" does not match "model". For "model" in
        // "\name\Bob\model\gordon", the first turn sees "name" and moves to the backslash after
        // Bob; the second matches, finds no further backslash and takes the six letters to the
        // end.
        if (static_cast<size_t>(ke - k) == std::strlen(key) && std::strncmp(k, key, ke - k) == 0) {
            size_t n = vlen < sizeof(values[0]) - 1 ? vlen : sizeof(values[0]) - 1;
            std::memcpy(out, v, n);
            out[n] = '\0';
            return out;
        }
        if (!ve) break;
        p = ve;
    }
    return out;
}

int GetPlayerUserId(edict_t *e) { return e ? TheServer().IndexOf(e) : -1; }
const char *GetPlayerAuthId(edict_t *e) {
    int index = e ? TheServer().IndexOf(e) : 0;
    return (index >= 1 && index <= TheEngine().globals.maxClients && TheEngine().clients[index].connected)
               ? "STEAM_ID_LAN"
               : "";
}

// Not random: the middle of the range, rounded down, so that runs repeat exactly. 1 to 6 gives 1 +
// 5 / 2 = 3; an empty or reversed range gives lLow.
int RandomLong(int lLow, int lHigh) { return lLow + (lHigh > lLow ? (lHigh - lLow) / 2 : 0); }
float RandomFloat(float flLow, float flHigh) { return (flLow + flHigh) * 0.5f; }
float Time() { return TheEngine().globals.time; }
int IsDedicatedServer() { return 0; }

// A message's number is FIRST_USER_MSG plus its place in the list. A name registered again gets
// its old number, and the size given the second time is ignored. The limit keeps each number
// within one byte.
int RegUserMsg(const char *pszName, int iSize) {
    ServerState &sv = TheServer();
    for (size_t i = 0; i < TheEngine().userMessages.size(); ++i)
        if (TheEngine().userMessages[i].name == pszName) return FIRST_USER_MSG + static_cast<int>(i);
    if (FIRST_USER_MSG + TheEngine().userMessages.size() > 255) {
        sv.Fault("pfnRegUserMsg: too many user messages");
        return 0;
    }
    TheEngine().userMessages.push_back({pszName, iSize});
    return FIRST_USER_MSG + static_cast<int>(TheEngine().userMessages.size()) - 1;
}

}  // namespace

void FillEntitySlots(enginefuncs_t *t) {
    t->pfnPrecacheModel = PrecacheModel;
    t->pfnPrecacheSound = PrecacheSound;
    t->pfnPrecacheGeneric = PrecacheGeneric;
    t->pfnModelIndex = ModelIndex;
    t->pfnSetModel = SetModel;
    t->pfnSetSize = SetSize;
    t->pfnFindEntityByString = FindEntityByString;
    t->pfnCreateEntity = CreateEntity;
    t->pfnRemoveEntity = RemoveEntity;
    t->pfnCreateNamedEntity = CreateNamedEntity;
    t->pfnPvAllocEntPrivateData = PvAllocEntPrivateData;
    t->pfnPvEntPrivateData = PvEntPrivateData;
    t->pfnFreeEntPrivateData = FreeEntPrivateData;
    t->pfnSzFromIndex = SzFromIndex;
    t->pfnAllocString = AllocStringSlot;
    t->pfnGetVarsOfEnt = GetVarsOfEnt;
    t->pfnPEntityOfEntOffset = PEntityOfEntOffset;
    t->pfnEntOffsetOfPEntity = EntOffsetOfPEntity;
    t->pfnIndexOfEdict = IndexOfEdict;
    t->pfnPEntityOfEntIndex = PEntityOfEntIndex;
    t->pfnFindEntityByVars = FindEntityByVars;
    t->pfnRegUserMsg = RegUserMsg;
    t->pfnRandomLong = RandomLong;
    t->pfnRandomFloat = RandomFloat;
    t->pfnTime = Time;
    t->pfnNumberOfEntities = NumberOfEntities;
    t->pfnInfoKeyValue = InfoKeyValue;
    t->pfnGetPlayerUserId = GetPlayerUserId;
    t->pfnIsDedicatedServer = IsDedicatedServer;
    t->pfnGetPlayerAuthId = GetPlayerAuthId;
}

// Wipes the entity's variables and private data but not the slot's own fields: free, serialnumber
// and freetime lie outside v and survive. The pointer back to the edict lies inside v, so it has
// to be set again after the wipe.
void ClearEdict(edict_t *pEntity) {
    TheServer().world.Unlink(pEntity);
    FreeEntPrivateData(pEntity);
    std::memset(static_cast<void *>(&pEntity->v), 0, sizeof(pEntity->v));
    pEntity->v.pContainingEntity = pEntity;
}

void FreeEdict(edict_t *e) {
    ClearEdict(e);
    e->free = 1;
    e->freetime = TheEngine().globals.time;
}

// The end of the frame's physics: an entity flagged FL_KILLME is freed, as the engine frees it;
// one whose modelindex names no precached model (nor a brush model of the map) stops the engine,
// which reads its model through that index.
void EndOfPhysics() {
    ServerState &sv = TheServer();
    const int models = static_cast<int>(sv.world.Map().models.size());
    const int precached = static_cast<int>(TheEngine().precached.size());
    for (int i = 1; i < TheEngine().globals.maxEntities; ++i) {
        edict_t *e = &TheEngine().edicts[i];
        if (e->free) continue;
        // The flag lets an entity ask for its removal while others may still hold pointers to it
        // in the same frame; RemoveEntity frees at once instead. A client slot carrying the flag
        // is kept, and its model index is still checked.
        if (i > TheEngine().globals.maxClients && (e->v.flags & FL_KILLME)) {
            FreeEdict(e);
            continue;
        }
        const int index = e->v.modelindex;
        const bool named = index == 0 || (index >= 1 && index <= precached) || (index > 1000 && index < 1000 + models);
        if (!named)
            sv.Fault("entity %d (%s) has modelindex %d, which names no precached model", i, sv.String(e->v.classname),
                     index);
    }
}

// The first free slot after the client slots.
edict_t *AllocEdict() {
    ServerState &sv = TheServer();
    EngineState &engine = TheEngine();
    edict_t *const edicts = engine.edicts.get();
    for (int i = engine.globals.maxClients + 1; i < engine.globals.maxEntities; ++i) {
        edict_t *e = &edicts[i];
        if (e->free) {
            e->free = 0;
            // The slot's count goes up at each reuse, so a handle that stored the old serial
            // number can tell that its entity is gone, though the address is the same.
            e->serialnumber++;
            ClearEdict(e);
            return e;
        }
    }
    sv.Fault("ED_Alloc: no free edicts");
    return nullptr;
}

}  // namespace sandbox
