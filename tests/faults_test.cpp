// Faults from outside the plugin: log files and copies that cannot be written, texts the
// engine leaves empty or absent, a host whose version is no version, a plugin loaded,
// unloaded and loaded again in one process, and the files the process holds open.
#include <gmock/gmock.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>

#if !defined(_WIN32)
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace tests {
namespace {

namespace fs = std::filesystem;

#if !defined(_WIN32)
// In a child: gives up root, so that file permissions hold (the tests may run as root).
bool DropPrivileges() {
    if (geteuid() != 0) return true;
    return setgid(65534) == 0 && setuid(65534) == 0;
}

int OpenFiles() {
    int n = 0;
    for (const auto &entry : fs::directory_iterator("/proc/self/fd")) {
        (void)entry;
        ++n;
    }
    return n;
}
#endif

std::string CannotOpen(const std::string &path) {
    return "QUORBEX: cannot open log file \"" + path + "\"; lines are not logged\n";
}

class FaultsTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
    void Alert(const std::string &text) { sv().GameAlert(at_notice, text); }
};

// ---- The log file ----

// A path through a regular file cannot be opened, by root or anyone: what a folder without
// write permission does to other users.
TEST_F(FaultsTest, ALogPathThroughAFileLosesOnlyTheLogLines) {
    const std::string dir = TempDir();
    std::ofstream(dir + "/plain.txt") << "untouched";
    const std::string path = dir + "/plain.txt/q.log";
    Run("hook_alert 1");
    Run("logfile \"" + path + "\"");
    Alert("one");
    Alert("two");
    EXPECT_EQ(sv().Records().TakeConsole(),
              "ALERT MESSAGE (at_notice): one\n" + CannotOpen(path) + "ALERT MESSAGE (at_notice): two\n");
    EXPECT_EQ(ReadFile(dir + "/plain.txt"), "untouched");
}

#if !defined(_WIN32)
TEST_F(FaultsTest, ALogInAReadOnlyFolderLosesOnlyTheLogLines) {
    const std::string dir = TempDir() + "/readonly";
    fs::create_directories(dir);
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    const std::string path = dir + "/q.log";
    Run("hook_alert 1");
    Run("logfile \"" + path + "\"");
    const std::string report = InChild([&] {
        const int before = OpenFiles();
        if (!DropPrivileges()) return std::string("cannot drop privileges");
        Alert("one");
        sv().Exec("locate");
        return sv().Records().TakeConsole() + "open files " + std::to_string(OpenFiles() - before);
    });
    EXPECT_EQ(report, "ALERT MESSAGE (at_notice): one\n" + CannotOpen(path) +
                          "locate: only works from a local client console\nopen files 0");
    EXPECT_FALSE(fs::exists(path));
}

std::string CannotWrite(const std::string &path) {
    return "QUORBEX: cannot write to log file \"" + path + "\"; lines are not logged\n";
}

// A full disk, as a file-size limit gives it (with SIGXFSZ ignored, the write fails as on a
// full disk): the log gets what fits, the console every line and the failure once, and the
// server goes on. Once a line is logged again, the next failure is reported again.
TEST_F(FaultsTest, AFullDiskCutsTheLogSaysSoOnceAndAgainAfterTheLogWorked) {
    const std::string path = TempDir() + "/q.log";
    Run("hook_alert 1");
    Run("logfile \"" + path + "\"");
    const std::string longText(300, 'w');
    const std::string report = InChild([&] {
        const int before = OpenFiles();
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        if (getrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("getrlimit failed");
        const rlim_t hard = limit.rlim_max;  // kept, so that the limit can be raised again
        limit.rlim_cur = 100;
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return std::string("setrlimit failed");
        Alert(longText);
        Alert("after");
        sv().Exec("teleport");
        limit.rlim_cur = hard;
        setrlimit(RLIMIT_FSIZE, &limit);
        Alert("works");
        limit.rlim_cur = static_cast<rlim_t>(fs::file_size(path));
        setrlimit(RLIMIT_FSIZE, &limit);
        Alert("fails again");
        return sv().Records().TakeConsole() + "open files " + std::to_string(OpenFiles() - before);
    });
    EXPECT_EQ(report, "ALERT MESSAGE (at_notice): " + longText + "\n" + CannotWrite(path) +
                          "ALERT MESSAGE (at_notice): after\n"
                          "teleport: only works from a local client console\n"
                          "ALERT MESSAGE (at_notice): works\n"
                          "ALERT MESSAGE (at_notice): fails again\n" +
                          CannotWrite(path) + "open files 0");
    const std::string log = ReadFile(path);
    EXPECT_THAT(log, StartsWith("QUORBEX (HUD): ALERT MESSAGE (at_notice): www"));
    EXPECT_THAT(log, HasSubstr("QUORBEX (HUD): ALERT MESSAGE (at_notice): works\n"));
    EXPECT_THAT(log, Not(HasSubstr("fails again")));
    // Without the limit, logging goes on.
    Alert("later");
    EXPECT_THAT(ReadFile(path), HasSubstr("QUORBEX (HUD): ALERT MESSAGE (at_notice): later\n"));
}

// A device that takes no byte: every line is lost, and that is said once.
TEST_F(FaultsTest, ALogThatTakesNoLineIsReportedOnce) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    Run("hook_alert 1");
    Run("logfile /dev/full");
    Alert("one");
    Alert("two");
    EXPECT_EQ(sv().Records().TakeConsole(),
              "ALERT MESSAGE (at_notice): one\n" + CannotWrite("/dev/full") + "ALERT MESSAGE (at_notice): two\n");
}

// A FIFO without a reader would hold the server in the log's open for good; the child is
// killed by an alarm if it waits. With a reader, the FIFO takes the lines.
TEST_F(FaultsTest, ALogFifoWithoutAReaderIsNotWaitedFor) {
    const std::string path = TempDir() + "/log.fifo";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    Run("hook_alert 1");
    Run("logfile \"" + path + "\"");
    const std::string report = InChild([&] {
        alarm(10);
        Alert("one");
        Alert("two");
        return sv().Records().TakeConsole();
    });
    EXPECT_EQ(report, "ALERT MESSAGE (at_notice): one\n" + CannotOpen(path) + "ALERT MESSAGE (at_notice): two\n");
    const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Alert("three");
    char text[256] = {};
    const ssize_t n = read(reader, text, sizeof(text) - 1);
    close(reader);
    EXPECT_EQ(std::string(text, n > 0 ? static_cast<size_t>(n) : 0u),
              "QUORBEX (HUD): ALERT MESSAGE (at_notice): three\n");
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_notice): three\n");
}
#endif

// ---- Extract under the same faults ----

class ExtractFaultsTest : public GameDirTest {
protected:
    void Alert(const std::string &text) { sv().GameAlert(at_notice, text); }
};

TEST_F(ExtractFaultsTest, ATargetThatNamesAFolderIsNeverWrittenOver) {
    // A folder is no regular file: refused in one line on both platforms, without opening it.
    EXPECT_EQ(Run("extract readme.txt maps"), "extract: target 'valve/maps' is not a regular file.\n");
    EXPECT_TRUE(fs::is_directory(root / "valve" / "maps"));
    EXPECT_THAT(sv().LentBuffers(), IsEmpty());
}

#if !defined(_WIN32)
TEST_F(ExtractFaultsTest, AReadOnlyGameDirectoryGivesTheCreationFailureAndTheBufferBack) {
    ASSERT_EQ(chmod((root / "valve").c_str(), 0555), 0);
    const std::string report = InChild([&] {
        const int before = OpenFiles();
        if (!DropPrivileges()) return std::string("cannot drop privileges");
        const std::string console = Run("extract readme.txt copy.txt");
        return console + "lent " + std::to_string(sv().LentBuffers().size()) + ", open files " +
               std::to_string(OpenFiles() - before);
    });
    EXPECT_EQ(report,
              "extract: failure creating the new file 'valve/copy.txt' on disk.\n"
              "Ensure the target directory already exists.\n"
              "lent 0, open files 0");
    EXPECT_FALSE(fs::exists(root / "valve" / "copy.txt"));
    chmod((root / "valve").c_str(), 0755);
}
#endif

// ---- Texts the engine leaves empty or absent ----

TEST_F(FaultsTest, AClassnameOfZeroReadsAsTheEmptyText) {
    ConnectLocal();
    edict_t *e = sv().GameSpawn("info_target", {{"origin", "16 0 0"}});
    ASSERT_NE(e, nullptr);
    e->v.classname = 0;
    const std::string index = std::to_string(sv().IndexOf(e));
    EXPECT_THAT(Run("listent"), HasSubstr("\n" + index + "  ():"));
    EXPECT_THAT(Run("printent " + index), HasSubstr("pEntity->v.classname = 0 (\"\")\n"));
    // The engine's sphere walk passes over an entity without a classname.
    EXPECT_THAT(Run("asearch 100"), Not(HasSubstr("\n" + index + " ")));
    Deliver();  // the beams of listent and asearch go out first
    Run("hook_dispatch 2");
    sv().EngineToGame().pfnThink(e);
    EXPECT_THAT(sv().Records().TakeChat().back().text, "Entity " + index + " (\"\") THINKS\n");
}

TEST_F(FaultsTest, APlayerWithoutAModelKeyListsAnEmptyModel) {
    edict_t *local = ConnectLocal();
    sv().SetClientInfo(sv().IndexOf(local), "\\name\\Dev");
    EXPECT_THAT(Run("listent player"), HasSubstr(std::to_string(sv().IndexOf(local)) + " player \"Dev\" ():"));
}

TEST_F(FaultsTest, WithoutSayTextTracedMessagesGoToTheConsoleAndPassUnchanged) {
    server.reset();
    options.gameHasSayText = false;
    Start();
    edict_t *local = ConnectLocal();
    sv().Records().TakeMessages();
    Run("hook_network 1");
    sandbox::Message health;
    health.dest = MSG_ONE;
    health.type = sv().UserMsgId("Health");
    health.target = sv().IndexOf(local);
    health.fields.push_back({sandbox::MessageField::Byte, 77, 0.0f, ""});
    sv().GameSend(health);
    const std::string index = std::to_string(sv().IndexOf(local));
    EXPECT_EQ(sv().Records().TakeConsole(), "Entity #" + index + " (Dev) SENDS MESSAGE type " + std::to_string(health.type) +
                                      " (\"Health\") in 1 (\"MSG_ONE\") from NULL\n");
    std::vector<sandbox::Message> sent = sv().Records().TakeMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, health.type);
    ASSERT_EQ(sent[0].fields.size(), 1u);
    EXPECT_EQ(sent[0].fields[0].i, 77);
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
}

// Any int may arrive as a message type; the host has a name only for the registered ones.
// (A type of INT_MIN once overflowed the sandbox host's name lookup.)
TEST_F(FaultsTest, AMessageTypeFarOutsideTheRegisteredOnesIsNamedNull) {
    Run("hook_network 1");
    for (int type : {INT_MIN, -1, 1000, INT_MAX}) {
        sandbox::Message m;
        m.dest = MSG_BROADCAST;
        m.type = type;
        sv().GameSend(m);
        EXPECT_EQ(sv().Records().TakeConsole(), "NULLENT [= Game] SENDS MESSAGE type " + std::to_string(type) +
                                          " (\"(null)\") in 0 (\"MSG_BROADCAST\") from NULL\n");
    }
    TakeFaults();  // the engine refuses the unregistered user messages 1000 and INT_MAX
}

// ---- Hosts whose interface version is no version ----

struct NoVersionCase {
    const char *name;
    std::string version;
    bool accepted;
};
void PrintTo(const NoVersionCase &c, std::ostream *os) { *os << c.name; }

class NoVersionTest : public SandboxTest, public ::testing::WithParamInterface<NoVersionCase> {};

// Text without the two numbers reads as 0 for each missing one: a refusal as too old, unless
// the text starts with a version of 5:10 or later.
TEST_P(NoVersionTest, ReadsWhatNumbersThereAreAndRefusesTheRest) {
    const NoVersionCase &c = GetParam();
    options.interfaceVersion = c.version;
    server = std::make_unique<sandbox::Server>(options);
    EXPECT_EQ(sv().LoadPlugin(PluginPath()), c.accepted);
    const std::string console = sv().Records().TakeConsole();
    const std::vector<std::string> lines = Lines(console);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_THAT(lines[0], StartsWith("Quorbex: meta-interface version mismatch (metamod: "));
    // The host ends each line: with its line end, a line keeps to 1023 characters.
    for (const std::string &line : lines) EXPECT_LE(line.size(), 1022u) << line.substr(0, 80);
    EXPECT_EQ(console.back(), '\n');
    if (c.accepted) {
        EXPECT_EQ(lines[1], "Quorbex: plugin attaching");
        EXPECT_TRUE(sv().PluginLoaded());
    } else {
        EXPECT_EQ(lines[1], "metamod version is too old for this plugin; update metamod");
        EXPECT_FALSE(sv().PluginLoaded());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NoVersionTest,
    ::testing::Values(NoVersionCase{"empty", "", false}, NoVersionCase{"colon", ":", false},
                      NoVersionCase{"major only", "5", false}, NoVersionCase{"major and colon", "5:", false},
                      NoVersionCase{"minor only", ":10", false}, NoVersionCase{"dotted", "5.10", false},
                      NoVersionCase{"blank before", " 5:10", true}, NoVersionCase{"three parts", "5:10:2", true},
                      NoVersionCase{"control bytes", "\x01\x7f\xff", false},
                      NoVersionCase{"long text", std::string(3000, 'v'), false},
                      NoVersionCase{"escaped past the bound", "\t" + std::string(300, '\x1b'), false}),
    [](const ::testing::TestParamInfo<NoVersionCase> &info) {
        std::string name = info.param.name;
        for (char &ch : name)
            if (ch == ' ') ch = '_';
        return name;
    });

// ---- Loaded, unloaded and loaded again ----

// A server of its own each time: the library comes back with nothing of its earlier life.
TEST_F(FaultsTest, LoadedUnloadedAndLoadedAgainInOneProcessTheLibraryStartsAfresh) {
    const std::string path = TempDir() + "/q.log";
    for (const char *name : {"First", "Second"}) {
        ConnectLocal(name);
        EXPECT_EQ(Run("hook_alert"), "\"hook_alert\" is \"0\"\n");
        EXPECT_THAT(Run("listent player"), HasSubstr("\n1 player \"" + std::string(name) + "\" (gordon)"));
        Run("hook_alert 1");
        Run("logfile \"" + path + "\"");
        Alert(name);
        ASSERT_TRUE(sv().UnloadPlugin());
        TearDown();
        server.reset();
        Start();
    }
    EXPECT_EQ(ReadTextFile(path),
              "QUORBEX (HUD): ALERT MESSAGE (at_notice): First\n"
              "QUORBEX (HUD): ALERT MESSAGE (at_notice): Second\n");
}

// In the same server the host still holds the first load's variables, its own copies: the second
// load finds them with their values. Apart from that it starts afresh.
TEST_F(FaultsTest, LoadedAgainInTheSameServerKeepsTheVariablesAndStartsAfresh) {
    ConnectLocal();
    Run("hook_alert 1");
    ASSERT_TRUE(sv().UnloadPlugin());
    ASSERT_TRUE(sv().LoadPlugin(PluginPath()));
    EXPECT_THAT(TakeFaults(), IsEmpty());
    sv().Records().TakeConsole();
    EXPECT_EQ(Run("hook_alert"), "\"hook_alert\" is \"1\"\n");
    // The new library knows no local client until one connects.
    EXPECT_EQ(Run("traceline"), "traceline: only works from a local client console\n");
    ConnectLocal("Again");
    Alert("again");
    ASSERT_FALSE(sv().Records().TakeChat().empty());
    EXPECT_THAT(Run("listent player"), HasSubstr("End of list - 3 entities found.\n"));
}

#if !defined(_WIN32)
// A library that cannot leave the process (a unique symbol pins it) would keep its old state
// through the host's reload, which opens the same file again.
TEST(LibraryLifetime, TheLibraryLeavesTheProcessWhenClosed) {
    const std::string path = fs::canonical(PluginPath()).string();
    for (int round = 0; round < 2; ++round) {
        void *handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr) << dlerror();
        EXPECT_NE(dlsym(handle, "Meta_Query"), nullptr);
        EXPECT_THAT(ReadFile("/proc/self/maps"), HasSubstr(path));
        ASSERT_EQ(dlclose(handle), 0);
        EXPECT_THAT(ReadFile("/proc/self/maps"), Not(HasSubstr(path)));
    }
}

// ---- Nothing stays open ----

TEST_F(ExtractFaultsTest, EveryCommandAndTraceLeavesNoFileOpenAndNoBufferLent) {
    const int before = OpenFiles();
    ConnectLocal();
    Run("logfile \"" + (root / "q.log").string() + "\"");
    Run("hook_alert 1; hook_network 2; hook_messages SayText; hook_dispatch 4");
    for (const char *line : {"listent",
                             "printent 1",
                             "search",
                             "asearch",
                             "traceline",
                             "tracehull point_hull",
                             "tracetexture",
                             "pointcontents",
                             "locate 1 2 3",
                             "teleport 0 0 36",
                             "dumpglobals",
                             "extract readme.txt",
                             "extract readme.txt copy.txt",
                             "extract readme.txt copy.txt",
                             "extract none.txt",
                             "extract readme.txt nofolder/copy.txt",
                             "getpos",
                             "aiment",
                             "countents",
                             "godmode",
                             "noclipmode",
                             "findent door",
                             "printent 1 origin health",
                             "setent 1 targetname door2",
                             "watchent 1",
                             "useent 10",
                             "teleport 0 0 36 0 90 0"})
        Run(line);
    Alert("traced");
    sv().GameSay(1, "hello");
    sv().RunFrames(3);
    EXPECT_THAT(sv().LentBuffers(), IsEmpty());
    EXPECT_EQ(OpenFiles(), before);
    EXPECT_TRUE(fs::exists(root / "valve" / "readme.txt"));
    EXPECT_EQ(ReadFile((root / "valve" / "copy.txt").string()), "loose");
}
#endif

}  // namespace
}  // namespace tests
