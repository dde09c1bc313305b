// tracetexture and pointcontents: the texture in view with the game's material type, and the
// contents of space at the local player's position.
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

// MakeVectors gives a unit forward vector, so this is the trace's length in units: from eyes at x
// = 100 looking along +x, the line ends at x = 10099.
constexpr float kTextureTraceLength = 9999.0f;

// The name is the part printed after "CONTENT_", so a row leaves that prefix out.
struct ContentsName {
    int iContents;
    const char *szName;
};

constexpr ContentsName kContentsNames[] = {
    {CONTENTS_EMPTY, "EMPTY [air, reachable]"},
    {CONTENTS_SOLID, "SOLID [void / outside of map]"},
    {CONTENTS_WATER, "WATER"},
    {CONTENTS_SLIME, "SLIME"},
    {CONTENTS_LAVA, "LAVA"},
    {CONTENTS_SKY, "SKY [skybox / outside of map]"},
    {CONTENTS_ORIGIN, "ORIGIN"},
    {CONTENTS_CLIP, "CLIP"},
    {CONTENTS_CURRENT_0, "CURRENT_0"},
    {CONTENTS_CURRENT_90, "CURRENT_90"},
    {CONTENTS_CURRENT_180, "CURRENT_180"},
    {CONTENTS_CURRENT_270, "CURRENT_270"},
    {CONTENTS_CURRENT_UP, "CURRENT_UP"},
    {CONTENTS_CURRENT_DOWN, "CURRENT_DOWN"},
    {CONTENTS_TRANSLUCENT, "TRANSLUCENT"},
    {CONTENTS_LADDER, "LADDER"},
    {CONTENTS_FLYFIELD, "FLYFIELD"},
    {CONTENTS_GRAVITY_FLYFIELD, "GRAVITY_FLYFIELD"},
    {CONTENTS_FOG, "FOG"},
};

// A linear search in which the first matching row wins; a value without a row gets a fixed text,
// so the caller's %s never receives null.
const char *ContentsNameOf(int iContents) {
    for (const ContentsName &entry : kContentsNames)
        if (entry.iContents == iContents) return entry.szName;
    return "??? [unknown content]";
}

}  // namespace

void CmdTracetexture() {
    if (!RequireLocalClient()) return;
    const Vector &vecAngles = pLocalClient->v.v_angle;
    ConsolePrintf("Tracing for a TEXTURE NAME forward from player's view angles (%.1f %.1f %.1f)\n", vecAngles.x,
                  vecAngles.y, vecAngles.z);
    // Writes its result to gpGlobals->v_forward, so it must run before vecEnd is computed;
    // otherwise the line would follow whichever direction was set last.
    g_engfuncs.pfnMakeVectors(vecAngles.Base());
    // The origin is the body's reference point; adding view_ofs moves the start to the eyes.
    const Vector vecStart = pLocalClient->v.origin + pLocalClient->v.view_ofs;
    const Vector vecEnd = vecStart + gpGlobals->v_forward * kTextureTraceLength;
    // Only the world's own surfaces are probed.
    edict_t *pTextureEntity = g_engfuncs.pfnPEntityOfEntIndex(0);
    const char *szTexture = g_engfuncs.pfnTraceTexture(pTextureEntity, vecStart.Base(), vecEnd.Base());
    // The engine names no texture when the line meets no textured surface; the game is then
    // not asked, since it would read through the absent name.
    if (szTexture == nullptr) {
        ConsolePrintf("Texture name: none (no textured surface was hit)\n");
        return;
    }
    // Without the table or its entry only the material type is lost: the texture name is still
    // printed.
    const DLL_FUNCTIONS *pGameDll = gpGamedllFuncs != nullptr ? gpGamedllFuncs->dllapi_table : nullptr;
    if (pGameDll == nullptr || pGameDll->pfnPM_FindTextureType == nullptr) {
        ConsolePrintf("Texture name: \"%s\" (type unknown: the game DLL has no PM_FindTextureType)\n",
                      Printable(szTexture));
        return;
    }
    // The game gets the raw name, since an escaped one might not match its texture list; Printable
    // serves the console line alone.
    const char chType = pGameDll->pfnPM_FindTextureType(const_cast<char *>(szTexture));
    ConsolePrintf("Texture name: \"%s\" (type '%c')\n", Printable(szTexture), chType);
}

// Tests the single point at the origin, not the player's box, so someone standing in ankle-deep
// water can still read as EMPTY.
void CmdPointcontents() {
    if (!RequireLocalClient()) return;
    const Vector &vecOrigin = pLocalClient->v.origin;
    ConsolePrintf("Pointing for CONTENTS at player's location (%.1f %.1f %.1f)\n", vecOrigin.x, vecOrigin.y,
                  vecOrigin.z);
    const int iContents = g_engfuncs.pfnPointContents(vecOrigin.Base());
    ConsolePrintf("Contents: CONTENT_%s (%d)\n", ContentsNameOf(iContents), iContents);
}
