// The plugin's console variables read through the engine's records: every change, however it is
// made, reaches the next hook or command; a name the game registered first; a reload in a running
// server, through a host that copies registrations as Metamod does.
#include <gmock/gmock.h>

#include <cstdlib>

#include "support/fixture.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

// What the plugin showed since the last take: the server console, then the local player's chat.
std::string Shown(sandbox::Server &sv) {
    std::string text = sv.Records().TakeConsole();
    for (const sandbox::ChatLine &line : sv.Records().TakeChat()) text += "[chat] " + line.text;
    return text;
}

// Makes the plugin act on one variable and gives what it showed (for god mode and no-clip, the
// local player's fields after a frame).
using Probe = std::string (*)(sandbox::Server &sv);

std::string ThinkOfThePlayer(sandbox::Server &sv) {
    sv.EngineToGame().pfnThink(sv.Edict(1));
    return Shown(sv);
}
std::string SayHello(sandbox::Server &sv) {
    sv.GameSay(1, "hello\n");
    return Shown(sv);
}
std::string RaiseAlert(sandbox::Server &sv) {
    sv.GameAlert(at_console, "probe\n");
    return Shown(sv);
}
std::string AlertToTheLog(sandbox::Server &sv) {
    sv.GameAlert(at_console, "probe\n");
    Shown(sv);
    std::string text = ReadTextFile("variables.log");
    std::remove("variables.log");
    return text;
}
std::string PlayerAfterAFrame(sandbox::Server &sv) {
    sv.RunFrames(1);
    Shown(sv);
    const entvars_t &v = sv.Edict(1)->v;
    return "takedamage " + std::to_string(static_cast<int>(v.takedamage)) + " movetype " + std::to_string(v.movetype);
}

struct VariableCase {
    const char *name;
    const char *setup;  // console lines before the test: other variables the effect needs
    const char *on;     // a value that turns the effect on; the default turns it off
    const char *off;
    Probe probe;
    const char *effect;  // in what the probe gives while the value is on, never while off
};
void PrintTo(const VariableCase &c, std::ostream *os) { *os << c.name; }

class VariableChangeTest : public ServerFolderTest, public ::testing::WithParamInterface<VariableCase> {};

// Console, the engine's pfnCVarSetString and pfnCVarSetFloat (as the game or another plugin
// calls them): each change is seen by the very next hook, and each one puts the engine's text
// in a new allocation.
TEST_P(VariableChangeTest, EveryChangeReachesTheNextHook) {
    const VariableCase &c = GetParam();
    Start();
    ConnectLocal();
    Run(c.setup);
    enginefuncs_t &e = sv().Engine();
    const bool numeric = std::strtof(c.on, nullptr) != 0.0f;
    auto check = [&](bool on, const char *how) {
        const std::string shown = c.probe(sv());
        if (on)
            EXPECT_THAT(shown, HasSubstr(c.effect)) << how;
        else
            EXPECT_THAT(shown, Not(HasSubstr(c.effect))) << how;
    };
    check(false, "default");
    Run(std::string(c.name) + " \"" + c.on + "\"");
    check(true, "set on at the console");
    e.pfnCVarSetString(c.name, c.off);
    check(false, "set off by pfnCVarSetString");
    if (numeric)
        e.pfnCVarSetFloat(c.name, std::strtof(c.on, nullptr));
    else
        e.pfnCVarSetString(c.name, c.on);
    check(true, numeric ? "set on by pfnCVarSetFloat" : "set on by pfnCVarSetString");
    Run(std::string(c.name) + " \"" + c.off + "\"");
    check(false, "set off at the console");
}

INSTANTIATE_TEST_SUITE_P(
    SevenVariables, VariableChangeTest,
    ::testing::Values(VariableCase{"hook_dispatch", "", "2", "0", ThinkOfThePlayer, "THINKS"},
                      VariableCase{"hook_network", "", "1", "0", SayHello, "SENDS MESSAGE"},
                      VariableCase{"hook_alert", "", "1", "0", RaiseAlert, "ALERT MESSAGE (at_console): probe"},
                      VariableCase{"hook_messages", "hook_network 2", "SayText", "", SayHello, "MESSAGE_BEGIN"},
                      VariableCase{"logfile", "hook_alert 1", "variables.log", "", AlertToTheLog,
                                   "QUORBEX (HUD): ALERT MESSAGE (at_console): probe"},
                      VariableCase{"iaintnocheater", "", "1", "0", PlayerAfterAFrame, "takedamage 0"},
                      VariableCase{"iaintnobirdie", "", "1", "0", PlayerAfterAFrame, "movetype 8"}),
    [](const ::testing::TestParamInfo<VariableCase> &info) { return std::string(info.param.name); });

class VariablesTest : public ServerFolderTest {};

// The engine frees the old text at each change: a reader that kept the text instead of the
// record would read freed memory (the asan lane reports it) or a stale name.
TEST_F(VariablesTest, TheLogFileFollowsEveryNewTextOfItsVariable) {
    Start();
    Run("hook_alert 1");
    const cvar_t *record = sv().FindCvar("logfile");
    ASSERT_NE(record, nullptr);
    const char *const names[] = {"a.log", "b.log", "a.log", "a-much-longer-name-than-the-others.log", "c.log"};
    const char *previous = record->string;
    for (const char *name : names) {
        sv().Engine().pfnCVarSetString("logfile", name);
        EXPECT_NE(record->string, previous) << name;
        previous = record->string;
        sv().GameAlert(at_console, name);
    }
    EXPECT_EQ(ReadTextFile("a.log"),
              "QUORBEX (HUD): ALERT MESSAGE (at_console): a.log\n"
              "QUORBEX (HUD): ALERT MESSAGE (at_console): a.log\n");
    EXPECT_EQ(ReadTextFile("b.log"), "QUORBEX (HUD): ALERT MESSAGE (at_console): b.log\n");
    EXPECT_EQ(ReadTextFile("a-much-longer-name-than-the-others.log"),
              "QUORBEX (HUD): ALERT MESSAGE (at_console): a-much-longer-name-than-the-others.log\n");
    EXPECT_EQ(ReadTextFile("c.log"), "QUORBEX (HUD): ALERT MESSAGE (at_console): c.log\n");
}

// A game DLL (or another plugin) that registered the name first owns the engine's record: the
// plugin's registration is refused, and the plugin follows the game's record, default included.
TEST_F(VariablesTest, ANameTheGameRegisteredFirstIsReadFromTheGamesRecord) {
    static cvar_t gameRecord;  // a game DLL's record lives as long as the process
    gameRecord = cvar_t{const_cast<char *>("hook_alert"), const_cast<char *>("1"), 0, 0.0f, nullptr};
    server = std::make_unique<sandbox::Server>(options);
    sv().GameEngineTable().pfnCVarRegister(&gameRecord);
    ASSERT_TRUE(sv().LoadPlugin(PluginPath()));
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("Can't register variable hook_alert, already defined\n"));
    ASSERT_EQ(sv().Engine().pfnCVarGetPointer("hook_alert"), &gameRecord);

    EXPECT_THAT(RaiseAlert(sv()), HasSubstr("ALERT MESSAGE (at_console): probe"));
    Run("hook_alert 0");
    EXPECT_EQ(gameRecord.value, 0.0f);
    EXPECT_THAT(RaiseAlert(sv()), Not(HasSubstr("ALERT MESSAGE")));
    sv().Engine().pfnCVarSetFloat("hook_alert", 3.0f);
    EXPECT_THAT(RaiseAlert(sv()), HasSubstr("ALERT MESSAGE (at_console): probe"));
}

// meta unload, then meta load in the running server: the load waits for the next map change to
// attach; the seven variables keep their values all along, the commands answer for the host
// while the plugin is away, and nothing is recorded as a fault (TearDown checks).
TEST_F(VariablesTest, AReloadInARunningServerKeepsTheValuesAndAttachesAtTheMapChange) {
    Start();
    ConnectLocal();
    const char *const values[][2] = {
        {"hook_dispatch", "-1"}, {"hook_network", "-2"},  {"hook_alert", "1"},    {"hook_messages", "TextMsg"},
        {"logfile", "kept.log"}, {"iaintnocheater", "1"}, {"iaintnobirdie", "1"},
    };
    for (const auto &value : values) Run(std::string(value[0]) + " " + value[1]);
    auto expectValuesKept = [&](const char *when) {
        for (const auto &value : values)
            EXPECT_EQ(Run(value[0]), std::string("\"") + value[0] + "\" is \"" + value[1] + "\"\n") << when;
    };

    ASSERT_TRUE(sv().UnloadPlugin(PT_ANYTIME, PNL_COMMAND));
    expectValuesKept("unloaded");
    EXPECT_EQ(Run("listent"), "[metamod: command 'listent' unavailable; plugin unloaded]\n");
    Run("hook_alert 2");

    ASSERT_TRUE(sv().LoadPluginWhileRunning(PluginPath()));
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("[META] Plugin 'Quorbex' loaded; it attaches at the next map change\n"));
    EXPECT_FALSE(sv().Plugin().attached);
    EXPECT_EQ(Run("printent 1"),
              "[metamod: command 'printent' unavailable; plugin loaded, waiting for the next map change to attach]\n");
    sv().GameAlert(at_console, "while waiting\n");
    EXPECT_THAT(Shown(sv()), IsEmpty());

    ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
    ASSERT_TRUE(sv().Plugin().attached);
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("Quorbex: plugin attaching\n"));
    EXPECT_EQ(Run("hook_alert"), "\"hook_alert\" is \"2\"\n");
    Run("hook_alert 1");
    expectValuesKept("loaded again");
    EXPECT_THAT(Run("listent player"), HasSubstr("End of list - "));
    // The library is new: it knows the local player again, who signed on again at the map change.
    sv().RunFrames(1);
    EXPECT_EQ(sv().Edict(1)->v.movetype, MOVETYPE_NOCLIP);
    EXPECT_EQ(sv().Edict(1)->v.takedamage, DAMAGE_NO);
    sv().GameAlert(at_console, "back\n");
    EXPECT_THAT(Shown(sv()), HasSubstr("[chat] ALERT MESSAGE (at_console): back\n"));
    EXPECT_THAT(ReadTextFile("kept.log"), HasSubstr("QUORBEX (HUD): ALERT MESSAGE (at_console): back\n"));
}

}  // namespace
}  // namespace tests
