// Output routines, the log file and the local-client refusal line.
//
// A HudPrintf text for the local player goes through the outbox (outbox.h), which keeps the
// chat within the engine's datagram and cuts a text longer than one user message carries into
// several "SayText" messages. With no "SayText" message in the game, or while the game's own
// message is open, the text goes to the server console instead. The log line is written when
// the text is made, whenever its chat message goes out. A formatted text over 1023 characters
// is cut at 1023.
#include "print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "../state/variables.h"
#include "outbox.h"

static char szHudBuffer[kOutputBufferSize];
static char szConsoleBuffer[kOutputBufferSize];
static bool bGameMessageOpen = false;

// The last log path that could not be opened; reported once until it opens or another fails.
// Paths are told apart by their first 1023 characters.
static char szFailedLogPath[kOutputBufferSize];

// The game's "SayText" message id, asked of the host once per map; 0 until asked, or while the
// game has none (then asked again at the next line, in case the game registers it late).
static int iSayTextId = 0;

void ForgetSayTextId() { iSayTextId = 0; }

static int SayTextId() {
    if (iSayTextId <= 0) iSayTextId = gpMetaUtilFuncs->pfnGetUserMsgID(PLID, "SayText", nullptr);
    return iSayTextId;
}

void NoteGameMessageOpen(bool bOpen) { bGameMessageOpen = bOpen; }
bool IsGameMessageOpen() { return bGameMessageOpen; }

static void ReportLogFailure(const char *path) {
    if (std::strncmp(szFailedLogPath, path, sizeof(szFailedLogPath) - 1) == 0 && szFailedLogPath[0] != '\0') return;
    std::snprintf(szFailedLogPath, sizeof(szFailedLogPath), "%s", path);
    // Straight to the engine: ConsolePrintf would try the same log file again. The notice is
    // one whole line: a path too long for it is cut, never the line's own end.
    static constexpr char kHead[] = "QUORBEX: cannot open log file \"";
    static constexpr char kTail[] = "\"; lines are not logged\n";
    constexpr int kPathRoom = kOutputBufferSize - 1 - (sizeof(kHead) - 1) - (sizeof(kTail) - 1);
    char line[kOutputBufferSize];
    std::snprintf(line, sizeof(line), "%s%.*s%s", kHead, kPathRoom, path, kTail);
    g_engfuncs.pfnServerPrint(line);
}

static void AppendToLog(const char *tag, const char *text) {
    const char *path = VariableString(kLogFile);
    if (path == nullptr || path[0] == '\0') return;
    FILE *pFile = std::fopen(path, "a");
    if (pFile == nullptr) {
        ReportLogFailure(path);
        return;
    }
    szFailedLogPath[0] = '\0';
    std::fprintf(pFile, "%s%s", tag, text);
    std::fclose(pFile);
}

void HudPrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(szHudBuffer, sizeof(szHudBuffer), fmt, args);
    va_end(args);

    int iSayText = 0;
    if (IsValidEntity(pLocalClient) && !bGameMessageOpen) iSayText = SayTextId();
    if (iSayText > 0)
        PostChatLine(iSayText, szHudBuffer);
    else
        g_engfuncs.pfnServerPrint(szHudBuffer);

    AppendToLog("QUORBEX (HUD): ", szHudBuffer);
}

void ConsolePrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(szConsoleBuffer, sizeof(szConsoleBuffer), fmt, args);
    va_end(args);

    g_engfuncs.pfnServerPrint(szConsoleBuffer);
    AppendToLog("QUORBEX (console): ", szConsoleBuffer);
}

bool RequireLocalClient() {
    if (IsValidEntity(pLocalClient)) return true;
    ConsolePrintf("%s: only works from a local client console\n", g_engfuncs.pfnCmd_Argv(0));
    return false;
}
