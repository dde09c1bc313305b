// A HudPrintf text for the local player goes through the outbox (outbox.h), which keeps the
// chat within the engine's datagram and cuts a text longer than one user message carries into
// several "SayText" messages. With no "SayText" message in the game, or while the game's own
// message is open, the text goes to the server console instead. The log line is written when
// the text is made, whenever its chat message goes out. A formatted text is cut as
// ConsolePrintf's is (print.h).
#include "hud.h"

#include <cstdarg>
#include <cstdio>

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "outbox.h"

static char szHudBuffer[kOutputBufferSize];

// The game's "SayText" message id, asked of the host once per map; 0 until asked, or while the
// game has none (then asked again at the next line, in case the game registers it late).
static int iSayTextId = 0;

void ForgetSayTextId() { iSayTextId = 0; }

static int SayTextId() {
    if (iSayTextId <= 0) iSayTextId = gpMetaUtilFuncs->pfnGetUserMsgID(PLID, "SayText", nullptr);
    return iSayTextId;
}

void HudPrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatLine(szHudBuffer, fmt, args);
    va_end(args);

    int iSayText = 0;
    if (IsLocalClientInGame() && !IsGameMessageOpen()) iSayText = SayTextId();
    if (iSayText > 0)
        PostChatLine(iSayText, szHudBuffer);
    else
        g_engfuncs.pfnServerPrint(szHudBuffer);

    AppendToLog("QUORBEX (HUD): ", szHudBuffer);
}
