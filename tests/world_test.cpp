// The sandbox's world as the engine's functions show it: compiled maps, brush models, traces,
// the sphere search and moves.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <string>

#include "../sandbox/game/materials.h"
#include "../sandbox/world/map.h"
#include "support/fixture.h"

using ::testing::HasSubstr;

namespace tests {
namespace {

// room.map: a room -256..256 x -256..256 x 0..256 with 16-unit walls; with eight client slots
// the start is entity 9, the door (200..216, -32..32, 0..128) 10, the zombie at 128 64 0 is 11
// and the health kit at -64 -64 0 (a trigger) 12.
class WorldTest : public SandboxTest {
protected:
    // A restart before each test keeps state apart: one test may move the door or load another
    // map, and the next still finds the entities at the indexes it expects.
    void SetUp() override { Start(); }
    enginefuncs_t &E() { return sv().Engine(); }
    edict_t *Ent(int index) { return sv().Edict(index); }
    // The vectors go to the engine as plain float pointers through Base(), and the result comes
    // back by value, so a test can chain a field onto the call. The default flags let monsters
    // block the line; a null skip exempts no entity.
    TraceResult Line(const Vector &from, const Vector &to, int flags = dont_ignore_monsters, edict_t *skip = nullptr) {
        TraceResult tr;
        // An int the trace left alone would read 0x5A5A5A5A, 1515870810 in decimal, which matches
        // neither 0 nor 1. With zeroed memory, a forgotten fInWater or iHitgroup would pass for a
        // correct 0.
        std::memset(static_cast<void *>(&tr), 0x5A, sizeof(tr));  // every field must be written
        E().pfnTraceLine(from.Base(), to.Base(), flags, skip, &tr);
        return tr;
    }
};

// These indexes follow from the order of entities in room.map and the number of client slots.
// Adding an entity ahead of the door, or changing the slot count, shifts them and the literal 9
// and 13 used further down.
constexpr int kDoor = 10, kZombie = 11;

// The rows below fill this by position, so the order of the fields matters. Six ints stand side by
// side, and two of them swapped would still compile.
struct LineCase {
    const char *name;
    Vector from, to;
    int flags;
    int skip;  // entity index to pass through, -1 for none
    // Expected result; hit -1 means pHit is null.
    int allSolid, startSolid, inOpen, inWater;
    // The share of the way from start to end that was covered, with the stopping gap already taken
    // off. For the door it is (200 - 0.03125) / 1000 = 0.19996875.
    float fraction;
    Vector end;
    // The plane's distance along its own normal, so its sign depends on which way the face looks.
    // The door's near face at x 200 has normal (-1, 0, 0), which gives -200; a floor at height 0
    // gives 0.
    float planeDist;
    Vector normal;
    int hit;
    int hitgroup;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LineCase. The suite below gives no name generator and its tests are numbered; this is what puts
// the case's name beside a failure.
void PrintTo(const LineCase &c, std::ostream *os) { *os << c.name; }

// This is 1/32, which a float holds exactly, so expectations such as 200 - kEps = 199.96875 carry
// no rounding of their own.
constexpr float kEps = 0.03125f;  // the engine stops a trace this far before the plane

class LineTraceTest : public WorldTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineTraceTest, FillsEveryFieldAsTheEngineDoes) {
    const LineCase &c = GetParam();
    // The comparison is >= 0 because 0 is a valid index, the world's; -1 is what stands for no
    // entity.
    TraceResult tr = Line(c.from, c.to, c.flags, c.skip >= 0 ? Ent(c.skip) : nullptr);
    EXPECT_EQ(tr.fAllSolid, c.allSolid);
    EXPECT_EQ(tr.fStartSolid, c.startSolid);
    EXPECT_EQ(tr.fInOpen, c.inOpen);
    EXPECT_EQ(tr.fInWater, c.inWater);
    EXPECT_FLOAT_EQ(tr.flFraction, c.fraction);
    // The end point is allowed a little rounding, but 0.001 is far below the 0.03125 gap, so a
    // trace that stopped on the plane itself would still fail.
    EXPECT_NEAR(tr.vecEndPos.x, c.end.x, 1e-3);
    EXPECT_NEAR(tr.vecEndPos.y, c.end.y, 1e-3);
    EXPECT_NEAR(tr.vecEndPos.z, c.end.z, 1e-3);
    EXPECT_FLOAT_EQ(tr.flPlaneDist, c.planeDist);
    EXPECT_EQ(tr.vecPlaneNormal, c.normal);
    // A hit of 0 expects a pointer to the world's entity, which differs from a null pHit.
    EXPECT_EQ(tr.pHit, c.hit < 0 ? nullptr : Ent(c.hit));
    EXPECT_EQ(tr.iHitgroup, c.hitgroup);
}

// Distances come from the room's geometry. The zombie stands at x 128 with a box reaching 16 to
// each side, so its near face is at 112; at height 48 the line meets hit group 2, at height 70
// group 1. Where the line starts in solid, the fraction stays 1 and the end is the full end point,
// so those cases are told apart by the solid flags. Starting right on the floor's surface gives a
// fraction of 0, not a negative one for the gap.
INSTANTIATE_TEST_SUITE_P(
    Room, LineTraceTest,
    ::testing::Values(LineCase{"HitsTheDoor", Vector(0, 0, 64), Vector(1000, 0, 64), 0, -1, 0, 0, 1, 0,
                               (200 - kEps) / 1000, Vector(200 - kEps, 0, 64), -200, Vector(-1, 0, 0), kDoor, 0},
                      LineCase{"HitsTheZombieInTheChest", Vector(0, 64, 48), Vector(1000, 64, 48), 0, -1, 0, 0, 1, 0,
                               (112 - kEps) / 1000, Vector(112 - kEps, 64, 48), -112, Vector(-1, 0, 0), kZombie, 2},
                      LineCase{"HitsTheZombieInTheHead", Vector(0, 64, 70), Vector(1000, 64, 70), 0, -1, 0, 0, 1, 0,
                               (112 - kEps) / 1000, Vector(112 - kEps, 64, 70), -112, Vector(-1, 0, 0), kZombie, 1},
                      LineCase{"IgnoringMonstersReachesTheWall", Vector(0, 64, 48), Vector(1000, 64, 48),
                               ignore_monsters, -1, 0, 0, 1, 0, (256 - kEps) / 1000, Vector(256 - kEps, 64, 48), -256,
                               Vector(-1, 0, 0), 0, 0},
                      LineCase{"PassesThroughTheSkippedEntity", Vector(0, 64, 48), Vector(1000, 64, 48), 0, kZombie, 0,
                               0, 1, 0, (256 - kEps) / 1000, Vector(256 - kEps, 64, 48), -256, Vector(-1, 0, 0), 0, 0},
                      LineCase{"TriggersDoNotBlock", Vector(0, -64, 8), Vector(-1000, -64, 8), 0, -1, 0, 0, 1, 0,
                               (256 - kEps) / 1000, Vector(-256 + kEps, -64, 8), -256, Vector(1, 0, 0), 0, 0},
                      // A line that meets nothing names the world, never null.
                      LineCase{"MissesAndNamesTheWorld", Vector(0, 0, 64), Vector(100, 0, 64), 0, -1, 0, 0, 1, 0, 1.0f,
                               Vector(100, 0, 64), 0, Vector(0, 0, 0), 0, 0},
                      LineCase{"StartsInTheFloorAndLeavesIt", Vector(0, 0, -8), Vector(0, 0, 64), 0, -1, 0, 1, 1, 0,
                               1.0f, Vector(0, 0, 64), 0, Vector(0, 0, 0), 0, 0},
                      LineCase{"AllInsideTheFloor", Vector(0, 0, -12), Vector(10, 0, -12), 0, -1, 1, 1, 0, 0, 1.0f,
                               Vector(10, 0, -12), 0, Vector(0, 0, 0), 0, 0},
                      LineCase{"OutsideTheMapIsSolid", Vector(0, 0, 1000), Vector(0, 0, 2000), 0, -1, 1, 1, 0, 0, 1.0f,
                               Vector(0, 0, 2000), 0, Vector(0, 0, 0), 0, 0},
                      LineCase{"FromTheFloorsSurfaceDownStopsAtOnce", Vector(0, 0, 0), Vector(0, 0, -100), 0, -1, 0, 0,
                               1, 0, 0.0f, Vector(0, 0, 0), 0, Vector(0, 0, 1), 0, 0},
                      LineCase{"NoLengthInOpenSpace", Vector(0, 0, 64), Vector(0, 0, 64), 0, -1, 0, 0, 1, 0, 1.0f,
                               Vector(0, 0, 64), 0, Vector(0, 0, 0), 0, 0}));

// With its origin at zero, the door's mins and maxs are also its place in the map. The absolute
// box is one unit wider on each side than the brushes, hence 199, -33, -1 from 200, -32, 0.
TEST_F(WorldTest, BrushEntitiesTakeTheirBoxFromTheirBrushes) {
    edict_t *door = Ent(kDoor);
    EXPECT_STREQ(sv().String(door->v.model), "*1");
    EXPECT_EQ(door->v.mins, Vector(200, -32, 0));
    EXPECT_EQ(door->v.maxs, Vector(216, 32, 128));
    EXPECT_EQ(door->v.size, Vector(16, 64, 128));
    EXPECT_EQ(door->v.absmin, Vector(199, -33, -1));
}

// The ORIGIN brush spans -8..8, -8..8, 0..16, so its centre, 0 0 8, becomes the entity's origin.
// The DOOR brush spans 0..64 in height, and less that origin it becomes -8..56. The ORIGIN brush
// adds nothing to the box, which stays 40 wide to each side.
TEST_F(WorldTest, AnOriginBrushGivesTheEntityItsOriginAndItsBrushesStayRelative) {
    std::string map = ReadFile(FixturePath("maps/room.map")) +
                      "{\n\"classname\" \"func_door_rotating\"\n"
                      "{\n( -40 -40 0 ) ( -40 -39 0 ) ( -40 -40 1 ) DOOR 0 0 0 1 1\n"
                      "( 40 40 64 ) ( 40 40 65 ) ( 40 41 64 ) DOOR 0 0 0 1 1\n"
                      "( -40 -40 0 ) ( -40 -40 1 ) ( -39 -40 0 ) DOOR 0 0 0 1 1\n"
                      "( 40 40 64 ) ( 41 40 64 ) ( 40 40 65 ) DOOR 0 0 0 1 1\n"
                      "( -40 -40 0 ) ( -39 -40 0 ) ( -40 -39 0 ) DOOR 0 0 0 1 1\n"
                      "( 40 40 64 ) ( 40 41 64 ) ( 41 40 64 ) DOOR 0 0 0 1 1\n}\n"
                      "{\n( -8 -8 0 ) ( -8 -7 0 ) ( -8 -8 1 ) ORIGIN 0 0 0 1 1\n"
                      "( 8 8 16 ) ( 8 8 17 ) ( 8 9 16 ) ORIGIN 0 0 0 1 1\n"
                      "( -8 -8 0 ) ( -8 -8 1 ) ( -7 -8 0 ) ORIGIN 0 0 0 1 1\n"
                      "( 8 8 16 ) ( 9 8 16 ) ( 8 8 17 ) ORIGIN 0 0 0 1 1\n"
                      "( -8 -8 0 ) ( -7 -8 0 ) ( -8 -7 0 ) ORIGIN 0 0 0 1 1\n"
                      "( 8 8 16 ) ( 8 9 16 ) ( 9 8 16 ) ORIGIN 0 0 0 1 1\n}\n}\n";
    ASSERT_TRUE(sv().LoadMapText(map, "origin"));
    // The entity was appended to the text of room.map, whose last entity is 12, so it takes the
    // next index. It is looked up after the load, since the load builds the entities anew.
    edict_t *rotating = Ent(13);
    EXPECT_STREQ(sv().String(rotating->v.classname), "func_door_rotating");
    EXPECT_EQ(rotating->v.origin, Vector(0, 0, 8));
    EXPECT_EQ(rotating->v.mins, Vector(-40, -40, -8));
    EXPECT_EQ(rotating->v.maxs, Vector(40, 40, 56));
    // Moved with its origin, the brush still blocks where the map put it.
    TraceResult tr = Line(Vector(-100, 0, 32), Vector(0, 0, 32));
    EXPECT_EQ(tr.pHit, rotating);
    EXPECT_FLOAT_EQ(tr.vecEndPos.x, -40 - kEps);
}

// Two kinds of bad brush have different outcomes. Three points on one line, such as 0 0 0, 1 1 1,
// 2 2 2, define no plane and make the whole parse fail with a reason. A brush whose planes are
// sound but enclose nothing costs a warning, and the parse succeeds.
TEST_F(WorldTest, MalformedBrushesAreReportedAndInsideOutOnesDropped) {
    std::string why;
    sandbox::MapData map;
    EXPECT_FALSE(
        sandbox::ParseMap("{\n\"classname\" \"worldspawn\"\n{\n( 0 0 0 ) ( 1 1 1 ) ( 2 2 2 ) X 0 0 0 1 1\n"
                          "( 0 0 0 ) ( 0 1 0 ) ( 1 0 0 ) X 0 0 0 1 1\n( 0 0 0 ) ( 0 1 0 ) ( 0 0 1 ) X 0 0 0 1 1\n"
                          "( 0 0 0 ) ( 1 0 0 ) ( 0 0 1 ) X 0 0 0 1 1\n}\n}\n",
                          &map, &why));
    EXPECT_THAT(why, HasSubstr("a face whose three points make no plane"));
    // The faces of the old placeholder floor, wound the wrong way round: it encloses nothing.
    ASSERT_TRUE(
        sandbox::ParseMap("{\n\"classname\" \"worldspawn\"\n{\n"
                          "( -256 -256 -16 ) ( -256 256 -16 ) ( 256 256 -16 ) FLOOR 0 0 0 1 1\n"
                          "( -256 -256 0 ) ( 256 256 0 ) ( -256 256 0 ) FLOOR 0 0 0 1 1\n"
                          "( -272 -256 0 ) ( -272 256 0 ) ( -272 256 256 ) FLOOR 0 0 0 1 1\n"
                          "( 272 -256 0 ) ( 272 256 256 ) ( 272 256 0 ) FLOOR 0 0 0 1 1\n}\n}\n",
                          &map, &why));
    // The entity itself stays in the list without its brush, so the entities after a dropped brush
    // would keep their indexes.
    EXPECT_TRUE(map.entities[0].brushes.empty());
    ASSERT_EQ(map.warnings.size(), 1u);
    // The message counts brushes from 1 but entities from 0.
    EXPECT_EQ(map.warnings[0], "brush 1 of entity 0 (worldspawn) encloses no space; dropped");
}

// The search goes in index order and takes the previous result as its place to resume. It ends by
// returning the world, not null, so a loop over it must test for entity 0; passing that back in
// would begin again.
TEST_F(WorldTest, TheSphereWalkGoesOnAfterItsStartAndEndsWithTheWorld) {
    Vector centre(128, 64, 36);
    // Only entities with a classname; measured to their absmin-absmax box (0 inside it).
    edict_t *first = E().pfnFindEntityInSphere(nullptr, centre.Base(), 0.0f);
    EXPECT_EQ(first, Ent(kZombie));
    EXPECT_EQ(E().pfnFindEntityInSphere(first, centre.Base(), 0.0f), Ent(0));
    // The door's box reaches x 217: 40 units from x 257, not 41.
    Vector beside(257, 0, 64);
    // The radius is inclusive: 257 - 217 = 40 is still found at 40. The 217 is the door's face at
    // 216 plus the one-unit margin of its absolute box.
    EXPECT_EQ(E().pfnFindEntityInSphere(nullptr, beside.Base(), 40.0f), Ent(kDoor));
    EXPECT_EQ(E().pfnFindEntityInSphere(nullptr, beside.Base(), 39.9f), Ent(0));
    // Continuing from the world starts the walk over.
    EXPECT_EQ(E().pfnFindEntityInSphere(Ent(0), centre.Base(), 0.0f), Ent(kZombie));
    // Client slots have no classname until a client is in them.
    Vector start(0, 0, 36);
    EXPECT_EQ(E().pfnFindEntityInSphere(nullptr, start.Base(), 1.0f), Ent(9));
    ConnectLocal();
    // The player now stands at the start and has a classname, and slot 1 comes before entity 9 in
    // the walk, so it is found first.
    EXPECT_EQ(E().pfnFindEntityInSphere(nullptr, start.Base(), 1.0f), Ent(1));
}

// The move must refresh the absolute box along with the origin: -100 - 16 - 1 = -117 in x, and 10
// + 72 + 1 = 83 at the top.
TEST_F(WorldTest, SetOriginMovesTheEntityAndItsBox) {
    Vector to(-100, 100, 10);
    E().pfnSetOrigin(Ent(kZombie), to.Base());
    EXPECT_EQ(Ent(kZombie)->v.origin, to);
    EXPECT_EQ(Ent(kZombie)->v.absmin, Vector(-117, 83, 9));
    EXPECT_EQ(Ent(kZombie)->v.absmax, Vector(-83, 117, 83));
    TraceResult tr = Line(Vector(-100, 0, 48), Vector(-100, 1000, 48));
    EXPECT_EQ(tr.pHit, Ent(kZombie));
    // The trace meets the true box, whose near face is at 100 - 16 = 84, not the absolute box with
    // its margin, which begins at 83.
    EXPECT_FLOAT_EQ(tr.vecEndPos.y, 84 - kEps);
}

// Filled by position like LineCase. The fraction is left out, as the end point covers the same
// ground, and no case expects an all-solid trace.
struct HullCase {
    const char *name;
    int hull;
    Vector from, to;
    int startSolid;
    Vector end;  // where the hull's centre stops
    Vector normal;
    // The distance of the plane after it is pushed out by the hull's reach, not of the face
    // itself. The human hull reaches 16 sideways, so the door at x 200 is met at 184 and the value
    // is -184.
    float planeDist;
    int hit;  // entity index, -1 for none
};
void PrintTo(const HullCase &c, std::ostream *os) { *os << c.name; }

class HullTraceTest : public WorldTest, public ::testing::WithParamInterface<HullCase> {};

// Each hull is its box moved along the line: brushes and entity boxes are met that much sooner.
TEST_P(HullTraceTest, StopsTheHullsBoxAtBrushesAndBoxes) {
    const HullCase &c = GetParam();
    TraceResult tr;
    std::memset(static_cast<void *>(&tr), 0x5A, sizeof(tr));
    E().pfnTraceHull(c.from.Base(), c.to.Base(), dont_ignore_monsters, c.hull, nullptr, &tr);
    EXPECT_EQ(tr.fStartSolid, c.startSolid);
    // This holds even for the case that starts in the floor, because the hull leaves it on the way
    // up; fStartSolid alone records the start.
    EXPECT_EQ(tr.fAllSolid, 0);
    EXPECT_EQ(tr.fInWater, 0);
    EXPECT_NEAR(tr.vecEndPos.x, c.end.x, 1e-3);
    EXPECT_NEAR(tr.vecEndPos.y, c.end.y, 1e-3);
    EXPECT_NEAR(tr.vecEndPos.z, c.end.z, 1e-3);
    EXPECT_EQ(tr.vecPlaneNormal, c.normal);
    EXPECT_FLOAT_EQ(tr.flPlaneDist, c.planeDist);
    EXPECT_EQ(tr.pHit, c.hit < 0 ? nullptr : Ent(c.hit));
    EXPECT_EQ(tr.iHitgroup, 0);  // body parts are for point traces
}

// Half-extents explain the numbers: 200 - 32 = 168 for the large hull at the door, 256 - 32 = 224
// under the ceiling, 18 for the head hull above the floor. In the case beside the zombie, the line
// runs at y 20 and the zombie's box begins at y 48; the hull reaches y 52, so it catches the box
// at 112 - 32 = 80, where a point would pass.
INSTANTIATE_TEST_SUITE_P(
    Hulls, HullTraceTest,
    ::testing::Values(HullCase{"PointHitsTheDoor", 0, Vector(0, 0, 64), Vector(1000, 0, 64), 0,
                               Vector(200 - kEps, 0, 64), Vector(-1, 0, 0), -200, kDoor},
                      HullCase{"HumanHullMeetsTheDoorSixteenSooner", 1, Vector(0, 0, 64), Vector(1000, 0, 64), 0,
                               Vector(184 - kEps, 0, 64), Vector(-1, 0, 0), -184, kDoor},
                      HullCase{"LargeHullMeetsTheDoorThirtyTwoSooner", 2, Vector(0, 0, 64), Vector(1000, 0, 64), 0,
                               Vector(168 - kEps, 0, 64), Vector(-1, 0, 0), -168, kDoor},
                      HullCase{"LargeHullCatchesTheZombiesBoxBesideTheLine", 2, Vector(0, 20, 64), Vector(1000, 20, 64),
                               0, Vector(80 - kEps, 20, 64), Vector(-1, 0, 0), -80, kZombie},
                      HullCase{"HeadHullStandsEighteenAboveTheFloor", 3, Vector(0, 0, 64), Vector(0, 0, -100), 0,
                               Vector(0, 0, 18 + kEps), Vector(0, 0, 1), 18, 0},
                      HullCase{"LargeHullStopsThirtyTwoBelowTheCeiling", 2, Vector(0, 0, 64), Vector(0, 0, 1000), 0,
                               Vector(0, 0, 224 - kEps), Vector(0, 0, -1), -224, 0},
                      // The human hull's box reaches 36 below its centre: at 20 it starts in the floor.
                      HullCase{"HumanHullStartingInTheFloor", 1, Vector(0, 0, 20), Vector(0, 0, 100), 1,
                               Vector(0, 0, 100), Vector(0, 0, 0), 0, 0},
                      // Unlike the line trace, a hull that meets nothing names no entity.
                      HullCase{"HullThatMeetsNothingNamesNoEntity", 0, Vector(0, 0, 64), Vector(100, 0, 64), 0,
                               Vector(100, 0, 64), Vector(0, 0, 0), 0, -1}));

// Hulls are numbered 0 to 3, so 4 is the first value past the end. The call must return and leave
// exactly one fault; the trace result is not examined.
TEST_F(WorldTest, AHullNumberOutsideTheFourIsAFault) {
    TraceResult tr;
    Vector a(0, 0, 64), b(10, 0, 64);
    E().pfnTraceHull(a.Base(), b.Base(), 0, 4, nullptr, &tr);
    std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "pfnTraceHull given hull number 4");
}

// This trace looks at one entity's brushes and ignores what stands in front of them. The same line
// therefore gives WALL for the world and DOOR for the door, and a null entity counts as the world.
TEST_F(WorldTest, TraceTextureNamesTheFaceOfTheModelAsked) {
    Vector a(0, 0, 64), b(1000, 0, 64);
    // The world's own faces: the door is an entity of its own and is looked through.
    EXPECT_STREQ(E().pfnTraceTexture(Ent(0), a.Base(), b.Base()), "WALL");
    EXPECT_STREQ(E().pfnTraceTexture(nullptr, a.Base(), b.Base()), "WALL");
    EXPECT_STREQ(E().pfnTraceTexture(Ent(kDoor), a.Base(), b.Base()), "DOOR");
    // No brush model, no texture; a line that meets no face, none.
    EXPECT_EQ(E().pfnTraceTexture(Ent(kZombie), a.Base(), b.Base()), nullptr);
    Vector c(0, 0, 64), d(100, 0, 64);
    // The line ends at x 100, well short of the wall at 256, so it crosses no face.
    EXPECT_EQ(E().pfnTraceTexture(Ent(0), c.Base(), d.Base()), nullptr);
}

// The door's brushes started from origin zero, so the new origin is also the distance moved: y
// -32..32 becomes 68..132. Both traces matter: the first shows the old place is open through to
// the wall, the second that the door blocks at the new one. The zombie's box ends at y 80, clear
// of the line at y 100.
TEST_F(WorldTest, MovingABrushEntityMovesItsBrushes) {
    Vector by(0, 100, 0);
    E().pfnSetOrigin(Ent(kDoor), by.Base());
    EXPECT_EQ(Ent(kDoor)->v.absmin, Vector(199, 67, -1));
    EXPECT_EQ(Line(Vector(0, 0, 64), Vector(1000, 0, 64)).pHit, Ent(0));
    EXPECT_EQ(Line(Vector(0, 100, 64), Vector(1000, 100, 64)).pHit, Ent(kDoor));
    Vector a(0, 100, 64), b(1000, 100, 64);
    // The texture trace has to allow for the entity's origin too, or it would look for the door at
    // its old place and find no face.
    EXPECT_STREQ(E().pfnTraceTexture(Ent(kDoor), a.Base(), b.Base()), "DOOR");
}

// The first twelve characters of metalplate_lxyz are metalplate_l, the same as those of the listed
// name, so the rest is not compared. A shorter name gets no such leeway: GRATE ends where GRATE1
// goes on, and falls to the default. The casts only satisfy a char * parameter; the arguments are
// string literals, so the function must not write to them.
TEST_F(WorldTest, TheGamesMaterialListComparesTwelveCharactersIgnoringCase) {
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("Grate1")), 'G');
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("COMPUTER1")), 'P');
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("metalplate_lxyz")), 'M');  // listed as METALPLATE_LONG
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("GRATE")), 'C');            // not listed: concrete
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("!waterblue")), 'C');       // the game strips no prefix
    EXPECT_EQ(sandbox::MaterialType(const_cast<char *>("")), 'C');
    // The game DLL's entry answers from the same list.
    EXPECT_EQ(sv().GameDll().pfnPM_FindTextureType(const_cast<char *>("grate1")), 'G');
}

}  // namespace
}  // namespace tests
