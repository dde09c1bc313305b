// locate and teleport: a beam from the local player to a position, or the player moved there;
// getpos: the player's position, and the teleport line that brings it back there.
#include <cctype>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "../host/hostapi.h"
#include "../listing/beams.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

// A decimal number as the text-to-floating-point rule reads it: leading blanks, a sign, digits
// with a point and an exponent; the rest of the word is ignored and a word without one gives
// 0. strtod alone would also take hexadecimal, "inf" and "nan", which are no positions: a
// leading "0x" reads as the 0 before it, and the names as no number.
double ReadCoordinate(const char *szWord) {
    const char *p = szWord;
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char *pDigits = (*p == '+' || *p == '-') ? p + 1 : p;
    const bool bDigit = std::isdigit(static_cast<unsigned char>(pDigits[0])) ||
                        (pDigits[0] == '.' && std::isdigit(static_cast<unsigned char>(pDigits[1])));
    if (!bDigit) return 0.0;
    if (pDigits[0] == '0' && (pDigits[1] == 'x' || pDigits[1] == 'X')) return 0.0;
    return std::strtod(szWord, nullptr);
}

// Arguments 1 to 3. Gives false, with a line naming the command, for a number beyond the
// range of a float (it would reach the engine as infinity).
bool ReadPosition(Vector *pvecPosition) {
    for (int i = 0; i < 3; ++i) {
        const char *szWord = g_engfuncs.pfnCmd_Argv(i + 1);
        const double dValue = ReadCoordinate(szWord);
        if (!(dValue >= -FLT_MAX && dValue <= FLT_MAX)) {
            ConsolePrintf("%s: coordinate %s is out of range\n", g_engfuncs.pfnCmd_Argv(0), Printable(szWord));
            return false;
        }
        pvecPosition->Base()[i] = static_cast<float>(dValue);
    }
    return true;
}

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
        const double dRead = ReadCoordinate(szText);
        // Through memory, as teleport stores it: an x87 register would keep excess precision.
        volatile float flRead = static_cast<float>(dRead);
        if (dRead >= -FLT_MAX && dRead <= FLT_MAX && flRead == flValue) break;
    }
    return true;
}

char rgszCoordinates[3][kCoordinateTextSize];

}  // namespace

void CmdGetpos() {
    if (!RequireLocalClient()) return;
    const Vector &vecOrigin = pLocalClient->v.origin;
    const Vector &vecAngles = pLocalClient->v.v_angle;
    ConsolePrintf("Player's origin (%.1f, %.1f, %.1f), view angles (%.1f %.1f %.1f)\n", vecOrigin.x, vecOrigin.y,
                  vecOrigin.z, vecAngles.x, vecAngles.y, vecAngles.z);
    bool bFinite = true;
    for (int i = 0; i < 3; ++i) bFinite = WriteCoordinate(vecOrigin.Base()[i], rgszCoordinates[i]) && bFinite;
    if (bFinite)
        ConsolePrintf("teleport %s %s %s\n", rgszCoordinates[0], rgszCoordinates[1], rgszCoordinates[2]);
    else
        ConsolePrintf("%s: the origin is not finite, so no teleport line can bring the player back\n",
                      g_engfuncs.pfnCmd_Argv(0));
}

void CmdLocate() {
    if (!RequireLocalClient()) return;
    Vector vecPosition;
    if (!ReadPosition(&vecPosition)) return;
    ConsolePrintf("Locating (%.1f, %.1f, %.1f) position relatively to player for 10 seconds\n", vecPosition.x,
                  vecPosition.y, vecPosition.z);
    DrawBeam(pLocalClient->v.origin, vecPosition, kLocateBeam);
}

void CmdTeleport() {
    if (!RequireLocalClient()) return;
    Vector vecPosition;
    if (!ReadPosition(&vecPosition)) return;
    ConsolePrintf("Teleporting player to (%.1f, %.1f, %.1f)\n", vecPosition.x, vecPosition.y, vecPosition.z);
    g_engfuncs.pfnSetOrigin(pLocalClient, vecPosition.Base());
}
