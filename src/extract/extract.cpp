// extract: copies one file that the engine's file system serves (out of a PAK archive or the
// Steam cache) to a plain file inside the game directory, byte for byte.
//
// Rules for names:
// - the cache name, the target name, the game directory's name and the target path
//   ("<game directory>/<target name>") each hold at most 127 characters; a longer one is
//   refused with a line that says which, and nothing is cut;
// - the cache name is looked up through the engine's search paths as given, so it obeys the
//   same rule as the target below: one that is absolute, rooted, carries a drive or has a ".."
//   component would reach files outside the game, and is refused before the engine is asked;
// - the copy stays inside the game directory: a target name that starts with a separator or
//   a drive ("C:"), or that has a component made of dots and spaces holding two or more dots
//   (".." and the forms Windows reads as it), is refused, also when it is the cache name; a
//   game directory name that is empty, made of dots and spaces, or holds a colon is refused;
// - an existing file is never overwritten, and no folder is made.
// The copy is one write of the engine's buffer; a failed or short write (or close) removes the
// partial file and says so, so no truncated copy is left behind.
#include <cstdio>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "extract.h"

namespace {

constexpr int kNameSize = 128;  // 127 characters and the terminator

char szGameDir[kNameSize];
char szCacheName[kNameSize];
char szTargetName[kNameSize];
char szTargetPath[kNameSize];

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// Copies text into a name buffer; false when it does not fit.
bool CopyName(char *pBuffer, const char *text) {
    const int iLength = std::snprintf(pBuffer, kNameSize, "%s", text);
    return iLength >= 0 && iLength < kNameSize;
}

// The last component of the engine's game directory, bare name or path with either separator,
// in szGameDir. Null when the engine filled the whole buffer without ending the text.
const char *GameDirName() {
    std::memset(szGameDir, 0, sizeof(szGameDir));
    g_engfuncs.pfnGetGameDir(szGameDir);
    if (std::memchr(szGameDir, '\0', sizeof(szGameDir)) == nullptr) return nullptr;

    const int n = static_cast<int>(std::strlen(szGameDir));
    if (n == 0) return szGameDir;
    int end = n - 1;
    while (end > 0 && IsSeparator(szGameDir[end])) --end;  // trailing separators; never the first character
    int start = end;
    while (start > 0 && !IsSeparator(szGameDir[start])) --start;
    if (IsSeparator(szGameDir[start])) ++start;
    if (start <= end) {
        const int iLength = end - start + 1;
        std::memmove(szGameDir, szGameDir + start, static_cast<size_t>(iLength));
        szGameDir[iLength] = '\0';
    } else {
        szGameDir[0] = '\0';
    }
    return szGameDir;
}

// A component of only dots and spaces with two dots or more: ".." and the spellings that
// Windows trims to it.
bool IsParentComponent(const char *pStart, const char *pEnd) {
    int iDots = 0;
    for (const char *p = pStart; p < pEnd; ++p) {
        if (*p == '.')
            ++iDots;
        else if (*p != ' ')
            return false;
    }
    return iDots >= 2;
}

bool HasDrivePrefix(const char *text) {
    const char c = text[0];
    return ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) && text[1] == ':';
}

// True when "<game directory>/<name>" names a place inside the game directory (and a cache
// name stays within the search paths).
bool StaysInside(const char *name) {
    if (IsSeparator(name[0]) || HasDrivePrefix(name)) return false;
    const char *pStart = name;
    for (const char *p = name;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (IsParentComponent(pStart, p)) return false;
            if (*p == '\0') return true;
            pStart = p + 1;
        }
    }
}

// The game directory's name must be one plain folder below the current directory: not empty,
// not only dots and spaces, no drive.
bool IsUsableGameDir(const char *name) {
    if (std::strchr(name, ':') != nullptr) return false;
    for (const char *p = name; *p; ++p)
        if (*p != '.' && *p != ' ') return true;
    return false;
}

// Writes the whole buffer in one write; on any failure removes what was written.
void WriteCopy(const char *pCommand, const byte *pContents, int iLength) {
    FILE *pFile = std::fopen(szTargetPath, "wb");
    if (pFile == nullptr) {
        g_engfuncs.pfnFreeFile(const_cast<byte *>(pContents));
        ConsolePrintf("%s: failure creating the new file '%s' on disk.\n", pCommand, szTargetPath);
        ConsolePrintf("Ensure the target directory already exists.\n");
        return;
    }
    // Unbuffered: the engine's buffer goes to the file as it is, with no copy through stdio's.
    std::setvbuf(pFile, nullptr, _IONBF, 0);
    const size_t iSize = static_cast<size_t>(iLength);
    const bool bWritten = iSize == 0 || std::fwrite(pContents, iSize, 1, pFile) == 1;
    const bool bClosed = std::fclose(pFile) == 0;
    g_engfuncs.pfnFreeFile(const_cast<byte *>(pContents));
    if (bWritten && bClosed) {
        ConsolePrintf("File '%s' dumped from the PAK/Steam cache to disk.\n", szCacheName);
        return;
    }
    if (std::remove(szTargetPath) == 0)
        ConsolePrintf("%s: failure writing the new file '%s' on disk; the partial file was removed.\n", pCommand,
                      szTargetPath);
    else
        ConsolePrintf("%s: failure writing the new file '%s' on disk; the partial file could not be removed.\n",
                      pCommand, szTargetPath);
}

}  // namespace

void CmdExtract() {
    const char *pCommand = g_engfuncs.pfnCmd_Argv(0);
    const char *pCacheArg = g_engfuncs.pfnCmd_Argv(1);
    const char *pTargetArg = g_engfuncs.pfnCmd_Argv(2);

    if (pCacheArg[0] == '\0') {
        ConsolePrintf("%s: must specify file to extract.\n", pCommand);
        return;
    }
    if (!CopyName(szCacheName, pCacheArg)) {
        ConsolePrintf("%s: file name longer than 127 characters.\n", pCommand);
        return;
    }
    if (!StaysInside(szCacheName)) {
        ConsolePrintf("%s: file '%s' is outside the game's search paths.\n", pCommand, szCacheName);
        return;
    }
    if (!CopyName(szTargetName, pTargetArg[0] != '\0' ? pTargetArg : pCacheArg)) {
        ConsolePrintf("%s: target name longer than 127 characters.\n", pCommand);
        return;
    }
    if (!StaysInside(szTargetName)) {
        ConsolePrintf("%s: target '%s' is outside the game directory.\n", pCommand, szTargetName);
        return;
    }

    const char *pGameDir = GameDirName();
    if (pGameDir == nullptr) {
        ConsolePrintf("%s: game directory name longer than 127 characters.\n", pCommand);
        return;
    }
    if (!IsUsableGameDir(pGameDir)) {
        ConsolePrintf("%s: unusable game directory name '%s'.\n", pCommand, pGameDir);
        return;
    }
    const int iPathLength = std::snprintf(szTargetPath, sizeof(szTargetPath), "%s/%s", pGameDir, szTargetName);
    if (iPathLength < 0 || iPathLength >= kNameSize) {
        ConsolePrintf("%s: target path '%s/%s' longer than 127 characters.\n", pCommand, pGameDir, szTargetName);
        return;
    }

    int iLength = 0;
    byte *pContents = g_engfuncs.pfnLoadFileForMe(szCacheName, &iLength);
    if (pContents == nullptr) {
        ConsolePrintf("%s: file not found in the running PAK/Steam cache.\n", szCacheName);
        return;
    }

    FILE *pExisting = std::fopen(szTargetPath, "rb");
    if (pExisting != nullptr) {
        std::fclose(pExisting);
        g_engfuncs.pfnFreeFile(pContents);
        ConsolePrintf("%s: file already exists outside the PAK/Steam cache.\n", szTargetPath);
        ConsolePrintf("Please specify another filename as 2nd argument.\n");
        return;
    }
    WriteCopy(pCommand, pContents, iLength);
}
