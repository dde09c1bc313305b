// search and asearch: the entities within a radius of the local player; search keeps only
// those in sight. Every entity listed is boxed.
#include <cmath>
#include <cstdlib>

#include "../draw/beams.h"
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "listent.h"
#include "listing.h"

namespace {

constexpr float kDefaultRadius = 500.0f;
constexpr long kMinRadius = 1;
constexpr long kMaxRadius = 10000;

// The integer part of argument 1 when it lies in 1..10000, else the default. strtol, unlike
// atoi, saturates on a number too large for its type, so a huge number cannot wrap into range.
float ReadRadius() {
    const long lValue = std::strtol(g_engfuncs.pfnCmd_Argv(1), nullptr, 10);
    return (lValue >= kMinRadius && lValue <= kMaxRadius) ? static_cast<float>(lValue) : kDefaultRadius;
}

void SearchNeighbourhood(bool bVisibleOnly) {
    if (!RequireLocalClient()) return;
    const float flRadius = ReadRadius();
    if (bVisibleOnly)
        ConsolePrintf("Searching for VISIBLE entities in player's neighbourhood (radius %.1f)...\n", flRadius);
    else
        ConsolePrintf("Searching for ALL entities in player's neighbourhood (radius %.1f)...\n", flRadius);
    ConsolePrintf("%s", kListHeader);
    int iCount = 0;
    edict_t *pEntity = nullptr;
    for (;;) {
        // The walk ends with the world entity (or null): anything that is not a valid entity.
        pEntity = g_engfuncs.pfnFindEntityInSphere(pEntity, pLocalClient->v.origin.Base(), flRadius);
        if (!IsValidEntity(pEntity)) break;
        // The engine's sphere test passes a box of NaN coordinates, which lies at no distance.
        if (std::isnan(EntityDistance(BoxCentre(pEntity)))) continue;
        // A passed-over entity still serves as the point the walk continues from.
        if (bVisibleOnly && (!IsVisible(pLocalClient, pEntity) || !IsInViewCone(BoxCentre(pEntity), pLocalClient)))
            continue;
        PrintEntityLine(pEntity);
        MarkEntity(pEntity);
        ++iCount;
    }
    PrintListEnd(iCount);
}

}  // namespace

void CmdSearch() { SearchNeighbourhood(true); }

void CmdAsearch() { SearchNeighbourhood(false); }
