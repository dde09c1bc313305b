// The developer tools beyond the twelve commands: getpos, aiment, countents, god and noclip,
// and the hook_filter of the game-DLL call traces.
#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tests {
namespace {

// A world with no brushes: a line from the eyes meets nothing.
const char kOpenMap[] = "{\n\"classname\" \"worldspawn\"\n\"message\" \"open\"\n}\n";

// The probes' level with two client slots: the start is entity 3, the scientist 4, the glass
// wall 5; the local player is entity 1.
class DevtoolsTest : public SandboxTest {
protected:
    void SetUp() override {
        options.maxClients = 2;
        Start(false);
        ASSERT_TRUE(sv().LoadMap(FixturePath("maps/probes.map"))) << sv().TakeConsole();
        sv().TakeConsole();
        local = ConnectLocal();
        sv().TakeChat();
        sv().TakeMessages();
    }
    // Puts the player's origin there (the eyes are 28 units higher) and turns its view.
    void Place(const Vector &origin, const Vector &viewAngles = Vector()) {
        sv().Engine().pfnSetOrigin(local, origin.Base());
        local->v.v_angle = viewAngles;
    }
    std::string Value(const char *name) { return sv().FindCvar(name)->string; }
    edict_t *local = nullptr;
};

// Every parameter of the beams, in order: two runs drew the same when their texts agree.
std::string BeamsText(const std::vector<sandbox::Beam> &beams) {
    std::string out;
    for (const sandbox::Beam &b : beams) {
        char line[256];
        std::snprintf(line, sizeof(line), "%d (%a %a %a) (%a %a %a) %d %d %d %d %d %d %d %d %d %d %d\n", b.client,
                      b.start.x, b.start.y, b.start.z, b.end.x, b.end.y, b.end.z, b.sprite, b.startFrame, b.frameRate,
                      b.life, b.width, b.noise, b.red, b.green, b.blue, b.brightness, b.speed);
        out += line;
    }
    return out;
}

// ---- getpos ----

struct PositionCase {
    const char *name;
    Vector origin;
    const char *teleport;  // the coordinates of the teleport line
};
void PrintTo(const PositionCase &c, std::ostream *os) { *os << c.name; }

class GetposTest : public DevtoolsTest, public ::testing::WithParamInterface<PositionCase> {};

// The teleport line holds the shortest text (6 to 9 digits) that reads back as the same float,
// and pasted at the console it puts the player on exactly that spot.
TEST_P(GetposTest, PrintsTheTeleportLineThatReturnsToTheSameSpot) {
    const PositionCase &c = GetParam();
    Place(Vector(0, 0, 36), Vector(5, -90.5f, 0.25f));
    local->v.origin = c.origin;
    const std::vector<std::string> lines = Lines(Run("getpos"));
    ASSERT_EQ(lines.size(), 2u);
    char head[512];
    std::snprintf(head, sizeof(head), "Player's origin (%.1f, %.1f, %.1f), view angles (5.0 -90.5 0.2)",
                  static_cast<double>(c.origin.x), static_cast<double>(c.origin.y), static_cast<double>(c.origin.z));
    EXPECT_EQ(lines[0], head);
    EXPECT_EQ(lines[1], std::string("teleport ") + c.teleport);

    Place(Vector(1, 2, 3));
    Run(lines[1]);
    EXPECT_EQ(std::memcmp(local->v.origin.Base(), c.origin.Base(), sizeof(Vector)), 0)
        << local->v.origin.x << " " << local->v.origin.y << " " << local->v.origin.z;
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Origins, GetposTest,
    ::testing::Values(
        PositionCase{"Whole", Vector(0, -64, 36), "0 -64 36"},
        PositionCase{"Halves", Vector(100.5f, -2.25f, 36.03125f), "100.5 -2.25 36.03125"},
        // 0.1 and 100.3 are no floats: the nearest ones still print short.
        PositionCase{"NoExactDecimal", Vector(0.1f, 100.3f, -4095.9f), "0.1 100.3 -4095.9"},
        PositionCase{"SevenAndEightDigits", Vector(1234567.75f, 8191.999f, 16777216.0f), "1234567.8 8191.999 16777216"},
        PositionCase{"NeighboursOfAFloat", Vector(std::nextafter(1.0f, 2.0f), std::nextafter(1000.0f, 0.0f), -0.0f),
                     "1.0000001 999.99994 -0"},
        PositionCase{"Tiny", Vector(1e-7f, FLT_MIN, std::numeric_limits<float>::denorm_min()),
                     "1e-07 1.1754944e-38 1.4013e-45"},
        // The shortest texts of the largest float lie beyond it, where teleport refuses them.
        PositionCase{"Widest", Vector(-FLT_MAX, FLT_MAX, -1.17549435e-38f),
                     "-3.402823466e+38 3.402823466e+38 -1.1754944e-38"}),
    [](const ::testing::TestParamInfo<PositionCase> &info) { return std::string(info.param.name); });

TEST_F(DevtoolsTest, GetposGivesNoTeleportLineForAnOriginThatIsNotFinite) {
    local->v.origin = Vector(std::numeric_limits<float>::quiet_NaN(), 0, 36);
    EXPECT_EQ(Run("getpos"),
              "Player's origin (nan, 0.0, 36.0), view angles (0.0 0.0 0.0)\n"
              "getpos: the origin is not finite, so no teleport line can bring the player back\n");
    local->v.origin = Vector(0, std::numeric_limits<float>::infinity(), 36);
    EXPECT_THAT(Run("getpos"), HasSubstr("getpos: the origin is not finite"));
}

// ---- aiment ----

// What aiment shows of the entity it hits is printent of its index, outline included.
TEST_F(DevtoolsTest, AimentDumpsTheEntityHitAsPrintentDoes) {
    struct {
        Vector origin;
        int index;
    } const aims[] = {{Vector(0, 0, 36), 5}, {Vector(150, 0, 36), 4}};  // the glass wall; the scientist behind it
    for (const auto &aim : aims) {
        Place(aim.origin);
        const std::string aimed = Run("aiment");
        const std::string aimedBeams = BeamsText(sv().TakeBeams());
        const std::string printed = Run("printent " + std::to_string(aim.index));
        EXPECT_EQ(aimed, printed);
        EXPECT_THAT(aimed, HasSubstr("Printing out entity #" + std::to_string(aim.index) + " variable information"));
        EXPECT_EQ(aimedBeams, BeamsText(sv().TakeBeams()));
    }
}

TEST_F(DevtoolsTest, AimentAtTheWorldGivesOneLineWithThePointHit) {
    Place(Vector(0, 0, 36), Vector(0, 180, 0));
    const std::string traced = Run("traceline");
    EXPECT_THAT(traced, HasSubstr("pHit = Entity #0 (\"worldspawn\")"));
    sv().TakeBeams();
    const std::string end = traced.substr(traced.find("vecEndPos = ") + 12);
    const std::string aimed = Run("aiment");
    EXPECT_EQ(aimed, "Aiming at the world, hit at " + end.substr(0, end.find('\n')) + "\n");
    EXPECT_THAT(aimed, HasSubstr("Vector (-256.0, "));
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
}

TEST_F(DevtoolsTest, AimentAtNothingGivesOneLineWithTheLinesEnd) {
    ASSERT_TRUE(sv().LoadMapText(kOpenMap, "open")) << sv().TakeConsole();
    Place(Vector(0, 0, 36));
    EXPECT_EQ(Run("aiment"), "Aiming at nothing within 10000 units (the line ends at Vector (10000.0, 0.0, 64.0))\n");
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
}

// ---- countents ----

class CountentsTest : public SandboxTest {
protected:
    // The room (a door, a zombie, a health kit, the start), eight client slots, and more spawned.
    void SetUp() override {
        Start();
        for (const char *classname : {"info_target", "monster_zombie", "info_target", "Info_target", "info_target"})
            ASSERT_NE(sv().GameSpawn(classname, {{"origin", "0 0 16"}}), nullptr) << classname;
        sv().TakeConsole();
    }
};

// The largest count first, ties by name in byte order (capitals first); the client slots
// without a player have no class name. The total is listent's for the same filter.
TEST_F(CountentsTest, CountsEachClassNameSortedByCountThenName) {
    ConnectLocal();
    EXPECT_THAT(Lines(Run("countents")),
                ElementsAre("Counting entities by class name...", "    7 (no class name)", "    3 info_target",
                            "    2 monster_zombie", "    1 Info_target", "    1 func_door", "    1 info_player_start",
                            "    1 item_healthkit", "    1 player", "Total: 17 entities of 8 class names."));
    EXPECT_THAT(Run("listent"), HasSubstr("End of list - 17 entities found.\n"));
}

struct CountCase {
    std::string line;
    std::vector<std::string> lines;
};
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.line; }

class CountentsFilterTest : public CountentsTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountentsFilterTest, CountsWhatListentWouldList) { EXPECT_THAT(Lines(Run(GetParam().line)), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Filters, CountentsFilterTest,
    ::testing::Values(CountCase{"countents _target",
                                {"Counting entities by class name...", "    3 info_target", "    1 Info_target",
                                 "Total: 4 entities of 2 class names."}},
                      CountCase{"countents monster",
                                {"Counting entities by class name...", "    2 monster_zombie",
                                 "Total: 2 entities of 1 class names."}},
                      CountCase{"countents nothing_has_this",
                                {"Counting entities by class name...", "Total: 0 entities of 0 class names."}},
                      CountCase{"countents " + std::string(128, 'f'),
                                {"countents: the classname filter is longer than 127 characters"}}));

// ---- god and noclip ----

struct SwitchCase {
    const char *before;  // the variable's text
    const char *argument;
    const char *shown;  // "ON", "OFF", or the usage line's argument text
    const char *after;
};
void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.before << " [" << c.argument << "]"; }

class SwitchTest : public DevtoolsTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchTest, TurnsOverOrSetsTheVariableAndPrintsTheNewState) {
    const SwitchCase &c = GetParam();
    const struct {
        const char *command, *variable, *state;
    } switches[] = {{"god", "iaintnocheater", "god mode"}, {"noclip", "iaintnobirdie", "noclip"}};
    for (const auto &s : switches) {
        sv().SetCvar(s.variable, c.before);
        const std::string line = std::string(s.command) + (c.argument[0] ? " " : "") + c.argument;
        const bool usage = std::strcmp(c.shown, "ON") != 0 && std::strcmp(c.shown, "OFF") != 0;
        EXPECT_EQ(Run(line), usage ? "Usage: \"" + std::string(s.command) + " [0 or 1]\"\n"
                                   : std::string(s.state) + " " + c.shown + "\n")
            << line;
        EXPECT_EQ(Value(s.variable), c.after) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(Values, SwitchTest,
                         ::testing::Values(SwitchCase{"0", "", "ON", "1"}, SwitchCase{"1", "", "OFF", "0"},
                                           SwitchCase{"0.5", "", "OFF", "0"}, SwitchCase{"-1", "", "ON", "1"},
                                           SwitchCase{"0", "1", "ON", "1"}, SwitchCase{"1", "1", "ON", "1"},
                                           SwitchCase{"1", "0", "OFF", "0"}, SwitchCase{"0", "0", "OFF", "0"},
                                           SwitchCase{"0", "2", "usage", "0"}, SwitchCase{"1", "on", "usage", "1"},
                                           SwitchCase{"0", "01", "usage", "0"}));

// The switches act at the next frame, as the variables do.
TEST_F(DevtoolsTest, GodAndNoclipTakeEffectAtTheNextFrame) {
    local->v.takedamage = DAMAGE_AIM;
    Run("god; noclip");
    sv().RunFrames(1);
    EXPECT_EQ(local->v.takedamage, static_cast<float>(DAMAGE_NO));
    EXPECT_EQ(local->v.movetype, MOVETYPE_NOCLIP);
    EXPECT_EQ(Run("god; noclip"), "god mode OFF\nnoclip OFF\n");
    sv().RunFrames(1);
    EXPECT_EQ(local->v.takedamage, static_cast<float>(DAMAGE_AIM));
    EXPECT_EQ(local->v.movetype, MOVETYPE_STEP);
}

// Without a local client the variables are still switched: they wait for one.
TEST(SwitchWithoutLocalClient, SetsTheVariable) {
    sandbox::Server server;
    ASSERT_TRUE(server.LoadPlugin(PluginPath())) << server.TakeConsole();
    server.TakeConsole();
    server.Exec("god 1; noclip");
    EXPECT_EQ(server.TakeConsole(), "god mode ON\nnoclip ON\n");
    EXPECT_STREQ(server.FindCvar("iaintnocheater")->string, "1");
    EXPECT_STREQ(server.FindCvar("iaintnobirdie")->string, "1");
    EXPECT_THAT(server.TakeFaults(), IsEmpty());
}

// ---- Refusals ----

class DevtoolsRefusalTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
};

TEST_F(DevtoolsRefusalTest, GetposAndAimentRefuseWithOneLine) {
    sv().Connect("Remote", "10.0.0.2:27005");
    EXPECT_EQ(Run("getpos"), "getpos: only works from a local client console\n");
    EXPECT_EQ(Run("aiment"), "aiment: only works from a local client console\n");
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
}

// ---- hook_filter ----

// The yard: world 0, client slots 1-8, then info_player_start 9, func_button 10,
// monster_zombie 11 and item_healthkit 12.
class FilterTest : public SandboxTest, public ::testing::WithParamInterface<std::pair<const char *, std::vector<int>>> {
protected:
    void SetUp() override {
        Start(false);
        ASSERT_TRUE(sv().LoadMap(FixturePath("tracing/yard.map"))) << sv().TakeConsole();
        sv().TakeConsole();
    }
    edict_t *Find(const char *classname) {
        return sv().Engine().pfnFindEntityByString(nullptr, "classname", classname);
    }
};

// Each call of the game, and its line.
const char *const kFilterLines[] = {
    "Entity 11 (\"monster_zombie\") THINKS",
    "Entity 12 (\"item_healthkit\") THINKS",
    "Entity 11 (\"monster_zombie\") USES Entity 10 (\"func_button\")",
    "Entity 10 (\"func_button\") TOUCHES Entity 12 (\"item_healthkit\")",
    "Entity 10 (\"func_button\") BLOCKS Entity 9 (\"info_player_start\")",
};

// The lines that pass the filter, as indices into kFilterLines; the key value and spawn of a
// new entity come through the same test.
TEST_P(FilterTest, TracesOnlyTheCallsOfEntitiesThatPassTheFilter) {
    const auto &[filter, passing] = GetParam();
    sv().SetCvar("hook_filter", filter);
    Run("hook_dispatch 2");
    edict_t *zombie = Find("monster_zombie"), *kit = Find("item_healthkit"), *button = Find("func_button");
    const DLL_FUNCTIONS &game = sv().EngineToGame();
    game.pfnThink(zombie);
    game.pfnThink(kit);
    game.pfnUse(button, zombie);
    game.pfnTouch(kit, button);
    game.pfnBlocked(Find("info_player_start"), button);
    std::vector<std::string> expected;
    for (int i : passing) expected.push_back(kFilterLines[i]);
    EXPECT_THAT(Lines(sv().TakeConsole()), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Words, FilterTest,
    ::testing::Values(std::make_pair("", std::vector<int>{0, 1, 2, 3, 4}),
                      std::make_pair("   ", std::vector<int>{0, 1, 2, 3, 4}),         // blanks only: no word
                      std::make_pair("zombie", std::vector<int>{0, 2}),               // the acting entity
                      std::make_pair("button", std::vector<int>{2, 3, 4}),            // acted on, then acting
                      std::make_pair("#12", std::vector<int>{1, 3}),                  // the index, acted on
                      std::make_pair("#011", std::vector<int>{0, 2}),                 // digits, not text
                      std::make_pair("#1", std::vector<int>{}),                       // an index, not a prefix of one
                      std::make_pair("\tmonster_ \t#9 ", std::vector<int>{0, 2, 4}),  // several words
                      std::make_pair("item_health button", std::vector<int>{1, 2, 3, 4}),
                      std::make_pair("Zombie", std::vector<int>{}),     // case counts
                      std::make_pair("# #x #12x", std::vector<int>{}),  // no index: class text
                      std::make_pair("nomatch", std::vector<int>{})),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

TEST_F(DevtoolsTest, TheFilterAppliesToKeyValuesAndSpawnsButNotToMessagesAlertsOrConnections) {
    Run("hook_dispatch 2; hook_network 1; hook_alert 1; hook_filter scientist");
    sv().TakeConsole();
    edict_t *target = sv().GameSpawn("info_target", {{"origin", "0 0 16"}});
    edict_t *scientist = sv().GameSpawn("monster_scientist", {{"origin", "0 0 16"}});
    ASSERT_TRUE(target && scientist);
    const std::string z = std::to_string(sv().IndexOf(scientist));
    sv().Connect("Bob", "10.0.0.7:27005");
    sv().GameSay(0, "hello");
    sv().GameAlert(at_console, "careful");
    const std::vector<sandbox::ChatLine> chat = sv().TakeChat();
    std::vector<std::string> lines;
    for (const sandbox::ChatLine &line : chat) lines.push_back(line.text);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], "Entity " + z +
                            " (\"monster_scientist\") SETS KEY \"origin\" TO VALUE \"0 0 16\" FOR Classname "
                            "\"monster_scientist\"\n");
    EXPECT_EQ(lines[1], "Entity " + z + " (\"monster_scientist\") SPAWNS\n");
    EXPECT_THAT(lines, ::testing::Contains("Client 2 (Entity 2) CONNECTS AS \"Bob\" FROM 10.0.0.7:27005\n"));
    EXPECT_THAT(lines, ::testing::Contains(HasSubstr("SENDS MESSAGE")));
    EXPECT_EQ(lines.back(), "ALERT MESSAGE (at_console): careful\n");
    for (const std::string &line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("info_target")));
}

}  // namespace
}  // namespace tests
