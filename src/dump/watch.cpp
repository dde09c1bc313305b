// watchent N [FIELD...] and watchent off: at each server frame, one line for each watched field
// of one entity whose value changed since the frame before (the field, the old value, the new
// one and the server time), as the traces print theirs (the local player's chat area, else the
// server console). One watch at a time; it ends by itself, with a line, when the entity is
// freed or the map changes. With no watch, the frame pays one test of bEntityWatched.
//
// Values are shown as the dump shows them, each cut to kWatchValueRoom characters so that the
// line stays whole.
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/hud.h"
#include "../state/localstate.h"
#include "dump.h"
#include "entityfields.h"

bool bEntityWatched = false;

namespace {

constexpr int kWatchValueRoom = 440;  // two values and the rest of the line within 1023

struct EntityWatch {
    edict_t *pEntity;
    int iIndex;
    int iSerial;       // the edict's serial number: another entity in the slot has another
    int iWorldSpawns;  // the map the watch began on
    bool rgbFields[kEntityFieldCount];
    int iFields;
};

EntityWatch gWatch;
entvars_t gLastVars{};  // the values at the last frame (aggregate-initialised: no code runs at load)

void EndWatch() { bEntityWatched = false; }

// Why the watched entity is gone, or null while it is still there.
const char *WatchEnded() {
    if (iWorldSpawns != gWatch.iWorldSpawns) return "the map changed";
    edict_t *pNow = gWatch.iIndex == 0 ? pWorldEntity : g_engfuncs.pfnPEntityOfEntIndex(gWatch.iIndex);
    if (pNow != gWatch.pEntity || pNow->serialnumber != gWatch.iSerial) return "the entity was freed";
    return nullptr;
}

// Ends a watch that its entity outlived, with a line; gives whether it ended.
bool EndedByItself() {
    const char *szWhy = WatchEnded();
    if (szWhy == nullptr) return false;
    HudPrintf("watchent: %s; the watch of entity #%d ends\n", szWhy, gWatch.iIndex);
    EndWatch();
    return true;
}

}  // namespace

void WatchEntityFrame() {
    if (EndedByItself()) return;
    const entvars_t &vars = gWatch.pEntity->v;
    const char *pNow = reinterpret_cast<const char *>(&vars);
    const char *pLast = reinterpret_cast<const char *>(&gLastVars);
    for (int i = 0; i < kEntityFieldCount; ++i) {
        const FieldRow &field = EntityField(i);
        if (!gWatch.rgbFields[i] || std::memcmp(pNow + field.iOffset, pLast + field.iOffset, field.iSize) == 0)
            continue;
        char szOld[kOutputBufferSize], szNew[kOutputBufferSize];
        FormatEntityValue(gLastVars, field, false, szOld, sizeof(szOld));
        FormatEntityValue(vars, field, false, szNew, sizeof(szNew));
        HudPrintf("Entity %d %s: %.*s -> %.*s (time %.3f)\n", gWatch.iIndex, field.szName, kWatchValueRoom, szOld,
                  kWatchValueRoom, szNew, static_cast<double>(gpGlobals->time));
    }
    std::memcpy(static_cast<void *>(&gLastVars), &vars, sizeof(entvars_t));
}

void CmdWatchent() {
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    const char *szArgument = g_engfuncs.pfnCmd_Argv(1);
    if (bEntityWatched) EndedByItself();
    if (szArgument[0] == '\0') {
        ConsolePrintf("Usage: \"%s N [FIELD...]\" or \"%s off\"\n", szCommand, szCommand);
        return;
    }
    if (std::strcmp(szArgument, "off") == 0) {
        if (bEntityWatched)
            ConsolePrintf("%s: the watch of entity #%d ends\n", szCommand, gWatch.iIndex);
        else
            ConsolePrintf("%s: no entity is watched\n", szCommand);
        EndWatch();
        return;
    }
    edict_t *pEntity = EntityOfArgument(1, "N [FIELD...]");
    if (pEntity == nullptr) return;
    const int iWords = g_engfuncs.pfnCmd_Argc();
    bool bKnown = true;
    for (int i = 2; i < iWords; ++i) {
        if (FindEntityField(g_engfuncs.pfnCmd_Argv(i)) != nullptr) continue;
        PrintUnknownField(szCommand, g_engfuncs.pfnCmd_Argv(i));
        bKnown = false;
    }
    if (!bKnown) return;

    if (bEntityWatched) ConsolePrintf("%s: the watch of entity #%d ends\n", szCommand, gWatch.iIndex);
    gWatch.pEntity = pEntity;
    gWatch.iIndex = g_engfuncs.pfnIndexOfEdict(pEntity);
    gWatch.iSerial = pEntity->serialnumber;
    gWatch.iWorldSpawns = iWorldSpawns;
    gWatch.iFields = 0;
    for (int i = 0; i < kEntityFieldCount; ++i) gWatch.rgbFields[i] = iWords <= 2;
    for (int i = 2; i < iWords; ++i)
        gWatch.rgbFields[EntityFieldIndex(*FindEntityField(g_engfuncs.pfnCmd_Argv(i)))] = true;
    for (bool bWatched : gWatch.rgbFields) gWatch.iFields += bWatched ? 1 : 0;
    std::memcpy(static_cast<void *>(&gLastVars), &pEntity->v, sizeof(entvars_t));
    bEntityWatched = true;
    ConsolePrintf("Watching %d field%s of entity #%d (\"%s\") at each frame; \"%s off\" ends the watch\n",
                  gWatch.iFields, gWatch.iFields == 1 ? "" : "s", gWatch.iIndex,
                  Printable(STRING(pEntity->v.classname), kMaxShownText), szCommand);
}
