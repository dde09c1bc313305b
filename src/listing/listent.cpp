// listent: every entity, or those whose classname contains the filter, one line each; the
// ones the local player can see are boxed. countents: how many of them there are of each
// class name.
#include "listent.h"

#include <algorithm>
#include <cstring>

#include "../draw/beams.h"
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "listing.h"

namespace {

// The filter fits a 128-character command slot. A longer one is refused rather than cut,
// since a cut filter would list other entities than the ones asked for.
constexpr size_t kMaxFilterLength = 127;

}  // namespace

// -1 without a local client and for the two centres that mean "nowhere" ((0, 0, 0), and
// (-1, -1, -1), the centre of a point entity linked at the origin); else the distance from
// the local client's origin to the box centre.
float EntityDistance(const Vector &vecCentre) {
    if (!IsValidEntity(pLocalClient)) return -1.0f;
    if (vecCentre == Vector(0.0f, 0.0f, 0.0f) || vecCentre == Vector(-1.0f, -1.0f, -1.0f)) return -1.0f;
    const Vector vecDelta = vecCentre - pLocalClient->v.origin;
    return VectorLength(vecDelta);
}

void PrintEntityLine(edict_t *pEntity, ListLineNames names) {
    const char *szClassname = STRING(pEntity->v.classname);
    const Vector &vecMin = pEntity->v.absmin;
    const Vector &vecSize = pEntity->v.size;
    const float flDistance = EntityDistance(BoxCentre(pEntity));
    const int iIndex = g_engfuncs.pfnIndexOfEdict(pEntity);
    // Built piece by piece: printf's formatting of the seven numbers would be nearly all of
    // the line's cost, once an entity.
    TextWriter line = ConsoleLine();
    line.Int(iIndex).Text(" ").Text(Printable(szClassname));
    if (std::strcmp(szClassname, "player") == 0) {
        char *pInfo = g_engfuncs.pfnGetInfoKeyBuffer(pEntity);
        const char *szModel = g_engfuncs.pfnInfoKeyValue(pInfo, const_cast<char *>("model"));
        line.Text(" \"").Text(Printable(STRING(pEntity->v.netname))).Text("\" (").Text(Printable(szModel));
    } else {
        line.Text(" (").Text(Printable(STRING(pEntity->v.model)));
    }
    line.Text("): min (").Components(vecMin, 0).Text("); siz (").Components(vecSize, 0).Text("); dst ");
    line.Fixed(flDistance, 0);
    // What follows the distance: nothing, or findent's targetname and target.
    if (names == ListLineNames::Targets)
        line.Text("; targetname \"")
            .Text(Printable(STRING(pEntity->v.targetname)))
            .Text("\"; target \"")
            .Text(Printable(STRING(pEntity->v.target)))
            .Text("\"");
    PrintConsoleLine(line.Text("\n"));
}

void PrintListEnd(int iCount) { ConsolePrintf("End of list - %d entities found.\n", iCount); }

namespace {

// Argument 1, the classname filter; null, after the refusal line, when it is too long.
const char *ReadClassFilter() {
    const char *szFilter = g_engfuncs.pfnCmd_Argv(1);
    if (std::strlen(szFilter) <= kMaxFilterLength) return szFilter;
    ConsolePrintf("%s: the classname filter is longer than %d characters\n", g_engfuncs.pfnCmd_Argv(0),
                  static_cast<int>(kMaxFilterLength));
    return nullptr;
}

// The entity of slot i when it is valid (not a free slot, not the world) and its classname
// contains the filter; else null.
edict_t *FilteredEntity(int i, const char *szFilter) {
    edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(i);
    if (!IsValidEntity(pEntity)) return nullptr;
    if (std::strstr(STRING(pEntity->v.classname), szFilter) == nullptr) return nullptr;
    return pEntity;
}

}  // namespace

void CmdListent() {
    const char *szFilter = ReadClassFilter();
    if (szFilter == nullptr) return;
    ConsolePrintf("Printing out ALL entities in game...\n");
    ConsolePrintf("%s", kListHeader);
    int iCount = 0;
    for (int i = 0; i < gpGlobals->maxEntities; ++i) {
        edict_t *pEntity = FilteredEntity(i, szFilter);
        if (pEntity == nullptr) continue;
        PrintEntityLine(pEntity);
        ++iCount;
        if (IsMarkable(pEntity)) MarkEntity(pEntity);
    }
    PrintListEnd(iCount);
}

namespace {

// countents keeps one row per class name met, up to kMaxClasses; the entities of the class
// names met after the table is full are counted together on a line of their own.
constexpr int kMaxClasses = 1024;

struct ClassCount {
    const char *szClassname;  // the engine's pool text, read while the command runs
    int iCount;
};

ClassCount rgClassCounts[kMaxClasses];

// Rows sorted by name while counting, so that each entity costs a binary search.
bool NameBefore(const ClassCount &row, const char *szClassname) {
    return std::strcmp(row.szClassname, szClassname) < 0;
}

// The order printed: the largest count first, then by name (byte order).
bool CountBefore(const ClassCount &a, const ClassCount &b) {
    if (a.iCount != b.iCount) return a.iCount > b.iCount;
    return std::strcmp(a.szClassname, b.szClassname) < 0;
}

}  // namespace

void CmdCountents() {
    const char *szFilter = ReadClassFilter();
    if (szFilter == nullptr) return;
    int iClasses = 0, iTotal = 0, iOthers = 0;
    for (int i = 0; i < gpGlobals->maxEntities; ++i) {
        edict_t *pEntity = FilteredEntity(i, szFilter);
        if (pEntity == nullptr) continue;
        ++iTotal;
        const char *szClassname = STRING(pEntity->v.classname);
        ClassCount *pEnd = rgClassCounts + iClasses;
        ClassCount *pRow = std::lower_bound(rgClassCounts, pEnd, szClassname, NameBefore);
        if (pRow != pEnd && std::strcmp(pRow->szClassname, szClassname) == 0) {
            ++pRow->iCount;
        } else if (iClasses == kMaxClasses) {
            ++iOthers;
        } else {
            std::copy_backward(pRow, pEnd, pEnd + 1);
            *pRow = ClassCount{szClassname, 1};
            ++iClasses;
        }
    }
    std::sort(rgClassCounts, rgClassCounts + iClasses, CountBefore);
    ConsolePrintf("Counting entities by class name...\n");
    for (int i = 0; i < iClasses; ++i) {
        const char *szClassname = rgClassCounts[i].szClassname;
        ConsolePrintf("%5d %s\n", rgClassCounts[i].iCount,
                      szClassname[0] != '\0' ? Printable(szClassname) : "(no class name)");
    }
    if (iOthers > 0) {
        ConsolePrintf("%5d (of further class names, beyond the first %d)\n", iOthers, kMaxClasses);
        ConsolePrintf("Total: %d entities of more than %d class names.\n", iTotal, iClasses);
    } else {
        ConsolePrintf("Total: %d entities of %d class names.\n", iTotal, iClasses);
    }
}
