// ConsolePrintf, the log file, the escaping of outside text and the local-client refusal line.
//
// A formatted text over 1023 characters is cut between UTF-8 characters to at most 1022 and
// ends with a line end, so that it never runs into the next line, on the console, in the log
// file or in the chat.
#include "print.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#endif

#include "../host/hostapi.h"
#include "../state/localstate.h"
#include "../state/variables.h"

static char szConsoleBuffer[kOutputBufferSize];

namespace {

// A cut never backs off more than the three bytes a UTF-8 character can have after its first.
int CutBetweenCharacters(const char *szText, int iCut) {
    for (int i = 0; i < 3 && iCut > 0 && (static_cast<unsigned char>(szText[iCut]) & 0xC0) == 0x80; ++i) --iCut;
    return iCut;
}

// A text of iLength characters formatted into the buffer (what did not fit was dropped): over
// 1023, cut between UTF-8 characters, with a line end.
void CutLongLine(char (&szBuffer)[kOutputBufferSize], size_t iLength) {
    if (iLength < static_cast<size_t>(kOutputBufferSize)) return;
    const int iCut = CutBetweenCharacters(szBuffer, kOutputBufferSize - 2);
    szBuffer[iCut] = '\n';
    szBuffer[iCut + 1] = '\0';
}

}  // namespace

void FormatLine(char (&szBuffer)[kOutputBufferSize], const char *fmt, va_list args) {
    const int iLength = std::vsnprintf(szBuffer, sizeof(szBuffer), fmt, args);
    if (iLength < 0) {
        szBuffer[0] = '\0';
        return;
    }
    CutLongLine(szBuffer, static_cast<size_t>(iLength));
}

void FormatHostText(char (&szBuffer)[kOutputBufferSize], const char *fmt, va_list args) {
    const int iLength = std::vsnprintf(szBuffer, sizeof(szBuffer), fmt, args);
    if (iLength < 0) szBuffer[0] = '\0';
    if (iLength < kOutputBufferSize - 1) return;
    szBuffer[CutBetweenCharacters(szBuffer, kOutputBufferSize - 2)] = '\0';
}

namespace {

enum class LogResult { Written, NotOpened, NotWritten };

// Appends the tag and the text to the file at path, opening and closing it. On POSIX systems
// the open never waits: a FIFO without a reader fails to open (and one whose reader does not
// read fails to take the line) instead of stopping the server. A write or a close that fails
// (a full disk, /dev/full) is told apart from a failure to open.
LogResult WriteLogLine(const char *path, const char *tag, const char *text) {
#if defined(_WIN32)
    FILE *pFile = std::fopen(path, "a");
    if (pFile == nullptr) return LogResult::NotOpened;
    const bool bWritten = std::fputs(tag, pFile) >= 0 && std::fputs(text, pFile) >= 0;
    const bool bClosed = std::fclose(pFile) == 0;
    return bWritten && bClosed ? LogResult::Written : LogResult::NotWritten;
#else
    // Three system calls a line: the open, one write of the tag and the text together (what a
    // short write left is written after it), the close. The line is with the system at once.
    const int fd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return LogResult::NotOpened;
    iovec parts[2] = {{const_cast<char *>(tag), std::strlen(tag)}, {const_cast<char *>(text), std::strlen(text)}};
    int iPart = 0;  // the first part not yet written whole
    bool bWritten = true;
    while (bWritten) {
        while (iPart < 2 && parts[iPart].iov_len == 0) ++iPart;
        if (iPart == 2) break;
        const ssize_t iDone = writev(fd, parts + iPart, 2 - iPart);
        if (iDone <= 0) {
            bWritten = iDone < 0 && errno == EINTR;
            continue;
        }
        for (size_t iLeft = static_cast<size_t>(iDone); iLeft > 0; ++iPart) {
            const size_t iTaken = iLeft < parts[iPart].iov_len ? iLeft : parts[iPart].iov_len;
            parts[iPart].iov_base = static_cast<char *>(parts[iPart].iov_base) + iTaken;
            parts[iPart].iov_len -= iTaken;
            iLeft -= iTaken;
            if (parts[iPart].iov_len > 0) break;
        }
    }
    const bool bClosed = close(fd) == 0;
    return bWritten && bClosed ? LogResult::Written : LogResult::NotWritten;
#endif
}

// The last failure of the log, reported once: until a line is logged again, or the path or
// the kind of failure changes. Paths are told apart by their first 1023 characters.
char szFailedLogPath[kOutputBufferSize];
LogResult iFailedLogResult = LogResult::Written;

void ReportLogFailure(const char *path, LogResult result) {
    if (result == iFailedLogResult && std::strncmp(szFailedLogPath, path, sizeof(szFailedLogPath) - 1) == 0) return;
    std::snprintf(szFailedLogPath, sizeof(szFailedLogPath), "%s", path);
    iFailedLogResult = result;
    // Straight to the engine: ConsolePrintf would try the same log file again. The notice is
    // one whole line: a path too long for it is cut, never the line's own end, and its control
    // characters are escaped.
    const char *szHead =
        result == LogResult::NotOpened ? "QUORBEX: cannot open log file \"" : "QUORBEX: cannot write to log file \"";
    static constexpr char kTail[] = "\"; lines are not logged\n";
    const int iPathRoom = kOutputBufferSize - 1 - static_cast<int>(std::strlen(szHead)) - (sizeof(kTail) - 1);
    char line[kOutputBufferSize];
    std::snprintf(line, sizeof(line), "%s%s%s", szHead, Printable(path, iPathRoom), kTail);
    g_engfuncs.pfnServerPrint(line);
}

}  // namespace

void AppendToLog(const char *tag, const char *text) {
    const char *path = VariableString(kLogFile);
    if (path == nullptr || path[0] == '\0') return;
    const LogResult result = WriteLogLine(path, tag, text);
    if (result == LogResult::Written)
        iFailedLogResult = LogResult::Written;
    else
        ReportLogFailure(path, result);
}

void ConsolePrintf(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    FormatLine(szConsoleBuffer, fmt, args);
    va_end(args);

    g_engfuncs.pfnServerPrint(szConsoleBuffer);
    AppendToLog("QUORBEX (console): ", szConsoleBuffer);
}

TextWriter ConsoleLine() { return TextWriter(szConsoleBuffer, sizeof(szConsoleBuffer)); }

void PrintConsoleLine(const TextWriter &line) {
    CutLongLine(szConsoleBuffer, line.Length());
    g_engfuncs.pfnServerPrint(szConsoleBuffer);
    AppendToLog("QUORBEX (console): ", szConsoleBuffer);
}

namespace {

char szPrintable[kPrintableSlots][kOutputBufferSize];
int iNextPrintable = 0;

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

}  // namespace

const char *Printable(const char *sz, int iLimit) {
    if (sz == nullptr) return "(null)";
    if (iLimit > kOutputBufferSize - 1) iLimit = kOutputBufferSize - 1;
    const unsigned char *pText = reinterpret_cast<const unsigned char *>(sz);
    int iLength = 0;
    while (pText[iLength] != '\0' && !IsControl(pText[iLength]) && iLength <= iLimit) ++iLength;
    if (pText[iLength] == '\0' && iLength <= iLimit) return sz;

    char *pOut = szPrintable[iNextPrintable];
    iNextPrintable = (iNextPrintable + 1) % kPrintableSlots;
    int iUsed = 0;
    for (const unsigned char *p = pText; *p != '\0'; ++p) {
        const int iNeeded = IsControl(*p) ? 4 : 1;
        if (iUsed + iNeeded > iLimit) break;
        if (iNeeded == 4)
            std::snprintf(pOut + iUsed, 5, "\\x%02x", *p);
        else
            pOut[iUsed] = static_cast<char>(*p);
        iUsed += iNeeded;
    }
    pOut[iUsed] = '\0';
    return pOut;
}

bool RequireLocalClient() {
    if (IsValidEntity(pLocalClient)) return true;
    ConsolePrintf("%s: only works from a local client console\n", g_engfuncs.pfnCmd_Argv(0));
    return false;
}
