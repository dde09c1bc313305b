// The game directory and the files the engine lends out. The engine's file system searches the
// game directory's PAK archives first (pak0.pak, pak1.pak... as long as they follow on; the
// higher number wins), then its loose files. Every buffer lent by pfnLoadFileForMe is counted
// until pfnFreeFile gives it back; one still out when the server is checked is a leak.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "../shared.h"
#include "../state.h"
#include "pak.h"

namespace sandbox {

namespace {

constexpr size_t kGameDirSize = 128;

// The engine's buffer for a loaded file, given back with std::free. A large one is taken in
// huge pages where the system offers them, as a loader tuned for big files does: filling
// 64 MiB of fresh small pages costs more than reading the file.
byte *AllocFileBuffer(size_t size) {
#if defined(__linux__)
    constexpr size_t kHugePage = 2u << 20;
    if (size >= kHugePage) {
        const size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
        void *p = std::aligned_alloc(kHugePage, rounded);
        if (p != nullptr) madvise(p, rounded, MADV_HUGEPAGE);
        return static_cast<byte *>(p);
    }
#endif
    return static_cast<byte *>(std::malloc(size));
}

void GetGameDir(char *szGetGameDir) {
    const std::string &name = TheServer().options.gameDirName;
    if (name.size() >= kGameDirSize) {
        // A real engine copies the whole text and runs past the caller's buffer; the sandbox
        // fills the 128 characters it may touch, without an end, and records the overrun.
        TheServer().Fault("pfnGetGameDir: the game directory \"%.40s...\" (%s characters) overruns the 128-character buffer",
                  name.c_str(), std::to_string(name.size()).c_str());
        std::memcpy(szGetGameDir, name.data(), kGameDirSize);
        return;
    }
    std::memcpy(szGetGameDir, name.c_str(), name.size() + 1);
}

std::string Root() {
    const std::string &root = TheServer().options.gameDirPath;
    return root.empty() ? std::string(".") : root;
}

// The name as the file system looks it up: forward slashes.
std::string Normalized(const char *filename) {
    std::string name = filename;
    for (char &c : name)
        if (c == '\\') c = '/';
    return name;
}

// Where a file's bytes lie: in an archive (offset, length) or loose (the whole file).
struct Located {
    std::string path;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The game directory's archives in the order they are searched: the highest number first.
std::vector<std::string> PakPaths(const std::string &root) {
    namespace fs = std::filesystem;
    std::vector<std::string> paks;
    for (int i = 0;; ++i) {
        std::string path = root + "/pak" + std::to_string(i) + ".pak";
        std::error_code ec;
        if (!fs::is_regular_file(path, ec)) break;
        paks.insert(paks.begin(), path);
    }
    return paks;
}

bool FindInPaks(const std::string &name, Located *out) {
    const std::vector<std::string> paks = PakPaths(Root());
    for (auto it = paks.begin(); it != paks.end(); ++it) {
        std::vector<PakEntry> entries;
        std::string error;
        if (!ReadPakDirectory(*it, &entries, &error)) {
            TheServer().Fault("file system: %s is not a usable packfile: %s", it->c_str(), error.c_str());
            continue;
        }
        for (const PakEntry &e : entries) {
            if (e.name != name) continue;
            *out = Located{*it, e.offset, e.length};
            return true;
        }
    }
    return false;
}

// A name the file system takes as a path of its own rather than one below the game directory:
// rooted ("/etc/hostname", "\\server\share") or with a drive ("C:/boot.ini").
bool IsAbsoluteName(const std::string &name) {
    const bool bDrive = name.size() >= 2 && name[1] == ':' &&
                        ((name[0] >= 'a' && name[0] <= 'z') || (name[0] >= 'A' && name[0] <= 'Z'));
    return name[0] == '/' || bDrive;
}

// As a real engine's file system: archives by exact name, then the loose file, the name used as
// a path as given, so ".." components and absolute names reach files outside the game directory.
bool Locate(const char *filename, Located *out) {
    const std::string name = Normalized(filename);
    if (name.empty()) return false;
    if (FindInPaks(name, out)) return true;
    namespace fs = std::filesystem;
    std::string path = IsAbsoluteName(name) ? name : Root() + "/" + name;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return false;
    uint64_t size = fs::file_size(path, ec);
    if (ec) return false;
    *out = Located{path, 0, size};
    return true;
}

byte *LoadFileForMe(char *filename, int *pLength) {
    if (pLength) *pLength = 0;
    if (filename == nullptr) {
        TheServer().Fault("pfnLoadFileForMe given a null name");
        return nullptr;
    }
    Located where;
    if (!Locate(filename, &where)) return nullptr;
    if (where.length > 0x7FFFFFFF) {
        TheServer().Fault("pfnLoadFileForMe: %s is too large for an int length", filename);
        return nullptr;
    }
    byte *buffer = AllocFileBuffer(where.length + 1);
    if (buffer == nullptr) {
        TheServer().Fault("pfnLoadFileForMe: out of memory for %s", filename);
        return nullptr;
    }
    // One unbuffered read straight into the lent buffer, as an engine's loader does.
    FILE *f = std::fopen(where.path.c_str(), "rb");
    bool read = f != nullptr && std::setvbuf(f, nullptr, _IONBF, 0) == 0 &&
                std::fseek(f, static_cast<long>(where.offset), SEEK_SET) == 0 &&
                std::fread(buffer, 1, where.length, f) == where.length;
    if (f != nullptr) std::fclose(f);
    if (!read) {
        std::free(buffer);
        TheServer().Fault("pfnLoadFileForMe: cannot read %s from %s", filename, where.path.c_str());
        return nullptr;
    }
    buffer[where.length] = 0;  // the engine ends every loaded file with a zero byte
    if (pLength) *pLength = static_cast<int>(where.length);
    TheEngine().lentBuffers[buffer] = where.length;
    return buffer;
}

void FreeFile(void *buffer) {
    if (buffer == nullptr) return;
    auto it = TheEngine().lentBuffers.find(buffer);
    if (it == TheEngine().lentBuffers.end()) {
        TheServer().Fault("pfnFreeFile given a buffer the engine did not lend (or one already given back)");
        return;
    }
    TheEngine().lentBuffers.erase(it);
    std::free(buffer);
}

int GetFileSize(char *filename) {
    if (filename == nullptr) return -1;
    Located where;
    if (!Locate(filename, &where)) return -1;
    return static_cast<int>(where.length);
}

}  // namespace

void FillFileSlots(enginefuncs_t *t) {
    t->pfnGetGameDir = GetGameDir;
    t->pfnLoadFileForMe = LoadFileForMe;
    t->pfnFreeFile = FreeFile;
    t->pfnGetFileSize = GetFileSize;
}

std::vector<CacheFile> Engine::CacheFiles() const {
    ServerState &sv = TheServer();
    namespace fs = std::filesystem;
    const std::string root = sv.options.gameDirPath.empty() ? std::string(".") : sv.options.gameDirPath;
    std::vector<CacheFile> files;
    std::vector<std::string> names;  // found already: an earlier place hides a later one
    auto add = [&](const std::string &name, uint64_t size, const std::string &where) {
        if (std::find(names.begin(), names.end(), name) != names.end()) return;
        names.push_back(name);
        files.push_back({name, size, where});
    };
    const std::vector<std::string> paks = PakPaths(root);
    for (const std::string &pak : paks) {
        std::vector<PakEntry> entries;
        std::string error;
        if (!ReadPakDirectory(pak, &entries, &error)) continue;  // a load from it records the fault
        for (const PakEntry &e : entries) add(e.name, e.length, fs::path(pak).filename().string());
    }
    std::error_code ec;
    std::vector<CacheFile> loose;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const fs::path path = it->path().lexically_normal();
        const auto isPak = [&path](const std::string &pak) { return fs::path(pak).lexically_normal() == path; };
        if (std::find_if(paks.begin(), paks.end(), isPak) != paks.end()) continue;
        loose.push_back({it->path().lexically_relative(root).generic_string(), it->file_size(ec), ""});
    }
    std::sort(loose.begin(), loose.end(), [](const CacheFile &a, const CacheFile &b) { return a.name < b.name; });
    for (const CacheFile &file : loose) add(file.name, file.size, file.archive);
    return files;
}

void Engine::CheckLentBuffers() {
    ServerState &sv = TheServer();
    for (auto &lent : TheEngine().lentBuffers) {
        sv.Fault("file buffer of %s bytes lent by pfnLoadFileForMe was never given back with pfnFreeFile",
              std::to_string(lent.second).c_str());
        std::free(const_cast<void *>(lent.first));
    }
    TheEngine().lentBuffers.clear();
}

}  // namespace sandbox
