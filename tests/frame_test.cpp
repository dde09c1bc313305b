// Loading, the version handshake, attach and detach gates, the hook tables and registration.
#include <gmock/gmock.h>

#include <cstring>
#include <regex>

#include "../src/entry/commands.h"
#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace tests {
namespace {

// Adds no SetUp that starts a server, so a test can change the options first. They have to be set
// before the server is built from them.
class FrameTest : public SandboxTest {};

// The plugin's lines on the console, without the host's own "[META]" lines.
std::vector<std::string> PluginLines(const std::string &console) {
    std::vector<std::string> out;
    // With a start position of 0, rfind matches only at the head of the line, so a line that
    // merely contains "[META]" further in is kept.
    for (const std::string &line : Lines(console))
        if (line.rfind("[META]", 0) != 0) out.push_back(line);
    return out;
}

// One host version and the answer to it. The two lists hold the handshake lines only; the attach
// line of an accepted plugin is added by the test, which is why "5:10" has both lists empty.
struct HandshakeCase {
    const char *hostVersion;
    bool accepted;
    std::vector<std::string> console;  // lines the host printed through pfnLogConsole
    std::vector<std::string> hostLog;  // lines of the host's log
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// HandshakeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const HandshakeCase &c, std::ostream *os) { *os << "host version " << c.hostVersion; }

// A printf format whose single %s takes the host's version as the host wrote it. The plugin's own
// 5:10 is part of the text.
const char kMismatch[] = "Quorbex: meta-interface version mismatch (metamod: %s, Quorbex: 5:10)";
const char kTooOld[] = "metamod version is too old for this plugin; update metamod";
const char kIncompatible[] =
    "metamod version is incompatible with this plugin; please find a newer version of this plugin";

// Fills the host's text in unchanged, so "5:010" stays "5:010" in the expected line. snprintf
// would cut a longer result at 255 characters; the versions used here stay far below that.
std::string Mismatch(const char *host) {
    char line[256];
    std::snprintf(line, sizeof(line), kMismatch, host);
    return line;
}

// The host's log line of Quorbex's attach: its description and name, version and date (both the
// build's date, read from the record the plugin gave), author.
std::string LoadedLine(const sandbox::Server &server) {
    const std::string date = server.Plugin().info->date;
    return "[META] dll: Loaded plugin 'Quorbex': Quorbex v" + date + " " + date + ", The Quorbex developers";
}

class HandshakeTest : public FrameTest, public ::testing::WithParamInterface<HandshakeCase> {};

TEST_P(HandshakeTest, AnswersEachHostVersion) {
    const HandshakeCase &c = GetParam();
    options.interfaceVersion = c.hostVersion;
    server = std::make_unique<sandbox::Server>(options);
    EXPECT_EQ(sv().LoadPlugin(PluginPath()), c.accepted);
    std::vector<std::string> console = PluginLines(sv().Records().TakeConsole());
    std::vector<std::string> log = sv().Records().TakeHostLog();
    // Lines of the handshake come before the attach lines, which only an accepted plugin writes,
    // the host's own line of the attach last.
    std::vector<std::string> wantConsole = c.console, wantLog = c.hostLog;
    if (c.accepted) {
        wantConsole.push_back("Quorbex: plugin attaching");
        wantLog.push_back("[QUORBEX] Quorbex: plugin attaching");
        wantLog.push_back(LoadedLine(sv()));
    }
    EXPECT_THAT(console, ElementsAreArray(wantConsole));
    EXPECT_THAT(log, ElementsAreArray(wantLog));
}

// The major number decides first: 4:20 is too old although 20 is more than 10, and 6:0 is
// incompatible although 0 is less. Within major 5, 9 is refused and 13 accepted. "5:010" has the
// same numbers as 5:10 but another text, so it is accepted with a mismatch line. "metamod" holds
// no number and counts as too old.
INSTANTIATE_TEST_SUITE_P(
    Versions, HandshakeTest,
    ::testing::Values(HandshakeCase{"5:10", true, {}, {}},
                      HandshakeCase{"5:13", true, {Mismatch("5:13")}, {"[QUORBEX] " + Mismatch("5:13")}},
                      HandshakeCase{"5:010", true, {Mismatch("5:010")}, {"[QUORBEX] " + Mismatch("5:010")}},
                      HandshakeCase{"5:9",
                                    false,
                                    {Mismatch("5:9"), kTooOld},
                                    {"[QUORBEX] " + Mismatch("5:9"), std::string("[QUORBEX] ERROR: ") + kTooOld}},
                      HandshakeCase{"4:20",
                                    false,
                                    {Mismatch("4:20"), kTooOld},
                                    {"[QUORBEX] " + Mismatch("4:20"), std::string("[QUORBEX] ERROR: ") + kTooOld}},
                      HandshakeCase{"6:0",
                                    false,
                                    {Mismatch("6:0"), kIncompatible},
                                    {"[QUORBEX] " + Mismatch("6:0"), std::string("[QUORBEX] ERROR: ") + kIncompatible}},
                      HandshakeCase{"metamod",
                                    false,
                                    {Mismatch("metamod"), kTooOld},
                                    {"[QUORBEX] " + Mismatch("metamod"), std::string("[QUORBEX] ERROR: ") + kTooOld}}));

TEST_F(FrameTest, InformationRecordDescribesThePlugin) {
    options.interfaceVersion = "5:10";
    Start(false);
    const plugin_info_t *info = sv().Plugin().info;
    // Stops the test here if there is no record, because the lines below read through the pointer.
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->ifvers, "5:10");
    EXPECT_STREQ(info->name, "Quorbex");
    EXPECT_STREQ(info->logtag, "QUORBEX");
    // Version and date must be the same text, so the pattern below checks both.
    EXPECT_STREQ(info->version, info->date);
    // regex_match must cover the whole string. The form is that of the standard __DATE__ macro: a
    // day below 10 is padded with a blank, so two blanks follow the month.
    EXPECT_TRUE(std::regex_match(info->date, std::regex("(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                        "( [1-9]|[12][0-9]|3[01]) [0-9]{4}")))
        << info->date;
    // These two limits are what AttachTest and DetachTest try out: loading is refused later than
    // PT_CHANGELEVEL, unloading later than PT_ANYTIME.
    EXPECT_EQ(info->loadable, PT_CHANGELEVEL);
    EXPECT_EQ(info->unloadable, PT_ANYTIME);
}

TEST_F(FrameTest, RefusedQueryStillStoresTheRecord) {
    // A host that refuses the plugin still got its record: the sandbox's host reports a query
    // that hands over none as a fault, so a refused load without faults shows it was handed over.
    options.interfaceVersion = "6:0";
    server = std::make_unique<sandbox::Server>(options);
    EXPECT_FALSE(sv().LoadPlugin(PluginPath()));
    EXPECT_TRUE(sv().Records().Faults().Entries().empty());
}

struct AttachCase {
    PLUG_LOADTIME now;
    bool attached;
};
void PrintTo(const AttachCase &c, std::ostream *os) { *os << "load time " << c.now; }

class AttachTest : public FrameTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachTest, AttachesOnlyUpToChangelevel) {
    options.interfaceVersion = "5:10";
    options.loadTime = GetParam().now;
    server = std::make_unique<sandbox::Server>(options);
    EXPECT_EQ(sv().LoadPlugin(PluginPath()), GetParam().attached);
    std::vector<std::string> console = PluginLines(sv().Records().TakeConsole());
    std::vector<std::string> log = sv().Records().TakeHostLog();
    if (GetParam().attached) {
        EXPECT_THAT(console, ElementsAre("Quorbex: plugin attaching"));
        EXPECT_THAT(log, ElementsAre("[QUORBEX] Quorbex: plugin attaching", LoadedLine(sv())));
        EXPECT_EQ(sv().Commands().size(), 21u);
    } else {
        EXPECT_THAT(console, ElementsAre("Quorbex: plugin NOT attaching (can't load plugin right now)"));
        EXPECT_THAT(log, ElementsAre("[QUORBEX] ERROR: Quorbex: plugin NOT attaching (can't load plugin right now)"));
        EXPECT_TRUE(sv().Commands().empty());
        EXPECT_EQ(sv().FindCvar("hook_dispatch"), nullptr);
    }
}

// PT_CHANGELEVEL is the last moment accepted and PT_ANYTIME the first refused, so the cases stand
// on both sides of the limit.
INSTANTIATE_TEST_SUITE_P(LoadTimes, AttachTest,
                         ::testing::Values(AttachCase{PT_STARTUP, true}, AttachCase{PT_CHANGELEVEL, true},
                                           AttachCase{PT_ANYTIME, false}, AttachCase{PT_ANYPAUSE, false}));

struct DetachCase {
    PLUG_LOADTIME now;
    PL_UNLOAD_REASON reason;
    bool detached;
};
void PrintTo(const DetachCase &c, std::ostream *os) { *os << "unload time " << c.now << " reason " << c.reason; }

class DetachTest : public FrameTest, public ::testing::WithParamInterface<DetachCase> {};

TEST_P(DetachTest, RefusesOnlyAtAnyPauseUnlessForced) {
    Start(false);
    // Drops the host log written while loading, so that the log read after the unload holds only
    // what the unload wrote.
    sv().Records().TakeHostLog();
    EXPECT_EQ(sv().UnloadPlugin(GetParam().now, GetParam().reason), GetParam().detached);
    std::vector<std::string> console = PluginLines(sv().Records().TakeConsole());
    std::vector<std::string> log = sv().Records().TakeHostLog();
    if (GetParam().detached) {
        // A detach that succeeds says nothing; only a refusal writes a line.
        EXPECT_TRUE(console.empty());
        EXPECT_TRUE(log.empty());
        EXPECT_FALSE(sv().PluginLoaded());
    } else {
        EXPECT_THAT(console, ElementsAre("Quorbex: plugin NOT detaching (can't unload plugin right now)"));
        EXPECT_THAT(log, ElementsAre("[QUORBEX] ERROR: Quorbex: plugin NOT detaching (can't unload plugin right now)"));
        EXPECT_TRUE(sv().PluginLoaded());
    }
}

// The reason counts only at PT_ANYPAUSE: PNL_COMMAND and PNL_RELOAD are refused there,
// PNL_CMD_FORCED goes through. At the earlier moments each listed reason is accepted.
INSTANTIATE_TEST_SUITE_P(
    UnloadTimes, DetachTest,
    ::testing::Values(DetachCase{PT_NEVER, PNL_COMMAND, true}, DetachCase{PT_STARTUP, PNL_INI_DELETED, true},
                      DetachCase{PT_CHANGELEVEL, PNL_FILE_NEWER, true}, DetachCase{PT_ANYTIME, PNL_COMMAND, true},
                      DetachCase{PT_ANYPAUSE, PNL_COMMAND, false}, DetachCase{PT_ANYPAUSE, PNL_RELOAD, false},
                      DetachCase{PT_ANYPAUSE, PNL_CMD_FORCED, true}));

// Treats a struct of function pointers as a row of pointer-sized slots and returns the zero-based
// indexes of those that are not null, in ascending order. The count must not exceed the slots the
// struct has, or the loop reads past its end.
std::vector<size_t> SetSlots(const void *table, size_t slots) {
    std::vector<size_t> set;
    const char *bytes = static_cast<const char *>(table);
    for (size_t i = 0; i < slots; ++i) {
        void *p;
        // Copying the bytes avoids reading a function pointer through an lvalue of another type.
        // With 8-byte pointers, slot 2 is bytes 16 to 23.
        std::memcpy(&p, bytes + i * sizeof(void *), sizeof(void *));
        if (p != nullptr) set.push_back(i);
    }
    return set;
}

TEST_F(FrameTest, HookTablesHoldExactlyTheObservedSlots) {
    Start(false);
    const sandbox::PluginSlot &p = sv().Plugin();
    // Spawn, Think, Use, Touch, Blocked, KeyValue, Save, Restore, SetAbsBox, ClientConnect,
    // ClientDisconnect, ServerDeactivate, StartFrame, UpdateClientData.
    EXPECT_THAT(SetSlots(&p.dllHooks, DLL_FUNCTIONS_SLOTS), ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 15, 16, 22, 25, 38));
    // AlertMessage, MessageBegin, MessageEnd and the eight writers.
    EXPECT_THAT(SetSlots(&p.engineHooks, ENGINE_FUNCS_SLOTS), ElementsAre(46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 61));
    // After the call: ClientPutInServer, when a client begins to hear what it is sent.
    EXPECT_THAT(SetSlots(&p.dllPostHooks, DLL_FUNCTIONS_SLOTS), ElementsAre(18));
    EXPECT_THAT(SetSlots(&p.enginePostHooks, ENGINE_FUNCS_SLOTS), ElementsAre());
    // The table-query record: GetEntityAPI2, GetEntityAPI2_Post and GetEngineFunctions only.
    EXPECT_THAT(SetSlots(&p.metaFunctions, sizeof(META_FUNCTIONS) / sizeof(void *)), ElementsAre(2, 3, 6));
}

// The twelve commands and the seven variables keep their order; the developer tools follow them.
TEST_F(FrameTest, RegistersTheTwelveCommandsAndTheToolsThenTheVariablesInOrder) {
    Start(false);
    std::vector<std::string> names;
    // Copied into strings so that the comparison below is by text and not by pointer.
    for (const char *name : sv().Plugin().commands) names.push_back(name);
    EXPECT_THAT(names, ElementsAre("listent", "printent", "search", "asearch", "traceline", "tracehull", "tracetexture",
                                   "pointcontents", "locate", "teleport", "dumpglobals", "extract", "getpos", "aiment",
                                   "countents", "godmode", "noclipmode", "findent", "setent", "watchent", "useent"));
    // The engine records each registration as it arrives: name, default, flags, value, next.
    std::vector<std::string> plugin(sv().CvarRegistrations().end() - 8, sv().CvarRegistrations().end());
    // Only the last eight registrations are compared, so variables registered earlier do not
    // matter. A default of "" is recorded with the value 0, as "0" is.
    EXPECT_THAT(
        plugin,
        ElementsAre("hook_dispatch \"0\" flags 8 value 0 next null", "hook_network \"0\" flags 8 value 0 next null",
                    "hook_alert \"0\" flags 8 value 0 next null", "hook_messages \"\" flags 8 value 0 next null",
                    "logfile \"\" flags 8 value 0 next null", "iaintnocheater \"0\" flags 8 value 0 next null",
                    "iaintnobirdie \"0\" flags 8 value 0 next null", "hook_filter \"\" flags 8 value 0 next null"));
    // Commands come before variables: the first variable follows the last command.
    EXPECT_LT(sv().RegistrationOrder().rfind("command useent"), sv().RegistrationOrder().find("cvar hook_dispatch"));
}

// The engine refuses a command under a name of its own (and runs its own), so no command of the
// plugin may take one: each registered name, and each row of the registry, against the engine's.
TEST_F(FrameTest, NoCommandTakesANameTheEngineHas) {
    Start(false);
    ASSERT_EQ(sv().Plugin().commands.size(), 21u);
    for (const char *name : sv().Plugin().commands) EXPECT_FALSE(sandbox::IsEngineCommand(name)) << name;
// QUORBEX_COMMANDS applies this macro to each row of the registry. Only the name is used, but the
// parameters must match the columns of a row.
#define QT_ENGINE_NAME_ROW(name, usage, help, handler) EXPECT_FALSE(sandbox::IsEngineCommand(name)) << name;
    QUORBEX_COMMANDS(QT_ENGINE_NAME_ROW)
#undef QT_ENGINE_NAME_ROW
    EXPECT_TRUE(sandbox::IsEngineCommand("god"));
    // The lookup ignores case. These two positive checks also show that it can answer true at all;
    // if it never did, the checks above would pass without proving anything.
    EXPECT_TRUE(sandbox::IsEngineCommand("NOCLIP"));
}

TEST_F(FrameTest, ConsoleVariablesAreReadAtEachUse) {
    Start(false);
    EXPECT_EQ(Run("hook_alert"), "\"hook_alert\" is \"0\"\n");
    // Set after the plugin has attached: a value read once at attach would still be 0, and the
    // alert below would not reach the console.
    Run("hook_alert 1");
    sv().GameAlert(at_console, "one");
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_console): one\n");
    Run("hook_alert 0");
    // The same alert call now has to print nothing, so switching off takes effect at once too.
    sv().GameAlert(at_console, "two");
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

TEST_F(FrameTest, EveryHookReportsIgnoredAndLeavesTheCallAlone) {
    // Every routed call checks mres; a fault would fail this test in TearDown. The game's own
    // results pass through: a refused client stays refused.
    Start();
    // Tracing is switched on before the client connects, so that the connection itself already
    // runs through the reporting hooks.
    Run("hook_dispatch 4; hook_network 2; hook_messages SayText; hook_alert 1");
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    sv().RunFrames(3);
    sv().GameSay(1, "hello");
    sv().GameAlert(at_warning, "careful\n");
    // The client leaves while the hooks are still on, so the disconnect is traced like the calls
    // before it.
    sv().Disconnect(local);
    EXPECT_TRUE(sv().Records().Faults().Entries().empty());
}

}  // namespace
}  // namespace tests
