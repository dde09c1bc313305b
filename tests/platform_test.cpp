// What differs between the platforms a server runs on, checked on each lane.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "support/fixture.h"

namespace tests {
namespace {

class PlatformTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
};

// The log file is a text file of the platform: a Windows server's has "\r\n" line ends, as
// every Windows text file does, a Linux server's "\n". Texts that carry several line ends, or
// none, keep them all.
TEST_F(PlatformTest, TheLogFileHasThePlatformsLineEnds) {
    std::string path = TempDir() + "/q.log";
    Run("logfile \"" + path + "\"");
    Run("hook_alert 1");
    sv().GameAlert(at_console, "two\n");
    sv().GameAlert(at_console, "none");
    Run("locate");
#if defined(_WIN32)
    const std::string expected =
        "QUORBEX (HUD): ALERT MESSAGE (at_console): two\r\n\r\n"
        "QUORBEX (HUD): ALERT MESSAGE (at_console): none\r\n"
        "QUORBEX (console): locate: only works from a local client console\r\n";
#else
    const std::string expected =
        "QUORBEX (HUD): ALERT MESSAGE (at_console): two\n\n"
        "QUORBEX (HUD): ALERT MESSAGE (at_console): none\n"
        "QUORBEX (console): locate: only works from a local client console\n";
#endif
    EXPECT_EQ(ReadFile(path), expected);
}

// The host's loader (dlopen or LoadLibrary) refuses a file that is no library with one error
// line that gives the system's reason, and the server goes on without a plugin.
TEST(PlatformLoader, AFileThatIsNoLibraryIsRefusedWithTheSystemsReason) {
    std::string path = TempDir() + "/not_a_library.txt";
    std::ofstream(path, std::ios::binary) << "just text\n";
    sandbox::Server server{sandbox::Options()};
    EXPECT_FALSE(server.LoadPlugin(path));
    EXPECT_FALSE(server.PluginLoaded());
    std::string console = server.Records().TakeConsole();
    std::string prefix = "[META] error: Failed to dlopen " + path + ": ";
    ASSERT_EQ(console.compare(0, prefix.size(), prefix), 0) << console;
    EXPECT_GT(console.size(), prefix.size() + 1) << "no reason given: " << console;
    EXPECT_EQ(std::count(console.begin(), console.end(), '\n'), 1) << console;
    EXPECT_TRUE(server.Records().TakeFaults().empty());
}

}  // namespace
}  // namespace tests
