// Extraction: `extract` of a 64 MiB file that the engine serves out of pak0.pak, against `cp` of
// the same bytes from a plain file; both into the same game directory, warm in the page cache.
// The extract time covers the engine lending the file (reading it out of the archive) as well
// as the plugin's test, write and close.
#include <cstdio>
#include <filesystem>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../sandbox/engine/fs/pak.h"
#include "bench.h"

extern char **environ;

namespace bench {

namespace {

constexpr size_t kFileSize = 64u << 20;

std::string Root() { return g_settings.workDir + "/extract"; }

void MakeFiles() {
    namespace fs = std::filesystem;
    fs::create_directories(Root() + "/valve/maps");
    std::string bytes(kFileSize, '\0');
    uint32_t x = 2463534242u;  // xorshift: bytes that no layer can shortcut
    for (size_t i = 0; i < bytes.size(); ++i) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        bytes[i] = static_cast<char>(x);
    }
    std::string error;
    if (!sandbox::WritePak(Root() + "/valve/pak0.pak", {{"maps/big.bin", bytes}}, &error)) Fail("extract: " + error);
    FILE *f = std::fopen((Root() + "/source.bin").c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) Fail("extract: cannot write");
    std::fclose(f);
}

void CheckCopy(const std::string &path) {
    std::error_code ec;
    if (std::filesystem::file_size(path, ec) != kFileSize || ec) Fail("extract: " + path + " is not a whole copy");
    std::filesystem::remove(path);
}

double TimeExtract() {
    sandbox::Options options;
    options.gameDirName = "valve";
    options.gameDirPath = Root() + "/valve";
    auto server = MakeServer(Variant::Quorbex, options);
    const double start = Now();
    server->Exec("extract maps/big.bin maps/copy.bin");
    const double seconds = Now() - start;
    const std::string console = server->Records().TakeConsole();
    if (console.find("dumped from the PAK/Steam cache") == std::string::npos) Fail("extract: " + console);
    Drain(*server, "extract");
    CheckCopy(Root() + "/valve/maps/copy.bin");
    return seconds;
}

// The engine's part alone: lending the file out of the archive and taking it back.
double TimeLend() {
    sandbox::Options options;
    options.gameDirName = "valve";
    options.gameDirPath = Root() + "/valve";
    auto server = MakeServer(Variant::None, options);
    int length = 0;
    const double start = Now();
    byte *buffer = server->Engine().pfnLoadFileForMe(const_cast<char *>("maps/big.bin"), &length);
    server->Engine().pfnFreeFile(buffer);
    const double seconds = Now() - start;
    if (buffer == nullptr || static_cast<size_t>(length) != kFileSize)
        Fail("extract: the engine did not lend the file");
    Drain(*server, "lend");
    return seconds;
}

double TimeCp() {
    const char *argv[] = {"cp", "source.bin", "valve/maps/cp.bin", nullptr};
    pid_t pid;
    const double start = Now();
    if (posix_spawnp(&pid, "cp", nullptr, nullptr, const_cast<char **>(argv), environ) != 0) Fail("extract: no cp");
    int status = 0;
    waitpid(pid, &status, 0);
    const double seconds = Now() - start;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("extract: cp failed");
    CheckCopy(Root() + "/valve/maps/cp.bin");
    return seconds;
}

}  // namespace

void BenchExtract() {
    Heading("5. extraction of a 64 MiB cached file (best of rounds)");
    MakeFiles();
    // The plugin writes relative to the server's current directory, which holds the game directory.
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(Root());
    const int rounds = Rounds(7);
    double bestExtract = 1e30, bestCp = 1e30, bestLend = 1e30;
    for (int r = 0; r < rounds; ++r) {
        double t = TimeExtract();
        if (t < bestExtract) bestExtract = t;
        t = TimeCp();
        if (t < bestCp) bestCp = t;
        t = TimeLend();
        if (t < bestLend) bestLend = t;
    }
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(Root());
    Report("extract", "extract maps/big.bin (64 MiB, from pak0.pak)", bestExtract * 1e3, "ms");
    Report("extract", "  of which the engine lending the file (load, free)", bestLend * 1e3, "ms");
    Report("extract", "  the plugin's own part (test, create, write, close)", (bestExtract - bestLend) * 1e3, "ms");
    Report("extract", "cp of the same bytes", bestCp * 1e3, "ms");
    Report("extract", "extract / cp (goal: at most 1.2)", bestExtract / bestCp, "ratio");
    Report("extract", "the plugin's own part / cp", (bestExtract - bestLend) / bestCp, "ratio");
}

}  // namespace bench
