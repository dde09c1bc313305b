// The quorbex-sandbox program driven as a user drives it from a script or a pipe.
#include <gmock/gmock.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/fixture.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace tests {
namespace {

#if defined(QUORBEX_SANDBOX_PROGRAM)

struct RunResult {
    int status;
    std::string output;
};

// Runs the program with the script's lines on standard input; the result is its exit status.
// Frames run only when the script says so (--step), so that the output is the same every run.
RunResult RunSandbox(const std::string &script, const std::string &options = "--no-startup") {
    std::string dir = TempDir();
    std::string input = dir + "/input.txt";
    std::ofstream(input, std::ios::binary) << script;
    std::string command =
        std::string("\"") + QUORBEX_SANDBOX_PROGRAM + "\" --step " + options + " < \"" + input + "\" 2>&1";
#if defined(_WIN32)
    // cmd.exe /c drops the outermost pair of quotes of a line that holds several quoted words.
    command = "\"" + command + "\"";
#endif
    RunResult result{-1, ""};
    FILE *pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) result.output.append(buffer, n);
    int status = pclose(pipe);
#if defined(_WIN32)
    result.status = status;  // the exit code of the command itself
#else
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
    return result;
}

TEST(ConsoleProgram, RunsPipedLinesAndEndsWithStatusZero) {
    RunResult r = RunSandbox(
        "hook_alert 1\n"
        "alert 3 careful there\n"
        "hook_alert\n"
        "connect Bob 10.0.0.2:27005\n"
        "status\n"
        "no_such_thing\n"
        "meta list\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("Quorbex: plugin attaching\n"));
    EXPECT_THAT(r.output, HasSubstr("[chat to 1] ALERT MESSAGE (at_warning): careful there\n"));
    EXPECT_THAT(r.output, HasSubstr("\"hook_alert\" is \"1\"\n"));
    EXPECT_THAT(r.output, HasSubstr("#2 \"Bob\" 10.0.0.2:27005"));
    EXPECT_THAT(r.output, HasSubstr("Unknown command: no_such_thing\n"));
    EXPECT_THAT(r.output, HasSubstr(" [ 1] Quorbex "));
}

TEST(ConsoleProgram, QuitStopsBeforeTheRestAndTheStartupTourRuns) {
    RunResult r = RunSandbox("echo before\nquit\necho after\n", "");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("---- Quorbex sandbox: a tour ----"));
    EXPECT_THAT(r.output, HasSubstr("before\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("after\n")));
}

TEST(ConsoleProgram, ARecordedFaultGivesANonZeroStatus) {
    // A model precached after the map has spawned is a fatal engine error: on a level without
    // items, a weapon spawned later needs a model nobody precached.
    RunResult r = RunSandbox("spawn weapon_crowbar origin \"0 0 0\"\n",
                             "--no-startup --map \"" + FixturePath("console/bare.map") + "\"");
    EXPECT_NE(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("[FAULT] "));
}

TEST(ConsoleProgram, DedicatedServerHasNoLocalPlayer) {
    RunResult r = RunSandbox("traceline\nstatus\n", "--no-startup --dedicated");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_THAT(r.output, HasSubstr("traceline: only works from a local client console\n"));
    EXPECT_THAT(r.output, Not(HasSubstr("(local)")));
}

#if !defined(_WIN32)
size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Without --step the server runs in real time between the lines: a second after asearch, with
// nothing more typed, every beam has been shown and the game's clock has moved on.
TEST(ConsoleProgram, FramesGoOnInRealTimeBetweenTheLines) {
    RunResult stepped = RunSandbox("asearch 600\nframe 50\n");
    ASSERT_EQ(stepped.status, 0) << stepped.output;
    const size_t beams = Count(stepped.output, "[beam] ");
    ASSERT_GT(beams, 38u);  // more than a packet's share

    std::string command = std::string("(printf 'asearch 600\\n'; sleep 1; printf 'status\\n') | \"") +
                          QUORBEX_SANDBOX_PROGRAM + "\" --no-startup --fps 100 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    const size_t statusLine = output.find("map: sample, time ");
    ASSERT_NE(statusLine, std::string::npos) << output;
    EXPECT_EQ(Count(output.substr(0, statusLine), "[beam] "), beams);
    EXPECT_GE(std::atof(output.c_str() + statusLine + 18), 1.5);  // a hundred frames of 0.01 s and more
}
#endif

TEST(ConsoleProgram, SnapshotDrawsTheLevelTheEntitiesAndTheBeamsSent) {
    std::string picture = TempDir() + "/tour.svg";
    RunResult r = RunSandbox("asearch 600\nframe 10\n", "--no-startup --snapshot \"" + picture + "\"");
    EXPECT_EQ(r.status, 0) << r.output;
    std::string svg = ReadFile(picture);
    EXPECT_EQ(svg.rfind("<svg ", 0), 0u);
    EXPECT_THAT(svg, HasSubstr("<polygon points="));           // brushes
    EXPECT_THAT(svg, HasSubstr(">monster_scientist</text>"));  // an entity with its class name
    EXPECT_THAT(svg, HasSubstr(">Player</text>"));             // the local player
    EXPECT_THAT(svg, HasSubstr("stroke=\"#00ff00\""));         // the green boxes asearch sent
    EXPECT_THAT(svg, HasSubstr("stroke=\"#ff0000\""));         // the red eye beam of the player
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
}

#endif

}  // namespace
}  // namespace tests
