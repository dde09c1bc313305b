#include "harness.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "sandbox/fs/pak.h"

namespace fuzz {

namespace {

sandbox::Server *pServer = nullptr;
std::string sRoot;     // the process's own folder
std::string sGameDir;  // <work folder>/valve
int iOpenFiles = 0;
bool bInInput = false;
bool bLimitPrints = false;

const char *const kSeedFiles[] = {"readme.txt", "pak0.pak"};

void RemoveRoot() {
    std::error_code ec;
    if (!sRoot.empty()) std::filesystem::remove_all(sRoot, ec);
}

void Build() {
    namespace fs = std::filesystem;
    std::error_code ec;
    sRoot = (fs::temp_directory_path() / ("quorbex-fuzz-" + std::to_string(getpid()))).string();
    fs::remove_all(sRoot, ec);
    std::string work = sRoot;
    for (int i = 0; i < 48; ++i) work += "/d";
    sGameDir = work + "/valve";
    fs::create_directories(sGameDir + "/maps");
    if (chdir(work.c_str()) != 0) Finding("cannot enter %s", work.c_str());
    std::atexit(RemoveRoot);
    std::ofstream(sGameDir + "/readme.txt") << "loose file\n";
    std::string error;
    if (!sandbox::WritePak(sGameDir + "/pak0.pak", {{"maps/packed.txt", "packed"}, {"sound/a.wav", "RIFF"}}, &error))
        Finding("cannot write the archive: %s", error.c_str());

    sandbox::Options options;
    options.gameDirPath = sGameDir;
    pServer = new sandbox::Server(options);
    pServer->onFault = [](const std::string &fault) { Finding("sandbox fault: %s", fault.c_str()); };
    // Every text the plugin prints went through a 1024-character buffer, and carries its line
    // end unless the buffer's bound cut it off.
    pServer->onConsole = [](const std::string &text) {
        if (!bInInput || !bLimitPrints) return;
        if (text.size() > 1023) Finding("a printed text of %zu characters", text.size());
        if (text.size() < 1023 && (text.empty() || text.back() != '\n'))
            Finding("a printed text of %zu characters without its line end: %.200s", text.size(), text.c_str());
    };
    if (!pServer->LoadPlugin(QUORBEX_PLUGIN_PATH)) Finding("plugin did not load: %s", pServer->TakeConsole().c_str());
    if (!pServer->LoadMap(QUORBEX_SOURCE_DIR "/tests/fixtures/maps/room.map"))
        Finding("map did not load: %s", pServer->TakeConsole().c_str());
    pServer->TakeConsole();
    pServer->TakeHostLog();
    pServer->TakeChat();
    pServer->TakeBeams();
    pServer->TakeMessages();
}

}  // namespace

void Finding(const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::fprintf(stderr, "FINDING: ");
    std::vfprintf(stderr, fmt, args);
    std::fprintf(stderr, "\n");
    va_end(args);
    RemoveRoot();  // abort runs no exit handlers; libFuzzer keeps the input
    std::abort();
}

sandbox::Server &Sv() {
    if (pServer == nullptr) Build();
    return *pServer;
}

// Pipes are left out: the sanitizers' symbolizer opens two when libFuzzer first names a function.
int OpenFileCount() {
    namespace fs = std::filesystem;
    std::error_code ec;
    int n = 0;
    for (const auto &fd : fs::directory_iterator("/proc/self/fd", ec))
        if (fs::read_symlink(fd.path(), ec).string().rfind("pipe:", 0) != 0) ++n;
    return n;
}

void LimitPrints(bool bOn) { bLimitPrints = bOn; }

void BeginInput() {
    sandbox::Server &sv = Sv();
    bInInput = true;
    for (const ConsoleVariable *variable : kConsoleVariables) sv.SetCvar(variable->szName, variable->szDefault);
}

void EndInput() {
    namespace fs = std::filesystem;
    std::error_code ec;
    sandbox::Server &sv = Sv();
    bInInput = false;
    for (const ConsoleVariable *variable : kConsoleVariables) sv.SetCvar(variable->szName, variable->szDefault);
    if (!sv.LentBuffers().empty()) Finding("%zu file buffers lent and not given back", sv.LentBuffers().size());
    // The count after the first input is the measure: libFuzzer and the sanitizers open theirs
    // around the first run.
    const int iFiles = OpenFileCount();
    if (iOpenFiles == 0) iOpenFiles = iFiles;
    if (iFiles != iOpenFiles) {
        std::string open;
        for (const auto &fd : fs::directory_iterator("/proc/self/fd", ec))
            open += " " + fd.path().filename().string() + "=" + fs::read_symlink(fd.path(), ec).string();
        Finding("open files: %d after the first input, %d now:%s", iOpenFiles, iFiles, open.c_str());
    }
    sv.TakeConsole();
    sv.TakeChat();
    sv.TakeBeams();
    sv.TakeMessages();
    sv.TakeHostLog();
    // Copies that extract made, and the log file.
    fs::remove("fuzz.log", ec);
    std::vector<fs::path> extra;
    for (const auto &entry : fs::recursive_directory_iterator(sGameDir, ec)) {
        std::string name = entry.path().filename().string();
        bool keep = entry.is_directory(ec);
        for (const char *seed : kSeedFiles) keep = keep || name == seed;
        if (!keep) extra.push_back(entry.path());
    }
    for (const fs::path &path : extra) fs::remove(path, ec);
}

PoolMark MarkPool() { return PoolMark{Sv().StringPoolUsed()}; }

void RestorePool(const PoolMark &mark) { Sv().TrimStringPool(mark.used); }

}  // namespace fuzz
