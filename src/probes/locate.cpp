// locate and teleport: a beam from the local player to a position, or the player moved there.
#include <cctype>
#include <cfloat>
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
            ConsolePrintf("%s: coordinate %s is out of range\n", g_engfuncs.pfnCmd_Argv(0), szWord);
            return false;
        }
        pvecPosition->Base()[i] = static_cast<float>(dValue);
    }
    return true;
}

}  // namespace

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
