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

void HudPrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatLine(szHudBuffer, fmt, args);
    va_end(args);

    int iSayText = 0;
    if (IsValidEntity(pLocalClient) && !IsGameMessageOpen())
        iSayText = gpMetaUtilFuncs->pfnGetUserMsgID(PLID, "SayText", nullptr);
    if (iSayText > 0)
        PostChatLine(iSayText, szHudBuffer);
    else
        g_engfuncs.pfnServerPrint(szHudBuffer);

    AppendToLog("QUORBEX (HUD): ", szHudBuffer);
}
