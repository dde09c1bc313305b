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
// - an existing file is never overwritten, and no folder is made;
// - the target is looked at without following links and without waiting: one that is a link,
//   or whose path goes through a link below the game directory (a dangling one among them),
//   is refused, since the copy would land where the link points; one that exists but is no
//   regular file (a FIFO, a folder, a device) is refused without opening it. The copy is then
//   created only as a new file, never through a link, so nothing that appears meanwhile is
//   followed or overwritten;
// - the names are shown with their control characters escaped (Printable).
// The copy is one write of the engine's buffer; a failed or short write (or close) removes the
// partial file and says so, so no truncated copy is left behind.
#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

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

// What the target path holds, looked at without following a link.
enum class TargetKind { Missing, RegularFile, Link, Other };

TargetKind InspectPath(const char *path) {
#if defined(_WIN32)
    const DWORD iAttributes = GetFileAttributesA(path);
    if (iAttributes == INVALID_FILE_ATTRIBUTES) return TargetKind::Missing;
    if (iAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return TargetKind::Link;
    if (iAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) return TargetKind::Other;
    // A reserved device name (NUL, CON, COM1) in any folder looks like a file: opened with no
    // access, which reads or writes nothing, its type tells.
    HANDLE hFile = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (hFile == INVALID_HANDLE_VALUE) return TargetKind::RegularFile;
    const DWORD iType = GetFileType(hFile);
    CloseHandle(hFile);
    return iType == FILE_TYPE_DISK ? TargetKind::RegularFile : TargetKind::Other;
#else
    // readlink and the raw statx call, not lstat: the C library of an old server has no lstat
    // symbol of its own, and the plugin needs none newer than its oldest.
    char szLink[1];
    if (readlink(path, szLink, sizeof(szLink)) >= 0) return TargetKind::Link;
    if (errno != EINVAL) return TargetKind::Missing;  // or unreachable: the create then says why
    struct statx info;
    if (syscall(SYS_statx, AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &info) != 0)
        return TargetKind::RegularFile;  // a kernel without statx: it exists, and is refused as such
    return S_ISREG(info.stx_mode) ? TargetKind::RegularFile : TargetKind::Other;
#endif
}

// szTargetPath's folders below the game directory, then the target itself, until one is a link
// or the target is found; the path of a link found is left in pLinkPath.
TargetKind InspectTarget(char (&pLinkPath)[kNameSize]) {
    const size_t iGameDirEnd = std::strlen(szTargetPath) - std::strlen(szTargetName);
    for (size_t i = iGameDirEnd; szTargetPath[i] != '\0'; ++i) {
        if (!IsSeparator(szTargetPath[i])) continue;
        std::memcpy(pLinkPath, szTargetPath, i);
        pLinkPath[i] = '\0';
        if (InspectPath(pLinkPath) == TargetKind::Link) return TargetKind::Link;
    }
    std::snprintf(pLinkPath, kNameSize, "%s", szTargetPath);
    return InspectPath(szTargetPath);
}

// Creates the target as a new file, never through a link (and on POSIX without waiting); null
// when that fails. On Windows a reserved device name (NUL, CON, COM1) opens the device instead:
// *pbDevice is then set and nothing is returned.
FILE *CreateTarget(bool *pbDevice) {
    *pbDevice = false;
#if defined(_WIN32)
    const int fd = _open(szTargetPath, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    if (GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) != FILE_TYPE_DISK) {
        _close(fd);
        *pbDevice = true;
        return nullptr;
    }
    FILE *pFile = _fdopen(fd, "wb");
    if (pFile == nullptr) _close(fd);
#else
    const int fd = open(szTargetPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    FILE *pFile = fdopen(fd, "wb");
    if (pFile == nullptr) close(fd);
#endif
    return pFile;
}

// Writes the whole buffer in one write; on any failure removes what was written.
void WriteCopy(const char *pCommand, const byte *pContents, int iLength) {
    bool bDevice = false;
    FILE *pFile = CreateTarget(&bDevice);
    if (pFile == nullptr) {
        g_engfuncs.pfnFreeFile(const_cast<byte *>(pContents));
        if (bDevice) {
            ConsolePrintf("%s: target '%s' is not a regular file.\n", pCommand, Printable(szTargetPath));
            return;
        }
        ConsolePrintf("%s: failure creating the new file '%s' on disk.\n", pCommand, Printable(szTargetPath));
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
        ConsolePrintf("File '%s' dumped from the PAK/Steam cache to disk.\n", Printable(szCacheName));
        return;
    }
    if (std::remove(szTargetPath) == 0)
        ConsolePrintf("%s: failure writing the new file '%s' on disk; the partial file was removed.\n", pCommand,
                      Printable(szTargetPath));
    else
        ConsolePrintf("%s: failure writing the new file '%s' on disk; the partial file could not be removed.\n",
                      pCommand, Printable(szTargetPath));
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
        ConsolePrintf("%s: file '%s' is outside the game's search paths.\n", pCommand, Printable(szCacheName));
        return;
    }
    if (!CopyName(szTargetName, pTargetArg[0] != '\0' ? pTargetArg : pCacheArg)) {
        ConsolePrintf("%s: target name longer than 127 characters.\n", pCommand);
        return;
    }
    if (!StaysInside(szTargetName)) {
        ConsolePrintf("%s: target '%s' is outside the game directory.\n", pCommand, Printable(szTargetName));
        return;
    }

    const char *pGameDir = GameDirName();
    if (pGameDir == nullptr) {
        ConsolePrintf("%s: game directory name longer than 127 characters.\n", pCommand);
        return;
    }
    if (!IsUsableGameDir(pGameDir)) {
        ConsolePrintf("%s: unusable game directory name '%s'.\n", pCommand, Printable(pGameDir));
        return;
    }
    const int iPathLength = std::snprintf(szTargetPath, sizeof(szTargetPath), "%s/%s", pGameDir, szTargetName);
    if (iPathLength < 0 || iPathLength >= kNameSize) {
        ConsolePrintf("%s: target path '%s/%s' longer than 127 characters.\n", pCommand, Printable(pGameDir),
                      Printable(szTargetName));
        return;
    }

    int iLength = 0;
    byte *pContents = g_engfuncs.pfnLoadFileForMe(szCacheName, &iLength);
    if (pContents == nullptr) {
        ConsolePrintf("%s: file not found in the running PAK/Steam cache.\n", Printable(szCacheName));
        return;
    }

    char szSeen[kNameSize];
    const TargetKind kind = InspectTarget(szSeen);
    if (kind != TargetKind::Missing) {
        g_engfuncs.pfnFreeFile(pContents);
        if (kind == TargetKind::RegularFile) {
            ConsolePrintf("%s: file already exists outside the PAK/Steam cache.\n", Printable(szTargetPath));
            ConsolePrintf("Please specify another filename as 2nd argument.\n");
        } else if (kind == TargetKind::Link) {
            ConsolePrintf("%s: target '%s' is a link; links are not followed.\n", pCommand, Printable(szSeen));
        } else {
            ConsolePrintf("%s: target '%s' is not a regular file.\n", pCommand, Printable(szTargetPath));
        }
        return;
    }
    WriteCopy(pCommand, pContents, iLength);
}
