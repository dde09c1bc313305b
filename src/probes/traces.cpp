// traceline and tracehull: one engine trace from the local player's eyes along its view,
// drawn as a beam and reported field by field. aiment: the same line, and the dump of the
// entity it hits.
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../dump/dump.h"
#include "../host/hostapi.h"
#include "../draw/beams.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "probes.h"

namespace {

constexpr float kDefaultDistance = 10000.0f;
constexpr long kMinDistance = 1;
constexpr long kMaxDistance = 10000;

// A word that sets a trace flag or the hull, and the note printed when it is given.
struct TraceKeyword {
    const char *szWord;
    int iFlag;  // ored into the trace flags
    int iHull;  // the hull number it selects, -1 for none
    const char *szNote;
};

constexpr TraceKeyword kFlagKeywords[] = {
    {"ignore_monsters", ignore_monsters, -1, "IGNORING monsters\n"},
    {"ignore_glass", ignore_glass, -1, "IGNORING glass\n"},
};

constexpr TraceKeyword kHullKeywords[] = {
    {"point_hull", 0, point_hull, "Hull type: point_hull (= traceline, no size)\n"},
    {"human_hull", 0, human_hull, "Hull type: human_hull (standing player size)\n"},
    {"large_hull", 0, large_hull, "Hull type: large_hull (big monster size)\n"},
    {"head_hull", 0, head_hull, "Hull type: head_hull (crouching player size)\n"},
};

// What tells the two commands apart.
struct TraceCommand {
    bool bHull;
    int iArguments;  // words examined after the command
};

constexpr int kMaxArguments = 4;

struct TraceRequest {
    float flDistance = kDefaultDistance;
    int iFlags = 0;
    int iHull = head_hull;
    const char *rgszNotes[kMaxArguments] = {};
    int iNotes = 0;
    const char *szUnknownHull = nullptr;  // a word of tracehull's that looks like a hull and names none
};

// Whether the word ends in "_hull", as every hull's name does.
bool LooksLikeHull(const char *szWord) {
    const size_t iLength = std::strlen(szWord);
    return iLength >= 5 && std::strcmp(szWord + iLength - 5, "_hull") == 0;
}

const TraceKeyword *FindKeyword(const char *szWord, const TraceKeyword *pFirst, const TraceKeyword *pEnd) {
    for (const TraceKeyword *pKeyword = pFirst; pKeyword != pEnd; ++pKeyword)
        if (std::strcmp(szWord, pKeyword->szWord) == 0) return pKeyword;
    return nullptr;
}

// Each examined word is a distance in 1..10000 or a keyword, in any order; anything else is
// passed over, but for a word of tracehull's that ends in "_hull" and names no hull, which is
// refused: a hull is chosen by its name, never by a number. Words are read whole from the
// engine's text, so a long one cannot overrun a slot, and strtol saturates, so a huge number
// cannot wrap into the range.
TraceRequest ReadArguments(const TraceCommand &command) {
    TraceRequest request;
    for (int i = 1; i <= command.iArguments; ++i) {
        const char *szWord = g_engfuncs.pfnCmd_Argv(i);
        const long lValue = std::strtol(szWord, nullptr, 10);
        if (lValue >= kMinDistance && lValue <= kMaxDistance) {
            request.flDistance = static_cast<float>(lValue);
            continue;
        }
        const TraceKeyword *pKeyword = FindKeyword(szWord, std::begin(kFlagKeywords), std::end(kFlagKeywords));
        if (pKeyword == nullptr && command.bHull)
            pKeyword = FindKeyword(szWord, std::begin(kHullKeywords), std::end(kHullKeywords));
        if (pKeyword == nullptr && command.bHull && LooksLikeHull(szWord) && request.szUnknownHull == nullptr)
            request.szUnknownHull = szWord;
        if (pKeyword == nullptr) continue;
        request.iFlags |= pKeyword->iFlag;
        if (pKeyword->iHull >= 0) request.iHull = pKeyword->iHull;
        request.rgszNotes[request.iNotes++] = pKeyword->szNote;
    }
    return request;
}

void PrintTraceResult(const TraceResult &tr, float flDistance) {
    ConsolePrintf("Detailed trace results:\n");
    ConsolePrintf("   fAllSolid = %d (plane is %svalid)\n", tr.fAllSolid, tr.fAllSolid > 0 ? "NOT " : "");
    ConsolePrintf("   fStartSolid = %d (initial point was %sin a solid area)\n", tr.fStartSolid,
                  tr.fStartSolid > 0 ? "" : "NOT ");
    ConsolePrintf("   fInOpen = %d (%sin open space)\n", tr.fInOpen, tr.fInOpen > 0 ? "" : "NOT ");
    ConsolePrintf("   fInWater = %d (%sin water)\n", tr.fInWater, tr.fInWater > 0 ? "" : "NOT ");
    // In double the products are exact, so every build truncates the same value.
    const double dFraction = tr.flFraction;
    ConsolePrintf("   flFraction = %.2f (%d%% completed)\n", dFraction, static_cast<int>(100.0 * dFraction));
    ConsolePrintf("   vecEndPos = Vector (%.1f, %.1f, %.1f)\n", tr.vecEndPos.x, tr.vecEndPos.y, tr.vecEndPos.z);
    ConsolePrintf("   flPlaneDist = %.2f\n", tr.flPlaneDist);
    ConsolePrintf("   vecPlaneNormal = Vector (%.1f, %.1f, %.1f)\n", tr.vecPlaneNormal.x, tr.vecPlaneNormal.y,
                  tr.vecPlaneNormal.z);
    // The hull trace names no entity when it met nothing (the line trace names the world).
    if (tr.pHit == nullptr)
        ConsolePrintf("   pHit = NULL\n");
    else
        ConsolePrintf("   pHit = Entity #%d (\"%s\")\n", g_engfuncs.pfnIndexOfEdict(tr.pHit),
                      Printable(STRING(tr.pHit->v.classname)));
    ConsolePrintf("   iHitgroup = %d (%s%d)\n", tr.iHitgroup, tr.iHitgroup != 0 ? "body part #" : "nothing - ",
                  tr.iHitgroup);
    ConsolePrintf("Distance traced: %.1f\n", dFraction * flDistance);
}

struct EyeTrace {
    Vector vecStart, vecForward;
    TraceResult tr;
};

// The local client's trace: from its eyes along its view angles, the client itself skipped.
EyeTrace TraceView(bool bHull, const TraceRequest &request) {
    EyeTrace trace = {};
    g_engfuncs.pfnMakeVectors(pLocalClient->v.v_angle.Base());
    trace.vecForward = gpGlobals->v_forward;
    trace.vecStart = pLocalClient->v.origin + pLocalClient->v.view_ofs;
    const Vector vecEnd = trace.vecStart + trace.vecForward * request.flDistance;
    if (bHull)
        g_engfuncs.pfnTraceHull(trace.vecStart.Base(), vecEnd.Base(), request.iFlags, request.iHull, pLocalClient,
                                &trace.tr);
    else
        g_engfuncs.pfnTraceLine(trace.vecStart.Base(), vecEnd.Base(), request.iFlags, pLocalClient, &trace.tr);
    return trace;
}

void TraceFromEyes(const TraceCommand &command) {
    if (!RequireLocalClient()) return;
    const TraceRequest request = ReadArguments(command);
    if (request.szUnknownHull != nullptr) {
        ConsolePrintf(
            "%s: no hull named \"%s\"; the hulls are point_hull, human_hull, large_hull and head_hull "
            "(a number is the distance)\n",
            g_engfuncs.pfnCmd_Argv(0), Printable(request.szUnknownHull));
        return;
    }
    const Vector &vecAngles = pLocalClient->v.v_angle;
    if (command.bHull)
        ConsolePrintf("Tracing a HULL %.0f units forward from player's view angles (%.1f %.1f %.1f)\n",
                      request.flDistance, vecAngles.x, vecAngles.y, vecAngles.z);
    else
        ConsolePrintf("Tracing a LINE %.0f units forward from player's view angles (%.1f %.1f %.1f)\n",
                      request.flDistance, vecAngles.x, vecAngles.y, vecAngles.z);
    for (int i = 0; i < request.iNotes; ++i) ConsolePrintf("%s", request.rgszNotes[i]);

    const EyeTrace trace = TraceView(command.bHull, request);
    DrawBeam(trace.vecStart, trace.vecStart + trace.vecForward * (request.flDistance * trace.tr.flFraction),
             kTraceBeam);
    PrintTraceResult(trace.tr, request.flDistance);

    if (g_engfuncs.pfnCmd_Argv(1)[0] != '\0') return;
    if (command.bHull) {
        ConsolePrintf("Hint: you can specify ignore_monsters, ignore_glass and the hull type\n");
        ConsolePrintf("The syntax is: %s [distance] [ignore_monsters] [ignore_glass] [hull_type]\n",
                      g_engfuncs.pfnCmd_Argv(0));
    } else {
        ConsolePrintf("Hint: you can specify ignore_monsters and ignore_glass\n");
        ConsolePrintf("The syntax is: %s [distance] [ignore_monsters] [ignore_glass]\n", g_engfuncs.pfnCmd_Argv(0));
    }
}

}  // namespace

void CmdTraceline() { TraceFromEyes(TraceCommand{false, 3}); }

void CmdTracehull() { TraceFromEyes(TraceCommand{true, 4}); }

// The line of traceline without arguments: 10000 units, monsters and glass stop it. An entity
// hit is dumped as printent dumps it; the world (offset 0) and a miss give one line. The engine
// names the world as pHit also when the line meets nothing, so a miss is told by the fraction.
void CmdAiment() {
    if (!RequireLocalClient()) return;
    const EyeTrace trace = TraceView(false, TraceRequest{});
    const Vector &vecEnd = trace.tr.vecEndPos;
    if (trace.tr.flFraction >= 1.0f && !trace.tr.fStartSolid)
        ConsolePrintf("Aiming at nothing within %.0f units (the line ends at Vector (%.1f, %.1f, %.1f))\n",
                      kDefaultDistance, vecEnd.x, vecEnd.y, vecEnd.z);
    else if (!IsValidEntity(trace.tr.pHit))
        ConsolePrintf("Aiming at the world, hit at Vector (%.1f, %.1f, %.1f)\n", vecEnd.x, vecEnd.y, vecEnd.z);
    else
        PrintEntityDump(trace.tr.pHit);
}
