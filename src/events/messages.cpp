// Observers of the game's network messages. While hook_network is exactly 1 every message gives
// a summary line (HudPrintf); above 1, the messages whose names occur in hook_messages give the
// summary and a detailed listing of the begin, each field and the end (ConsolePrintf only).
//
// Room for the texts: a destination name always fits its slot; the origin slot holds three of
// the widest floats; the entity and entity-field texts get a whole output line, so they are
// never cut before the line that carries them is (at 1023 characters, by the output routines).
// Names and string fields have their control characters escaped (Printable).
#include <cstdio>
#include <cstring>
#include <iterator>

#include "../host/hostapi.h"
#include "../output/hud.h"
#include "../output/outbox.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "events.h"

namespace {

// True while the message being built is listed in detail: set only by the begin hook,
// cleared by the begin and the end hooks.
bool bTraceMessage = false;

constexpr const char *kDestinationNames[] = {
    "MSG_BROADCAST", "MSG_ONE",   "MSG_ALL",   "MSG_INIT",           "MSG_PVS",
    "MSG_PAS",       "MSG_PVS_R", "MSG_PAS_R", "MSG_ONE_UNRELIABLE", "MSG_SPEC",
};

// "-340282346638528859811704183484516925440.0" is the widest float as %.1f (42 characters).
constexpr int kOriginTextSize = 160;

char szDestination[32];
char szOrigin[kOriginTextSize];
char szEntity[kOutputBufferSize];
char szEntityField[kOutputBufferSize];
char szCharacter[8];

void DescribeDestination(int msg_dest) {
    if (msg_dest >= 0 && msg_dest < static_cast<int>(std::size(kDestinationNames)))
        std::snprintf(szDestination, sizeof(szDestination), "%s", kDestinationNames[msg_dest]);
    else
        std::snprintf(szDestination, sizeof(szDestination), "%d [???]", msg_dest);
}

void DescribeOrigin(const float *pOrigin) {
    if (pOrigin != nullptr)
        std::snprintf(szOrigin, sizeof(szOrigin), "Vector (%.1f, %.1f, %.1f)", pOrigin[0], pOrigin[1], pOrigin[2]);
    else
        std::snprintf(szOrigin, sizeof(szOrigin), "NULL");
}

void DescribeTarget(edict_t *ed) {
    if (IsValidEntity(ed))
        std::snprintf(szEntity, sizeof(szEntity), "Entity #%d (%s)", g_engfuncs.pfnIndexOfEdict(ed),
                      Printable(EntityDisplayName(ed)));
    else
        std::snprintf(szEntity, sizeof(szEntity), "NULLENT [= Game]");
}

// Printable ASCII stands as itself; any other byte as an escape such as \x00, so that a
// terminator or a control character never ends or breaks the line. The byte is the value
// converted to unsigned char, as the %c conversion would take it.
const char *CharacterText(int iValue) {
    const unsigned char c = static_cast<unsigned char>(iValue);
    if (c >= 0x20 && c < 0x7f)
        std::snprintf(szCharacter, sizeof(szCharacter), "%c", c);
    else
        std::snprintf(szCharacter, sizeof(szCharacter), "\\x%02x", c);
    return szCharacter;
}

void TraceMessageBegin(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed) {
    bTraceMessage = false;
    const float flLevel = VariableFloat(kHookNetwork);
    if (!(flLevel > 0.0f)) return;  // NaN is off, as 0 is
    // Between 0 and 1 only client connections are traced (elsewhere).
    const bool bSummaryOnly = flLevel == 1.0f;
    if (!bSummaryOnly && flLevel < 1.0f) return;

    const char *szName = gpMetaUtilFuncs->pfnGetUserMsgName(PLID, msg_type, nullptr);
    if (flLevel > 1.0f && szName != nullptr && std::strstr(VariableString(kHookMessages), szName) != nullptr)
        bTraceMessage = true;
    if (!bTraceMessage && !bSummaryOnly) return;

    const char *szShownName = szName != nullptr ? Printable(szName) : "(null)";
    DescribeDestination(msg_dest);
    DescribeOrigin(pOrigin);
    DescribeTarget(ed);
    HudPrintf("%s SENDS MESSAGE type %d (\"%s\") in %d (\"%s\") from %s\n", szEntity, msg_type, szShownName, msg_dest,
              szDestination, szOrigin);
    if (bTraceMessage)
        ConsolePrintf("MESSAGE_BEGIN (%s, %s, %s, %s)\n", szDestination, szShownName, szOrigin, szEntity);
}

// The begin's four arguments, handed to its traced path as one (a call of four arguments would
// cost the hook a frame of its own on every call, traced or not).
struct MessageBeginCall {
    int msg_dest, msg_type;
    const float *pOrigin;
    edict_t *ed;
};

// The summary goes out through HudPrintf before the game's message starts; from then to the
// end, HudPrintf must not start a chat message inside the game's open one.
QUORBEX_COLD void TraceAndOpenMessage(const MessageBeginCall &call) {
    TraceMessageBegin(call.msg_dest, call.msg_type, call.pOrigin, call.ed);
    NoteGameMessageOpen(true);
}

QUORBEX_COLD void TraceAndCloseMessage() {
    ConsolePrintf("MESSAGE_END ()\n");
    bTraceMessage = false;
    NoteGameMessageOpen(false);
}

// Each value is printed as the hook receives it, not cut to the width of its field.
QUORBEX_COLD void TraceWriteByte(int iValue) {
    ConsolePrintf("WRITE_BYTE (%d [0x%x])\n", iValue, static_cast<unsigned>(iValue));
}
QUORBEX_COLD void TraceWriteChar(int iValue) {
    ConsolePrintf("WRITE_CHAR (%d ['%s'])\n", iValue, CharacterText(iValue));
}
QUORBEX_COLD void TraceWriteShort(int iValue) { ConsolePrintf("WRITE_SHORT (%d)\n", iValue); }
QUORBEX_COLD void TraceWriteLong(int iValue) { ConsolePrintf("WRITE_LONG (%d)\n", iValue); }
QUORBEX_COLD void TraceWriteAngle(float flValue) { ConsolePrintf("WRITE_ANGLE (%.2f)\n", flValue); }
QUORBEX_COLD void TraceWriteCoord(float flValue) { ConsolePrintf("WRITE_COORD (%.2f)\n", flValue); }
QUORBEX_COLD void TraceWriteString(const char *sz) { ConsolePrintf("WRITE_STRING (\"%s\")\n", Printable(sz)); }

QUORBEX_COLD void TraceWriteEntity(int iValue) {
    edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(iValue);
    if (IsValidEntity(pEntity))
        std::snprintf(szEntityField, sizeof(szEntityField), " [%s]", Printable(EntityDisplayName(pEntity)));
    else
        std::snprintf(szEntityField, sizeof(szEntityField), " [NULLENT]");
    ConsolePrintf("WRITE_ENTITY (%d%s)\n", iValue, szEntityField);
}

}  // namespace

void ObserveMessageBegin(int msg_dest, int msg_type, const float *pOrigin, edict_t *ed) {
    bTraceMessage = false;
    if (VariableMayExceed(kHookNetwork, 0.0f)) return TraceAndOpenMessage({msg_dest, msg_type, pOrigin, ed});
    NoteGameMessageOpen(true);
}

void ObserveMessageEnd() {
    if (bTraceMessage) return TraceAndCloseMessage();
    NoteGameMessageOpen(false);
}

void ObserveWriteByte(int iValue) {
    if (bTraceMessage) TraceWriteByte(iValue);
}
void ObserveWriteChar(int iValue) {
    if (bTraceMessage) TraceWriteChar(iValue);
}
void ObserveWriteShort(int iValue) {
    if (bTraceMessage) TraceWriteShort(iValue);
}
void ObserveWriteLong(int iValue) {
    if (bTraceMessage) TraceWriteLong(iValue);
}
void ObserveWriteAngle(float flValue) {
    if (bTraceMessage) TraceWriteAngle(flValue);
}
void ObserveWriteCoord(float flValue) {
    if (bTraceMessage) TraceWriteCoord(flValue);
}
void ObserveWriteString(const char *sz) {
    if (bTraceMessage) TraceWriteString(sz);
}
void ObserveWriteEntity(int iValue) {
    if (bTraceMessage) TraceWriteEntity(iValue);
}
