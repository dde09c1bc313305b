// The game directory and the files the engine lends out. Loose files only for now.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../engine/internal.h"

namespace sb {

namespace {

void GetGameDir(char *szGetGameDir) {
    const std::string &name = S().options.gameDirName;
    // The caller's buffer takes 127 characters and the terminator, so a name of 128 is already too
    // long.
    if (name.size() >= 128) S().Fault("pfnGetGameDir: the game directory name does not fit 128 characters");
    std::snprintf(szGetGameDir, 128, "%s", name.c_str());
}

// With root "game", "maps/a.bsp" becomes "game/maps/a.bsp"; an empty root leaves the name as
// given.
std::string DiskPath(const char *filename) {
    const std::string &root = S().options.gameDirPath;
    return root.empty() ? std::string(filename) : root + "/" + filename;
}

byte *LoadFileForMe(char *filename, int *pLength) {
    // Zeroed before the checks, so a null name or a file that won't open reports length 0.
    if (pLength) *pLength = 0;
    if (filename == nullptr) {
        S().Fault("pfnLoadFileForMe given a null name");
        return nullptr;
    }
    FILE *f = std::fopen(DiskPath(filename).c_str(), "rb");
    if (f == nullptr) return nullptr;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    // The extra byte holds the terminator: a 10-byte file takes 11 bytes and reports 10.
    byte *buffer = static_cast<byte *>(std::malloc(static_cast<size_t>(size) + 1));
    size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f);
    std::fclose(f);
    buffer[got] = 0;
    if (pLength) *pLength = static_cast<int>(got);
    S().lentBuffers[buffer] = got;
    return buffer;
}

// Frees just what lentBuffers lists, as LoadFileForMe recorded it; the entry goes first, so a
// repeated call faults instead of freeing twice.
void FreeFile(void *buffer) {
    if (buffer == nullptr) return;
    auto it = S().lentBuffers.find(buffer);
    if (it == S().lentBuffers.end()) {
        S().Fault("pfnFreeFile given a buffer the engine did not lend");
        return;
    }
    S().lentBuffers.erase(it);
    std::free(buffer);
}

// A file that won't open gives -1, an empty one 0.
int GetFileSize(char *filename) {
    FILE *f = std::fopen(DiskPath(filename).c_str(), "rb");
    if (!f) return -1;
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    return static_cast<int>(size);
}

}  // namespace

void FillFileSlots(enginefuncs_t *t) {
    t->pfnGetGameDir = GetGameDir;
    t->pfnLoadFileForMe = LoadFileForMe;
    t->pfnFreeFile = FreeFile;
    t->pfnGetFileSize = GetFileSize;
}

}  // namespace sb
