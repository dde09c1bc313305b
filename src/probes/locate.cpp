// locate and teleport: a beam from the local player to a position, or the player moved there
// (and its view turned, when angles are given); getpos: the player's position and view, and
// the teleport line that brings it back there, facing the same way.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../host/hostapi.h"
#include "../draw/beams.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

// A decimal number, the whole word: a sign, digits with a point, an exponent. strtod alone
// would also take hexadecimal, "inf" and "nan", which are no positions, and a typo's leading
// digits. False for anything else; the value may still lie beyond a float.
bool ReadCoordinate(const char *szWord, double *pdValue) {
    const char *pDigits = (*szWord == '+' || *szWord == '-') ? szWord + 1 : szWord;
    const bool bDigit = std::isdigit(static_cast<unsigned char>(pDigits[0])) ||
                        (pDigits[0] == '.' && std::isdigit(static_cast<unsigned char>(pDigits[1])));
    if (!bDigit) return false;
    if (pDigits[0] == '0' && (pDigits[1] == 'x' || pDigits[1] == 'X')) return false;
    char *pEnd = nullptr;
    *pdValue = std::strtod(szWord, &pEnd);
    return *pEnd == '\0';
}

// Arguments iFirst to iFirst + 2, a missing one 0. Gives false after the command's usage line
// for a word that is no decimal number (NaN and infinity among them), or after a line naming
// the command for a number beyond the range of a float (it would reach the engine as infinity).
bool ReadPosition(Vector *pvecPosition, const char *szUsage, int iFirst = 1, const char *szWhat = "coordinate") {
    for (int i = 0; i < 3; ++i) {
        const char *szWord = g_engfuncs.pfnCmd_Argv(iFirst + i);
        double dValue = 0.0;
        if (szWord[0] != '\0' && !ReadCoordinate(szWord, &dValue)) {
            ConsolePrintf("Usage: \"%s %s\"\n", g_engfuncs.pfnCmd_Argv(0), szUsage);
            return false;
        }
        if (!(dValue >= -FLT_MAX && dValue <= FLT_MAX)) {
            ConsolePrintf("%s: %s %s is out of range\n", g_engfuncs.pfnCmd_Argv(0), szWhat, Printable(szWord));
            return false;
        }
        pvecPosition->Base()[i] = static_cast<float>(dValue);
    }
    return true;
}

constexpr char kLocateUsage[] = "X Y Z";
constexpr char kTeleportUsage[] = "X Y Z [PITCH YAW ROLL]";

// "-3.4028234663852886e+38" is the widest text below (23 characters).
constexpr int kCoordinateTextSize = 32;
constexpr int kMinDigits = 6;
constexpr int kMaxDigits = 17;  // the float's exact value, as a double, always reads back

// The shortest text, at 6 to 17 significant digits, that teleport reads back as exactly this
// float and accepts: 9 digits give back every float, but for the largest ones a text within
// the float range takes more. False for infinity and NaN, which teleport cannot be given.
bool WriteCoordinate(float flValue, char (&szText)[kCoordinateTextSize]) {
    if (!std::isfinite(flValue)) return false;
    for (int iDigits = kMinDigits; iDigits <= kMaxDigits; ++iDigits) {
        std::snprintf(szText, sizeof(szText), "%.*g", iDigits, static_cast<double>(flValue));
        double dRead = 0.0;
        ReadCoordinate(szText, &dRead);
        // Through memory, as teleport stores it: an x87 register would keep excess precision.
        volatile float flRead = static_cast<float>(dRead);
        if (dRead >= -FLT_MAX && dRead <= FLT_MAX && flRead == flValue) break;
    }
    return true;
}

char rgszCoordinates[6][kCoordinateTextSize];

}  // namespace

void CmdGetpos() {
    if (!RequireLocalClient()) return;
    const Vector &vecOrigin = pLocalClient->v.origin;
    const Vector &vecAngles = pLocalClient->v.v_angle;
    ConsolePrintf("Player's origin (%.1f, %.1f, %.1f), view angles (%.1f %.1f %.1f)\n", vecOrigin.x, vecOrigin.y,
                  vecOrigin.z, vecAngles.x, vecAngles.y, vecAngles.z);
    bool bFinite = true, bAnglesFinite = true;
    for (int i = 0; i < 3; ++i) bFinite = WriteCoordinate(vecOrigin.Base()[i], rgszCoordinates[i]) && bFinite;
    for (int i = 0; i < 3; ++i)
        bAnglesFinite = WriteCoordinate(vecAngles.Base()[i], rgszCoordinates[3 + i]) && bAnglesFinite;
    if (!bFinite) {
        ConsolePrintf("%s: the origin is not finite, so no teleport line can bring the player back\n",
                      g_engfuncs.pfnCmd_Argv(0));
    } else if (!bAnglesFinite) {
        ConsolePrintf("teleport %s %s %s\n", rgszCoordinates[0], rgszCoordinates[1], rgszCoordinates[2]);
        ConsolePrintf("%s: the view angles are not finite, so the teleport line leaves the view as it is\n",
                      g_engfuncs.pfnCmd_Argv(0));
    } else {
        ConsolePrintf("teleport %s %s %s %s %s %s\n", rgszCoordinates[0], rgszCoordinates[1], rgszCoordinates[2],
                      rgszCoordinates[3], rgszCoordinates[4], rgszCoordinates[5]);
    }
}

void CmdLocate() {
    if (!RequireLocalClient()) return;
    Vector vecPosition;
    if (!ReadPosition(&vecPosition, kLocateUsage)) return;
    ConsolePrintf("Locating (%.1f, %.1f, %.1f) position relatively to player for 10 seconds\n", vecPosition.x,
                  vecPosition.y, vecPosition.z);
    DrawBeam(pLocalClient->v.origin, vecPosition, kLocateBeam);
}

// teleport X Y Z [PITCH YAW ROLL]: with angles, the view turns as the engine turns a player's
// for a teleport: angles and v_angle both set, and fixangle so that the client takes them.
void CmdTeleport() {
    if (!RequireLocalClient()) return;
    Vector vecPosition, vecAngles;
    if (!ReadPosition(&vecPosition, kTeleportUsage)) return;
    const bool bAngles = g_engfuncs.pfnCmd_Argc() > 4;
    if (bAngles && !ReadPosition(&vecAngles, kTeleportUsage, 4, "angle")) return;
    if (bAngles)
        ConsolePrintf("Teleporting player to (%.1f, %.1f, %.1f), view angles (%.1f %.1f %.1f)\n", vecPosition.x,
                      vecPosition.y, vecPosition.z, vecAngles.x, vecAngles.y, vecAngles.z);
    else
        ConsolePrintf("Teleporting player to (%.1f, %.1f, %.1f)\n", vecPosition.x, vecPosition.y, vecPosition.z);
    g_engfuncs.pfnSetOrigin(pLocalClient, vecPosition.Base());
    if (!bAngles) return;
    pLocalClient->v.angles = vecAngles;
    pLocalClient->v.v_angle = vecAngles;
    pLocalClient->v.fixangle = 1;
}
