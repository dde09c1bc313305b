// useent N: the game uses entity N with the local player as activator and caller, as when the
// player presses use on it, so that a door, button or trigger can be fired from the console.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

constexpr size_t kMaxIndexLength = 127;  // one command word
constexpr int kMaxShownName = 900;       // of a class name, so that the line stays whole

}  // namespace

void CmdUseent() {
    if (!RequireLocalClient()) return;
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    const char *szArgument = g_engfuncs.pfnCmd_Argv(1);
    if (szArgument[0] == '\0') {
        ConsolePrintf("Usage: \"%s N\"\n", szCommand);
        return;
    }
    if (std::strlen(szArgument) > kMaxIndexLength) {
        ConsolePrintf("%s: entity index too long (more than %d characters)\n", szCommand,
                      static_cast<int>(kMaxIndexLength));
        return;
    }
    // Read as printent reads its index: held to the int range.
    const long long iValue = std::strtoll(szArgument, nullptr, 10);
    const int iIndex = iValue > INT_MAX ? INT_MAX : iValue < INT_MIN ? INT_MIN : static_cast<int>(iValue);
    if (iIndex == 0) {
        ConsolePrintf("%s: entity #0 is the world, which cannot be used\n", szCommand);
        return;
    }
    edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(iIndex);
    if (!IsValidEntity(pEntity)) {
        ConsolePrintf("%s: entity #%d is unregistered\n", szCommand, iIndex);
        return;
    }
    const DLL_FUNCTIONS *pGame = gpGamedllFuncs->dllapi_table;
    if (pGame == nullptr || pGame->pfnUse == nullptr) {
        ConsolePrintf("%s: the game has no use function\n", szCommand);
        return;
    }
    ConsolePrintf("Using entity #%d (\"%s\") as the local player\n", iIndex,
                  Printable(STRING(pEntity->v.classname), kMaxShownName));
    // The game's own function: pentOther is both the activator and the caller.
    pGame->pfnUse(pEntity, pLocalClient);
}
