// useent N: the game uses entity N with the local player as activator and caller, as when the
// player presses use on it, so that a door, button or trigger can be fired from the console.
#include "../dump/dump.h"
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

constexpr int kMaxShownName = 900;  // of a class name, so that the line stays whole

}  // namespace

void CmdUseent() {
    if (!RequireLocalClient()) return;
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    edict_t *pEntity = EntityOfArgument(1, "N");
    if (pEntity == nullptr) return;
    if (pEntity == pWorldEntity) {
        ConsolePrintf("%s: entity #0 is the world, which cannot be used\n", szCommand);
        return;
    }
    const int iIndex = g_engfuncs.pfnIndexOfEdict(pEntity);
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
