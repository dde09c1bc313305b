// Heap allocations of the plugin: none on any hook or command path. Every command and every
// traced event is run with the real plugin library loaded, tracing off and on (with a log file),
// with and without a local client, and the allocations that the plugin makes are counted.
//
// What is counted: each call, made directly from the plugin library's own code (its return
// address lies inside the library's mapped segments), of
//   - malloc, calloc, realloc, reallocarray, memalign, aligned_alloc, posix_memalign, valloc,
//     pvalloc;
//   - strdup, strndup, asprintf, vasprintf (C library calls that hand the caller a heap block);
//   - every form of the global operator new (when the library takes it from the process).
// The test program defines these functions itself (forwarding to the C library's own
// allocator), and the dynamic linker binds the loaded library's calls to them. A copy of the
// C++ runtime linked into the library (the release builds) allocates through malloc from the
// library's own code, so its operator new is counted as well.
// Not counted: allocations that the C library makes inside its own routines (the FILE record and
// buffer of the log file's fopen, printf's work buffers), and those of the sandbox's engine,
// host and game, which the plugin's calls into them make. The plugin's file access is the log
// file and extract's copy; the C library's allocations for it belong to that access.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../sandbox/engine/fs/pak.h"
#include "support/fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define QT_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QT_UNDER_SANITIZER 1
#endif

#if defined(__linux__) && defined(__GLIBC__) && !defined(QT_UNDER_SANITIZER)
#define QT_COUNT_ALLOCATIONS 1
#endif

#if defined(QT_COUNT_ALLOCATIONS)
#include <link.h>

#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

// The C library's own allocator, under the names glibc exports for it.
extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
}

namespace {

struct Counter {
    uintptr_t lo = 0, hi = 0;  // the plugin library's mapped range
    bool counting = false;
    long count = 0;
    uintptr_t firstCaller = 0;  // return address of the first counted call
    const char *firstFunction = nullptr;
};
Counter gCounter;

inline void Note(void *returnAddress, const char *function) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(returnAddress);
    if (!gCounter.counting || at < gCounter.lo || at >= gCounter.hi) return;
    if (gCounter.count++ == 0) {
        gCounter.firstCaller = at;
        gCounter.firstFunction = function;
    }
}

#define NOTE(function) Note(__builtin_return_address(0), function)

void *NewBlock(size_t size) {
    void *p = __libc_malloc(size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

void *NewAligned(size_t size, std::align_val_t alignment) {
    void *p = __libc_memalign(static_cast<size_t>(alignment), size ? size : 1);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}

}  // namespace

extern "C" {

void *malloc(size_t size) noexcept {
    NOTE("malloc");
    return __libc_malloc(size);
}
void *calloc(size_t count, size_t size) noexcept {
    NOTE("calloc");
    return __libc_calloc(count, size);
}
void *realloc(void *block, size_t size) noexcept {
    NOTE("realloc");
    return __libc_realloc(block, size);
}
void *reallocarray(void *block, size_t count, size_t size) noexcept {
    NOTE("reallocarray");
    if (size != 0 && count > SIZE_MAX / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(block, count * size);
}
void free(void *block) noexcept { __libc_free(block); }
void *memalign(size_t alignment, size_t size) noexcept {
    NOTE("memalign");
    return __libc_memalign(alignment, size);
}
void *aligned_alloc(size_t alignment, size_t size) noexcept {
    NOTE("aligned_alloc");
    return __libc_memalign(alignment, size);
}
int posix_memalign(void **result, size_t alignment, size_t size) noexcept {
    NOTE("posix_memalign");
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    void *p = __libc_memalign(alignment, size);
    if (p == nullptr) return ENOMEM;
    *result = p;
    return 0;
}
void *valloc(size_t size) noexcept {
    NOTE("valloc");
    return __libc_valloc(size);
}
void *pvalloc(size_t size) noexcept {
    NOTE("pvalloc");
    return __libc_pvalloc(size);
}

char *strdup(const char *text) noexcept {
    NOTE("strdup");
    const size_t n = std::strlen(text) + 1;
    char *copy = static_cast<char *>(__libc_malloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}
char *strndup(const char *text, size_t limit) noexcept {
    NOTE("strndup");
    const size_t n = strnlen(text, limit);
    char *copy = static_cast<char *>(__libc_malloc(n + 1));
    if (copy) {
        std::memcpy(copy, text, n);
        copy[n] = '\0';
    }
    return copy;
}

static int FormatToHeap(char **result, const char *fmt, va_list args) {
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    if (n < 0) {
        va_end(again);
        return -1;
    }
    *result = static_cast<char *>(__libc_malloc(static_cast<size_t>(n) + 1));
    const int written = *result ? std::vsnprintf(*result, static_cast<size_t>(n) + 1, fmt, again) : -1;
    va_end(again);
    return written;
}
int vasprintf(char **result, const char *fmt, va_list args) noexcept {
    NOTE("vasprintf");
    return FormatToHeap(result, fmt, args);
}
int asprintf(char **result, const char *fmt, ...) noexcept {
    NOTE("asprintf");
    va_list args;
    va_start(args, fmt);
    const int n = FormatToHeap(result, fmt, args);
    va_end(args);
    return n;
}

}  // extern "C"

void *operator new(size_t size) {
    NOTE("operator new");
    return NewBlock(size);
}
void *operator new[](size_t size) {
    NOTE("operator new[]");
    return NewBlock(size);
}
void *operator new(size_t size, const std::nothrow_t &) noexcept {
    NOTE("operator new(nothrow)");
    return __libc_malloc(size ? size : 1);
}
void *operator new[](size_t size, const std::nothrow_t &) noexcept {
    NOTE("operator new[](nothrow)");
    return __libc_malloc(size ? size : 1);
}
void *operator new(size_t size, std::align_val_t alignment) {
    NOTE("operator new(aligned)");
    return NewAligned(size, alignment);
}
void *operator new[](size_t size, std::align_val_t alignment) {
    NOTE("operator new[](aligned)");
    return NewAligned(size, alignment);
}
void operator delete(void *block) noexcept { __libc_free(block); }
void operator delete[](void *block) noexcept { __libc_free(block); }
void operator delete(void *block, size_t) noexcept { __libc_free(block); }
void operator delete[](void *block, size_t) noexcept { __libc_free(block); }
void operator delete(void *block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void *block, std::align_val_t) noexcept { __libc_free(block); }
void operator delete(void *block, size_t, std::align_val_t) noexcept { __libc_free(block); }
void operator delete[](void *block, size_t, std::align_val_t) noexcept { __libc_free(block); }

#endif  // QT_COUNT_ALLOCATIONS

namespace tests {
namespace {

namespace fs = std::filesystem;

#if defined(QT_COUNT_ALLOCATIONS)

struct Range {
    std::string path;
    uintptr_t lo = UINTPTR_MAX, hi = 0;
};

// The mapped range of the loaded library whose file is `path` (as the host opened it).
bool FindLibraryRange(const std::string &path, uintptr_t *lo, uintptr_t *hi) {
    Range range;
    range.path = path;
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            Range *r = static_cast<Range *>(data);
            if (info->dlpi_name == nullptr || r->path != info->dlpi_name) return 0;
            for (int i = 0; i < info->dlpi_phnum; ++i) {
                const auto &ph = info->dlpi_phdr[i];
                if (ph.p_type != PT_LOAD) continue;
                const uintptr_t start = info->dlpi_addr + ph.p_vaddr;
                if (start < r->lo) r->lo = start;
                if (start + ph.p_memsz > r->hi) r->hi = start + ph.p_memsz;
            }
            return 1;
        },
        &range);
    *lo = range.lo;
    *hi = range.hi;
    return range.hi > range.lo;
}

// Counts the plugin's allocations while it lives.
class Counting {
public:
    explicit Counting(sandbox::Server &server) {
        ok = FindLibraryRange(server.Plugin().fullPath, &gCounter.lo, &gCounter.hi);
        gCounter.count = 0;
        gCounter.firstFunction = nullptr;
        gCounter.counting = ok;
    }
    ~Counting() { gCounter.counting = false; }
    Counting(const Counting &) = delete;
    Counting &operator=(const Counting &) = delete;
    bool ok;
    long Count() const { return gCounter.count; }
    std::string First() const {
        if (gCounter.count == 0) return "none";
        char text[160];
        std::snprintf(text, sizeof(text),
                      "%s called from offset 0x%lx of the library (addr2line -f -C -e LIBRARY 0x%lx)",
                      gCounter.firstFunction, static_cast<unsigned long>(gCounter.firstCaller - gCounter.lo),
                      static_cast<unsigned long>(gCounter.firstCaller - gCounter.lo));
        return text;
    }
};

#endif  // QT_COUNT_ALLOCATIONS

// A small cached file, for extract.
const std::string kCachedBytes(3000, 'q');

struct Setting {
    const char *name;
    bool tracing;  // every tracing variable and both toggles on, and a log file
    bool local;    // a local client connected
};

void PrintTo(const Setting &setting, std::ostream *os) { *os << setting.name; }

const Setting kSettings[] = {
    {"TracingOff", false, false},
    {"TracingAndLog", true, false},
    {"TracingAndLogWithLocalClient", true, true},
};

struct Phase {
    const char *name;
    const char *tracingLine;  // extra console line for the tracing settings, or null
    std::function<void(sandbox::Server &, const std::string &mapPath)> run;
};

edict_t *Find(sandbox::Server &sv, const char *classname) {
    return sv.Engine().pfnFindEntityByString(nullptr, "classname", classname);
}

sandbox::MessageField Field(sandbox::MessageField::Kind kind, int i, float f = 0.0f, const char *s = "") {
    sandbox::MessageField field;
    field.kind = kind;
    field.i = i;
    field.f = f;
    field.s = s;
    return field;
}

// A message of every field kind, with an origin and a target client when there is one.
void SendEveryField(sandbox::Server &sv) {
    using K = sandbox::MessageField::Kind;
    sandbox::Message m;
    m.dest = MSG_ALL;
    m.type = sv.UserMsgId("HudText");
    m.hasOrigin = true;
    m.origin = Vector(-1000.5f, 1000.25f, 99999.0f);
    m.fields = {Field(K::Byte, 255),
                Field(K::Char, 'A'),
                Field(K::Short, -1),
                Field(K::Long, 70000),
                Field(K::Angle, 0, 45.5f),
                Field(K::Coord, 0, -12.25f),
                Field(K::String, 0, 0.0f, "text"),
                Field(K::Entity, 1),
                Field(K::Entity, 0)};
    sv.GameSend(m);
    m.hasOrigin = false;
    m.dest = MSG_BROADCAST;
    m.type = SVC_TEMPENTITY;
    m.fields = {Field(K::Byte, 99)};
    sv.GameSend(m);
}

std::vector<Phase> Phases() {
    std::vector<Phase> out = {
        {"MapLoad", nullptr, [](sandbox::Server &sv, const std::string &map) { ASSERT_TRUE(sv.LoadMap(map)); }},
        {"Frames", nullptr, [](sandbox::Server &sv, const std::string &) { sv.RunFrames(5); }},
        {"UseTouchBlocked", nullptr,
         [](sandbox::Server &sv, const std::string &) {
             edict_t *door = Find(sv, "func_door"), *zombie = Find(sv, "monster_zombie");
             ASSERT_TRUE(door && zombie);
             sv.EngineToGame().pfnUse(door, zombie);
             sv.EngineToGame().pfnTouch(door, zombie);
             sv.EngineToGame().pfnBlocked(door, zombie);
         }},
        // The filter read for each traced call: words that match, an index and words that do not.
        {"FilteredDispatch", "hook_filter \"nomatch zombie #3\"",
         [](sandbox::Server &sv, const std::string &) {
             edict_t *door = Find(sv, "func_door"), *zombie = Find(sv, "monster_zombie");
             ASSERT_TRUE(door && zombie);
             sv.EngineToGame().pfnUse(door, zombie);
             sv.EngineToGame().pfnThink(door);
             sv.RunFrames(2);
         }},
        {"SaveAndRestore", nullptr,
         [](sandbox::Server &sv, const std::string &) {
             ASSERT_TRUE(sv.SaveGame());
             ASSERT_TRUE(sv.LoadGame());
         }},
        {"ConnectAndDisconnect", nullptr,
         [](sandbox::Server &sv, const std::string &) {
             edict_t *remote = sv.Connect("Other", "10.0.0.2:27005");
             edict_t *local = sv.Connect("Second", "127.0.0.1");
             ASSERT_TRUE(remote && local);
             sv.Disconnect(remote);
             sv.Disconnect(local);
         }},
        // A game on the server's own machine as the local player, paced by its packets and a
        // rate that holds the share back.
        {"PacedDelivery", nullptr,
         [](sandbox::Server &sv, const std::string &) {
             edict_t *near = sv.Connect("Near", "127.0.0.1");
             ASSERT_TRUE(near);
             sv.SetUserInfo(sv.IndexOf(near), "rate", "2500");
             sv.RunFrames(5);
             sv.Exec("asearch 10000");
             sv.RunFrames(50);
             sv.Disconnect(near);
         }},
        {"MessageSummaries", "hook_network 1",
         [](sandbox::Server &sv, const std::string &) {
             sv.GameSay(0, "hello from the game\n");
             SendEveryField(sv);
         }},
        {"MessageListings", "hook_network 2; hook_messages \"SayText HudText\"",
         [](sandbox::Server &sv, const std::string &) {
             sv.GameSay(0, "hello from the game\n");
             SendEveryField(sv);
         }},
        // The watch at each frame: a think changes a watched field, then the entity's end.
        {"WatchFrames", nullptr,
         [](sandbox::Server &sv, const std::string &map) {
             sv.Exec("watchent 11");
             sv.RunFrames(3);
             sv.Exec("setent 11 targetname zombie2");
             sv.RunFrames(1);
             ASSERT_TRUE(sv.LoadMap(map));
             sv.RunFrames(1);
             edict_t *zombie = Find(sv, "monster_zombie");
             ASSERT_TRUE(zombie);
             sv.Exec("watchent " + std::to_string(sv.IndexOf(zombie)) + " health");
             sv.Engine().pfnRemoveEntity(zombie);
             sv.RunFrames(1);
         }},
        {"Alerts", nullptr,
         [](sandbox::Server &sv, const std::string &) {
             sv.GameAlert(at_warning, "a warning\n");
             sv.GameAlert(at_console, std::string(3000, 'x'));
             sv.GameAlert(static_cast<ALERT_TYPE>(7), "unknown");
         }},
    };
    // Every command, with the arguments that take its main paths and its refusals.
    static const char *const kCommandLines[][2] = {
        {"Listent", "listent"},
        {"ListentFiltered", "listent monster"},
        {"Printent", "printent 1"},
        {"PrintentOutOfRange", "printent 999999"},
        {"PrintentNoArgument", "printent"},
        {"Search", "search"},
        {"Asearch", "asearch 10000"},
        {"Traceline", "traceline 500"},
        {"Tracehull", "tracehull 500 1 1 3"},
        {"Tracetexture", "tracetexture"},
        {"Pointcontents", "pointcontents"},
        {"Locate", "locate 10 20 30"},
        {"Teleport", "teleport 0 0 36"},
        {"Dumpglobals", "dumpglobals"},
        {"Extract", "extract maps/cached.bin"},
        {"ExtractTarget", "extract maps/cached.bin maps/copy.bin"},
        {"ExtractTwice", "extract maps/cached.bin; extract maps/cached.bin"},
        {"ExtractMissing", "extract maps/missing.bin"},
        {"ExtractNoArgument", "extract"},
        {"Getpos", "getpos"},
        {"Aiment", "aiment"},
        {"Countents", "countents"},
        {"CountentsFiltered", "countents monster"},
        {"Godmode", "godmode; godmode 1; godmode 0"},
        {"Noclipmode", "noclipmode; noclipmode 1; noclipmode x"},
        {"Findent", "findent door"},
        {"FindentRefused", "findent"},
        {"PrintentFields", "printent 1 origin health flags euser4"},
        {"PrintentUnknownField", "printent 1 orign zzzzzz"},
        {"Setent",
         "setent 1 health 5; setent 1 flags 0x208; setent 1 origin \"0 0 36\"; setent 1 maxs 16 16 40; "
         "setent 1 size 32 32 72; setent 1 targetname door2; setent 1 enemy 11; setent 1 controller 1 2 3 4"},
        {"SetentRefused",
         "setent 1 absmin 0 0 0; setent 1 health abc; setent 1 mins 0 0 100; setent 999 health 1; "
         "setent 1 helth 5; setent"},
        {"Watchent", "watchent 11; watchent 11 health nextthink; watchent 11 helth; watchent off; watchent off"},
        {"Useent", "useent 10; useent 0; useent 999"},
    };
    for (const auto &row : kCommandLines) {
        const std::string line = row[1];
        out.push_back({row[0], nullptr, [line](sandbox::Server &sv, const std::string &) { sv.Exec(line); }});
    }
    return out;
}

const std::vector<Phase> &AllPhases() {
    static const std::vector<Phase> phases = Phases();
    return phases;
}

class AllocationTest : public ServerFolderTest, public ::testing::WithParamInterface<std::tuple<size_t, Setting>> {
protected:
    // The server runs in a fresh folder holding its game directory, valve/, with one archive.
    void SetUp() override {
        ServerFolderTest::SetUp();
        fs::create_directories(root / "valve" / "maps");
        std::string error;
        ASSERT_TRUE(
            sandbox::WritePak((root / "valve" / "pak0.pak").string(), {{"maps/cached.bin", kCachedBytes}}, &error))
            << error;
        options.gameDirName = "valve";
        options.gameDirPath = (root / "valve").string();
    }
};

TEST_P(AllocationTest, PluginMakesNoHeapAllocation) {
#if !defined(QT_COUNT_ALLOCATIONS)
    GTEST_SKIP() << "allocations are counted on glibc without sanitizers only";
#else
    const Phase &phase = AllPhases()[std::get<0>(GetParam())];
    const Setting setting = std::get<1>(GetParam());
    Start();
    const std::string log = (root / "quorbex.log").string();
    if (setting.tracing) {
        Run("hook_dispatch 4; hook_network 1; hook_alert 1; iaintnocheater 1; iaintnobirdie 1");
        Run("logfile \"" + log + "\"");
        if (phase.tracingLine) Run(phase.tracingLine);
    }
    if (setting.local) {
        ASSERT_NE(ConnectLocal(), nullptr);
    }
    sv().Records().TakeConsole();
    sv().Records().TakeChat();
    fs::remove(log);

    long count = 0;
    std::string first;
    {
        Counting counting(sv());
        ASSERT_TRUE(counting.ok) << "the loaded library was not found among the process's objects";
        phase.run(sv(), FixturePath("maps/room.map"));
        count = counting.Count();
        first = counting.First();
    }
    EXPECT_EQ(count, 0) << "first: " << first;
    // The phase really ran the plugin's paths: with tracing on, each one logs lines.
    if (setting.tracing) {
        std::error_code ec;
        EXPECT_GT(fs::file_size(log, ec), 0u) << "nothing was logged: the phase did not reach the plugin";
    }
#endif
}

std::vector<size_t> PhaseIndices() {
    std::vector<size_t> out;
    for (size_t i = 0; i < AllPhases().size(); ++i) out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, AllocationTest,
                         ::testing::Combine(::testing::ValuesIn(PhaseIndices()), ::testing::ValuesIn(kSettings)),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, Setting>> &info) {
                             return std::string(AllPhases()[std::get<0>(info.param)].name) + "_" +
                                    std::get<1>(info.param).name;
                         });

// The counter itself: a library whose hooks each take one block with malloc and one with
// operator new is counted exactly, two per hooked call.
TEST(AllocationCounter, CountsEveryMallocAndNewOfTheLoadedLibrary) {
#if !defined(QT_COUNT_ALLOCATIONS)
    GTEST_SKIP() << "allocations are counted on glibc without sanitizers only";
#else
    sandbox::Server server;
    ASSERT_TRUE(server.LoadPlugin(QUORBEX_ALLOCATING_PLUGIN_PATH)) << server.Records().TakeConsole();
    ASSERT_TRUE(server.LoadMap(FixturePath("maps/room.map"))) << server.Records().TakeConsole();
    edict_t *zombie = Find(server, "monster_zombie");
    ASSERT_NE(zombie, nullptr);
    long count = 0;
    {
        Counting counting(server);
        ASSERT_TRUE(counting.ok);
        for (int i = 0; i < 5; ++i) server.EngineToGame().pfnThink(zombie);
        count = counting.Count();
    }
    EXPECT_EQ(count, 10);
    EXPECT_TRUE(server.Records().TakeFaults().empty());
#endif
}

}  // namespace
}  // namespace tests
