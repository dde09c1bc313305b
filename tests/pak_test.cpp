// The sandbox's file system as the engine serves it: PAK archives before loose files, the
// archive format, the game directory's name, and the count of lent buffers.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "../sandbox/engine/fs/pak.h"
#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;

namespace tests {
namespace {

namespace fs = std::filesystem;

// Checks file lookup, archive parsing, buffer lending and the game directory's name through the
// engine's own function table. Most tests lay out archives and loose files in a temporary game
// directory, call Boot to build a server on it, then read back through Load or the engine's calls
// and compare the faults recorded. Nothing starts a server before Boot, so engine() and Load may
// only be used after it. Malformed archives are put together byte by byte from Int32 and Entry,
// since WritePak is for valid ones. The last test needs no server: it rebuilds the sample archive
// from its sources and compares the bytes.
class PakTest : public SandboxTest {
protected:
    fs::path game;

    // Replaces the fixture's set-up and only names the path; Pak and Loose create the directory
    // when a test needs it.
    void SetUp() override { game = fs::path(TempDir()) / "mygame"; }

    // A failed ASSERT here returns from this helper only, so the test itself goes on, already
    // marked as failed.
    void Pak(int number, const std::vector<sandbox::PakFile> &files) {
        fs::create_directories(game);
        std::string error;
        ASSERT_TRUE(sandbox::WritePak((game / ("pak" + std::to_string(number) + ".pak")).string(), files, &error))
            << error;
    }
    // The temporary stream closes at the end of its statement, so the data is on disk before Boot
    // runs.
    void Loose(const std::string &name, const std::string &data) {
        fs::create_directories((game / name).parent_path());
        std::ofstream(game / name, std::ios::binary) << data;
    }
    void Boot() {
        options.gameDirPath = game.string();
        server = std::make_unique<sandbox::Server>(options);
    }
    enginefuncs_t &engine() { return sv().Engine(); }

    // The file as the engine serves it, given back at once; "<none>" when it is not there.
    std::string Load(const char *name) {
        // Starts at -1 so that the check for 0 on a missing file proves the engine wrote the
        // length.
        int length = -1;
        byte *buffer = engine().pfnLoadFileForMe(const_cast<char *>(name), &length);
        if (buffer == nullptr) {
            EXPECT_EQ(length, 0);
            return "<none>";
        }
        EXPECT_EQ(buffer[length], 0) << "a loaded file ends with a zero byte";
        // Copied by length, not up to the first zero, and before pfnFreeFile ends the loan.
        std::string out(reinterpret_cast<char *>(buffer), static_cast<size_t>(length));
        engine().pfnFreeFile(buffer);
        return out;
    }
};

// a.bsp lies in all three places and b.bsp in two, so the text that comes back tells which copy
// was served. The backslash path must also give pak0's copy, not the loose one.
TEST_F(PakTest, ArchivesComeBeforeLooseFilesAndTheHigherNumberWins) {
    Pak(0, {{"maps/a.bsp", "a from pak0"}, {"maps/b.bsp", "b from pak0"}, {"gfx/c.lmp", "c from pak0"}});
    Pak(1, {{"maps/a.bsp", "a from pak1"}});
    Loose("maps/a.bsp", "a loose");
    Loose("maps/b.bsp", "b loose");
    Loose("maps/d.bsp", "d loose");
    Boot();
    EXPECT_EQ(Load("maps/a.bsp"), "a from pak1");
    EXPECT_EQ(Load("maps/b.bsp"), "b from pak0");
    EXPECT_EQ(Load("maps\\b.bsp"), "b from pak0");
    EXPECT_EQ(Load("maps/d.bsp"), "d loose");
    EXPECT_EQ(Load("maps/none.bsp"), "<none>");
    EXPECT_EQ(Load("maps"), "<none>");       // a folder is no file
    EXPECT_EQ(Load("GFX/C.LMP"), "<none>");  // archive names match exactly
    // "c from pak0" is 11 characters; a missing file gives -1, which keeps it apart from an empty
    // one.
    EXPECT_EQ(engine().pfnGetFileSize(const_cast<char *>("gfx/c.lmp")), 11);
    EXPECT_EQ(engine().pfnGetFileSize(const_cast<char *>("maps/none.bsp")), -1);
    EXPECT_TRUE(sv().LentBuffers().empty());
}

// What the console's files command lists: every name as the engine would serve it, from the
// place it would serve it from, with that copy's size; hidden copies and the archives left out.
TEST_F(PakTest, TheCacheListsEachNameFromWhereTheEngineTakesIt) {
    Pak(0, {{"maps/a.bsp", "a from pak0"}, {"maps/b.bsp", "b from pak0"}});
    Pak(1, {{"maps/a.bsp", "a1"}});
    Pak(3, {{"maps/unmounted.bsp", "after a gap"}});
    Loose("maps/b.bsp", "b loose, hidden");
    Loose("maps/d.bsp", "d loose");
    Loose("readme.txt", "r");
    Boot();
    std::vector<std::string> listed;
    for (const sandbox::CacheFile &f : sv().CacheFiles())
        listed.push_back(f.name + " " + std::to_string(f.size) + " " + (f.archive.empty() ? "loose" : f.archive));
    // The names come sorted. pak3.pak is not mounted, as there is no pak2, so it is listed as an
    // ordinary loose file; its size is read from disk because it includes the header and
    // directory.
    EXPECT_THAT(listed, ElementsAre("maps/a.bsp 2 pak1.pak", "maps/b.bsp 11 pak0.pak", "maps/d.bsp 7 loose",
                                    "pak3.pak " + std::to_string(fs::file_size(game / "pak3.pak")) + " loose",
                                    "readme.txt 1 loose"));
    for (const sandbox::CacheFile &f : sv().CacheFiles())
        EXPECT_EQ(engine().pfnGetFileSize(const_cast<char *>(f.name.c_str())), static_cast<int>(f.size)) << f.name;
}

// pak1 is missing, so pak2 is not reached; were it mounted, its a.txt would win over pak0's.
TEST_F(PakTest, ArchivesAfterAGapInTheNumbersAreNotMounted) {
    Pak(0, {{"a.txt", "pak0"}});
    Pak(2, {{"a.txt", "pak2"}, {"b.txt", "pak2"}});
    Boot();
    EXPECT_EQ(Load("a.txt"), "pak0");
    EXPECT_EQ(Load("b.txt"), "<none>");
}

// A null buffer means "not there", so a file of no bytes must still give a real buffer, with
// length 0.
TEST_F(PakTest, EmptyFileIsLentAsABuffer) {
    Pak(0, {{"empty.cfg", ""}});
    Boot();
    int length = -1;
    byte *buffer = engine().pfnLoadFileForMe(const_cast<char *>("empty.cfg"), &length);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(sv().LentBuffers().size(), 1u);
    engine().pfnFreeFile(buffer);
}

// ---- Malformed archives: a real engine stops on them ----

std::string Int32(uint32_t v) {
    // Lowest byte first whatever the host's byte order: 12 becomes 0C 00 00 00.
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// 56 bytes of name padded with zeros, then offset and length, 64 in all. A 56-character name fills
// the field and leaves no ending zero, which one case below relies on.
std::string Entry(const std::string &name, uint32_t offset, uint32_t length) {
    std::string e(56, '\0');
    std::memcpy(&e[0], name.data(), std::min<size_t>(name.size(), 56));
    return e + Int32(offset) + Int32(length);
}

// The bytes are a std::string because they hold zeros, where a C string would end.
struct BadPakCase {
    const char *what;
    std::string bytes;
    const char *reason;
};
void PrintTo(const BadPakCase &c, std::ostream *os) { *os << c.what; }

class BadPakTest : public PakTest, public ::testing::WithParamInterface<BadPakCase> {};

// Two of the archives name a.txt themselves, so getting "loose" shows that nothing of theirs is
// served.
TEST_P(BadPakTest, IsAFaultAndServesNothing) {
    const BadPakCase &c = GetParam();
    fs::create_directories(game);
    std::ofstream(game / "pak0.pak", std::ios::binary) << c.bytes;
    Loose("a.txt", "loose");
    Boot();
    EXPECT_EQ(Load("a.txt"), "loose");
    EXPECT_THAT(TakeFaults(), ElementsAre(HasSubstr(c.reason)));
}

// The header is 12 bytes, so offset 12 puts the directory right after it. Each case breaks one
// rule: with one entry the file is 76 bytes, and data at 12 of length 100 would end at 112.
// 0xFFFFFFFF is -1 as a signed length.
INSTANTIATE_TEST_SUITE_P(
    Archives, BadPakTest,
    ::testing::Values(
        BadPakCase{"short", "PACK", "shorter than a header"},
        BadPakCase{"wrong magic", "KCAP" + Int32(12) + Int32(0), "not a packfile"},
        BadPakCase{"directory past the end", "PACK" + Int32(12) + Int32(64), "directory lies outside the file"},
        BadPakCase{"directory of part of an entry", "PACK" + Int32(12) + Int32(10) + std::string(10, '\0'),
                   "not a multiple of 64"},
        BadPakCase{"entry past the end", "PACK" + Int32(12) + Int32(64) + Entry("a.txt", 12, 100),
                   "entry \"a.txt\" lies outside the file"},
        BadPakCase{"negative length", "PACK" + Int32(12) + Int32(64) + Entry("a.txt", 12, 0xFFFFFFFFu),
                   "lies outside the file"},
        BadPakCase{"name without its end", "PACK" + Int32(12) + Int32(64) + Entry(std::string(56, 'x'), 12, 0),
                   "entry name without its end"}));

// 55 characters and the ending zero fill the 56-byte field.
TEST(PakFormat, NamesMustFitAnEntry) {
    std::string archive, error;
    EXPECT_TRUE(sandbox::BuildPak({{std::string(55, 'n'), "x"}}, &archive, &error)) << error;
    EXPECT_FALSE(sandbox::BuildPak({{std::string(56, 'n'), "x"}}, &archive, &error));
    EXPECT_FALSE(sandbox::BuildPak({{"", "x"}}, &archive, &error));
}

// ---- Lent buffers ----

TEST_F(PakTest, BufferNotGivenBackIsAFault) {
    Pak(0, {{"a.txt", "twelve bytes"}});
    Boot();
    int length = 0;
    byte *buffer = engine().pfnLoadFileForMe(const_cast<char *>("a.txt"), &length);
    ASSERT_NE(buffer, nullptr);
    sv().CheckLentBuffers();
    EXPECT_THAT(TakeFaults(),
                ElementsAre(HasSubstr("buffer of 12 bytes lent by pfnLoadFileForMe was never given back")));
    // The check also clears the list, so a lost buffer is reported once.
    EXPECT_TRUE(sv().LentBuffers().empty());
}

TEST_F(PakTest, BufferGivenBackTwiceOrNeverLentIsAFault) {
    Pak(0, {{"a.txt", "text"}});
    Boot();
    int length = 0;
    byte *buffer = engine().pfnLoadFileForMe(const_cast<char *>("a.txt"), &length);
    ASSERT_NE(buffer, nullptr);
    // A wrong pointer must not end the real loan: the next call is accepted, and only the third, a
    // repeat, is the second fault.
    engine().pfnFreeFile(buffer + 1);
    engine().pfnFreeFile(buffer);
    engine().pfnFreeFile(buffer);
    std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 2u);
    for (const std::string &fault : faults)
        EXPECT_THAT(fault, HasSubstr("pfnFreeFile given a buffer the engine did not lend"));
}

// ---- The game directory's name ----

TEST_F(PakTest, GameDirIsWrittenAsConfigured) {
    for (const char *name : {"valve", "C:\\Games\\hlds\\valve", "/srv/hlds/valve/"}) {
        options.gameDirName = name;
        Boot();
        char buffer[128];
        // Filled with 'x' so that the comparison passes only if the engine writes the ending zero
        // itself.
        std::memset(buffer, 'x', sizeof(buffer));
        engine().pfnGetGameDir(buffer);
        EXPECT_STREQ(buffer, name);
        EXPECT_TRUE(TakeFaults().empty());
        // Destroyed here because Boot would otherwise build the next server while this one still
        // lives.
        server.reset();
    }
}

TEST_F(PakTest, OverlongGameDirFillsTheBufferAndIsAFault) {
    options.gameDirName = std::string(200, 'g');
    Boot();
    // Eight bytes more than the 128 the engine may fill, to catch a write past them. The full
    // buffer has no ending zero, so it is compared by length.
    char buffer[136];
    std::memset(buffer, 'x', sizeof(buffer));
    engine().pfnGetGameDir(buffer);
    EXPECT_EQ(std::string(buffer, 128), std::string(128, 'g'));
    EXPECT_EQ(std::string(buffer + 128, 8), std::string(8, 'x')) << "nothing past the 128 characters";
    EXPECT_THAT(TakeFaults(), ElementsAre(HasSubstr("overruns the 128-character buffer")));
}

// ---- The sample game directory ----

TEST(SampleGame, ArchiveMatchesItsSources) {
    const fs::path sample = fs::path(QUORBEX_SOURCE_DIR) / "sandbox/gamedir";
    const fs::path sources = sample / "sources/pak0";
    std::vector<sandbox::PakFile> files;
    for (const auto &entry : fs::recursive_directory_iterator(sources))
        if (entry.is_regular_file())
            files.push_back({fs::relative(entry.path(), sources).generic_string(), ReadFile(entry.path().string())});
    // Directory iteration has no fixed order, and the archive's bytes depend on the order of its
    // files.
    std::sort(files.begin(), files.end(),
              [](const sandbox::PakFile &a, const sandbox::PakFile &b) { return a.name < b.name; });
    std::string archive, error;
    ASSERT_TRUE(sandbox::BuildPak(files, &archive, &error)) << error;
    // EXPECT_TRUE rather than EXPECT_EQ, which would print both binary archives on failure.
    EXPECT_TRUE(archive == ReadFile((sample / "valve/pak0.pak").string()))
        << "rebuild with tools/makepak.py sandbox/gamedir/valve/pak0.pak sandbox/gamedir/sources/pak0";

    std::vector<sandbox::PakEntry> entries;
    ASSERT_TRUE(sandbox::ReadPakDirectory((sample / "valve/pak0.pak").string(), &entries, &error)) << error;
    std::vector<std::string> names;
    for (const sandbox::PakEntry &e : entries) names.push_back(e.name);
    // A file added to the sources must be added here too, in sorted order.
    EXPECT_THAT(names, ElementsAre("maps/test.bsp", "scripts/quorbex.txt", "sound/quorbex/beep.wav"));
}

}  // namespace
}  // namespace tests
