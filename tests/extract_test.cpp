// extract: copies out of the engine's file cache into the game directory, the name rules, the
// refusals, and the report of a failed write. No test connects a local client: extract works
// from the server console alone.
#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "../sandbox/engine/fs/pak.h"
#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace tests {
namespace {

namespace fs = std::filesystem;

// A map file with every byte value, line ends and zeros among them.
std::string BinaryBytes(size_t size) {
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

const std::string kTestBsp = BinaryBytes(3000);

// The server runs in a fresh folder (its current directory), which holds the game directory.
class ExtractTest : public ServerFolderTest {
protected:
    // Makes root/folder with a maps folder and a pak0.pak of the files, tells the engine to
    // report the game directory as `reported`, and starts the server.
    void StartGame(const std::vector<sandbox::PakFile> &files, const std::string &reported = "mygame",
                   const std::string &folder = "mygame") {
        fs::create_directories(root / folder / "maps");
        std::string error;
        ASSERT_TRUE(sandbox::WritePak((root / folder / "pak0.pak").string(), files, &error)) << error;
        options.gameDirName = reported;
        options.gameDirPath = (root / folder).string();
        Start(false);  // extract needs no map
    }
    void StartGame() { StartGame({{"maps/test.bsp", kTestBsp}}); }

    // Runs the command as its words (no console parsing), giving its console lines.
    std::vector<std::string> Extract(const std::vector<std::string> &words) {
        sv().Records().TakeConsole();
        EXPECT_TRUE(sv().ExecWords(words));
        return Lines(sv().Records().TakeConsole());
    }

    std::string Disk(const std::string &relative) { return ReadFile((root / relative).string()); }
    bool Exists(const std::string &relative) { return fs::exists(root / relative); }

    // Every path under the server's folder with its size, to show that nothing was written.
    std::set<std::string> Tree() {
        std::set<std::string> out;
        for (const auto &entry : fs::recursive_directory_iterator(root))
            out.insert(entry.path().string() +
                       (entry.is_regular_file() ? " " + std::to_string(entry.file_size()) : ""));
        return out;
    }
};

std::string Dumped(const std::string &cacheName) {
    return "File '" + cacheName + "' dumped from the PAK/Steam cache to disk.";
}

// ---- The game directory's name ----

struct GameDirCase {
    const char *reported;  // what pfnGetGameDir writes
    const char *folder;    // the folder the copy lands in; null when extract must refuse
    const char *refusal;   // the line of a refusal
};
void PrintTo(const GameDirCase &c, std::ostream *os) { *os << "game directory \"" << c.reported << "\""; }

class GameDirNameTest : public ExtractTest, public ::testing::WithParamInterface<GameDirCase> {};

TEST_P(GameDirNameTest, CopyLandsInTheLastComponent) {
    const GameDirCase &c = GetParam();
    StartGame({{"maps/test.bsp", kTestBsp}}, c.reported, c.folder ? c.folder : "game");
    if (c.folder) {
        EXPECT_THAT(Extract({"extract", "maps/test.bsp"}), ElementsAre(Dumped("maps/test.bsp")));
        EXPECT_EQ(Disk(std::string(c.folder) + "/maps/test.bsp"), kTestBsp);
    } else {
        const std::set<std::string> before = Tree();
        EXPECT_THAT(Extract({"extract", "maps/test.bsp"}), ElementsAre(c.refusal));
        EXPECT_EQ(Tree(), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, GameDirNameTest,
    ::testing::Values(GameDirCase{"mygame", "mygame", nullptr},
                      GameDirCase{"C:\\Games\\hlds\\mygame", "mygame", nullptr},
                      GameDirCase{"/srv/hlds/mygame/", "mygame", nullptr},
                      GameDirCase{"\\\\server\\hlds\\mygame\\\\", "mygame", nullptr},
                      GameDirCase{"/srv/hlds\\mygame", "mygame", nullptr}, GameDirCase{"m", "m", nullptr},
                      GameDirCase{"m/", "m", nullptr}, GameDirCase{"/m", "m", nullptr},
                      GameDirCase{"", nullptr, "extract: unusable game directory name ''."},
                      GameDirCase{"/", nullptr, "extract: unusable game directory name ''."},
                      GameDirCase{"\\//\\", nullptr, "extract: unusable game directory name ''."},
                      GameDirCase{"/srv/hlds/..", nullptr, "extract: unusable game directory name '..'."},
                      GameDirCase{"/srv/hlds/.", nullptr, "extract: unusable game directory name '.'."},
                      GameDirCase{"C:\\", nullptr, "extract: unusable game directory name 'C:'."}));

// ---- Targets ----

TEST_F(ExtractTest, SecondArgumentNamesTheTargetAndTheLineNamesTheCacheFile) {
    StartGame();
    EXPECT_THAT(Extract({"extract", "maps/test.bsp", "maps/copy.bsp"}), ElementsAre(Dumped("maps/test.bsp")));
    EXPECT_EQ(Disk("mygame/maps/copy.bsp"), kTestBsp);
    EXPECT_FALSE(Exists("mygame/maps/test.bsp"));
}

TEST_F(ExtractTest, SecondExtractOfTheSameFileIsRefused) {
    StartGame();
    EXPECT_THAT(Extract({"extract", "maps/test.bsp"}), ElementsAre(Dumped("maps/test.bsp")));
    EXPECT_THAT(Extract({"extract", "maps/test.bsp"}),
                ElementsAre("mygame/maps/test.bsp: file already exists outside the PAK/Steam cache.",
                            "Please specify another filename as 2nd argument."));
    EXPECT_EQ(Disk("mygame/maps/test.bsp"), kTestBsp);
}

TEST_F(ExtractTest, ExistingFileIsNeverOverwritten) {
    StartGame();
    std::ofstream(root / "mygame/maps/mine.bsp", std::ios::binary) << "my own";
    EXPECT_THAT(Extract({"extract", "maps/test.bsp", "maps/mine.bsp"}),
                ElementsAre("mygame/maps/mine.bsp: file already exists outside the PAK/Steam cache.",
                            "Please specify another filename as 2nd argument."));
    EXPECT_EQ(Disk("mygame/maps/mine.bsp"), "my own");
}

TEST_F(ExtractTest, MissingFolderFailsAndNoFolderIsMade) {
    StartGame();
    const std::set<std::string> before = Tree();
    EXPECT_THAT(Extract({"extract", "maps/test.bsp", "newdir/test.bsp"}),
                ElementsAre("extract: failure creating the new file 'mygame/newdir/test.bsp' on disk.",
                            "Ensure the target directory already exists."));
    EXPECT_EQ(Tree(), before);
}

TEST_F(ExtractTest, ZeroLengthFileGivesAnEmptyCopy) {
    StartGame({{"maps/empty.cfg", ""}});
    EXPECT_THAT(Extract({"extract", "maps/empty.cfg"}), ElementsAre(Dumped("maps/empty.cfg")));
    ASSERT_TRUE(Exists("mygame/maps/empty.cfg"));
    EXPECT_EQ(fs::file_size(root / "mygame/maps/empty.cfg"), 0u);
}

// A cache name that climbs out may still be copied under a safe target name.
// The engine resolves a cache name through its search paths as given, so a name that climbs
// out of the game directory or is absolute reaches any file of the machine (the first half
// shows the sandbox's engine obeying). extract refuses such names before asking the engine:
// one line, nothing written, no buffer taken (the fixture's TearDown checks the lent buffers).
TEST_F(ExtractTest, CacheNamesOutsideTheGameAreRefusedBeforeTheEngineIsAsked) {
    StartGame();
    { std::ofstream(root / "secret.txt") << "host secret"; }
    const std::string absolute = (root / "secret.txt").generic_string();
    for (const std::string &name : {std::string("../secret.txt"), absolute}) {
        int length = 0;
        byte *buffer = sv().Engine().pfnLoadFileForMe(const_cast<char *>(name.c_str()), &length);
        ASSERT_NE(buffer, nullptr) << name;
        EXPECT_EQ(std::string(reinterpret_cast<char *>(buffer), length), "host secret") << name;
        sv().Engine().pfnFreeFile(buffer);
    }

    const std::set<std::string> before = Tree();
    for (const std::string &name :
         {std::string("../secret.txt"), std::string("maps/../../secret.txt"), std::string("..\\secret.txt"),
          std::string(".. /secret.txt"), std::string(".."), absolute, std::string("/etc/hostname"),
          std::string("\\secret.txt"), std::string("C:secret.txt"), std::string("c:/secret.txt")}) {
        EXPECT_THAT(Extract({"extract", name, "host.txt"}),
                    ElementsAre("extract: file '" + name + "' is outside the game's search paths."));
        // Without a target the cache name would be the target too: the same line.
        EXPECT_THAT(Extract({"EXTRACT", name}),
                    ElementsAre("EXTRACT: file '" + name + "' is outside the game's search paths."));
    }
    EXPECT_EQ(Tree(), before);
    // Names that only look like climbing out are cache names like any other.
    EXPECT_THAT(Extract({"extract", "maps/test.bsp", "maps/..test.bsp"}), ElementsAre(Dumped("maps/test.bsp")));
}

// Composed path of exactly 127 characters: "mygame/" and a target of 120.
TEST_F(ExtractTest, TargetPathOfTheFullLengthIsWritten) {
    StartGame();
    const std::string target = "maps/" + std::string(115, 'a');
    ASSERT_EQ(std::string("mygame/" + target).size(), 127u);
    EXPECT_THAT(Extract({"extract", "maps/test.bsp", target}), ElementsAre(Dumped("maps/test.bsp")));
    EXPECT_EQ(Disk("mygame/" + target), kTestBsp);
}

// ---- Refusals: one line, nothing written, nothing left lent ----

struct RefusalCase {
    const char *what;
    std::vector<std::string> words;
    std::vector<std::string> lines;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.what; }

class RefusalTest : public ExtractTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, PrintsItsLineAndWritesNothing) {
    const RefusalCase &c = GetParam();
    StartGame({{"maps/test.bsp", kTestBsp}, {"../escape.txt", "packed"}, {"maps/../../escape.txt", "packed"}});
    const std::set<std::string> before = Tree();
    EXPECT_THAT(Extract(c.words), ElementsAreArray(c.lines));
    EXPECT_EQ(Tree(), before);
}

const std::string k128(128, 'n');

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"no argument", {"extract"}, {"extract: must specify file to extract."}},
        RefusalCase{"command as typed", {"EXTRACT"}, {"EXTRACT: must specify file to extract."}},
        RefusalCase{"empty first argument", {"extract", "", "maps/x.bsp"}, {"extract: must specify file to extract."}},
        RefusalCase{"not in the cache",
                    {"extract", "maps/none.bsp"},
                    {"maps/none.bsp: file not found in the running PAK/Steam cache."}},
        RefusalCase{"parent target",
                    {"extract", "maps/test.bsp", "../escape.bsp"},
                    {"extract: target '../escape.bsp' is outside the game directory."}},
        RefusalCase{"parent inside the target",
                    {"extract", "maps/test.bsp", "maps/../../escape.bsp"},
                    {"extract: target 'maps/../../escape.bsp' is outside the game directory."}},
        RefusalCase{"parent with backslashes",
                    {"extract", "maps/test.bsp", "maps\\..\\..\\escape.bsp"},
                    {"extract: target 'maps\\..\\..\\escape.bsp' is outside the game directory."}},
        RefusalCase{"parent as Windows trims it",
                    {"extract", "maps/test.bsp", ".. /escape.bsp"},
                    {"extract: target '.. /escape.bsp' is outside the game directory."}},
        RefusalCase{
            "bare parent", {"extract", "maps/test.bsp", ".."}, {"extract: target '..' is outside the game directory."}},
        RefusalCase{"absolute target",
                    {"extract", "maps/test.bsp", "/tmp/escape.bsp"},
                    {"extract: target '/tmp/escape.bsp' is outside the game directory."}},
        RefusalCase{"rooted backslash target",
                    {"extract", "maps/test.bsp", "\\escape.bsp"},
                    {"extract: target '\\escape.bsp' is outside the game directory."}},
        RefusalCase{"drive target",
                    {"extract", "maps/test.bsp", "C:escape.bsp"},
                    {"extract: target 'C:escape.bsp' is outside the game directory."}},
        RefusalCase{"cache name climbing out",
                    {"extract", "../escape.txt"},
                    {"extract: file '../escape.txt' is outside the game's search paths."}},
        RefusalCase{"cache name climbing out of a folder",
                    {"extract", "maps/../../escape.txt", "maps/escape.txt"},
                    {"extract: file 'maps/../../escape.txt' is outside the game's search paths."}},
        RefusalCase{"cache name too long", {"extract", k128}, {"extract: file name longer than 127 characters."}},
        RefusalCase{"target name too long",
                    {"extract", "maps/test.bsp", k128},
                    {"extract: target name longer than 127 characters."}},
        RefusalCase{"cache name too long for the default target",
                    {"extract", k128, "maps/short.bsp"},
                    {"extract: file name longer than 127 characters."}},
        RefusalCase{"target path too long",
                    {"extract", "maps/test.bsp", "maps/" + std::string(116, 'a')},
                    {"extract: target path 'mygame/maps/" + std::string(116, 'a') + "' longer than 127 characters."}}));

TEST_F(ExtractTest, OverlongGameDirectoryIsRefused) {
    StartGame({{"maps/test.bsp", kTestBsp}}, "/srv/" + std::string(130, 'g'), "game");
    const std::set<std::string> before = Tree();
    EXPECT_THAT(Extract({"extract", "maps/test.bsp"}),
                ElementsAre("extract: game directory name longer than 127 characters."));
    EXPECT_EQ(Tree(), before);
    // The sandbox's engine breaks its own contract here; that is the case under test.
    EXPECT_THAT(TakeFaults(), ElementsAre(::testing::HasSubstr("overruns the 128-character buffer")));
}

// ---- A write that falls short ----

#if !defined(_WIN32)
// The extract runs in a child process whose file-size limit cuts the write short; the child
// hands back the console text and the number of buffers still lent.
TEST_F(ExtractTest, ShortWriteIsReportedAndThePartialFileRemoved) {
    const std::string big = BinaryBytes(256 * 1024);
    StartGame({{"maps/big.bsp", big}});
    const std::string report = InChild([&] {
        signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 64 * 1024;
        setrlimit(RLIMIT_FSIZE, &limit);
        sv().Records().TakeConsole();
        sv().ExecWords({"extract", "maps/big.bsp"});
        return std::to_string(sv().LentBuffers().size()) + "\n" + sv().Records().TakeConsole();
    });
    EXPECT_THAT(Lines(report),
                ElementsAre("0",
                            "extract: failure writing the new file 'mygame/maps/big.bsp' on disk; the partial "
                            "file was removed."));
    EXPECT_FALSE(Exists("mygame/maps/big.bsp"));
    // Without the limit the same copy goes through.
    EXPECT_THAT(Extract({"extract", "maps/big.bsp"}), ElementsAre(Dumped("maps/big.bsp")));
    EXPECT_EQ(Disk("mygame/maps/big.bsp"), big);
}
#endif

// ---- Targets that are not plain new files ----

#if !defined(_WIN32)
// What lies at the target before the extract, made by the case, and the line it gives. A FIFO
// would hold the server in the existence check's open, so each case runs in a child killed by
// an alarm if it waits. Nothing is written anywhere, inside the game directory or out of it.
struct OddTargetCase {
    const char *what;
    std::function<void(const fs::path &root)> make;
    std::string target;
    std::string line;
};
void PrintTo(const OddTargetCase &c, std::ostream *os) { *os << c.what; }

class OddTargetTest : public ExtractTest, public ::testing::WithParamInterface<OddTargetCase> {};

TEST_P(OddTargetTest, IsRefusedInOneLineWithoutWaitingOrWriting) {
    const OddTargetCase &c = GetParam();
    StartGame();
    fs::create_directories(root / "outside");
    c.make(root);
    const std::set<std::string> before = Tree();
    const std::string report = InChild([&] {
        alarm(10);
        sv().Records().TakeConsole();
        sv().ExecWords({"extract", "maps/test.bsp", c.target});
        return std::to_string(sv().LentBuffers().size()) + "\n" + sv().Records().TakeConsole();
    });
    EXPECT_THAT(Lines(report), ElementsAre("0", c.line));
    EXPECT_EQ(Tree(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OddTargetTest,
    ::testing::Values(
        OddTargetCase{"a FIFO", [](const fs::path &r) { mkfifo((r / "mygame/fifo.bsp").c_str(), 0600); }, "fifo.bsp",
                      "extract: target 'mygame/fifo.bsp' is not a regular file."},
        OddTargetCase{
            "a dangling link out of the game directory",
            [](const fs::path &r) { fs::create_symlink(r / "outside/missing.bsp", r / "mygame/dangling.bsp"); },
            "dangling.bsp", "extract: target 'mygame/dangling.bsp' is a link; links are not followed."},
        OddTargetCase{"a link to a file out of the game directory",
                      [](const fs::path &r) {
                          std::ofstream(r / "outside/host.txt") << "host";
                          fs::create_symlink(r / "outside/host.txt", r / "mygame/host.bsp");
                      },
                      "host.bsp", "extract: target 'mygame/host.bsp' is a link; links are not followed."},
        OddTargetCase{"a folder on the way that is a link out",
                      [](const fs::path &r) { fs::create_directory_symlink(r / "outside", r / "mygame/linked"); },
                      "linked/test.bsp", "extract: target 'mygame/linked' is a link; links are not followed."},
        OddTargetCase{"a link to a folder inside, then a folder",
                      [](const fs::path &r) { fs::create_directory_symlink("maps", r / "mygame/inner"); },
                      "inner/test.bsp", "extract: target 'mygame/inner' is a link; links are not followed."},
        OddTargetCase{"a link to a device",
                      [](const fs::path &r) { fs::create_symlink("/dev/null", r / "mygame/null.bsp"); }, "null.bsp",
                      "extract: target 'mygame/null.bsp' is a link; links are not followed."},
        OddTargetCase{"a folder", [](const fs::path &r) { fs::create_directory(r / "mygame/maps/sub.bsp"); },
                      "maps/sub.bsp", "extract: target 'mygame/maps/sub.bsp' is not a regular file."}));
#endif

#if defined(_WIN32)
// Windows takes a reserved device name in any folder as the device, which looks like a file:
// it is refused as no regular file, without being read.
TEST_F(ExtractTest, AReservedDeviceNameIsNoTarget) {
    StartGame();
    for (const char *name : {"NUL", "nul"}) {
        EXPECT_THAT(Extract({"extract", "maps/test.bsp", name}),
                    ElementsAre("extract: target 'mygame/" + std::string(name) + "' is not a regular file."))
            << name;
    }
}
#endif

// ---- The sandbox's sample game ----

TEST_F(ExtractTest, SampleGameFilesComeOutByteForByte) {
    const fs::path sample = fs::path(QUORBEX_SOURCE_DIR) / "sandbox/gamedir";
    fs::create_directories(root / "valve");
    fs::copy(sample / "valve/pak0.pak", root / "valve/pak0.pak");
    fs::create_directories(root / "valve/maps");
    options.gameDirPath = (root / "valve").string();
    Start(false);
    const char *files[] = {"maps/test.bsp", "scripts/quorbex.txt", "sound/quorbex/beep.wav"};
    for (const char *name : files) {
        const std::string target = fs::path(name).filename().string();
        EXPECT_THAT(Extract({"extract", name, target}), ElementsAre(Dumped(name)));
        EXPECT_EQ(Disk("valve/" + target), ReadFile((sample / "sources/pak0" / name).string())) << name;
    }
    EXPECT_THAT(Extract({"extract", "maps/test.bsp"}), ElementsAre(Dumped("maps/test.bsp")));
    EXPECT_EQ(Disk("valve/maps/test.bsp"), ReadFile((sample / "sources/pak0/maps/test.bsp").string()));
}

}  // namespace
}  // namespace tests
