// What differs between the platforms a server runs on, checked on each lane.
#include <gtest/gtest.h>

#include "support/fixture.h"

namespace qt {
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

}  // namespace
}  // namespace qt
