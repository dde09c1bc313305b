// listent, countents, search, asearch and findent on a small level built for sight tests, and
// the beams they send.
#include <gmock/gmock.h>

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

const char kHeader[] = "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d";

// sight.map with two client slots: the world, slots 1 and 2, then the map's entities from 3.
class ListingTest : public SandboxTest {
protected:
    void SetUp() override {
        options.maxClients = 2;
        Start(false);
        ASSERT_TRUE(sv().LoadMap(FixturePath("maps/sight.map"))) << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }
    // The local player, standing at the start (0 0 36) and facing +x.
    edict_t *Local() {
        edict_t *local = ConnectLocal();
        sv().Records().TakeChat();
        return local;
    }
    edict_t *Entity(int index) { return sv().Edict(index); }
    std::vector<std::string> RunLines(const std::string &line) { return Lines(Run(line)); }
};

// What each entity of the map is listed as, by index.
const char kStart[] = "3 info_player_start (): min (-1, -1, 35); siz (0, 0, 0); dst ";
const char kScientist[] = "4 monster_scientist (models/monster.mdl): min (111, -17, -1); siz (32, 32, 72); dst ";
const char kZombie[] = "5 monster_zombie (models/monster.mdl): min (383, -17, -1); siz (32, 32, 72); dst ";
const char kBattery[] = "6 item_battery (models/item.mdl): min (-145, -17, -1); siz (32, 32, 16); dst ";
const char kHealth[] = "7 item_healthkit (models/item.mdl): min (-16, -16, 99); siz (32, 32, 16); dst ";
const char kTarget[] = "8 info_target (): min (99, 39, 36); siz (0, 0, 0); dst ";
const char kNull[] = "9 info_null (): min (0, 0, 0); siz (0, 0, 0); dst -1";
const char kLandmark[] = "10 info_landmark (): min (-1, -1, -1); siz (0, 0, 0); dst -1";
// The door's box comes from its brush: 200..216, 64..128, 0..128, linked one unit wider.
const char kDoor[] = "11 func_door (*1): min (199, 63, -1); siz (16, 64, 128); dst ";
const char kLocal[] = "1 player \"Dev\" (gordon): min (-17, -17, -1); siz (32, 32, 72); dst ";

std::string S(const char *line, const char *distance = "") { return std::string(line) + distance; }

TEST_F(ListingTest, WithoutALocalClientEverythingIsListedAtDistanceMinusOneAndNothingIsDrawn) {
    EXPECT_THAT(
        RunLines("listent"),
        ElementsAre("Printing out ALL entities in game...", kHeader, "1  (): min (0, 0, 0); siz (0, 0, 0); dst -1",
                    "2  (): min (0, 0, 0); siz (0, 0, 0); dst -1", S(kStart, "-1"), S(kScientist, "-1"),
                    S(kZombie, "-1"), S(kBattery, "-1"), S(kHealth, "-1"), S(kTarget, "-1"), kNull, kLandmark,
                    S(kDoor, "-1"), "End of list - 11 entities found."));
    EXPECT_THAT(sv().Records().TakeMessages(), IsEmpty());
}

TEST_F(ListingTest, WithTheLocalClientDistancesAreMeasuredAndOnlyWhatItSeesIsBoxed) {
    Local();
    EXPECT_THAT(RunLines("listent"),
                ElementsAre("Printing out ALL entities in game...", kHeader, S(kLocal, "2"),
                            "2  (): min (0, 0, 0); siz (0, 0, 0); dst -1", S(kStart, "2"), S(kScientist, "127"),
                            S(kZombie, "399"), S(kBattery, "132"), S(kHealth, "71"), S(kTarget, "106"), kNull,
                            kLandmark, S(kDoor, "229"), "End of list - 11 entities found."));
    // Boxed: the scientist and the door. Not boxed: the player itself and the battery (behind),
    // the zombie (behind the wall), the health kit (straight above), the zero-size entities.
    Deliver();
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 24u);
    EXPECT_EQ(beams[0].start, Vector(111, -17, -1));
    EXPECT_EQ(beams[12].start, Vector(199, 63, -1));
    EXPECT_EQ(beams[15].start, Vector(215, 127, 127));  // the maximum corner: absmin + size
}

struct FilterCase {
    const char *filter;
    std::vector<std::string> lines;  // between the header and the closing line
};
void PrintTo(const FilterCase &c, std::ostream *os) { *os << "filter \"" << c.filter << "\""; }

class ListentFilterTest : public ListingTest, public ::testing::WithParamInterface<FilterCase> {};

TEST_P(ListentFilterTest, ListsClassnamesContainingTheFilterCaseSensitively) {
    const FilterCase &c = GetParam();
    std::vector<std::string> want = {"Printing out ALL entities in game...", kHeader};
    want.insert(want.end(), c.lines.begin(), c.lines.end());
    want.push_back("End of list - " + std::to_string(c.lines.size()) + " entities found.");
    EXPECT_THAT(RunLines(std::string("listent \"") + c.filter + "\""), ElementsAreArray(want));
}

INSTANTIATE_TEST_SUITE_P(
    Filters, ListentFilterTest,
    ::testing::Values(FilterCase{"door", {S(kDoor, "-1")}},
                      FilterCase{"info_", {S(kStart, "-1"), S(kTarget, "-1"), kNull, kLandmark}},
                      FilterCase{"_z", {S(kZombie, "-1")}},
                      FilterCase{"player", {S(kStart, "-1")}},  // no client: only the start's name holds it
                      FilterCase{"Door", {}}, FilterCase{"worldspawn", {}}, FilterCase{"func_door_rotating", {}}));

TEST_F(ListingTest, APlayerLineTakesTheNetnameAndTheModelOfItsInfoKeys) {
    edict_t *local = Local();
    local->v.model = sv().AllocString("models/ignored.mdl");
    sv().Connect("Remote Guy", "10.0.0.2:27005");
    EXPECT_THAT(RunLines("listent player"),
                ElementsAre("Printing out ALL entities in game...", kHeader, S(kLocal, "2"),
                            "2 player \"Remote Guy\" (gordon): min (-17, -17, -1); siz (32, 32, 72); dst 2",
                            S(kStart, "2"), "End of list - 3 entities found."));
}

TEST_F(ListingTest, AFilterLongerThanItsSlotIsRefusedNotCut) {
    std::string longest(127, 'x'), tooLong(128, 'x');
    EXPECT_THAT(RunLines("listent " + longest),
                ElementsAre("Printing out ALL entities in game...", kHeader, "End of list - 0 entities found."));
    EXPECT_EQ(Run("listent " + tooLong), "listent: the classname filter is longer than 127 characters\n");
    // A cut filter would have listed the door here.
    EXPECT_EQ(Run("listent \"func_door" + std::string(120, ' ') + "\""),
              "listent: the classname filter is longer than 127 characters\n");
}

// Every beam of a box: twelve edges in their order, all green, life 2000 unchanged.
TEST_F(ListingTest, ABoxIsTwelveGreenBeamsAndAPlayerAlsoGetsARedEyeBeam) {
    Local();
    edict_t *remote = sv().Connect("Remote", "10.0.0.2:27005");
    Vector at(160, -64, 36);
    sv().Engine().pfnSetOrigin(remote, at.Base());
    sv().Records().TakeMessages();
    Run("listent player");
    Deliver();
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 13u);
    const Vector m(143, -81, -1), M(175, -49, 71);  // absmin and absmin + size of the remote player
    const Vector edges[12][2] = {
        {Vector(m.x, m.y, m.z), Vector(M.x, m.y, m.z)}, {Vector(m.x, m.y, m.z), Vector(m.x, M.y, m.z)},
        {Vector(m.x, m.y, m.z), Vector(m.x, m.y, M.z)}, {Vector(M.x, M.y, M.z), Vector(m.x, M.y, M.z)},
        {Vector(M.x, M.y, M.z), Vector(M.x, m.y, M.z)}, {Vector(M.x, M.y, M.z), Vector(M.x, M.y, m.z)},
        {Vector(M.x, m.y, m.z), Vector(M.x, M.y, m.z)}, {Vector(M.x, m.y, m.z), Vector(M.x, m.y, M.z)},
        {Vector(m.x, M.y, m.z), Vector(M.x, M.y, m.z)}, {Vector(m.x, M.y, m.z), Vector(m.x, M.y, M.z)},
        {Vector(m.x, m.y, M.z), Vector(M.x, m.y, M.z)}, {Vector(m.x, m.y, M.z), Vector(m.x, M.y, M.z)},
    };
    const int sprite = sv().Engine().pfnModelIndex("sprites/lgtning.spr");
    for (int i = 0; i < 12; ++i) {
        const sandbox::Beam &b = beams[i];
        EXPECT_EQ(b.client, 1) << "beam " << i;
        EXPECT_EQ(b.start, edges[i][0]) << "beam " << i;
        EXPECT_EQ(b.end, edges[i][1]) << "beam " << i;
        EXPECT_THAT((std::vector<int>{b.sprite, b.startFrame, b.frameRate, b.life, b.width, b.noise, b.red, b.green,
                                      b.blue, b.brightness, b.speed}),
                    ElementsAre(sprite, 1, 10, 2000, 10, 0, 0, 255, 0, 255, 0))
            << "beam " << i;
    }
    // The eye beam runs from the box centre (not the origin) to the centre plus view_ofs.
    const sandbox::Beam &eye = beams[12];
    EXPECT_EQ(eye.start, Vector(159, -65, 35));
    EXPECT_EQ(eye.end, Vector(159, -65, 63));
    EXPECT_THAT((std::vector<int>{eye.sprite, eye.startFrame, eye.frameRate, eye.life, eye.width, eye.noise, eye.red,
                                  eye.green, eye.blue, eye.brightness, eye.speed}),
                ElementsAre(sprite, 1, 10, 2000, 10, 0, 255, 0, 0, 255, 0));
    // Every beam is a message of its own, to the local player alone.
    std::vector<sandbox::Message> messages = sv().Records().TakeMessages();
    ASSERT_EQ(messages.size(), 13u);
    for (const sandbox::Message &msg : messages) {
        EXPECT_EQ(msg.dest, MSG_ONE_UNRELIABLE);
        EXPECT_EQ(msg.type, SVC_TEMPENTITY);
        EXPECT_EQ(msg.target, 1);
        EXPECT_FALSE(msg.hasOrigin);
    }
}

TEST_F(ListingTest, OnlyTheExactClassnamePlayerGetsAnEyeBeamAndThePlayerLine) {
    Local();
    for (const char *classname : {"Player", "players"})
        ASSERT_NE(sv().GameSpawn(classname, {{"origin", "60 -20 36"}}), nullptr);
    EXPECT_THAT(
        RunLines("asearch 70"),
        ElementsAre("Searching for ALL entities in player's neighbourhood (radius 70.0)...", kHeader, S(kLocal, "2"),
                    S(kStart, "2"), S(kHealth, "71"), kNull, kLandmark,
                    "12 Player (): min (59, -21, 35); siz (0, 0, 0); dst 63",
                    "13 players (): min (59, -21, 35); siz (0, 0, 0); dst 63", "End of list - 7 entities found."));
    // Seven boxes; an eye beam only for the local player, the second message.
    Deliver();
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 7u * 12u + 1u);
    EXPECT_EQ(beams[12].red, 255);
    for (size_t i = 13; i < beams.size(); ++i) EXPECT_EQ(beams[i].green, 255) << "beam " << i;
}

// The view cone is measured in the horizontal plane: looking 59 degrees down still sees the
// scientist ahead, 61 degrees sees nothing at all.
TEST_F(ListingTest, TheViewConeNarrowsAsTheViewTiltsAndCloses) {
    edict_t *local = Local();
    local->v.angles = Vector(59, 0, 0);
    Run("listent scientist");
    Deliver();
    EXPECT_EQ(sv().Records().TakeBeams().size(), 12u);
    local->v.angles = Vector(61, 0, 0);
    Run("listent");
    Deliver();
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

TEST_F(ListingTest, ANoTargetEntityIsListedButNeverBoxedOrFoundBySearch) {
    Local();
    Entity(4)->v.flags |= FL_NOTARGET;
    Run("listent scientist");
    Deliver();
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    EXPECT_THAT(RunLines("search"), ::testing::Not(::testing::Contains(S(kScientist, "127"))));
    sv().Records().TakeBeams();
    EXPECT_THAT(RunLines("asearch"), ::testing::Contains(S(kScientist, "127")));
}

TEST_F(ListingTest, SearchListsAndBoxesWhatIsAheadAndInSight) {
    Local();
    // In sight and ahead: the scientist, the zero-size target and the door. The walk passes
    // over the player, the start, the zombie (behind the wall), the battery (behind), the
    // health kit (straight above) and the two point entities at the player's feet.
    EXPECT_THAT(
        RunLines("search"),
        ElementsAre("Searching for VISIBLE entities in player's neighbourhood (radius 500.0)...", kHeader,
                    S(kScientist, "127"), S(kTarget, "106"), S(kDoor, "229"), "End of list - 3 entities found."));
    // Three boxes, the zero-size one as twelve beams of no length.
    Deliver();
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 36u);
    for (int i = 12; i < 24; ++i) {
        EXPECT_EQ(beams[i].start, Vector(99, 39, 36));
        EXPECT_EQ(beams[i].end, Vector(99, 39, 36));
    }
}

TEST_F(ListingTest, AsearchListsAndBoxesEverythingInTheSphereSeenOrNot) {
    Local();
    EXPECT_THAT(
        RunLines("asearch"),
        ElementsAre("Searching for ALL entities in player's neighbourhood (radius 500.0)...", kHeader, S(kLocal, "2"),
                    S(kStart, "2"), S(kScientist, "127"), S(kZombie, "399"), S(kBattery, "132"), S(kHealth, "71"),
                    S(kTarget, "106"), kNull, kLandmark, S(kDoor, "229"), "End of list - 10 entities found."));
    // Ten boxes and the local player's eye beam.
    Deliver();
    EXPECT_EQ(sv().Records().TakeBeams().size(), 10u * 12u + 1u);
}

// A box of NaN coordinates passes the engine's sphere test but lies at no distance: left out
// (it was listed as "distance nan" and boxed with beams to nowhere).
TEST_F(ListingTest, AsearchLeavesOutAnEntityAtNoDistance) {
    Local();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    Entity(4)->v.absmin = Vector(nan, nan, nan);
    const std::vector<std::string> lines = RunLines("asearch");
    EXPECT_THAT(lines, ::testing::Not(::testing::Contains(::testing::HasSubstr("scientist"))));
    EXPECT_EQ(lines.back(), "End of list - 9 entities found.");
    Deliver();
    EXPECT_EQ(sv().Records().TakeBeams().size(), 9u * 12u + 1u);
}

TEST_F(ListingTest, TheSphereWalkStopsAtTheWorldEntityThatEndsIt) {
    Local();
    // The engine ends the walk with the world entity, never null: a walk that waited for null
    // would never print its closing line.
    Vector origin = Entity(1)->v.origin;
    EXPECT_EQ(sv().Engine().pfnFindEntityInSphere(Entity(11), origin.Base(), 500.0f), Entity(0));
    EXPECT_THAT(RunLines("asearch 1"),
                ElementsAre("Searching for ALL entities in player's neighbourhood (radius 1.0)...", kHeader,
                            S(kLocal, "2"), S(kStart, "2"), "End of list - 2 entities found."));
    EXPECT_THAT(RunLines("search 1"),
                ElementsAre("Searching for VISIBLE entities in player's neighbourhood (radius 1.0)...", kHeader,
                            "End of list - 0 entities found."));
}

struct RadiusCase {
    const char *argument;
    const char *radius;  // as the first line shows it
};
void PrintTo(const RadiusCase &c, std::ostream *os) { *os << "argument \"" << c.argument << "\""; }

class RadiusTest : public ListingTest, public ::testing::WithParamInterface<RadiusCase> {};

TEST_P(RadiusTest, TakesTheIntegerPartFromOneToTenThousandElseFiveHundred) {
    Local();
    const RadiusCase &c = GetParam();
    for (const char *command : {"search", "asearch"}) {
        std::vector<std::string> lines = RunLines(std::string(command) + " \"" + c.argument + "\"");
        ASSERT_FALSE(lines.empty());
        EXPECT_THAT(lines[0], ::testing::EndsWith(std::string("(radius ") + c.radius + ")...")) << command;
    }
    sv().Records().TakeBeams();
}

INSTANTIATE_TEST_SUITE_P(Radii, RadiusTest,
                         ::testing::Values(RadiusCase{"", "500.0"}, RadiusCase{"1", "1.0"},
                                           RadiusCase{"10000", "10000.0"}, RadiusCase{"10001", "500.0"},
                                           RadiusCase{"0", "500.0"}, RadiusCase{"-5", "500.0"},
                                           RadiusCase{"250.7", "250.0"}, RadiusCase{"abc", "500.0"},
                                           RadiusCase{"  300x", "300.0"},
                                           // Would wrap to 200 if read into an int unchecked.
                                           RadiusCase{"4294967496", "500.0"}));

TEST_F(ListingTest, SearchesRefuseWithoutALocalClient) {
    EXPECT_EQ(Run("search 100"), "search: only works from a local client console\n");
    EXPECT_EQ(Run("asearch"), "asearch: only works from a local client console\n");
    EXPECT_THAT(sv().Records().TakeMessages(), IsEmpty());
}

// ---- countents ----

// The map's entities and four more; the local player in slot 1, slot 2 empty.
class CountentsTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        for (const char *classname : {"info_target", "monster_zombie", "Info_target", "info_target"})
            ASSERT_NE(sv().GameSpawn(classname, {{"origin", "0 0 16"}}), nullptr) << classname;
        Local();
        sv().Records().TakeConsole();
    }
};

// The largest count first, ties by name in byte order (the empty name, then capitals); the
// client slot without a player has no class name. The total is listent's.
TEST_F(CountentsTest, CountsEachClassNameSortedByCountThenName) {
    EXPECT_THAT(RunLines("countents"),
                ElementsAre("Counting entities by class name...", "    3 info_target", "    2 monster_zombie",
                            "    1 (no class name)", "    1 Info_target", "    1 func_door", "    1 info_landmark",
                            "    1 info_null", "    1 info_player_start", "    1 item_battery", "    1 item_healthkit",
                            "    1 monster_scientist", "    1 player", "Total: 15 entities of 12 class names."));
    EXPECT_THAT(Run("listent"), HasSubstr("End of list - 15 entities found.\n"));
    EXPECT_THAT(sv().Records().TakeBeams(), ::testing::Not(IsEmpty()));  // listent's; countents draws nothing
    Run("countents");
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

struct CountCase {
    std::string line;
    std::vector<std::string> lines;
};
void PrintTo(const CountCase &c, std::ostream *os) { *os << c.line; }

class CountentsFilterTest : public CountentsTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CountentsFilterTest, CountsWhatListentWouldList) { EXPECT_THAT(RunLines(GetParam().line), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Filters, CountentsFilterTest,
    ::testing::Values(CountCase{"countents _target",
                                {"Counting entities by class name...", "    3 info_target", "    1 Info_target",
                                 "Total: 4 entities of 2 class names."}},
                      CountCase{"countents monster",
                                {"Counting entities by class name...", "    2 monster_zombie",
                                 "    1 monster_scientist", "Total: 3 entities of 2 class names."}},
                      CountCase{"countents nothing_has_this",
                                {"Counting entities by class name...", "Total: 0 entities of 0 class names."}},
                      CountCase{"countents " + std::string(128, 'f'),
                                {"countents: the classname filter is longer than 127 characters"}}));

// ---- findent ----

const char kFindHeader[] =
    "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d; targetname \"t\"; "
    "target \"t\"";

// sight.map, its door named "door1" aiming at "lamp_a", which the target entity is named.
class FindentTest : public ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        Entity(11)->v.targetname = sv().AllocString("door1");
        Entity(11)->v.target = sv().AllocString("lamp_a");
        Entity(8)->v.targetname = sv().AllocString("lamp_a");
    }
};

std::string Found(const char *line, const char *distance, const char *names) {
    return std::string(line) + distance + "; " + names;
}
const char kDoorNames[] = "targetname \"door1\"; target \"lamp_a\"";
const char kNoNames[] = "targetname \"\"; target \"\"";

struct FindCase {
    const char *name;
    std::string text;
    std::vector<std::string> found;  // the lines between the header and the count
};
void PrintTo(const FindCase &c, std::ostream *os) { *os << c.name; }

class FindentTextTest : public FindentTest, public ::testing::WithParamInterface<FindCase> {};

// Each of the five texts is searched, case-sensitively; an entity that several of them name is
// listed once.
TEST_P(FindentTextTest, ListsTheEntitiesWhoseNamesContainTheText) {
    const FindCase &c = GetParam();
    Local();
    std::vector<std::string> expected = {
        "Finding entities whose class name, targetname, target, netname or model contains \"" + c.text + "\"...",
        kFindHeader};
    expected.insert(expected.end(), c.found.begin(), c.found.end());
    expected.push_back("End of list - " + std::to_string(c.found.size()) + " entities found.");
    EXPECT_THAT(RunLines("findent " + c.text), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FindentTextTest,
    ::testing::Values(
        FindCase{"ClassnameAndTargetnameOfOneEntity", "door", {Found(kDoor, "229", kDoorNames)}},
        FindCase{"TargetAndTargetname",
                 "lamp",
                 {Found(kTarget, "106", "targetname \"lamp_a\"; target \"\""), Found(kDoor, "229", kDoorNames)}},
        FindCase{"Model", "models/item", {Found(kBattery, "132", kNoNames), Found(kHealth, "71", kNoNames)}},
        FindCase{"BrushModel", "*1", {Found(kDoor, "229", kDoorNames)}},
        FindCase{"Netname", "Dev", {Found(kLocal, "2", kNoNames)}}, FindCase{"CaseCounts", "Door", {}},
        FindCase{"Nothing", "nothing_has_this", {}}),
    [](const ::testing::TestParamInfo<FindCase> &info) { return std::string(info.param.name); });

// The entities found are boxed as listent boxes them: the door ahead, not the items behind and
// above the player.
TEST_F(FindentTest, BoxesWhatTheLocalPlayerSeesAsListentDoes) {
    Local();
    Run("findent door");
    Deliver();
    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 12u);
    EXPECT_EQ(beams[0].start, Vector(199, 63, -1));
    Run("findent models/item");
    Deliver();
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// A line over the buffer is cut between characters and keeps its line end, as every line of the
// plugin: the list line, built piece by piece, as the printf-formatted ones.
TEST_F(FindentTest, ALineOverTheBufferIsCutBetweenCharactersAndKeepsItsLineEnd) {
    auto lineOf8 = [this]() {
        const std::string console = Run("findent lamp_");
        const size_t at = console.find("\n8 ") + 1;
        return console.substr(at, console.find('\n', at) + 1 - at);
    };
    const std::string shortLine = lineOf8();
    const size_t names = shortLine.find("targetname \"lamp_a\"");
    ASSERT_NE(names, std::string::npos) << shortLine;
    std::string name = "lamp_";
    for (int i = 0; i < 600; ++i) name += "\xc3\xa9";  // the cut falls inside a character
    Entity(8)->v.targetname = sv().AllocString(name.c_str());
    const std::string whole = shortLine.substr(0, names) + "targetname \"" + name + "\"; target \"\"\n";
    size_t cut = 1022;
    while ((static_cast<unsigned char>(whole[cut]) & 0xC0) == 0x80) --cut;
    EXPECT_EQ(lineOf8(), whole.substr(0, cut) + "\n");
}

TEST_F(FindentTest, WithoutATextItGivesItsUsageAndALongTextIsRefused) {
    EXPECT_EQ(Run("findent"), "Usage: \"findent TEXT\"\n");
    EXPECT_EQ(Run("findent " + std::string(128, 'f')), "findent: the text is longer than 127 characters\n");
    EXPECT_THAT(RunLines("findent " + std::string(127, 'f')), ::testing::Contains("End of list - 0 entities found."));
    EXPECT_THAT(sv().Records().TakeMessages(), IsEmpty());
}

}  // namespace
}  // namespace tests
