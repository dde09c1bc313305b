#include "fixture.h"

#include <unistd.h>
#if !defined(_WIN32)
#include <sys/wait.h>
#endif

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tests {

namespace {

// Each stage of a test process is written to standard error (unbuffered) as it begins, so that
// a process that dies names the stage it died in: the test, its teardown (the plugin's unload),
// or the end of the process (main's return, the static destructors, then the system's exit).
void Stage(const char *what) { std::fprintf(stderr, "[stage] %s\n", what); }

// Constructed before every other static object, so destroyed after them all; silent in a run
// that only lists the tests.
struct LastDestructor {
    bool armed = false;
    ~LastDestructor() {
        if (armed) Stage("exit: static destructors done; the runtime and the system end the process");
    }
};
LastDestructor lastDestructor __attribute__((init_priority(101)));

class StageReporter : public ::testing::EmptyTestEventListener {
    void OnTestProgramStart(const ::testing::UnitTest &) override { lastDestructor.armed = true; }
    void OnTestStart(const ::testing::TestInfo &) override { Stage("test: set-up and body"); }
    void OnTestEnd(const ::testing::TestInfo &) override { Stage("test ended"); }
    void OnTestProgramEnd(const ::testing::UnitTest &) override {
        Stage("exit: main's return and the static destructors");
    }
};

const bool stageReporterAdded = (::testing::UnitTest::GetInstance()->listeners().Append(new StageReporter), true);

}  // namespace

std::string PluginPath() { return QUORBEX_PLUGIN_PATH; }

std::string FixturePath(const std::string &relative) {
    return std::string(QUORBEX_SOURCE_DIR) + "/tests/fixtures/" + relative;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ReadTextFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

// One folder for this test process, so that runs by other users or in other lanes at the same
// time never share a folder; it is removed when the process ends.
struct ProcessTempRoot {
    std::filesystem::path path;
    ProcessTempRoot() : path(std::filesystem::temp_directory_path() / ("quorbex-tests-" + std::to_string(getpid()))) {}
    ~ProcessTempRoot() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::filesystem::path &TempRoot() {
    static ProcessTempRoot root;
    return root.path;
}

}  // namespace

std::string TempDir() {
    namespace fs = std::filesystem;
    const ::testing::TestInfo *info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    for (char &c : name)
        if (c == '/') c = '_';
    fs::path dir = TempRoot() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir.string();
}

std::vector<std::string> Lines(const std::string &text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

std::string CutLine(const std::string &text) {
    if (text.size() <= 1023) return text;
    size_t cut = 1022;
    for (int i = 0; i < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++i) --cut;
    return text.substr(0, cut) + "\n";
}

void SandboxTest::Start(bool loadMap) {
    server = std::make_unique<sandbox::Server>(options);
    ASSERT_TRUE(server->LoadPlugin(PluginPath())) << server->Records().TakeConsole();
    if (loadMap) {
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map"))) << server->Records().TakeConsole();
    }
    server->Records().TakeConsole();
    server->Records().TakeHostLog();
}

void SandboxTest::TearDown() {
    if (!server) return;
    Stage("teardown: the sandbox's checks and the plugin's unload");
    server->CheckLentBuffers();  // a file buffer still lent when the test ends is a fault
    std::vector<std::string> faults = server->Records().TakeFaults();
    server.reset();
    for (const std::string &fault : faults) ADD_FAILURE() << "sandbox fault: " << fault;
}

std::string SandboxTest::Run(const std::string &line) {
    sv().Records().TakeConsole();
    sv().Exec(line);
    return sv().Records().TakeConsole();
}

int SandboxTest::Deliver(int maxFrames) {
    for (int frames = 1, empty = 0; frames <= maxFrames; ++frames) {
        const size_t before = sv().Records().Chat().Total() + sv().Records().Beams().Total();
        sv().RunFrames(1);
        empty = sv().Records().Chat().Total() + sv().Records().Beams().Total() == before ? empty + 1 : 0;
        if (empty == 2) return frames;
    }
    ADD_FAILURE() << "the plugin still sent after " << maxFrames << " frames";
    return maxFrames;
}

#if !defined(_WIN32)
std::string InChild(const std::function<std::string()> &body) {
    int fds[2];
    if (pipe(fds) != 0) {
        ADD_FAILURE() << "pipe failed";
        return "";
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string report = body();
        const ssize_t written = write(fds[1], report.data(), report.size());
        _exit(written == static_cast<ssize_t>(report.size()) ? 0 : 1);
    }
    close(fds[1]);
    std::string report;
    char chunk[4096];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof(chunk))) > 0;) report.append(chunk, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status << ": " << report;
    return report;
}
#endif

void ServerFolderTest::SetUp() {
    root = TempDir();
    previous = std::filesystem::current_path();
    std::filesystem::current_path(root);
}

void ServerFolderTest::TearDown() {
    SandboxTest::TearDown();
    std::filesystem::current_path(previous);
}

void GameDirTest::SetUp() {
    namespace fs = std::filesystem;
    ServerFolderTest::SetUp();
    fs::create_directories(root / "valve" / "maps");
    std::ofstream(root / "valve" / "readme.txt") << "loose";
    options.gameDirPath = (root / "valve").string();
    Start();
}

}  // namespace tests
