// findent TEXT: the entities whose class name, targetname, target, netname or model contains
// the text (case-sensitive, as listent's filter), one line each in listent's form with the
// targetname and target after it, then the count; the ones the local player can see are
// boxed, as listent boxes them.
#include <cstring>

#include "../draw/beams.h"
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "listent.h"
#include "listing.h"

namespace {

// The text fits a 128-character command slot; a longer one is refused, as listent's filter.
constexpr size_t kMaxTextLength = 127;

constexpr char kFindHeader[] =
    "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d; targetname \"t\"; "
    "target \"t\"\n";

bool Names(const edict_t *pEntity, const char *szText) {
    const entvars_t &v = pEntity->v;
    const string_t rgiFields[] = {v.classname, v.targetname, v.target, v.netname, v.model};
    for (string_t iField : rgiFields)
        if (std::strstr(STRING(iField), szText) != nullptr) return true;
    return false;
}

}  // namespace

void CmdFindent() {
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    const char *szText = g_engfuncs.pfnCmd_Argv(1);
    if (szText[0] == '\0') {
        ConsolePrintf("Usage: \"%s TEXT\"\n", szCommand);
        return;
    }
    if (std::strlen(szText) > kMaxTextLength) {
        ConsolePrintf("%s: the text is longer than %d characters\n", szCommand, static_cast<int>(kMaxTextLength));
        return;
    }
    ConsolePrintf("Finding entities whose class name, targetname, target, netname or model contains \"%s\"...\n",
                  Printable(szText));
    ConsolePrintf("%s", kFindHeader);
    int iCount = 0;
    for (int i = 0; i < gpGlobals->maxEntities; ++i) {
        edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(i);
        if (!IsValidEntity(pEntity) || !Names(pEntity, szText)) continue;
        PrintEntityLine(pEntity, ListLineNames::Targets);
        ++iCount;
        if (IsMarkable(pEntity)) MarkEntity(pEntity);
    }
    PrintListEnd(iCount);
}
