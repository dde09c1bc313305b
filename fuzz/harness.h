// Shared by the fuzz targets: one sandbox server with the real plugin library loaded, built
// once per process, and the checks that turn anything a real server would not survive into a
// finding (an abort that libFuzzer reports with the input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "../sandbox/sandbox.h"
#include "../src/entry/commands.h"
#include "../src/state/variables.h"

namespace fuzz {

// The server: plugin loaded, the room map spawned, the process in a folder of its own (deep
// enough that no relative path of 127 characters leaves it) holding the game directory
// "valve" with one loose file and one archive.
sandbox::Server &Sv();

// Log paths that never take a line: a FIFO without a reader (in the server's folder), a device
// that takes no byte, a folder.
inline constexpr const char *kFifoLog = "log.fifo";
inline constexpr const char *kOddLogPaths[] = {kFifoLog, "/dev/full", "valve"};

// While on, a text reaching the console is a finding when it is longer than 1023 characters,
// lacks its line end, or holds a raw control character other than the line end (an alert's
// line excepted).
void LimitPrints(bool bOn);

// Per input: the plugin's console variables back to their defaults, records taken.
void BeginInput();
// Per input: every check below, then the game directory's extra files removed.
void EndInput();

// Aborts with a message: a finding.
[[noreturn]] void Finding(const char *fmt, ...);

// Runs one of the plugin's pre-hooks as the host does and checks that it reported MRES_IGNORED.
template <typename F, typename... A>
void CallHook(const char *name, F hook, A... args) {
    if (hook == nullptr) Finding("hook %s missing from the plugin's table", name);
    Sv().MetaGlobals().mres = MRES_UNSET;
    hook(args...);
    if (Sv().MetaGlobals().mres != MRES_IGNORED) Finding("hook %s left mres %d", name, Sv().MetaGlobals().mres);
}

// The plugin's commands from its registry, in their registration order but with extract, which
// has a target of its own, moved to the end (the console variables with their defaults are the
// registry's kConsoleVariables).
#define QF_COMMAND_NAME(name, usage, help, handler) name,
inline constexpr const char *kRegistryCommands[] = {QUORBEX_COMMANDS(QF_COMMAND_NAME)};
#undef QF_COMMAND_NAME
inline constexpr int kCommandCount = static_cast<int>(std::size(kRegistryCommands));

struct CommandList {
    const char *names[kCommandCount];
};
constexpr CommandList ExtractLast() {
    CommandList list = {};
    int n = 0;
    for (const char *name : kRegistryCommands)
        if (std::string_view(name) != "extract") list.names[n++] = name;
    list.names[n] = "extract";
    return list;
}
inline constexpr CommandList kCommandList = ExtractLast();
inline constexpr const char *const (&kCommands)[kCommandCount] = kCommandList.names;
static_assert(std::string_view(kCommands[kCommandCount - 1]) == "extract");

// Number of open file descriptors of the process, pipes left out.
int OpenFileCount();

// The string pool's fill mark, and a return to it (texts added after it are cleared).
struct PoolMark {
    size_t used;
};
PoolMark MarkPool();
void RestorePool(const PoolMark &mark);

// The memory check: runs every input named on the command line (files, or folders of them)
// in the given number of passes, and is a finding when resident memory or the heap in use
// after the last pass exceeds that after the first by more than kFlatPercent per cent. What
// the sandbox records is taken with each input and what it keeps for the process's life has a
// fixed size, so a total that grows is a container that grows with the inputs. Runs instead
// of fuzzing when QUORBEX_FUZZ_PASSES=N is set (N >= 2), with ASAN_OPTIONS holding
// quarantine_size_mb=0.
constexpr int kFlatPercent = 5;
constexpr size_t kPassInputs = 2000;  // inputs of a pass at the least: the corpus runs over again within it
void CheckFlatMemory(int passes, int argc, char **argv);

}  // namespace fuzz
