// traceline, tracehull, aiment, tracetexture, pointcontents, locate, teleport and getpos on a
// level built for the probes (tests/fixtures/maps/probes.map); useent on the room's door.
#include <gmock/gmock.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tests {
namespace {

// With two client slots: the start is entity 3, the scientist 4, the glass wall 5.
class ProbesTest : public SandboxTest {
protected:
    void SetUp() override {
        // The slot count has to be set before Start. Client slots take the entity numbers straight
        // after the world, so with two slots the level's own entities begin at 3, and the expected
        // texts below that quote "#4" and "#5" hold only for this value.
        options.maxClients = 2;
        Start(false);
        ASSERT_TRUE(sv().LoadMap(FixturePath("maps/probes.map"))) << sv().Records().TakeConsole();
        // Output from loading the level and from connecting is taken off the records, so what a
        // test reads afterwards comes from its own commands. The chat and messages can be cleared
        // only after ConnectLocal, which may add to them.
        sv().Records().TakeConsole();
        local = ConnectLocal();
        sv().Records().TakeChat();
        sv().Records().TakeMessages();
    }
    // Puts the player's origin there (the eyes are 28 units higher) and turns its view.
    void Place(const Vector &origin, const Vector &viewAngles = Vector()) {
        // The move goes through the engine and not by writing v.origin, so the player's box is
        // linked at the new place as well. GetposTest overwrites the field directly afterwards
        // where it needs an exact bit pattern.
        sv().Engine().pfnSetOrigin(local, origin.Base());
        // Only v_angle is set; angles and fixangle keep their values, and tests that check those
        // set them first. Leaving out the second argument turns the view to zero angles, which
        // look along +x, the direction of the glass wall and the scientist.
        local->v.v_angle = viewAngles;
    }
    std::vector<std::string> RunLines(const std::string &line) { return Lines(Run(line)); }
    edict_t *local = nullptr;
};

// The report of one trace, line by line.
struct Report {
    // The fields hold the texts as printed, not numbers, so rounding and wording are checked too.
    // The cases fill them by position, eleven in a row, so a field added or moved here shifts the
    // meaning of each initialiser list below.
    const char *allSolid, *startSolid, *inOpen, *inWater, *fraction, *end, *planeDist, *normal, *hit, *hitgroup,
        *traced;
};

// Builds the twelve lines of a report in the order the command prints them. The "Vector (...)"
// around the end point and the normal is added here, so the cases give only the three numbers.
std::vector<std::string> ReportLines(const Report &r) {
    return {"Detailed trace results:",
            std::string("   fAllSolid = ") + r.allSolid,
            std::string("   fStartSolid = ") + r.startSolid,
            std::string("   fInOpen = ") + r.inOpen,
            std::string("   fInWater = ") + r.inWater,
            std::string("   flFraction = ") + r.fraction,
            std::string("   vecEndPos = Vector (") + r.end + ")",
            std::string("   flPlaneDist = ") + r.planeDist,
            std::string("   vecPlaneNormal = Vector (") + r.normal + ")",
            std::string("   pHit = ") + r.hit,
            std::string("   iHitgroup = ") + r.hitgroup,
            std::string("Distance traced: ") + r.traced};
}

// These five are the values shared by most cases; a case that differs, such as the line under
// water or inside a wall, spells out its own text in the same position.
const char kValid[] = "0 (plane is valid)";
const char kNotStartSolid[] = "0 (initial point was NOT in a solid area)";
const char kInOpen[] = "1 (in open space)";
const char kNotInWater[] = "0 (NOT in water)";
const char kNothing[] = "0 (nothing - 0)";

struct TraceCase {
    const char *name;
    const char *line;
    Vector origin;
    // These lines come before the report, in the order the words were typed: "ignore_glass
    // ignore_monsters" puts the glass note first, and the reverse order puts the monsters note
    // first.
    std::vector<std::string> before;  // announcement and notes
    Report report;
    std::vector<std::string> after;  // hint and syntax, when argument 1 is empty
};
// GoogleTest finds this by the argument's type and uses it to show the parameter in a failure. It
// must stay in the same namespace as the type; without it the struct would be dumped as bytes.
void PrintTo(const TraceCase &c, std::ostream *os) { *os << c.name; }

class TraceReportTest : public ProbesTest, public ::testing::WithParamInterface<TraceCase> {};

// The expected output is one list made of the notes, the report and the hint, and it is matched
// whole, so an extra, missing or reordered line fails the case. An empty last list also proves
// that no hint follows once a word is given.
TEST_P(TraceReportTest, PrintsTheEnginesResultFieldByField) {
    const TraceCase &c = GetParam();
    Place(c.origin);
    std::vector<std::string> want = c.before;
    for (const std::string &line : ReportLines(c.report)) want.push_back(line);
    want.insert(want.end(), c.after.begin(), c.after.end());
    EXPECT_THAT(RunLines(c.line), ElementsAreArray(want));
    // Each trace command draws exactly one beam, whatever it hit, and also when it hit nothing or
    // began inside a wall.
    EXPECT_EQ(sv().Records().TakeBeams().size(), 1u);
}

const char kLine10000[] = "Tracing a LINE 10000 units forward from player's view angles (0.0 0.0 0.0)";

// The eyes are at z 36 + 28 = 64. A trace stops 1/32 unit before the surface: at the glass that is
// 99.96875 of 10000, a fraction of 0.00999, printed as 0.01 but as 0 per cent because the
// percentage is truncated. The plane distance is the normal times a point on the plane: -1 * 100 =
// -100. Hulls stop short by their half width: the large one at 184 - 32 = 152, the human one at
// 300 - 16 = 284.
INSTANTIATE_TEST_SUITE_P(
    Probes, TraceReportTest,
    ::testing::Values(
        TraceCase{"LineHitsTheGlassWall",
                  "traceline",
                  Vector(0, 0, 36),
                  {kLine10000},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.01 (0% completed)", "100.0, 0.0, 64.0", "-100.00",
                   "-1.0, 0.0, 0.0", "Entity #5 (\"func_wall\")", kNothing, "100.0"},
                  {"Hint: you can specify ignore_monsters and ignore_glass",
                   "The syntax is: traceline [distance] [ignore_monsters] [ignore_glass]"}},
        TraceCase{"LineThroughTheGlassHitsTheScientistsChest",
                  "traceline ignore_glass",
                  Vector(0, 0, 36),
                  {kLine10000, "IGNORING glass"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.02 (1% completed)", "184.0, 0.0, 64.0", "-184.00",
                   "-1.0, 0.0, 0.0", "Entity #4 (\"monster_scientist\")", "2 (body part #2)", "184.0"},
                  {}},
        // 0.53796875 of the way: printed as 0.54, and 53 per cent (truncated, not rounded).
        TraceCase{"LinePastGlassMonstersAndClipHitsTheFarWall",
                  "traceline ignore_glass ignore_monsters 1000",
                  Vector(0, 0, 36),
                  {"Tracing a LINE 1000 units forward from player's view angles (0.0 0.0 0.0)", "IGNORING glass",
                   "IGNORING monsters"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.54 (53% completed)", "538.0, 0.0, 64.0", "-538.00",
                   "-1.0, 0.0, 0.0", "Entity #0 (\"worldspawn\")", kNothing, "538.0"},
                  {}},
        // A miss: the engine's line trace names the world all the same.
        TraceCase{"LineThatMeetsNothing",
                  "traceline 50",
                  Vector(0, 0, 36),
                  {"Tracing a LINE 50 units forward from player's view angles (0.0 0.0 0.0)"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "1.00 (100% completed)", "50.0, 0.0, 64.0", "0.00",
                   "0.0, 0.0, 0.0", "Entity #0 (\"worldspawn\")", kNothing, "50.0"},
                  {}},
        TraceCase{"LineUnderWater",
                  "traceline 20",
                  Vector(-150, 150, 30),
                  {"Tracing a LINE 20 units forward from player's view angles (0.0 0.0 0.0)"},
                  {kValid, kNotStartSolid, "0 (NOT in open space)", "1 (in water)", "1.00 (100% completed)",
                   "-130.0, 150.0, 58.0", "0.00", "0.0, 0.0, 0.0", "Entity #0 (\"worldspawn\")", kNothing, "20.0"},
                  {}},
        TraceCase{"LineInsideAWall",
                  "traceline 5",
                  Vector(546, 0, 100),
                  {"Tracing a LINE 5 units forward from player's view angles (0.0 0.0 0.0)"},
                  {"1 (plane is NOT valid)", "1 (initial point was in a solid area)", "0 (NOT in open space)",
                   kNotInWater, "1.00 (100% completed)", "551.0, 0.0, 128.0", "0.00", "0.0, 0.0, 0.0",
                   "Entity #0 (\"worldspawn\")", kNothing, "5.0"},
                  {}},
        // The head hull (the default) is 16 units wide each way: it stops 16 short of the glass.
        TraceCase{"HeadHullHitsTheGlassWall",
                  "tracehull",
                  Vector(0, 0, 36),
                  {"Tracing a HULL 10000 units forward from player's view angles (0.0 0.0 0.0)"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.01 (0% completed)", "84.0, 0.0, 64.0", "-84.00",
                   "-1.0, 0.0, 0.0", "Entity #5 (\"func_wall\")", kNothing, "84.0"},
                  {"Hint: you can specify ignore_monsters, ignore_glass and the hull type",
                   "The syntax is: tracehull [distance] [ignore_monsters] [ignore_glass] [hull_type]"}},
        TraceCase{"LargeHullHitsTheScientistsBoxWithNoBodyPart",
                  "tracehull ignore_glass large_hull",
                  Vector(0, 0, 36),
                  {"Tracing a HULL 10000 units forward from player's view angles (0.0 0.0 0.0)", "IGNORING glass",
                   "Hull type: large_hull (big monster size)"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.02 (1% completed)", "152.0, 0.0, 64.0", "-152.00",
                   "-1.0, 0.0, 0.0", "Entity #4 (\"monster_scientist\")", kNothing, "152.0"},
                  {}},
        // Clip brushes stop hulls but not lines.
        TraceCase{"HumanHullStopsAtTheClipWall",
                  "tracehull 1000 ignore_monsters ignore_glass human_hull",
                  Vector(0, 0, 36),
                  {"Tracing a HULL 1000 units forward from player's view angles (0.0 0.0 0.0)", "IGNORING monsters",
                   "IGNORING glass", "Hull type: human_hull (standing player size)"},
                  {kValid, kNotStartSolid, kInOpen, kNotInWater, "0.28 (28% completed)", "284.0, 0.0, 64.0", "-284.00",
                   "-1.0, 0.0, 0.0", "Entity #0 (\"worldspawn\")", kNothing, "284.0"},
                  {}}));

// The words examined, and what the announcement and the notes show for them.
struct ArgumentCase {
    // A std::string and not a plain literal, because one case builds its line at run time from 130
    // zeros and a number.
    std::string line;
    std::vector<std::string> lines;  // announcement and notes
    // True when the output has to end with the syntax line, which happens when the first argument
    // is absent or is an empty quoted word.
    bool hint;
};
void PrintTo(const ArgumentCase &c, std::ostream *os) { *os << c.line; }

class TraceArgumentTest : public ProbesTest, public ::testing::WithParamInterface<ArgumentCase> {};

// Checks only how the words are read: the lines before the report and whether a syntax line closes
// the output. What the trace hit is left to TraceReportTest.
TEST_P(TraceArgumentTest, ReadsDistancesAndKeywordsInAnyOrder) {
    const ArgumentCase &c = GetParam();
    std::vector<std::string> lines = RunLines(c.line);
    std::vector<std::string> before;
    // Collects the announcement and notes up to the report's heading. If the heading never came,
    // all lines would be collected and the comparison below would fail.
    for (const std::string &line : lines) {
        if (line == "Detailed trace results:") break;
        before.push_back(line);
    }
    EXPECT_THAT(before, ElementsAreArray(c.lines));
    // Stops the test here on empty output, since back() on an empty vector is undefined.
    ASSERT_FALSE(lines.empty());
    // Searching backwards from position 0 can match only at the start, so this is a test for the
    // prefix.
    EXPECT_EQ(lines.back().rfind("The syntax is: ", 0) == 0, c.hint) << lines.back();
    sv().Records().TakeBeams();
}

// The angles are fixed at zero because the argument tests never turn the view. The distance is a
// text, so a case states exactly how the number is printed.
std::string LineAnnouncement(const char *distance) {
    return std::string("Tracing a LINE ") + distance + " units forward from player's view angles (0.0 0.0 0.0)";
}
std::string HullAnnouncement(const char *distance) {
    return std::string("Tracing a HULL ") + distance + " units forward from player's view angles (0.0 0.0 0.0)";
}

// A distance counts from 1 to 10000; anything outside gives the default 10000. 4294967496 is 2^32
// + 200, so a 32-bit wrap would show as 200. Traceline examines three words and tracehull four: in
// "100 200 300 400" the last examined number, 300, wins, and a keyword in fourth place leaves no
// note. Keywords are matched by case, a repeated one is noted twice, and "750abc" reads as 750.
INSTANTIATE_TEST_SUITE_P(
    Words, TraceArgumentTest,
    ::testing::Values(
        ArgumentCase{"traceline 500 ignore_monsters", {LineAnnouncement("500"), "IGNORING monsters"}, false},
        ArgumentCase{"traceline ignore_glass ignore_monsters 250",
                     {LineAnnouncement("250"), "IGNORING glass", "IGNORING monsters"},
                     false},
        ArgumentCase{"traceline 0", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline -5", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline 20000", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline 10000", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline 10001", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline 750abc", {LineAnnouncement("750")}, false},
        ArgumentCase{"traceline 1", {LineAnnouncement("1")}, false},
        ArgumentCase{"traceline IGNORE_MONSTERS", {LineAnnouncement("10000")}, false},
        ArgumentCase{"traceline 100 200 300 400", {LineAnnouncement("300")}, false},
        ArgumentCase{"traceline 100 200 300 ignore_glass", {LineAnnouncement("300")}, false},
        ArgumentCase{"traceline ignore_monsters ignore_monsters",
                     {LineAnnouncement("10000"), "IGNORING monsters", "IGNORING monsters"},
                     false},
        ArgumentCase{"traceline large_hull", {LineAnnouncement("10000")}, false},
        // Would wrap to 200 if read into an int unchecked.
        ArgumentCase{"traceline 4294967496", {LineAnnouncement("10000")}, false},
        // Words are read whole: leading zeros past 127 characters still make 750.
        ArgumentCase{"traceline " + std::string(130, '0') + "750", {LineAnnouncement("750")}, false},
        ArgumentCase{"traceline \"\" 300", {LineAnnouncement("300")}, true},
        ArgumentCase{"tracehull", {HullAnnouncement("10000")}, true},
        ArgumentCase{"tracehull point_hull large_hull",
                     {HullAnnouncement("10000"), "Hull type: point_hull (= traceline, no size)",
                      "Hull type: large_hull (big monster size)"},
                     false},
        ArgumentCase{"tracehull 100 200 300 head_hull",
                     {HullAnnouncement("300"), "Hull type: head_hull (crouching player size)"},
                     false},
        ArgumentCase{"tracehull 100 200 300 400 human_hull", {HullAnnouncement("400")}, false}));

// Both orders are run, to show that position decides and not size. The glass face is at x 100, so
// the large hull, 32 units to each side, stops at 68 and the point hull at 100. The player is not
// placed here, so the test relies on the level's start.
TEST_F(ProbesTest, TheLastHullKeywordDecidesTheHull) {
    // point_hull then large_hull: the large hull stops 32 units before the glass.
    std::vector<std::string> lines = RunLines("tracehull point_hull large_hull");
    EXPECT_THAT(lines, ::testing::Contains("   vecEndPos = Vector (68.0, 0.0, 64.0)"));
    lines = RunLines("tracehull large_hull point_hull");
    EXPECT_THAT(lines, ::testing::Contains("   vecEndPos = Vector (100.0, 0.0, 64.0)"));
    sv().Records().TakeBeams();
}

// The report rounds the end point to one decimal, while the beam carries the real one, so the 1/32
// unit that the trace keeps from the surface is visible only here.
TEST_F(ProbesTest, TheTraceBeamRunsFromTheEyesToWhereTheTraceStopped) {
    Place(Vector(0, 0, 36), Vector(0, 0, 0));
    Run("traceline ignore_glass");
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 1u);
    const sandbox::Beam &b = beams[0];
    EXPECT_EQ(b.client, 1);
    // The beam begins at the eyes, z 36 + 28 = 64, and not at the origin, where the beam of locate
    // begins.
    EXPECT_EQ(b.start, Vector(0, 0, 64));
    EXPECT_NEAR(b.end.x, 184 - 0.03125, 1e-3);
    EXPECT_NEAR(b.end.y, 0, 1e-3);
    EXPECT_NEAR(b.end.z, 64, 1e-3);
    // Life is counted in tenths of a second, so 600 keeps the beam for a minute; locate's 100
    // matches its "10 seconds".
    EXPECT_THAT((std::vector<int>{b.startFrame, b.frameRate, b.life, b.width, b.noise, b.red, b.green, b.blue,
                                  b.brightness, b.speed}),
                ElementsAre(1, 10, 600, 10, 2, 250, 250, 250, 200, 10));
}

// Pitch 90 looks straight down, so the yaw of -20.5 has no effect on the path and is there to be
// printed. The trace covers 64 - 1/32 = 63.96875 of 100 units: the fraction rounds to 0.64 and the
// percentage truncates to 63.
TEST_F(ProbesTest, TheAnnouncementShowsTheViewAnglesTheTraceFollows) {
    // Looking straight down from the eyes: the floor, 64 units below.
    Place(Vector(0, 0, 36), Vector(90, -20.5, 0));
    std::vector<std::string> lines = RunLines("traceline 100");
    // Index 6 is read below, so fewer than seven lines must end the test. The fraction is there
    // because this command prints no notes: announcement, heading, four flags, then the fraction.
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[0], "Tracing a LINE 100 units forward from player's view angles (90.0 -20.5 0.0)");
    EXPECT_EQ(lines[6], "   flFraction = 0.64 (63% completed)");
    sv().Records().TakeBeams();
}

struct TextureCase {
    const char *name;
    Vector origin, viewAngles;
    const char *line;
};
void PrintTo(const TextureCase &c, std::ostream *os) { *os << c.name; }

class TextureTest : public ProbesTest, public ::testing::WithParamInterface<TextureCase> {};

// The announcement is formatted here from the case's own angles to one decimal, so a probe that
// printed other angles than it was given would fail. Unlike traceline, this probe draws no beam,
// which the last check holds to.
TEST_P(TextureTest, NamesTheTextureAsTheEngineGivesItAndTheGamesType) {
    const TextureCase &c = GetParam();
    Place(c.origin, c.viewAngles);
    char announcement[160];
    std::snprintf(announcement, sizeof(announcement),
                  "Tracing for a TEXTURE NAME forward from player's view angles (%.1f %.1f %.1f)", c.viewAngles.x,
                  c.viewAngles.y, c.viewAngles.z);
    EXPECT_THAT(RunLines("tracetexture"), ElementsAre(announcement, c.line));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// Pitch 90 looks down on the pools, -90 looks up at the sky, and yaw 180 looks along -x. Type 'G'
// comes from a name found in the game's list; 'C' is what the game answers for a name it does not
// find there, so it appears for water, slime and sky alike.
INSTANTIATE_TEST_SUITE_P(
    Probes, TextureTest,
    ::testing::Values(
        // Only the world is probed: the glass wall and the scientist are looked through, and
        // the clip wall is not drawn. The game's list holds GRATE1, compared ignoring case.
        TextureCase{"TheFarWallsFace", Vector(0, 0, 36), Vector(0, 0, 0), "Texture name: \"Grate1\" (type 'G')"},
        // The name goes to the game as the engine gives it: "!waterblue" is not WATERBLUE.
        TextureCase{"TheWaterSurface", Vector(-150, 150, 100), Vector(90, 0, 0),
                    "Texture name: \"!waterblue\" (type 'C')"},
        TextureCase{"TheSky", Vector(400, 0, 36), Vector(-90, 0, 0), "Texture name: \"sky\" (type 'C')"},
        TextureCase{"TheSlimeSurface", Vector(-150, -150, 100), Vector(90, 0, 0),
                    "Texture name: \"!slime\" (type 'C')"},
        // The -x side is open to the void: no face at all.
        TextureCase{"NothingTowardsTheVoid", Vector(0, 0, 36), Vector(0, 180, 0),
                    "Texture name: none (no textured surface was hit)"}));

TEST_F(ProbesTest, WithoutTheGamesTextureTypeTheNameIsStillShown) {
    // The function is an optional part of the game's table, so the command has to test the pointer
    // before calling it. The name comes from the engine and does not depend on it.
    sv().GameDll().pfnPM_FindTextureType = nullptr;
    EXPECT_THAT(RunLines("tracetexture"),
                ElementsAre("Tracing for a TEXTURE NAME forward from player's view angles (0.0 0.0 0.0)",
                            "Texture name: \"Grate1\" (type unknown: the game DLL has no PM_FindTextureType)"));
}

struct ContentsCase {
    const char *name;
    Vector origin;
    const char *line;
};
void PrintTo(const ContentsCase &c, std::ostream *os) { *os << c.name; }

class ContentsTest : public ProbesTest, public ::testing::WithParamInterface<ContentsCase> {};

// The coordinates in the announcement are the player's origin, not the eyes 28 units above, and
// the point examined is that same place.
TEST_P(ContentsTest, NamesTheContentsAtThePlayersOrigin) {
    const ContentsCase &c = GetParam();
    Place(c.origin);
    char announcement[160];
    std::snprintf(announcement, sizeof(announcement), "Pointing for CONTENTS at player's location (%.1f %.1f %.1f)",
                  c.origin.x, c.origin.y, c.origin.z);
    // Words after the command change nothing.
    EXPECT_THAT(RunLines("pointcontents"), ElementsAre(announcement, c.line));
    // Unlike locate and teleport, this command takes no position: with "1 2 3" it still has to
    // announce and examine the player's own place.
    EXPECT_THAT(RunLines("pointcontents 1 2 3"), ElementsAre(announcement, c.line));
}

// The number in brackets is the engine's value and the name is looked up from it. A wall's inside
// and the void beyond the level both read -2, so the command cannot tell them apart. A value
// outside the known names, whether positive like 5 or below the lowest like -20, gets the question
// marks but is still printed as it is.
INSTANTIATE_TEST_SUITE_P(
    Probes, ContentsTest,
    ::testing::Values(
        ContentsCase{"Air", Vector(0, 0, 36), "Contents: CONTENT_EMPTY [air, reachable] (-1)"},
        ContentsCase{"InsideAWall", Vector(546, 0, 100), "Contents: CONTENT_SOLID [void / outside of map] (-2)"},
        ContentsCase{"TheVoidOutsideTheMap", Vector(-400, 0, 36),
                     "Contents: CONTENT_SOLID [void / outside of map] (-2)"},
        ContentsCase{"Water", Vector(-150, 150, 30), "Contents: CONTENT_WATER (-3)"},
        ContentsCase{"Slime", Vector(-150, -150, 16), "Contents: CONTENT_SLIME (-4)"},
        ContentsCase{"Lava", Vector(0, 200, 16), "Contents: CONTENT_LAVA (-5)"},
        ContentsCase{"Sky", Vector(400, 0, 264), "Contents: CONTENT_SKY [skybox / outside of map] (-6)"},
        // Clip brushes are only in the hulls: a point inside one is in the air.
        ContentsCase{"InsideTheClipWall", Vector(308, 0, 36), "Contents: CONTENT_EMPTY [air, reachable] (-1)"},
        ContentsCase{"Ladder", Vector(408, 228, 36), "Contents: CONTENT_LADDER (-16)"},
        ContentsCase{"FuncWater", Vector(20, -230, 32), "Contents: CONTENT_WATER (-3)"},
        ContentsCase{"Current", Vector(60, -230, 32), "Contents: CONTENT_CURRENT_90 (-10)"},
        ContentsCase{"Fog", Vector(100, -230, 32), "Contents: CONTENT_FOG (-19)"},
        ContentsCase{"UnknownPositive", Vector(140, -230, 32), "Contents: CONTENT_??? [unknown content] (5)"},
        ContentsCase{"UnknownBelowTheTable", Vector(180, -230, 32), "Contents: CONTENT_??? [unknown content] (-20)"}));

// Coordinates left out read as 0, words after the third are ignored (the 99), and exponents are
// accepted: -1e2 is -100. The print rounds 0.06 to 0.1, but the beam has to end at 0.06.
TEST_F(ProbesTest, LocateDrawsAWhiteBeamFromTheOriginToTheAbsolutePosition) {
    Place(Vector(10, 20, 36));
    EXPECT_EQ(Run("locate"), "Locating (0.0, 0.0, 0.0) position relatively to player for 10 seconds\n");
    EXPECT_EQ(Run("locate 100"), "Locating (100.0, 0.0, 0.0) position relatively to player for 10 seconds\n");
    EXPECT_EQ(Run("locate 0.06 -1e2 7 99"),
              "Locating (0.1, -100.0, 7.0) position relatively to player for 10 seconds\n");
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    // The beams are recorded in the order of the three commands, so each index below belongs to
    // one command line.
    ASSERT_EQ(beams.size(), 3u);
    EXPECT_EQ(beams[0].start, Vector(10, 20, 36));  // the origin, not the eyes
    EXPECT_EQ(beams[0].end, Vector(0, 0, 0));
    EXPECT_EQ(beams[1].end, Vector(100, 0, 0));
    EXPECT_EQ(beams[2].end, Vector(0.06f, -100, 7));  // the printed one decimal is only the print
    EXPECT_THAT((std::vector<int>{beams[0].client, beams[0].life, beams[0].width, beams[0].noise, beams[0].red,
                                  beams[0].green, beams[0].blue, beams[0].brightness, beams[0].speed}),
                ElementsAre(1, 100, 10, 0, 255, 255, 255, 255, 255));
    // The beam stays where it was drawn when the player moves on.
    Place(Vector(-50, 0, 36));
    EXPECT_EQ(beams[0].start, Vector(10, 20, 36));
}

// The velocity, model angles and view are given distinct values other than zero first, so that a
// teleport which cleared or overwrote any of them would be noticed.
TEST_F(ProbesTest, TeleportMovesThePlayerThroughSetOriginAndNothingElse) {
    Place(Vector(0, 0, 36), Vector(5, 6, 7));
    local->v.velocity = Vector(1, 2, 3);
    local->v.angles = Vector(0, 45, 0);
    EXPECT_EQ(Run("teleport 1e3 -2.5"), "Teleporting player to (1000.0, -2.5, 0.0)\n");
    EXPECT_EQ(local->v.origin, Vector(1000, -2.5f, 0));
    // The absolute box is the origin plus the standing hull's lower corner (-16, -16, -36),
    // widened by one more unit on each side when linked: 1000 - 17 and 0 - 37. A bare write to
    // v.origin would leave the old box behind.
    EXPECT_EQ(local->v.absmin, Vector(1000 - 17, -2.5f - 17, -37));  // the engine linked the new box
    EXPECT_EQ(local->v.velocity, Vector(1, 2, 3));
    EXPECT_EQ(local->v.angles, Vector(0, 45, 0));
    EXPECT_EQ(local->v.v_angle, Vector(5, 6, 7));
    // With no words at all the command still acts and goes to the world's origin, since each
    // missing coordinate reads as 0.
    EXPECT_EQ(Run("teleport"), "Teleporting player to (0.0, 0.0, 0.0)\n");
    EXPECT_EQ(local->v.origin, Vector(0, 0, 0));
    EXPECT_EQ(Run("teleport 12.5"), "Teleporting player to (12.5, 0.0, 0.0)\n");
    EXPECT_EQ(local->v.origin, Vector(12.5f, 0, 0));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// A word that names an entity or a position is read whole: a typo is refused with one line and
// acts on nothing (before, "x" named the world and "1x" entity 1). Entity 3 is the start, 4
// the scientist; the player is entity 1.
struct WordCase {
    const char *line;
    const char *refusal;
};
void PrintTo(const WordCase &c, std::ostream *os) { *os << c.line; }

class WordTest : public ProbesTest, public ::testing::WithParamInterface<WordCase> {};

// One test for four kinds of command: those that change, watch, use or print an entity, and those
// that take a position. Each refusal has to be the whole output, so a command that complained and
// then went on would fail.
TEST_P(WordTest, RefusesTheWordAndChangesNothing) {
    // Neither the origin nor the angles are zero, so a refused teleport that still applied zeros
    // would show.
    Place(Vector(1, 2, 3), Vector(4, 5, 6));
    const int entities = sv().Globals().maxEntities;
    std::vector<entvars_t> before;
    // A copy of each entity's variables in the whole table, taken before the command, since any
    // index could be hit by a misread word.
    for (int i = 0; i < entities; ++i) before.push_back(sv().Edict(i)->v);
    EXPECT_EQ(Run(GetParam().line), std::string(GetParam().refusal) + "\n");
    // The comparison is byte by byte, so a change in any field counts and not just in the one the
    // command named. It has to come before the frame below, because running entities may change
    // their own variables.
    for (int i = 0; i < entities; ++i)
        EXPECT_EQ(std::memcmp(&before[i], &sv().Edict(i)->v, sizeof(entvars_t)), 0) << "entity " << i << " changed";
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    // A watch reports through the chat as frames run, so one started by mistake could show itself
    // only after a frame has passed.
    sv().RunFrames(1);
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());  // no watch began
}

// Two refusals are kept apart. A word that is no whole decimal number is "not an entity number"; a
// number that fits no entity is "unregistered", quoted as typed. 4294967297 is 2^32 + 1 and would
// name entity 1 after a 32-bit wrap. Coordinates work alike: "nan", "0x10" or the unfinished
// "1.5e" get the usage line, while 1e39, well formed but above the largest float (about 3.4e38),
// is out of range.
INSTANTIATE_TEST_SUITE_P(
    Words, WordTest,
    ::testing::Values(WordCase{"setent x health 5", "setent: not an entity number: 'x'"},
                      WordCase{"setent x origin 100 100 100", "setent: not an entity number: 'x'"},
                      WordCase{"setent 1x health 5", "setent: not an entity number: '1x'"},
                      WordCase{"setent 0x1 health 5", "setent: not an entity number: '0x1'"},
                      WordCase{"setent - health 5", "setent: not an entity number: '-'"},
                      // Beyond the int range: quoted as typed, never the nearest int.
                      WordCase{"setent 99999999999 health 5", "setent: entity #99999999999 is unregistered"},
                      WordCase{"setent 3 owner 1x", "setent: owner takes an entity index, or 0 for none"},
                      WordCase{"setent 3 owner 0x1", "setent: owner takes an entity index, or 0 for none"},
                      WordCase{"setent 3 owner 4294967297", "setent: entity #4294967297 is unregistered"},
                      WordCase{"watchent abc", "watchent: not an entity number: 'abc'"},
                      WordCase{"watchent 1.0 health", "watchent: not an entity number: '1.0'"},
                      WordCase{"useent 1e3", "useent: not an entity number: '1e3'"},
                      WordCase{"useent 4x", "useent: not an entity number: '4x'"},
                      WordCase{"printent 13abc origin", "printent: not an entity number: '13abc'"},
                      WordCase{"printent 99999999999 origin", "printent: entity #99999999999 is unregistered"},
                      // Coordinates: a word that is no finite decimal number gets the usage line.
                      WordCase{"teleport nan 0 0", "Usage: \"teleport X Y Z [PITCH YAW ROLL]\""},
                      WordCase{"teleport inf 0 0", "Usage: \"teleport X Y Z [PITCH YAW ROLL]\""},
                      WordCase{"teleport 0x10 0 0", "Usage: \"teleport X Y Z [PITCH YAW ROLL]\""},
                      WordCase{"teleport 1e3 -2.5 abc", "Usage: \"teleport X Y Z [PITCH YAW ROLL]\""},
                      WordCase{"teleport 5 5 5 0 nan 0", "Usage: \"teleport X Y Z [PITCH YAW ROLL]\""},
                      WordCase{"teleport 5 1e39 0", "teleport: coordinate 1e39 is out of range"},
                      WordCase{"teleport 5 5 5 0 1e40", "teleport: angle 1e40 is out of range"},
                      WordCase{"locate nan nan nan", "Usage: \"locate X Y Z\""},
                      WordCase{"locate 1.5e 0 0", "Usage: \"locate X Y Z\""},
                      WordCase{"locate -1e999", "locate: coordinate -1e999 is out of range"},
                      // A hull is named by its word; one that looks like a hull and names none is refused.
                      WordCase{
                          "tracehull 300 big_hull",
                          "tracehull: no hull named \"big_hull\"; the hulls are point_hull, human_hull, large_hull and "
                          "head_hull (a number is the distance)"}));

// With angles, teleport turns the view as the engine does for a teleport: angles and v_angle
// both, and fixangle so that the client takes them. Missing angles read as 0, as coordinates do;
// an angle beyond a float is refused before anything moves.
TEST_F(ProbesTest, TeleportWithAnglesTurnsTheView) {
    Place(Vector(0, 0, 36), Vector(5, 6, 7));
    // Set apart from v_angle, so that the checks below prove both fields were written and not that
    // they agreed beforehand.
    local->v.angles = Vector(0, 45, 0);
    local->v.velocity = Vector(1, 2, 3);
    EXPECT_EQ(Run("teleport 10 -20 36 -30.5 270 1"),
              "Teleporting player to (10.0, -20.0, 36.0), view angles (-30.5 270.0 1.0)\n");
    EXPECT_EQ(local->v.origin, Vector(10, -20, 36));
    EXPECT_EQ(local->v.v_angle, Vector(-30.5f, 270, 1));
    EXPECT_EQ(local->v.angles, Vector(-30.5f, 270, 1));
    EXPECT_EQ(local->v.fixangle, 1);
    EXPECT_EQ(local->v.velocity, Vector(1, 2, 3));

    // A single angle is enough to turn the view: pitch becomes 15, and yaw and roll fall back to 0
    // instead of keeping 270 and 1.
    EXPECT_EQ(Run("teleport 0 0 36 15"), "Teleporting player to (0.0, 0.0, 36.0), view angles (15.0 0.0 0.0)\n");
    EXPECT_EQ(local->v.v_angle, Vector(15, 0, 0));

    // Cleared so that a new write would show. With only three coordinates the view must stay at
    // (15, 0, 0) and fixangle at 0, which sets "no angles given" apart from "angles of 0".
    local->v.fixangle = 0;
    EXPECT_EQ(Run("teleport 5 5 36"), "Teleporting player to (5.0, 5.0, 36.0)\n");
    EXPECT_EQ(local->v.v_angle, Vector(15, 0, 0));
    EXPECT_EQ(local->v.fixangle, 0);

    // The bad word is the fifth, after three good coordinates, so the unchanged origin proves that
    // all words are checked before the move.
    EXPECT_EQ(Run("teleport 1 1 1 0 1e39 0"), "teleport: angle 1e39 is out of range\n");
    EXPECT_EQ(local->v.origin, Vector(5, 5, 36));
    EXPECT_EQ(local->v.v_angle, Vector(15, 0, 0));
}

// Teleport refuses "nan" as an angle, so a line holding it could not be pasted back. The position
// is still useful, so getpos prints the three coordinates alone and says why the view is left out.
TEST_F(ProbesTest, GetposLeavesTheViewOutOfTheTeleportLineWhenItsAnglesAreNotFinite) {
    Place(Vector(0, -64, 36), Vector(0, std::numeric_limits<float>::quiet_NaN(), 0));
    EXPECT_EQ(Run("getpos"),
              "Player's origin (0.0, -64.0, 36.0), view angles (0.0 nan 0.0)\n"
              "teleport 0 -64 36\n"
              "getpos: the view angles are not finite, so the teleport line leaves the view as it is\n");
}

class NoLocalClientTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
};

TEST_F(NoLocalClientTest, EveryProbeRefusesWithOneLineAndDoesNothing) {
    // A connected client from the network takes entity 1, the number a local player has in the
    // other tests. The commands must ask whether the client is local and not merely whether entity
    // 1 is in use.
    sv().Connect("Remote", "10.0.0.2:27005");
    edict_t *remote = sv().Edict(1);
    const Vector before = remote->v.origin;
    for (const char *line : {"traceline", "tracehull 100 large_hull", "aiment", "tracetexture", "pointcontents",
                             "locate 1 2 3", "teleport 1 2 3", "teleport 1 2 3 4 5 6", "getpos", "useent 5"}) {
        // Each refusal starts with the command's own name, so the expected text is built from the
        // first word of the line.
        std::string command = sandbox::SplitWords(line)[0];
        EXPECT_EQ(Run(line), command + ": only works from a local client console\n") << line;
    }
    // Two of the lines are teleports, so an unchanged origin shows that they did not act on the
    // remote client instead.
    EXPECT_EQ(remote->v.origin, before);
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// ---- getpos ----

struct PositionCase {
    const char *name;
    Vector origin;
    Vector angles;         // the view angles (v_angle)
    const char *teleport;  // the coordinates and angles of the teleport line
};
void PrintTo(const PositionCase &c, std::ostream *os) { *os << c.name; }

class GetposTest : public ProbesTest, public ::testing::WithParamInterface<PositionCase> {};

// The teleport line holds the shortest texts (from 6 digits on) that teleport reads back as the
// same floats, and pasted at the console it puts the player on exactly that spot, facing the
// same way.
TEST_P(GetposTest, PrintsTheTeleportLineThatReturnsToTheSameSpot) {
    const PositionCase &c = GetParam();
    Place(Vector(0, 0, 36), c.angles);
    // Written over the placed origin, field to field, so the exact bits of the case are what
    // getpos reads, including extremes such as the largest float.
    local->v.origin = c.origin;
    const std::vector<std::string> lines = RunLines("getpos");
    ASSERT_EQ(lines.size(), 2u);
    // The largest float printed with %.1f takes 39 digits, a point, a decimal and perhaps a sign,
    // about 42 characters. Six of those need some 250, so a buffer as small as the 160 used in
    // other tests would cut the line.
    char head[1024];
    std::snprintf(head, sizeof(head), "Player's origin (%.1f, %.1f, %.1f), view angles (%.1f %.1f %.1f)",
                  static_cast<double>(c.origin.x), static_cast<double>(c.origin.y), static_cast<double>(c.origin.z),
                  static_cast<double>(c.angles.x), static_cast<double>(c.angles.y), static_cast<double>(c.angles.z));
    EXPECT_EQ(lines[0], head);
    EXPECT_EQ(lines[1], std::string("teleport ") + c.teleport);

    // Moves the player away and turns the view back to zero, so that the pasted line has to
    // restore both; clearing fixangle next does the same for the flag.
    Place(Vector(1, 2, 3));
    local->v.fixangle = 0;
    Run(lines[1]);
    // Bytes are compared because == holds 0 and -0 equal, while one of the cases requires the sign
    // of -0 to survive the trip through text.
    EXPECT_EQ(std::memcmp(local->v.origin.Base(), c.origin.Base(), sizeof(Vector)), 0)
        << local->v.origin.x << " " << local->v.origin.y << " " << local->v.origin.z;
    EXPECT_EQ(std::memcmp(local->v.v_angle.Base(), c.angles.Base(), sizeof(Vector)), 0)
        << local->v.v_angle.x << " " << local->v.v_angle.y << " " << local->v.v_angle.z;
    EXPECT_EQ(local->v.fixangle, 1);
    // A second getpos must print the same two lines, so repeating the round trip does not drift.
    EXPECT_EQ(RunLines("getpos"), lines);
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// Three different values other than zero, each exact in binary, so swapped or dropped angles show
// and rounding plays no part.
const Vector kView(5, -90.5f, 0.25f);

// Digits are added from six up until the text reads back as the same float. 1234567.75 needs
// eight: seven give 1234568, another float, while 1234567.8 lies nearest to the original, as
// floats are 0.125 apart there. The largest float needs ten: with eight or nine the rounded text
// is above it, and 3.402823466e+38 is the first that stays below and reads back.
INSTANTIATE_TEST_SUITE_P(
    Origins, GetposTest,
    ::testing::Values(
        PositionCase{"Whole", Vector(0, -64, 36), Vector(), "0 -64 36 0 0 0"},
        PositionCase{"Halves", Vector(100.5f, -2.25f, 36.03125f), kView, "100.5 -2.25 36.03125 5 -90.5 0.25"},
        // 0.1 and 100.3 are no floats: the nearest ones still print short.
        PositionCase{"NoExactDecimal", Vector(0.1f, 100.3f, -4095.9f), Vector(-89.9f, 359.9f, 0.1f),
                     "0.1 100.3 -4095.9 -89.9 359.9 0.1"},
        PositionCase{"SevenAndEightDigits", Vector(1234567.75f, 8191.999f, 16777216.0f), kView,
                     "1234567.8 8191.999 16777216 5 -90.5 0.25"},
        PositionCase{"NeighboursOfAFloat", Vector(std::nextafter(1.0f, 2.0f), std::nextafter(1000.0f, 0.0f), -0.0f),
                     Vector(std::nextafter(90.0f, 0.0f), -0.0f, 0), "1.0000001 999.99994 -0 89.99999 -0 0"},
        PositionCase{"Tiny", Vector(1e-7f, FLT_MIN, std::numeric_limits<float>::denorm_min()), kView,
                     "1e-07 1.1754944e-38 1.4013e-45 5 -90.5 0.25"},
        // The shortest texts of the largest float lie beyond it, where teleport refuses them.
        PositionCase{"Widest", Vector(-FLT_MAX, FLT_MAX, -1.17549435e-38f), Vector(FLT_MAX, -FLT_MAX, 1e-7f),
                     "-3.402823466e+38 3.402823466e+38 -1.1754944e-38 3.402823466e+38 -3.402823466e+38 1e-07"}),
    [](const ::testing::TestParamInfo<PositionCase> &info) { return std::string(info.param.name); });

TEST_F(ProbesTest, GetposGivesNoTeleportLineForAnOriginThatIsNotFinite) {
    // Teleport refuses "nan" and "inf" as coordinates, so unlike bad angles a bad origin leaves
    // nothing to paste, and getpos prints the reason in place of the line. One bad coordinate of
    // the three is enough.
    local->v.origin = Vector(std::numeric_limits<float>::quiet_NaN(), 0, 36);
    EXPECT_EQ(Run("getpos"),
              "Player's origin (nan, 0.0, 36.0), view angles (0.0 0.0 0.0)\n"
              "getpos: the origin is not finite, so no teleport line can bring the player back\n");
    local->v.origin = Vector(0, std::numeric_limits<float>::infinity(), 36);
    EXPECT_THAT(Run("getpos"), HasSubstr("getpos: the origin is not finite"));
}

// ---- aiment ----

// Every parameter of the beams, in order: two runs drew the same when their texts agree.
std::string BeamsText(const std::vector<sandbox::Beam> &beams) {
    // The coordinates are printed with %a, which shows a float's exact value in hexadecimal, so
    // two texts are equal only if the points agree to the last bit. A rounded decimal could hide a
    // small difference.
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

// What aiment shows of the entity it hits is printent of its index, outline included.
TEST_F(ProbesTest, AimentDumpsTheEntityHitAsPrintentDoes) {
    // From x 0 the line meets the glass at 100. From x 150 the player is already past it, and the
    // scientist at 184 is the first thing ahead, so no ignore_glass is needed.
    struct {
        Vector origin;
        int index;
    } const aims[] = {{Vector(0, 0, 36), 5}, {Vector(150, 0, 36), 4}};  // the glass wall; the scientist behind it
    for (const auto &aim : aims) {
        Place(aim.origin);
        // Emptied on each round, so the beams taken below belong only to this round's two
        // commands.
        sv().Records().TakeBeams();
        const std::string aimed = Run("aiment");
        const std::string printed = Run("printent " + std::to_string(aim.index));
        EXPECT_EQ(aimed, printed);
        EXPECT_THAT(aimed, HasSubstr("Printing out entity #" + std::to_string(aim.index) + " variable information"));
        // The outlines of both, in the order sent, over the frames the outbox needs.
        Deliver();
        const std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
        // Both commands must have drawn equally many beams for the list to split into two runs, so
        // an odd count ends the test. An empty list is refused as well, because two empty halves
        // would match without proving anything.
        ASSERT_EQ(beams.size() % 2, 0u);
        ASSERT_FALSE(beams.empty());
        const auto half = beams.begin() + static_cast<long>(beams.size() / 2);
        EXPECT_EQ(BeamsText({beams.begin(), half}), BeamsText({half, beams.end()}));
    }
}

// Looks along -x and compares aiment with traceline, which follows the same line: the point named
// must be the text that traceline prints for its end.
TEST_F(ProbesTest, AimentAtTheWorldGivesOneLineWithThePointHit) {
    Place(Vector(0, 0, 36), Vector(0, 180, 0));
    const std::string traced = Run("traceline");
    EXPECT_THAT(traced, HasSubstr("pHit = Entity #0 (\"worldspawn\")"));
    sv().Records().TakeBeams();
    // The 12 is the length of "vecEndPos = ", so the text starts at "Vector ("; the cut at the
    // line's end below leaves just that vector.
    const std::string end = traced.substr(traced.find("vecEndPos = ") + 12);
    const std::string aimed = Run("aiment");
    EXPECT_EQ(aimed, "Aiming at the world, hit at " + end.substr(0, end.find('\n')) + "\n");
    EXPECT_THAT(aimed, HasSubstr("Vector (-256.0, "));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// This level is a worldspawn entity without any brushes, so the line runs its full 10000 units
// from the eyes at z 64. Since the engine names the world as hit even on a miss, the hit entity
// alone cannot tell this case from the one above.
TEST_F(ProbesTest, AimentAtNothingGivesOneLineWithTheLinesEnd) {
    ASSERT_TRUE(sv().LoadMapText("{\n\"classname\" \"worldspawn\"\n}\n", "open")) << sv().Records().TakeConsole();
    Place(Vector(0, 0, 36));
    EXPECT_EQ(Run("aiment"), "Aiming at nothing within 10000 units (the line ends at Vector (10000.0, 0.0, 64.0))\n");
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// ---- useent ----

// The room: the local player at its start, its door (a brush from 200 to 216 along x) closed.
class UseentTest : public SandboxTest {
protected:
    void SetUp() override {
        Start();
        local = ConnectLocal();
        // A search that starts from null returns the first match. Its number is kept as a text
        // because the tests put it into command lines and expected output, so they do not depend
        // on the order of entities in the level.
        door = sv().Engine().pfnFindEntityByString(nullptr, "classname", "func_door");
        ASSERT_NE(door, nullptr);
        index = std::to_string(sv().IndexOf(door));
        sv().Records().TakeChat();
        sv().Records().TakeConsole();
    }
    // Whether a line across the door's closed place meets it.
    bool DoorInItsClosedPlace() {
        // The line runs along y at x 205 and height 64. The closed door fills x 200 to 216 and is
        // met; opened by 14 it fills 214 to 230 and the line passes it. The traced world is asked,
        // not v.origin, so a door that moved without being linked again would be found out.
        TraceResult tr{};
        const Vector from(205, -100, 64), to(205, 100, 64);
        sv().Engine().pfnTraceLine(from.Base(), to.Base(), 0, nullptr, &tr);
        return tr.pHit == door;
    }
    edict_t *local = nullptr;
    edict_t *door = nullptr;
    std::string index;
};

// The game's use, as the test sees it arrive.
struct UseCall {
    edict_t *used, *other;
};
// Globals, because the game's table holds a plain function pointer and RecordUse has no object to
// reach them through.
std::vector<UseCall> gUses;
void (*gGameUse)(edict_t *, edict_t *) = nullptr;
// Notes the call and then passes it on, so the door still reacts. gGameUse must be set before this
// is put into the table, or the call would go through a null pointer.
void RecordUse(edict_t *pentUsed, edict_t *pentOther) {
    gUses.push_back({pentUsed, pentOther});
    gGameUse(pentUsed, pentOther);
}

// The game uses the door with the local player as activator and caller; the door opens, a step
// at each think (it moves its width less 2 units, at 100 units a second), and closes when used
// again. A watch of its origin reports each step.
TEST_F(UseentTest, UsingTheDoorOpensItAndUsingItAgainClosesIt) {
    gUses.clear();
    // Saved before the table is changed; the other way round RecordUse would be saved as the
    // game's function and call itself without end.
    gGameUse = sv().GameDll().pfnUse;
    sv().GameDll().pfnUse = RecordUse;
    ASSERT_TRUE(DoorInItsClosedPlace());
    Run("watchent " + index + " origin");
    EXPECT_EQ(Run("useent " + index), "Using entity #" + index + " (\"func_door\") as the local player\n");
    // The use has arrived before any frame is run, so the command calls the game at once and does
    // not queue the call.
    ASSERT_EQ(gUses.size(), 1u);
    EXPECT_EQ(gUses[0].used, door);
    EXPECT_EQ(gUses[0].other, local);
    // The door travels 16 - 2 = 14 units. At 100 units a second a think 0.1 seconds long covers
    // 10, and the second covers the remaining 4, which gives the two chat lines below; the other
    // frames change nothing.
    sv().RunFrames(5);
    EXPECT_EQ(door->v.origin, Vector(14, 0, 0));
    // The door's left face at 200, moved by 14, less the one unit that linking adds: 213.
    EXPECT_EQ(door->v.absmin.x, 213.0f);
    EXPECT_FALSE(DoorInItsClosedPlace());
    std::vector<std::string> chat;
    for (const sandbox::ChatLine &line : sv().Records().TakeChat()) chat.push_back(line.text);
    const std::string head = "Entity " + index + " origin: ";
    EXPECT_THAT(chat, ElementsAre(head + "Vector (0.0, 0.0, 0.0) -> Vector (10.0, 0.0, 0.0) (time 1.200)\n",
                                  head + "Vector (10.0, 0.0, 0.0) -> Vector (14.0, 0.0, 0.0) (time 1.300)\n"));

    // The watch ends first, in the same console line, so the way back is not reported. The second
    // use closes the door, and the count below proves it reached the game through the same hook.
    Run("watchent off; useent " + index);
    sv().RunFrames(5);
    EXPECT_EQ(door->v.origin, Vector(0, 0, 0));
    EXPECT_TRUE(DoorInItsClosedPlace());
    EXPECT_EQ(gUses.size(), 2u);
    sv().GameDll().pfnUse = gGameUse;
}

TEST_F(UseentTest, RefusesWhatItCannotUse) {
    EXPECT_EQ(Run("useent"), "Usage: \"useent N\"\n");
    EXPECT_EQ(Run("useent 0"), "useent: entity #0 is the world, which cannot be used\n");
    EXPECT_EQ(Run("useent 300"), "useent: entity #300 is unregistered\n");
    EXPECT_EQ(Run("useent -1"), "useent: entity #-1 is unregistered\n");
    // The word has 129 characters: 128 zeros and a 5. Cut to 127 it would read as 0 and be refused
    // as the world, so the length gets its own message.
    EXPECT_EQ(Run("useent 0" + std::string(127, '0') + "5"),
              "useent: entity index too long (more than 127 characters)\n");
    // The door moves only as frames run, so its unchanged origin means something only after a few
    // of them.
    sv().RunFrames(3);
    EXPECT_EQ(door->v.origin, Vector(0, 0, 0));
}

}  // namespace
}  // namespace tests
