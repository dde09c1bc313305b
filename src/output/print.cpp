// ConsolePrintf, the log file and the local-client refusal line. A formatted text over 1023
// characters is cut at 1023.
#include "print.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "../state/variables.h"

static char szConsoleBuffer[kOutputBufferSize];

// The last log path that could not be opened; reported once until it opens or another fails.
// Paths are told apart by their first 1023 characters.
static char szFailedLogPath[kOutputBufferSize];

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

void AppendToLog(const char *tag, const char *text) {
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
