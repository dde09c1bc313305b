// A fresh sandbox with a freshly loaded copy of the plugin for each test. A fault that the
// sandbox records fails the test unless the test takes it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../../sandbox/sandbox.h"

namespace tests {

std::string PluginPath();
std::string FixturePath(const std::string &relative);
std::string ReadFile(const std::string &path);
// A text file as a program of the platform reads it: on Windows its "\r\n" line ends read as "\n".
std::string ReadTextFile(const std::string &path);
// A fresh, empty folder for the test's own files.
std::string TempDir();
std::vector<std::string> Lines(const std::string &text);
// The output routines' rule for a text over 1023 characters: it keeps at most 1022, cut
// between UTF-8 characters, and ends with a line end. A shorter text is as it is.
std::string CutLine(const std::string &text);

class SandboxTest : public ::testing::Test {
protected:
    // Tests may change the options before Start().
    sandbox::Options options;
    std::unique_ptr<sandbox::Server> server;

    // Builds the server, loads the plugin and the small room map.
    void Start(bool loadMap = true);
    void TearDown() override;

    sandbox::Server &sv() { return *server; }
    // A console line, and what the console showed for it.
    std::string Run(const std::string &line);
    edict_t *ConnectLocal(const std::string &name = "Dev") { return sv().Connect(name, "loopback"); }
    // Runs frames until two in a row bring no chat line and no beam: what the plugin holds for a
    // loopback local player has gone out (it sends a packet's share each frame; the first frame
    // after a command run outside a frame may bring nothing, the command having filled the
    // packet at once). Gives the frames run.
    int Deliver(int maxFrames = 10000);
    // Every fault recorded so far, taken so that TearDown does not fail on them.
    std::vector<std::string> TakeFaults() { return sv().Records().TakeFaults(); }
};

#if !defined(_WIN32)
// Runs body in a child process (a fork of this one, server and plugin included) and gives what
// the child reported; the test fails unless the child ends normally with status 0.
std::string InChild(const std::function<std::string()> &body);
#endif

// A test that runs in a fresh folder of its own (the current directory, `root`), as a real
// server runs beside its game directory; the test makes the game directory and starts.
class ServerFolderTest : public SandboxTest {
protected:
    std::filesystem::path root, previous;
    void SetUp() override;
    void TearDown() override;
};

// A started server in a fresh folder holding the game directory "valve" (with valve/maps and a
// loose valve/readme.txt).
class GameDirTest : public ServerFolderTest {
protected:
    void SetUp() override;
};

}  // namespace tests
