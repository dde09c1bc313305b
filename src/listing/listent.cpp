// listent: every entity, or those whose classname contains the filter, one line each; the
// ones the local player can see are boxed.
#include "listent.h"

#include <cmath>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "beams.h"
#include "listing.h"

namespace {

// The filter fits a 128-character command slot. A longer one is refused rather than cut,
// since a cut filter would list other entities than the ones asked for.
constexpr size_t kMaxFilterLength = 127;

// -1 without a local client and for the two centres that mean "nowhere" ((0, 0, 0), and
// (-1, -1, -1), the centre of a point entity linked at the origin); else the distance from
// the local client's origin to the box centre.
float EntityDistance(const Vector &vecCentre) {
    if (!IsValidEntity(pLocalClient)) return -1.0f;
    if (vecCentre == Vector(0.0f, 0.0f, 0.0f) || vecCentre == Vector(-1.0f, -1.0f, -1.0f)) return -1.0f;
    const Vector vecDelta = vecCentre - pLocalClient->v.origin;
    return std::sqrt(vecDelta.x * vecDelta.x + vecDelta.y * vecDelta.y + vecDelta.z * vecDelta.z);
}

}  // namespace

void PrintEntityLine(edict_t *pEntity) {
    const char *szClassname = STRING(pEntity->v.classname);
    const Vector &vecMin = pEntity->v.absmin;
    const Vector &vecSize = pEntity->v.size;
    const float flDistance = EntityDistance(BoxCentre(pEntity));
    const int iIndex = g_engfuncs.pfnIndexOfEdict(pEntity);
    if (std::strcmp(szClassname, "player") == 0) {
        char *pInfo = g_engfuncs.pfnGetInfoKeyBuffer(pEntity);
        const char *szModel = g_engfuncs.pfnInfoKeyValue(pInfo, const_cast<char *>("model"));
        ConsolePrintf("%d %s \"%s\" (%s): min (%.0f, %.0f, %.0f); siz (%.0f, %.0f, %.0f); dst %.0f\n", iIndex,
                      szClassname, STRING(pEntity->v.netname), szModel, vecMin.x, vecMin.y, vecMin.z, vecSize.x,
                      vecSize.y, vecSize.z, flDistance);
    } else {
        ConsolePrintf("%d %s (%s): min (%.0f, %.0f, %.0f); siz (%.0f, %.0f, %.0f); dst %.0f\n", iIndex, szClassname,
                      STRING(pEntity->v.model), vecMin.x, vecMin.y, vecMin.z, vecSize.x, vecSize.y, vecSize.z,
                      flDistance);
    }
}

void PrintListEnd(int iCount) { ConsolePrintf("End of list - %d entities found.\n", iCount); }

void CmdListent() {
    const char *szFilter = g_engfuncs.pfnCmd_Argv(1);
    if (std::strlen(szFilter) > kMaxFilterLength) {
        ConsolePrintf("%s: the classname filter is longer than %d characters\n", g_engfuncs.pfnCmd_Argv(0),
                      static_cast<int>(kMaxFilterLength));
        return;
    }
    ConsolePrintf("Printing out ALL entities in game...\n");
    ConsolePrintf("%s", kListHeader);
    int iCount = 0;
    for (int i = 0; i < gpGlobals->maxEntities; ++i) {
        edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(i);
        if (!IsValidEntity(pEntity)) continue;  // free slots and the world
        if (std::strstr(STRING(pEntity->v.classname), szFilter) == nullptr) continue;
        PrintEntityLine(pEntity);
        ++iCount;
        if (IsMarkable(pEntity)) MarkEntity(pEntity);
    }
    PrintListEnd(iCount);
}
