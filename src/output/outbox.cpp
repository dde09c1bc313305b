// The outbox: two rings in static storage, one of beams and one of chat lines, merged in the
// order they were posted (each chat line records how many beams were queued before it).
//
// A chat line is cut into SayText messages of at most 190 text bytes (a user message carries
// 192 bytes: the entity byte, the text and its terminator), between characters, never inside a
// multi-byte UTF-8 sequence; a line waits whole or not at all.
#include "outbox.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "print.h"

namespace {

constexpr int kMaxChatChunk = MAX_USER_MSG_DATA - 2;  // entity byte and string terminator

struct QueuedBeam {
    Vector vecStart, vecEnd;
    const BeamWire *pWire = nullptr;  // initialised, so the ring is zeroed storage and no code runs at load
};

struct QueuedChat {
    unsigned iBeamMark;  // beams queued before this line: it goes out once they have
    int iSayText;
    int iStart;   // where its unsent text begins in the text ring
    int iLength;  // bytes of it not yet sent
};

QueuedBeam gBeams[kBeamQueueSlots];
int iBeamHead = 0, iBeamCount = 0;
unsigned iBeamsQueued = 0, iBeamsSent = 0;  // running totals: the shared order of the two rings

QueuedChat gChat[kChatQueueSlots];
int iChatHead = 0, iChatCount = 0;
char szChatText[kChatQueueText];
int iTextHead = 0, iTextUsed = 0;
int iHeadPiecesSent = 0;  // messages of the oldest line already sent: it may wait half sent

// The window from the last StartFrame: bytes sent at once in it and in the one before, and what
// its drain sent.
int iImmediate = 0, iPreviousImmediate = 0, iDrained = 0;

// Runs that found the queue full, reported at the next StartFrame.
int iChatLinesToConsole = 0, iBeamsNotSent = 0;

bool bGameMessageOpen = false;
// Pacing by the local player's packets: whether its UpdateClientData has been seen (the engine
// builds its packets), whether it is loopback (never held by its rate), and the bytes sent to it
// since its last packet.
bool bPacedByPackets = false;
bool bLoopback = false;
int iSincePacket = 0;

// The share of the client's rate: bytes the plugin may still send, filled at half the rate from
// flShareTime on and held to kPacketBudget; the half rate as last read (0: not read yet).
double dShare = kPacketBudget;
float flShareTime = 0.0f;
double dHalfRate = 0.0;

// The engine's variables that hold a client's rate, read through their records (taken once per
// local player: the engine's own variables live as long as the server).
struct RateVariable {
    const char *szName;
    const cvar_t *pRecord;
};
RateVariable gMaxRate = {"sv_maxrate", nullptr}, gMinRate = {"sv_minrate", nullptr}, gLan = {"sv_lan", nullptr},
             gLanRate = {"sv_lan_rate", nullptr};
bool bRateRecordsTaken = false;

float RateValue(const RateVariable &variable) { return variable.pRecord ? variable.pRecord->value : 0.0f; }

// The rate the engine computes for the local player: its userinfo "rate" held to 1000..100000
// (30000 when it has none), then to sv_maxrate and sv_minrate where those are above 0; on a LAN
// server (sv_lan) sv_lan_rate, when that is above 1000.
double LocalClientRate() {
    if (!bRateRecordsTaken) {
        for (RateVariable *pVariable : {&gMaxRate, &gMinRate, &gLan, &gLanRate})
            pVariable->pRecord = g_engfuncs.pfnCVarGetPointer(pVariable->szName);
        bRateRecordsTaken = true;
    }
    const char *szRate =
        g_engfuncs.pfnInfoKeyValue(g_engfuncs.pfnGetInfoKeyBuffer(pLocalClient), const_cast<char *>("rate"));
    double dRate = (szRate != nullptr && szRate[0] != '\0') ? std::atoi(szRate) : 30000;
    if (dRate < 1000) dRate = 1000;
    if (dRate > 100000) dRate = 100000;
    const float flMax = RateValue(gMaxRate), flMin = RateValue(gMinRate);
    if (flMax > 0.0f && dRate > flMax) dRate = flMax;
    if (flMin > 0.0f && dRate < flMin) dRate = flMin;
    if (RateValue(gLan) != 0.0f && RateValue(gLanRate) > 1000.0f) dRate = RateValue(gLanRate);
    return dRate;
}

// Fills the share for the time passed since the last fill (none when the clock went back, as at
// a new map), reading the rate afresh when asked or never read.
void FillShare(bool bReadRate) {
    if (bReadRate || dHalfRate <= 0.0) dHalfRate = LocalClientRate() / 2.0;
    const float flNow = gpGlobals->time;
    if (flNow > flShareTime) {
        dShare += (flNow - flShareTime) * dHalfRate;
        if (dShare > kPacketBudget) dShare = kPacketBudget;
    }
    flShareTime = flNow;
}

// The plugin's bytes that may still join the local player's next packet.
int PacketRoom() {
    int iRoom = kPacketBudget - iSincePacket;
    if (!bLoopback && dShare < iRoom) iRoom = static_cast<int>(dShare);
    return iRoom;
}

// Bytes sent to the local player: in its next packet, and out of the share.
void CountSent(int iBytes) {
    iSincePacket += iBytes;
    if (!bLoopback) dShare -= iBytes;
}

bool IsEmpty() { return iBeamCount == 0 && iChatCount == 0; }

// Whether bytes may go out at once: the local player is in the game, nothing waits, no game
// message is open, and they fit the next packet's room (paced by packets) or the window's share
// and the packet's budget.
bool CanSendNow(int iBytes) {
    if (!IsLocalClientInGame() || !IsEmpty() || IsGameMessageOpen()) return false;
    if (bPacedByPackets) {
        if (!bLoopback) FillShare(false);
        return iBytes <= PacketRoom();
    }
    return iImmediate + iBytes <= kImmediateBytes &&
           iPreviousImmediate + iDrained + iImmediate + iBytes <= kPacketBudget;
}

void WriteBeam(const Vector &vecStart, const Vector &vecEnd, const BeamWire &wire) {
    g_engfuncs.pfnMessageBegin(MSG_ONE_UNRELIABLE, SVC_TEMPENTITY, nullptr, pLocalClient);
    g_engfuncs.pfnWriteByte(TE_BEAMPOINTS);
    for (const Vector *pPoint : {&vecStart, &vecEnd})
        for (float flCoord : {pPoint->x, pPoint->y, pPoint->z}) g_engfuncs.pfnWriteCoord(flCoord);
    g_engfuncs.pfnWriteShort(iBeamSprite);
    for (int iByte : wire.iBytes) g_engfuncs.pfnWriteByte(iByte);
    g_engfuncs.pfnMessageEnd();
}

void WriteChat(int iSayText, const char *text) {
    g_engfuncs.pfnMessageBegin(MSG_ONE_UNRELIABLE, iSayText, nullptr, pLocalClient);
    g_engfuncs.pfnWriteByte(g_engfuncs.pfnIndexOfEdict(pLocalClient));
    g_engfuncs.pfnWriteString(text);
    g_engfuncs.pfnMessageEnd();
}

// Length of the longest prefix of text, at most limit bytes, that ends between UTF-8
// characters; text holds limit + 1 bytes when length is above limit.
int ChunkLength(const char *text, int length, int limit) {
    if (length <= limit) return length;
    int cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut > 0 ? cut : limit;
}

// The wire bytes of a whole line, chunk by chunk.
int LineWireSize(const char *text, int length) {
    int iBytes = 0;
    do {
        const int n = ChunkLength(text, length, kMaxChatChunk);
        iBytes += n + kChatWireOverhead;
        text += n;
        length -= n;
    } while (length > 0);
    return iBytes;
}

// Sends a line's chunks in order.
void SendLine(int iSayText, const char *text, int length) {
    char chunk[kMaxChatChunk + 1];
    do {
        const int n = ChunkLength(text, length, kMaxChatChunk);
        std::memcpy(chunk, text, static_cast<size_t>(n));
        chunk[n] = '\0';
        WriteChat(iSayText, chunk);
        text += n;
        length -= n;
    } while (length > 0);
}

// The next chunk of the oldest waiting line, copied out of the ring (text of chunk + 1 bytes).
int PeekChunk(const QueuedChat &line, char *chunk) {
    const int iCopy = line.iLength < kMaxChatChunk + 1 ? line.iLength : kMaxChatChunk + 1;
    for (int i = 0; i < iCopy; ++i) chunk[i] = szChatText[(line.iStart + i) % kChatQueueText];
    const int n = ChunkLength(chunk, line.iLength, kMaxChatChunk);
    chunk[n] = '\0';
    return n;
}

void PopChatLine() {
    iChatHead = (iChatHead + 1) % kChatQueueSlots;
    --iChatCount;
}

// Sends the oldest waiting message if it fits in iRoom bytes; gives its wire bytes, 0 if not.
int SendOldest(int iRoom) {
    const bool bChatFirst = iChatCount > 0 && gChat[iChatHead].iBeamMark == iBeamsSent;
    if (!bChatFirst) {
        if (iBeamCount == 0 || kBeamWireSize > iRoom) return 0;
        const QueuedBeam &beam = gBeams[iBeamHead];
        WriteBeam(beam.vecStart, beam.vecEnd, *beam.pWire);
        iBeamHead = (iBeamHead + 1) % kBeamQueueSlots;
        --iBeamCount;
        ++iBeamsSent;
        return kBeamWireSize;
    }
    QueuedChat &line = gChat[iChatHead];
    char chunk[kMaxChatChunk + 2];
    const int n = PeekChunk(line, chunk);
    if (n + kChatWireOverhead > iRoom) return 0;
    WriteChat(line.iSayText, chunk);
    line.iStart = (line.iStart + n) % kChatQueueText;
    line.iLength -= n;
    iTextHead = (iTextHead + n) % kChatQueueText;
    iTextUsed -= n;
    ++iHeadPiecesSent;
    if (line.iLength == 0) {
        PopChatLine();
        iHeadPiecesSent = 0;
    }
    return n + kChatWireOverhead;
}

const char *Plural(int n, const char *one, const char *many) { return n == 1 ? one : many; }

void ReportFullRuns() {
    if (iChatLinesToConsole > 0)
        ConsolePrintf("Quorbex: %d chat %s to the console (the chat queue was full)\n", iChatLinesToConsole,
                      Plural(iChatLinesToConsole, "line went", "lines went"));
    if (iBeamsNotSent > 0)
        ConsolePrintf("Quorbex: %d %s not sent (the beam queue was full)\n", iBeamsNotSent,
                      Plural(iBeamsNotSent, "beam was", "beams were"));
    iChatLinesToConsole = 0;
    iBeamsNotSent = 0;
}

}  // namespace

void NoteGameMessageOpen(bool bOpen) { bGameMessageOpen = bOpen; }
bool IsGameMessageOpen() { return bGameMessageOpen; }

void PostBeam(Vector vecStart, Vector vecEnd, const BeamWire &wire) {
    if (CanSendNow(kBeamWireSize)) {
        iImmediate += kBeamWireSize;
        CountSent(kBeamWireSize);
        WriteBeam(vecStart, vecEnd, wire);
        return;
    }
    if (iBeamCount == kBeamQueueSlots) {
        ++iBeamsNotSent;
        return;
    }
    gBeams[(iBeamHead + iBeamCount) % kBeamQueueSlots] = QueuedBeam{vecStart, vecEnd, &wire};
    ++iBeamCount;
    ++iBeamsQueued;
}

void PostChatLine(int iSayText, const char *text) {
    const int iLength = static_cast<int>(std::strlen(text));
    const int iBytes = LineWireSize(text, iLength);
    if (CanSendNow(iBytes)) {
        iImmediate += iBytes;
        CountSent(iBytes);
        SendLine(iSayText, text, iLength);
        return;
    }
    if (iChatCount == kChatQueueSlots || iTextUsed + iLength > kChatQueueText) {
        g_engfuncs.pfnServerPrint(text);
        ++iChatLinesToConsole;
        return;
    }
    const int iStart = (iTextHead + iTextUsed) % kChatQueueText;
    for (int i = 0; i < iLength; ++i) szChatText[(iStart + i) % kChatQueueText] = text[i];
    iTextUsed += iLength;
    gChat[(iChatHead + iChatCount) % kChatQueueSlots] = QueuedChat{iBeamsQueued, iSayText, iStart, iLength};
    ++iChatCount;
}

void DrainOutbox() {
    iPreviousImmediate = iImmediate;
    iImmediate = 0;
    iDrained = 0;
    if (!IsEmpty()) {
        if (!IsValidEntity(pLocalClient)) {
            DiscardOutbox("the local client left");
        } else if (IsLocalClientInGame() && !IsGameMessageOpen()) {
            if (bPacedByPackets && !bLoopback) FillShare(true);
            const int iAllowance = bPacedByPackets ? PacketRoom() : kPacketBudget - iPreviousImmediate;
            for (int iSent; !IsEmpty() && (iSent = SendOldest(iAllowance - iDrained)) > 0;) {
                iDrained += iSent;
                CountSent(iSent);
            }
        }
    }
    ReportFullRuns();
}

// The messages a waiting line still needs.
static int PiecesLeft(QueuedChat line) {
    int iPieces = 0;
    char chunk[kMaxChatChunk + 2];
    for (; line.iLength > 0; ++iPieces) {
        const int n = PeekChunk(line, chunk);
        line.iStart = (line.iStart + n) % kChatQueueText;
        line.iLength -= n;
    }
    return iPieces;
}

void NotePacket(const edict_t *pClient) {
    if (pClient != pLocalClient) return;
    iSincePacket = 0;
    bPacedByPackets = true;
}

void StartPacing(bool bLoopbackClient) {
    bPacedByPackets = false;
    bLoopback = bLoopbackClient;
    iSincePacket = 0;
    dShare = kPacketBudget;
    flShareTime = gpGlobals->time;
    dHalfRate = 0.0;
    bRateRecordsTaken = false;
}

void DiscardOutbox(const char *szReason) {
    // A line half sent is counted by its pieces, the others as lines.
    const bool bHalfSent = iChatCount > 0 && iHeadPiecesSent > 0;
    const int iPiecesLeft = bHalfSent ? PiecesLeft(gChat[iChatHead]) : 0;
    const int iPieces = iHeadPiecesSent + iPiecesLeft;
    const int iLines = iChatCount - (bHalfSent ? 1 : 0), iBeams = iBeamCount;
    iBeamHead = iBeamCount = 0;
    iBeamsSent = iBeamsQueued;
    iChatHead = iChatCount = 0;
    iTextHead = iTextUsed = 0;
    iHeadPiecesSent = 0;

    // "A", "A and B" or "A, B and C", then "was" for one thing alone, else "were".
    char szParts[3][64];
    int iParts = 0, iThings = 0;
    if (bHalfSent) {
        std::snprintf(szParts[iParts++], sizeof(szParts[0]), "%d of the %d pieces of a chat line", iPiecesLeft,
                      iPieces);
        iThings += iPiecesLeft;
    }
    if (iLines > 0) {
        std::snprintf(szParts[iParts++], sizeof(szParts[0]), "%d chat %s", iLines, Plural(iLines, "line", "lines"));
        iThings += iLines;
    }
    if (iBeams > 0) {
        std::snprintf(szParts[iParts++], sizeof(szParts[0]), "%d %s", iBeams, Plural(iBeams, "beam", "beams"));
        iThings += iBeams;
    }
    if (iParts == 0) return;
    const char *szVerb = iParts == 1 && iThings == 1 ? "was" : "were";
    if (iParts == 1)
        ConsolePrintf("Quorbex: %s %s not sent (%s)\n", szParts[0], szVerb, szReason);
    else if (iParts == 2)
        ConsolePrintf("Quorbex: %s and %s %s not sent (%s)\n", szParts[0], szParts[1], szVerb, szReason);
    else
        ConsolePrintf("Quorbex: %s, %s and %s %s not sent (%s)\n", szParts[0], szParts[1], szParts[2], szVerb,
                      szReason);
}
