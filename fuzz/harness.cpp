#include "harness.h"

#include <dirent.h>
#include <fcntl.h>
#include <sanitizer/allocator_interface.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../sandbox/engine/fs/pak.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

namespace fuzz {

namespace {

sandbox::Server *pServer = nullptr;
std::string sRoot;     // the process's own folder
std::string sGameDir;  // <work folder>/valve
int iOpenFiles = 0;
bool bInInput = false;
bool bLimitPrints = false;

// The game directory's files that stay from input to input: a loose file, the archive, and
// targets that are no plain new file (a FIFO without a reader, a dangling link and a link to a
// folder, both leading out of the game directory into <root>/outside, which must stay empty).
const char *const kSeedFiles[] = {"readme.txt", "pak0.pak", "fifo.bsp", "dangling.bsp", "linked"};

// Calls f(name, type) for each entry of an open folder but "." and "..". The entries are read
// with getdents64 into a buffer on the stack: the per-input work of the harness makes no heap
// allocation inside the system's libraries, whose code keeps no frame pointers. Each such
// allocation leaves AddressSanitizer's fast unwinder a stack of stale values, different at
// every input, and every one is kept in its stack depot for the process's life.
template <typename F>
void ForEachEntry(int fd, F f) {
    alignas(dirent64) char buffer[8192];
    for (;;) {
        const ssize_t n = getdents64(fd, buffer, sizeof(buffer));
        if (n <= 0) return;
        for (ssize_t at = 0; at < n;) {
            const dirent64 *entry = reinterpret_cast<const dirent64 *>(buffer + at);
            at += entry->d_reclen;
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                f(entry->d_name, entry->d_type);
        }
    }
}

// Removes every file below an open folder but the seed files; the folders stay.
void RemoveExtraFiles(int fd) {
    ForEachEntry(fd, [fd](const char *name, unsigned char type) {
        struct stat st;
        if (type == DT_UNKNOWN && fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode))
            type = DT_DIR;
        if (type == DT_DIR) {
            const int sub = openat(fd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (sub < 0) return;
            RemoveExtraFiles(sub);
            close(sub);
            return;
        }
        for (const char *seed : kSeedFiles)
            if (std::strcmp(name, seed) == 0) return;
        unlinkat(fd, name, 0);
    });
}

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
    fs::create_directories(sRoot + "/outside");
    if (mkfifo((sGameDir + "/fifo.bsp").c_str(), 0600) != 0 || mkfifo((work + "/" + kFifoLog).c_str(), 0600) != 0)
        Finding("cannot make the FIFOs");
    fs::create_symlink(sRoot + "/outside/missing.bsp", sGameDir + "/dangling.bsp", ec);
    if (!ec) fs::create_directory_symlink(sRoot + "/outside", sGameDir + "/linked", ec);
    if (ec) Finding("cannot make the links: %s", ec.message().c_str());
    std::string error;
    if (!sandbox::WritePak(sGameDir + "/pak0.pak", {{"maps/packed.txt", "packed"}, {"sound/a.wav", "RIFF"}}, &error))
        Finding("cannot write the archive: %s", error.c_str());

    sandbox::Options options;
    options.gameDirPath = sGameDir;
    pServer = new sandbox::Server(options);
    pServer->Records().onFault = [](const std::string &fault) { Finding("sandbox fault: %s", fault.c_str()); };
    // Every text the plugin prints went through a 1024-character buffer, and carries its line
    // end, also when the bound cut it; no control character but the line end reaches the
    // console raw, except in an alert's text, which the game formats with its own line ends.
    pServer->Records().onConsole = [](const std::string &text) {
        if (!bInInput || !bLimitPrints) return;
        if (text.size() > 1023) Finding("a printed text of %zu characters", text.size());
        if (text.empty() || text.back() != '\n')
            Finding("a printed text of %zu characters without its line end: %.200s", text.size(), text.c_str());
        if (text.rfind("ALERT MESSAGE (", 0) == 0) return;
        for (const char c : text)
            if ((static_cast<unsigned char>(c) < 0x20 && c != '\n') || c == 0x7f)
                Finding("a printed text with the raw control character 0x%02x: %.200s", static_cast<unsigned char>(c),
                        text.c_str());
    };
    if (!pServer->LoadPlugin(QUORBEX_PLUGIN_PATH))
        Finding("plugin did not load: %s", pServer->Records().TakeConsole().c_str());
    if (!pServer->LoadMap(QUORBEX_SOURCE_DIR "/tests/fixtures/maps/room.map"))
        Finding("map did not load: %s", pServer->Records().TakeConsole().c_str());
    pServer->Records().TakeConsole();
    pServer->Records().TakeHostLog();
    pServer->Records().TakeChat();
    pServer->Records().TakeBeams();
    pServer->Records().TakeMessages();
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
    const int fd = open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Finding("cannot list /proc/self/fd");
    int n = 0;
    ForEachEntry(fd, [&](const char *name, unsigned char) {
        char target[16];
        const ssize_t length = readlinkat(fd, name, target, sizeof(target));
        if (length < 5 || std::memcmp(target, "pipe:", 5) != 0) ++n;
    });
    close(fd);
    return n - 1;  // the listing's own
}

void LimitPrints(bool bOn) { bLimitPrints = bOn; }

namespace {

// Resident memory of the process in KiB, from the kernel's status of it.
long ResidentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return -1;
}

// With QUORBEX_FUZZ_MEMORY_LOG=PATH set, a line is added to PATH about once a minute of a run:
// seconds since the first input, inputs that reached the server (a target may refuse some
// before), resident memory and the heap in use (KiB). The heap in use leaves out what
// AddressSanitizer's quarantine holds, so over a long run it shows a record that grows where
// resident memory shows the quarantine filling too. The clock is read once every 1024 inputs;
// the file is opened only to add a line.
void SampleMemory() {
    static const char *const szPath = std::getenv("QUORBEX_FUZZ_MEMORY_LOG");
    static unsigned long inputs = 0;
    static std::chrono::steady_clock::time_point start, next;
    if (szPath == nullptr || *szPath == '\0') return;
    if (++inputs != 1 && inputs % 1024 != 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (inputs == 1) start = next = now;
    if (now < next) return;
    next = now + std::chrono::seconds(60);
    FILE *log = std::fopen(szPath, "a");
    if (log == nullptr) Finding("cannot open the memory log %s", szPath);
    std::fprintf(log, "%lld s, %lu inputs: resident %ld KiB, heap in use %zu KiB\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(now - start).count()), inputs,
                 ResidentKb(), __sanitizer_get_current_allocated_bytes() / 1024);
    std::fclose(log);
}

}  // namespace

void BeginInput() {
    sandbox::Server &sv = Sv();
    bInInput = true;
    for (const ConsoleVariable *variable : kConsoleVariables) sv.SetCvar(variable->szName, variable->szDefault);
}

void EndInput() {
    sandbox::Server &sv = Sv();
    bInInput = false;
    for (const ConsoleVariable *variable : kConsoleVariables) sv.SetCvar(variable->szName, variable->szDefault);
    if (!sv.LentBuffers().empty()) Finding("%zu file buffers lent and not given back", sv.LentBuffers().size());
    // The count after the first input is the measure: libFuzzer and the sanitizers open theirs
    // around the first run.
    const int iFiles = OpenFileCount();
    if (iOpenFiles == 0) iOpenFiles = iFiles;
    if (iFiles != iOpenFiles) {
        namespace fs = std::filesystem;
        std::error_code ec;
        std::string open;
        for (const auto &fd : fs::directory_iterator("/proc/self/fd", ec))
            open += " " + fd.path().filename().string() + "=" + fs::read_symlink(fd.path(), ec).string();
        Finding("open files: %d after the first input, %d now:%s", iOpenFiles, iFiles, open.c_str());
    }
    sv.Records().ClearAll();  // each fault was reported as it came
    // Nothing went through a link out of the game directory.
    {
        const int outside = open((sRoot + "/outside").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (outside < 0) Finding("cannot open %s/outside", sRoot.c_str());
        ForEachEntry(outside, [](const char *name, unsigned char) {
            Finding("a file written through a link out of the game directory: outside/%s", name);
        });
        close(outside);
    }
    // Copies that extract made, and the log file.
    unlink("fuzz.log");
    const int fd = open(sGameDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) Finding("cannot open the game directory %s", sGameDir.c_str());
    RemoveExtraFiles(fd);
    close(fd);
    SampleMemory();
}

PoolMark MarkPool() { return PoolMark{Sv().StringPoolUsed()}; }

void RestorePool(const PoolMark &mark) { Sv().TrimStringPool(mark.used); }

namespace {

// Every input named on the command line: a file, or each file of a folder (in name order).
std::vector<std::string> InputPaths(int argc, char **argv) {
    namespace fs = std::filesystem;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-') continue;  // libFuzzer's flags
        std::error_code ec;
        if (!fs::is_directory(argv[i], ec)) {
            paths.emplace_back(argv[i]);
            continue;
        }
        std::vector<std::string> files;
        for (const auto &entry : fs::directory_iterator(argv[i], ec))
            if (entry.is_regular_file(ec)) files.push_back(entry.path().string());
        std::sort(files.begin(), files.end());
        paths.insert(paths.end(), files.begin(), files.end());
    }
    return paths;
}

}  // namespace

// The memory check. Every input is read before the first pass, so that the passes differ in
// nothing but what the harness, the sandbox and the plugin keep between inputs.
void CheckFlatMemory(int passes, int argc, char **argv) {
    // AddressSanitizer's quarantine holds freed memory up to a fixed size (256 MB by default)
    // and fills over the first passes: with it on, the measure would read that as growth.
    const char *asan = std::getenv("ASAN_OPTIONS");
    if (asan == nullptr || std::strstr(asan, "quarantine_size_mb=0") == nullptr)
        Finding("the memory check needs AddressSanitizer's quarantine off: ASAN_OPTIONS=...:quarantine_size_mb=0");
    std::vector<std::vector<uint8_t>> inputs;
    for (const std::string &path : InputPaths(argc, argv)) {
        std::ifstream in(path, std::ios::binary);
        if (!in) Finding("cannot read the input %s", path.c_str());
        inputs.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (inputs.empty()) Finding("the memory check was given no inputs");
    // A pass runs the corpus over as many times as it takes to run kPassInputs inputs at the
    // least: a small corpus would end its first pass before the allocator's caches have settled.
    const size_t perPass = std::max(inputs.size(), (kPassInputs + inputs.size() - 1) / inputs.size() * inputs.size());
    long firstKb = 0, lastKb = 0;
    size_t firstHeap = 0, lastHeap = 0;
    for (int pass = 1; pass <= passes; ++pass) {
        for (size_t i = 0; i < perPass; ++i) {
            const std::vector<uint8_t> &input = inputs[i % inputs.size()];
            LLVMFuzzerTestOneInput(input.data(), input.size());
        }
        lastKb = ResidentKb();
        lastHeap = __sanitizer_get_current_allocated_bytes() / 1024;
        std::fprintf(stderr, "memory check: pass %d of %zu inputs: resident %ld KiB, heap in use %zu KiB\n", pass,
                     perPass, lastKb, lastHeap);
        if (pass == 1) firstKb = lastKb, firstHeap = lastHeap;
    }
    if (lastKb > firstKb + firstKb * kFlatPercent / 100)
        Finding("resident memory grew from %ld KiB after the first pass to %ld KiB after the last", firstKb, lastKb);
    if (lastHeap > firstHeap + firstHeap * kFlatPercent / 100)
        Finding("the heap in use grew from %zu KiB after the first pass to %zu KiB after the last", firstHeap,
                lastHeap);
    std::fprintf(stderr, "memory check passed: %d passes, resident memory and heap within %d %% of the first pass's\n",
                 passes, kFlatPercent);
}

}  // namespace fuzz

// With QUORBEX_FUZZ_PASSES=N set, the target runs the memory check over the inputs named on
// its command line instead of fuzzing, and ends.
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
    const char *passes = std::getenv("QUORBEX_FUZZ_PASSES");
    if (passes == nullptr || *passes == '\0') return 0;
    const int n = std::atoi(passes);
    if (n < 2) fuzz::Finding("QUORBEX_FUZZ_PASSES=%s: the memory check needs two passes or more", passes);
    fuzz::CheckFlatMemory(n, *argc, *argv);
    std::exit(0);
}
