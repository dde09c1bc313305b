// Output routines, the log file and the local-client refusal line.
//
// Rules for texts the chat channel cannot carry as one message:
// - a user message carries at most 192 bytes: the entity byte, the text and its terminator, so a
//   longer text goes out as several "SayText" messages of at most 190 text bytes each, in order,
//   cut between characters (never inside a multi-byte UTF-8 sequence);
// - with no "SayText" message in the game, or while the game's own message is open, the text
//   goes to the server console instead.
// A formatted text over 1023 characters is cut at 1023.
#include "print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "../state/variables.h"

static char szHudBuffer[kOutputBufferSize];
static char szConsoleBuffer[kOutputBufferSize];
static bool bGameMessageOpen = false;

// The last log path that could not be opened; reported once until it opens or another fails.
// Paths are told apart by their first 1023 characters.
static char szFailedLogPath[kOutputBufferSize];

constexpr int kMaxChatChunk = MAX_USER_MSG_DATA - 2;  // entity byte and string terminator

void NoteGameMessageOpen(bool bOpen) { bGameMessageOpen = bOpen; }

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

// Length of the longest prefix of text, at most limit bytes, that ends between UTF-8 characters.
static size_t ChunkLength(const char *text, size_t length, size_t limit) {
    if (length <= limit) return length;
    size_t cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return cut > 0 ? cut : limit;
}

static void SendChat(int iSayText, const char *text) {
    const int iClient = g_engfuncs.pfnIndexOfEdict(pLocalClient);
    size_t length = std::strlen(text);
    char chunk[kMaxChatChunk + 1];
    do {
        const size_t n = ChunkLength(text, length, kMaxChatChunk);
        std::memcpy(chunk, text, n);
        chunk[n] = '\0';
        g_engfuncs.pfnMessageBegin(MSG_ONE_UNRELIABLE, iSayText, nullptr, pLocalClient);
        g_engfuncs.pfnWriteByte(iClient);
        g_engfuncs.pfnWriteString(chunk);
        g_engfuncs.pfnMessageEnd();
        text += n;
        length -= n;
    } while (length > 0);
}

void HudPrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(szHudBuffer, sizeof(szHudBuffer), fmt, args);
    va_end(args);

    int iSayText = 0;
    if (IsValidEntity(pLocalClient) && !bGameMessageOpen)
        iSayText = gpMetaUtilFuncs->pfnGetUserMsgID(PLID, "SayText", nullptr);
    if (iSayText > 0)
        SendChat(iSayText, szHudBuffer);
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
