// The game's player movement on its own: its pfnPM_Move driven with a move whose callbacks the
// sandbox's world serves, on the small level of maps/moves.map, one command after another as
// an engine runs them.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "../sandbox/game/movement.h"
#include "support/fixture.h"

namespace tests {
namespace {

// The move the callbacks serve: they are plain functions, as the engine's are.
const sandbox::World *gWorld = nullptr;
// Both pointers are borrowed: SetUp points them at the server's world and the fixture's move,
// TearDown nulls them. The callbacks dereference them unchecked, so a move may run only between
// the two.
playermove_t *gMove = nullptr;
std::vector<std::string> gSounds;  // what the move played: "sample volume"

// The sizes come from the move itself, where pfnPM_Init puts them; before that call each hull is a
// point, since the move starts zeroed.
sandbox::HullSize HullOf(int usehull) {
    return {Vector(gMove->player_mins[usehull]), Vector(gMove->player_maxs[usehull])};
}

// Traces with the hull the move uses at the moment of the call, so a change of usehull in the
// middle of a command changes the next trace. TraceLine instead takes the hull from its caller.
pmtrace_t PlayerTrace(float *start, float *end, int traceFlags, int ignore) {
    return gWorld->TracePlayer(gMove->physents, gMove->numphysent, HullOf(gMove->usehull), Vector(start), Vector(end),
                               traceFlags, ignore, nullptr);
}

pmtrace_t *TraceLine(float *start, float *end, int traceFlags, int usehull, int ignore) {
    // Static because the caller gets a pointer to it. The next call overwrites the result, so a
    // caller that needs two traces at once has to copy the first.
    static pmtrace_t trace;
    trace = gWorld->TracePlayer(gMove->physents, gMove->numphysent, HullOf(usehull), Vector(start), Vector(end),
                                traceFlags, ignore, nullptr);
    return &trace;
}

// Answers with the index of the physent the hull is stuck in, or -1 when the place is free.
int TestPlayerPosition(float *pos, pmtrace_t *ptrace) {
    return gWorld->TestPlayerPosition(gMove->physents, gMove->numphysent, HullOf(gMove->usehull), Vector(pos), ptrace,
                                      nullptr);
}

// Both results are the same value here, as the world is asked just once; truecontents may be null.
int PointContents(float *p, int *truecontents) {
    int contents = gWorld->ContentsAt(Vector(p));
    if (truecontents != nullptr) *truecontents = contents;
    return contents;
}

// ground is an index into physents. Number 0 is the world, which is asked for its texture;
// standing on anything else gives null.
const char *TraceTexture(int ground, float *start, float *end) {
    return ground == 0 ? gWorld->TextureAlong(nullptr, Vector(start), Vector(end)) : nullptr;
}

// The expectations run inside the game's call, so a sound on another channel or with another pitch
// fails whichever test is running, even one that never looks at gSounds.
void PlaySound(int channel, const char *sample, float volume, float attenuation, int flags, int pitch) {
    EXPECT_EQ(channel, 4);
    EXPECT_FLOAT_EQ(attenuation, 0.8f);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(pitch, 100);
    // to_string writes six decimals and the first three characters are kept: 0.5 becomes
    // "0.500000", then "0.5". This cuts and does not round.
    gSounds.push_back(std::string(sample) + " " + std::to_string(volume).substr(0, 3));
}

constexpr int kCrate = 1;  // physents[1]: a box 64 wide and 32 high at -500 -500 0
// The gap of 1/32 unit that a trace leaves before the surface it hits. A resting origin can
// therefore lie this much above or before the exact place, and the tests allow for it.
constexpr float kEps = 0.03125f;

// Each test gets its own move, with the world as physent 0 and the crate as physent 1. A test puts
// the player somewhere with Place, runs commands with Run and then reads the result out of the
// move.
class MovementTest : public SandboxTest {
protected:
    // Value-initialised, so what SetUp does not set starts at zero.
    std::unique_ptr<playermove_t> move = std::make_unique<playermove_t>();
    // The move holds a pointer to these, so a test can change a variable between two runs and the
    // next command sees it.
    movevars_t vars{};

    void SetUp() override {
        Start(false);
        // A failed assertion leaves SetUp before the two globals are set; googletest then skips
        // the test's body but still calls TearDown.
        ASSERT_TRUE(sv().LoadMap(FixturePath("maps/moves.map"))) << sv().Records().TakeConsole();
        ASSERT_TRUE(sv().Map().warnings.empty());
        gWorld = &sv().GetWorld();
        gMove = move.get();
        playermove_t &pm = *move;
        // The server's movement variables at their defaults.
        vars.gravity = 800, vars.stopspeed = 100, vars.maxspeed = 320, vars.spectatormaxspeed = 500;
        vars.accelerate = 10, vars.airaccelerate = 10, vars.wateraccelerate = 10, vars.friction = 4;
        vars.edgefriction = 2, vars.waterfriction = 1, vars.entgravity = 1, vars.bounce = 1, vars.stepsize = 18;
        vars.maxvelocity = 2000, vars.zmax = 4096, vars.footsteps = 1;
        pm.movevars = &vars;
        pm.server = 1;
        pm.player_index = 0;
        pm.maxspeed = 320, pm.clientmaxspeed = 320, pm.gravity = 1, pm.friction = 1;
        pm.movetype = MOVETYPE_WALK;
        pm.view_ofs = Vector(0, 0, sandbox::kStandingViewHeight);
        // No ground yet: the first command has to find the floor, which is why some tests run an
        // idle one before they rely on it.
        pm.onground = -1;
        pm.PM_PlayerTrace = PlayerTrace;
        pm.PM_TraceLine = TraceLine;
        pm.PM_TestPlayerPosition = TestPlayerPosition;
        pm.PM_PointContents = PointContents;
        pm.PM_TraceTexture = TraceTexture;
        pm.PM_PlaySound = PlaySound;
        gSounds.clear();
        // Fills player_mins and player_maxs, which HullOf reads, so it has to come before the
        // first trace.
        sv().GameDll().pfnPM_Init(&pm);
        pm.numphysent = 2;
        // The world has to be number 0: TraceTexture and the tests' onground of 0 count on it.
        pm.physents[0].model = gWorld->ModelHandle(0);
        pm.physents[0].solid = SOLID_BSP;
        physent_t &crate = pm.physents[kCrate];
        // The box reaches from -532 to -468 in x and y and from 0 to 32 in z. It has no model,
        // which SkipBoxes uses to tell it from the world.
        crate.origin = Vector(-500, -500, 0);
        crate.mins = Vector(-32, -32, 0);
        crate.maxs = Vector(32, 32, 32);
        crate.solid = SOLID_BBOX;
        crate.info = 20;
    }
    void TearDown() override {
        gWorld = nullptr;
        gMove = nullptr;
        SandboxTest::TearDown();
    }

    // Changes just the origin and the movetype. Velocity, ground, flags and hull stay as the last
    // command left them, so a second Place in a test continues with that state.
    void Place(const Vector &origin, int movetype = MOVETYPE_WALK) {
        move->origin = origin;
        move->movetype = movetype;
    }
    // Runs commands of 10 ms, each a move of the game, as the engine runs them one by one.
    void Run(int commands, float yaw, float pitch, float forward, float side, int buttons) {
        // The command is built anew each time, while the rest of the move carries over, also from
        // one Run to the next. A button held through two calls of Run is thus still one press. 100
        // commands are one second.
        for (int i = 0; i < commands; ++i) {
            usercmd_t &cmd = move->cmd;
            cmd = usercmd_t{};
            cmd.msec = 10;
            cmd.viewangles = Vector(pitch, yaw, 0);
            cmd.forwardmove = forward;
            cmd.sidemove = side;
            cmd.buttons = static_cast<unsigned short>(buttons);
            // msec is in milliseconds, frametime in seconds: 10 becomes 0.01.
            move->frametime = cmd.msec / 1000.0f;
            move->angles = cmd.viewangles;
            sv().GameDll().pfnPM_Move(move.get(), 1);
        }
    }
    // Asks for the flag and the hull together, so a player with one but not the other does not
    // count as ducked.
    bool Ducked() const { return (move->flags & FL_DUCKING) != 0 && move->usehull == PM_HULL_DUCKED; }
    // Sees the touches of the last command alone, as the list starts over with each.
    bool Touched(int ent) const {
        for (int i = 0; i < move->numtouch; ++i)
            if (move->touchindex[i].ent == ent) return true;
        return false;
    }
};

// Not -1, which already means in the air; 0 and up are physent numbers.
constexpr int kAny = -2;

// The box's bounds are inclusive. Where low and high agree on an axis, the origin must end on
// exactly that value: a y of -800 in both allows no sideways drift at all.
struct MoveCase {
    const char *name;
    Vector start;
    int movetype;
    float yaw, pitch, forward;
    int buttons;
    int commands;
    Vector low, high;  // the box the origin ends in
    int onground;      // kAny: not checked
    bool ducked;
    int waterlevel;
};
// googletest finds this by argument-dependent lookup and shows the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const MoveCase &c, std::ostream *os) { *os << c.name; }

class MoveCaseTest : public MovementTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(MoveCaseTest, EndsWhereALevelDesignerExpects) {
    const MoveCase &c = GetParam();
    Place(c.start, c.movetype);
    Run(c.commands, c.yaw, c.pitch, c.forward, 0, c.buttons);
    const Vector &o = move->origin;
    EXPECT_TRUE(o.x >= c.low.x && o.x <= c.high.x) << "x " << o.x;
    EXPECT_TRUE(o.y >= c.low.y && o.y <= c.high.y) << "y " << o.y;
    EXPECT_TRUE(o.z >= c.low.z && o.z <= c.high.z) << "z " << o.z;
    if (c.onground != kAny) {
        EXPECT_EQ(move->onground, c.onground);
    }
    EXPECT_EQ(Ducked(), c.ducked);
    EXPECT_EQ(move->waterlevel, c.waterlevel);
}

constexpr float kStand = 36.0f;  // a standing origin's height above the floor

// How the bounds come about: a wall's face at x 200 less the hull's half width of 16 gives 184,
// and two gaps are allowed before it. Noclip covers 320 units in its 100 commands, from 100 to
// about 420. The swimmer makes at most 0.8 of 320 in half a second, 128 units. A stair of 16 is
// within the stepsize of 18. A ducked origin rests at 18, half of its hull's height, and a
// negative pitch looks up.
INSTANTIATE_TEST_SUITE_P(
    Level, MoveCaseTest,
    ::testing::Values(
        // Run at the wall at 45 degrees: stopped at its face, sliding on along it.
        MoveCase{"SlidesAlongAWall", Vector(100, -800, kStand), MOVETYPE_WALK, 45, 0, 320, 0, 50,
                 Vector(184 - 2 * kEps, -700, kStand), Vector(184, -600, kStand + kEps), 0, false, 0},
        MoveCase{"IsStoppedByAWall", Vector(100, -800, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 100,
                 Vector(184 - 2 * kEps, -800, kStand), Vector(184, -800, kStand + kEps), 0, false, 0},
        MoveCase{"StepsUpAStair", Vector(100, -300, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 60,
                 Vector(230, -300, 16 + kStand), Vector(400, -300, 16 + kStand + kEps), 0, false, 0},
        MoveCase{"DoesNotStepUpAStepTooHigh", Vector(100, 100, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 100,
                 Vector(184 - 2 * kEps, 100, kStand), Vector(184, 100, kStand + kEps), 0, false, 0},
        MoveCase{"WalksUpARampOntoThePlatform", Vector(100, 800, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 150,
                 Vector(420, 800, 100 + kStand), Vector(600, 800, 100 + kStand + kEps), 0, false, 0},
        MoveCase{"FallsAndLands", Vector(-500, 500, 300), MOVETYPE_WALK, 0, 0, 0, 0, 150, Vector(-500, 500, kStand),
                 Vector(-500, 500, kStand + kEps), 0, false, 0},
        MoveCase{"GetsOutOfTheFloorItStartsIn", Vector(-300, -100, kStand - 4), MOVETYPE_WALK, 0, 0, 0, 0, 10,
                 Vector(-300, -100, kStand), Vector(-300, -100, kStand + kEps), 0, false, 0},
        MoveCase{"LandsOnAnEntity", Vector(-500, -500, 200), MOVETYPE_WALK, 0, 0, 0, 0, 150,
                 Vector(-500, -500, 32 + kStand), Vector(-500, -500, 32 + kStand + kEps), kCrate, false, 0},
        MoveCase{"StandingDoesNotGoUnderALowCeiling", Vector(100, 500, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 100,
                 Vector(184 - 2 * kEps, 500, kStand), Vector(184, 500, kStand + kEps), 0, false, 0},
        MoveCase{"DuckedGoesUnderALowCeiling", Vector(100, 500, kStand), MOVETYPE_WALK, 0, 0, 320, IN_DUCK, 200,
                 Vector(250, 500, 18), Vector(400, 500, 18 + kEps), 0, true, 0},
        MoveCase{"ClimbsALadderOntoTheLedge", Vector(540, -900, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 200,
                 Vector(620, -900, 200 + kStand), Vector(800, -900, 200 + kStand + kEps), 0, false, 0},
        MoveCase{"SwimsUnderWater", Vector(880, 400, 60), MOVETYPE_WALK, 180, 0, 320, 0, 50,
                 Vector(880 - 0.5f * 0.8f * 320, 400, 50), Vector(860, 400, 61), kAny, false, 3},
        MoveCase{"WadesWithItsFeetInWater", Vector(500, 400, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 50,
                 Vector(620, 400, kStand), Vector(700, 400, kStand + kEps), 0, false, 1},
        MoveCase{"NoclipPassesThroughAWall", Vector(100, -800, kStand), MOVETYPE_NOCLIP, 0, 0, 320, 0, 100,
                 Vector(419, -800, kStand), Vector(421, -800, kStand), -1, false, 0},
        MoveCase{"FliesUpWhereItLooksAndStopsAtAWall", Vector(100, -800, 100), MOVETYPE_FLY, 0, -30, 320, 0, 100,
                 Vector(184 - 2 * kEps, -800, 150), Vector(184, -800, 512 - kStand), -1, false, 0}));

TEST_F(MovementTest, AFallKeepsItsSpeedOnTheLandingMoveOnly) {
    Place(Vector(-500, 500, 300));
    float lastFalling = 0.0f;
    int commands = 0;
    // One command at a time, to stop right on the landing one. The fall takes about 0.81 seconds,
    // some 81 commands; the limit of 200 ends the loop if the player never lands, and the
    // assertion after it tells the two apart.
    for (; commands < 200 && move->onground == -1; ++commands) {
        // Read before the command, so after the loop it is the fall speed from just before the
        // landing.
        lastFalling = move->flFallVelocity;
        Run(1, 0, 0, 0, 0, 0);
    }
    ASSERT_EQ(move->onground, 0);
    EXPECT_TRUE(move->flags & FL_ONGROUND);
    // Falling 264 units at a gravity of 800 lands at about 650 units a second.
    EXPECT_NEAR(move->flFallVelocity, 650.0f, 10.0f);
    EXPECT_GE(move->flFallVelocity, lastFalling);
    EXPECT_EQ(move->velocity.z, 0.0f);
    // The next command on the ground clears the speed, so whoever wants it for damage must read it
    // straight after the landing move.
    Run(1, 0, 0, 0, 0, 0);
    EXPECT_EQ(move->flFallVelocity, 0.0f);
}

TEST_F(MovementTest, JumpsOnlyFromTheGroundAndOnlyOncePerPress) {
    Place(Vector(-500, 0, kStand));
    Run(1, 0, 0, 0, 0, 0);
    ASSERT_EQ(move->onground, 0);
    Run(1, 0, 0, 0, 0, IN_JUMP);
    EXPECT_EQ(move->onground, -1);
    // The jump command already takes its own share of gravity: 800 * 0.01, or 8 units a second.
    EXPECT_NEAR(move->velocity.z, sandbox::kJumpSpeed - 800 * 0.01f, 1.0f);
    // Held: up, down onto the ground again, and no second jump.
    float highest = 0.0f;
    // A jump 45 high lasts about 0.67 seconds at this gravity. Jumping again on each landing would
    // leave the player in the air after these 1.5 seconds, so the check for ground below catches
    // it.
    for (int i = 0; i < 150; ++i) {
        Run(1, 0, 0, 0, 0, IN_JUMP);
        if (move->origin.z > highest) highest = move->origin.z;
    }
    EXPECT_NEAR(highest, kStand + 45, 3.0f);
    EXPECT_EQ(move->onground, 0);
    EXPECT_NEAR(move->origin.z, kStand, kEps);
    // Pressed again: a jump; pressed anew in the air: none.
    Run(1, 0, 0, 0, 0, 0);
    Run(1, 0, 0, 0, 0, IN_JUMP);
    EXPECT_EQ(move->onground, -1);
    // The button is up for 0.2 seconds while the player still rises, so the next command is a new
    // press in the air.
    Run(20, 0, 0, 0, 0, 0);
    float rising = move->velocity.z;
    Run(1, 0, 0, 0, 0, IN_JUMP);
    // Gravity alone lowers the speed; a second jump would have raised it.
    EXPECT_LT(move->velocity.z, rising);
}

TEST_F(MovementTest, StaysDuckedUnderALowCeilingAndStandsUpOutOfIt) {
    Place(Vector(100, 500, kStand));
    Run(200, 0, 0, 320, 0, IN_DUCK);
    ASSERT_TRUE(Ducked());
    // The ceiling's edge is at x 200: beyond 216 the whole hull, 16 to each side, is under it. Its
    // underside is at 50, too low for the 72 of a standing hull but not for the 36 of a ducked
    // one.
    ASSERT_GT(move->origin.x, 216.0f);
    Run(10, 0, 0, 0, 0, 0);  // duck let go under the ceiling
    EXPECT_TRUE(Ducked());
    EXPECT_NEAR(move->origin.z, 18, kEps);
    EXPECT_EQ(move->view_ofs, Vector(0, 0, sandbox::kDuckedViewHeight));
    Run(400, 180, 0, 320, 0, 0);  // out the way it came, standing up once clear
    EXPECT_FALSE(Ducked());
    EXPECT_LT(move->origin.x, 184.0f);
    EXPECT_NEAR(move->origin.z, kStand, kEps);
    EXPECT_EQ(move->view_ofs, Vector(0, 0, sandbox::kStandingViewHeight));
}

TEST_F(MovementTest, OnALadderLookingDownForwardClimbsDownAndJumpLetsGo) {
    // The ledge's face is at x 600, less the half width and the trace's gap.
    Place(Vector(600 - 16 - kEps, -900, 150));  // in the ladder, against the ledge's face, halfway up
    Run(20, 0, 0, 0, 0, 0);
    EXPECT_NEAR(move->origin.z, 150, kEps);  // holds on
    // A positive pitch looks down, which turns the forward key into climbing down: 20 commands
    // make 0.2 seconds at the climbing speed.
    Run(20, 0, 60, 320, 0, 0);
    EXPECT_NEAR(move->origin.z, 150 - 0.2f * sandbox::kClimbSpeed, 1.0f);
    Run(1, 0, 0, 0, 0, IN_JUMP);
    EXPECT_LT(move->velocity.x, -200.0f);  // pushed back off it
}

TEST_F(MovementTest, ADeadPlayerFallsButNoLongerMovesJumpsOrDucks) {
    Place(Vector(-500, 0, 100));
    move->dead = 1;
    Run(100, 0, 0, 320, 0, IN_JUMP | IN_DUCK);
    // Compared exactly: the forward key must not add even a trace of speed. The fall of 64 units
    // takes about 0.4 of the second run.
    EXPECT_EQ(move->origin.x, -500.0f);
    EXPECT_EQ(move->origin.y, 0.0f);
    EXPECT_NEAR(move->origin.z, kStand, kEps);
    EXPECT_EQ(move->onground, 0);
    EXPECT_FALSE(Ducked());
}

TEST_F(MovementTest, SinksSlowlyInWaterWithoutAWish) {
    Place(Vector(800, 400, 100));
    Run(50, 0, 0, 0, 0, 0);
    EXPECT_EQ(move->watertype, CONTENTS_WATER);
    EXPECT_LT(move->origin.z, 100.0f);
    // The bound is half a second at 0.8 of a sinking speed of 60, 24 units.
    EXPECT_GT(move->origin.z, 100.0f - 0.5f * 0.8f * 60.0f);  // gravity would have taken it down 100
    Run(50, 0, 0, 0, 0, IN_JUMP);                             // jump swims up
    EXPECT_GT(move->origin.z, 100.0f);
}

TEST_F(MovementTest, NotesEachPhysentRunIntoOnce) {
    Place(Vector(-600, -500, kStand));
    Run(100, 0, 0, 320, 0, 0);  // into the crate's side
    EXPECT_NEAR(move->origin.x, -500 - 32 - 16, 2 * kEps);
    // After many commands against the crate there is still one entry, and the floor underfoot adds
    // none.
    EXPECT_EQ(move->numtouch, 1);  // this move's touches only
    ASSERT_TRUE(Touched(kCrate));
    EXPECT_EQ(move->touchindex[0].plane.normal, Vector(-1, 0, 0));
    EXPECT_GT(move->touchindex[0].deltavelocity.x, 0.0f);
    Place(Vector(-500, 500, 100));
    Run(1, 0, 0, 0, 0, 0);
    EXPECT_EQ(move->numtouch, 0);
}

// A filter answers nonzero for a physent to leave out; here that is the crate, the one without a
// model.
int SkipBoxes(physent_t *pe) { return pe->model == nullptr ? 1 : 0; }

TEST_F(MovementTest, TheWorldTracesTheHullThroughThePhysents) {
    const sandbox::World &w = *gWorld;
    physent_t *pe = move->physents;
    const int n = move->numphysent;
    const sandbox::HullSize standing = HullOf(PM_HULL_STANDING);
    const Vector from(-600, -500, kStand), to(-400, -500, kStand);
    pmtrace_t t = w.TracePlayer(pe, n, standing, from, to, PM_NORMAL, -1, nullptr);
    EXPECT_EQ(t.ent, kCrate);
    // The crate's near side is at -532, so the hull's centre can go 600 - 532 - 16 = 52 units less
    // the gap, out of 200: a fraction of about 0.26.
    EXPECT_FLOAT_EQ(t.fraction, (600 - 532 - 16 - kEps) / 200);
    EXPECT_EQ(t.plane.normal, Vector(-1, 0, 0));
    EXPECT_EQ(t.startsolid, 0);
    // Left out: by number, by the filter, all but the world, and translucent ones when asked.
    EXPECT_EQ(w.TracePlayer(pe, n, standing, from, to, PM_NORMAL, kCrate, nullptr).ent, -1);
    EXPECT_EQ(w.TracePlayer(pe, n, standing, from, to, PM_NORMAL, -1, SkipBoxes).ent, -1);
    EXPECT_EQ(w.TracePlayer(pe, n, standing, from, to, PM_WORLD_ONLY, -1, nullptr).fraction, 1.0f);
    // Stays set for the rest of the test. The checks for being stuck further down still find the
    // crate, as they take no flags.
    pe[kCrate].rendermode = 2;
    EXPECT_EQ(w.TracePlayer(pe, n, standing, from, to, PM_NORMAL, -1, nullptr).ent, kCrate);
    EXPECT_EQ(w.TracePlayer(pe, n, standing, from, to, PM_GLASS_IGNORE, -1, nullptr).ent, -1);
    // The world: its floor below, the void outside it; a point is stopped where a box is not.
    pmtrace_t down = w.TracePlayer(pe, n, standing, Vector(0, 0, 100), Vector(0, 0, 0), PM_NORMAL, -1, nullptr);
    EXPECT_EQ(down.ent, 0);
    EXPECT_NEAR(down.endpos.z, kStand + kEps, 1e-4);
    // Outside the level all is solid, so the trace never gets free and the blame falls on the
    // world, number 0.
    pmtrace_t outside = w.TracePlayer(pe, n, standing, Vector(0, 0, 2000), Vector(0, 0, 3000), PM_NORMAL, -1, nullptr);
    EXPECT_EQ(outside.allsolid, 1);
    EXPECT_EQ(outside.ent, 0);
    pmtrace_t under =
        w.TracePlayer(pe, n, HullOf(PM_HULL_POINT), Vector(300, 500, 40), Vector(300, 500, 60), PM_NORMAL, -1, nullptr);
    EXPECT_EQ(under.ent, 0);
    EXPECT_NEAR(under.endpos.z, 50 - kEps, 1e-4);
    // Stuck in: the crate, the floor, nothing.
    pmtrace_t stuck;
    // At a height of 40 the standing hull reaches from 4 to 76 and so overlaps the crate's 0 to
    // 32.
    EXPECT_EQ(w.TestPlayerPosition(pe, n, standing, Vector(-500, -500, 40), &stuck, nullptr), kCrate);
    EXPECT_EQ(stuck.ent, kCrate);
    EXPECT_EQ(stuck.startsolid, 1);
    EXPECT_EQ(w.TestPlayerPosition(pe, n, standing, Vector(0, 0, 20), nullptr, nullptr), 0);
    // The hull's bottom exactly touches the floor here, and touching is not being stuck. The trace
    // still holds the crate from before, so this also checks that a free place resets it.
    EXPECT_EQ(w.TestPlayerPosition(pe, n, standing, Vector(0, 0, kStand), &stuck, nullptr), -1);
    EXPECT_EQ(stuck.ent, -1);
    EXPECT_EQ(w.ModelOfHandle(pe[0].model), &sv().Map().models[0]);
    // The address of a local is no handle the world gave out; the answer is null.
    EXPECT_EQ(w.ModelOfHandle(reinterpret_cast<model_s *>(&stuck)), nullptr);
}

TEST_F(MovementTest, StepsSoundByTheMaterialUnderfootFootAfterFoot) {
    Place(Vector(-200, -300, kStand));
    Run(170, 0, 0, 320, 0, 0);  // from the concrete floor up onto the metal stair
    ASSERT_GT(move->origin.z, kStand + 16);
    ASSERT_GE(gSounds.size(), 4u);
    EXPECT_EQ(gSounds[0], "player/pl_step1.wav 0.2");  // walking as it sets off
    // The first step is left out because it is a quiet one at walking speed. It was foot 1, so the
    // running steps begin with foot 2 and the even indexes here are foot 2.
    std::vector<std::string> running(gSounds.begin() + 1, gSounds.end());
    for (size_t i = 0; i < running.size(); ++i) {
        const std::string foot = (i % 2 == 0) ? "2" : "1";
        EXPECT_TRUE(running[i] == "player/pl_step" + foot + ".wav 0.5" ||
                    running[i] == "player/pl_metal" + foot + ".wav 0.5")
            << i << ": " << running[i];
    }
    // The 15 characters are the whole of "player/pl_metal", without foot or volume.
    EXPECT_EQ(running.back().substr(0, 15), "player/pl_metal");
    EXPECT_STREQ(move->sztexturename, "METAL1");
    EXPECT_EQ(move->chtexturetype, 'M');
    gSounds.clear();
    vars.footsteps = 0;
    Run(20, 180, 0, 320, 0, 0);
    EXPECT_TRUE(gSounds.empty());
}

TEST_F(MovementTest, AHardLandingThuds) {
    // This lands at about 179 units a second, against about 650 for the drop from 300 below.
    Place(Vector(-500, 500, kStand + 20));  // a drop of 20: soft
    Run(50, 0, 0, 0, 0, 0);
    EXPECT_TRUE(gSounds.empty());
    Place(Vector(-500, 500, 300));
    Run(150, 0, 0, 0, 0, 0);
    // Comparing the whole list also proves that the landing made no second sound.
    EXPECT_EQ(gSounds, std::vector<std::string>{"player/pl_jumpland2.wav 1.0"});
}

TEST_F(MovementTest, TheGameGivesThePlayersFourHulls) {
    struct Hull {
        Vector mins, maxs;
    };
    // The order is that of the hull numbers: standing, ducked, point, large. The boxes are centred
    // on the origin, which is why a player stands 36 above the floor and ducks at 18.
    const Hull expected[] = {{Vector(-16, -16, -36), Vector(16, 16, 36)},
                             {Vector(-16, -16, -18), Vector(16, 16, 18)},
                             {Vector(0, 0, 0), Vector(0, 0, 0)},
                             {Vector(-32, -32, -32), Vector(32, 32, 32)}};
    for (int hull = 0; hull < 4; ++hull) {
        Vector mins, maxs;
        EXPECT_EQ(sv().GameDll().pfnGetHullBounds(hull, mins.Base(), maxs.Base()), 1);
        EXPECT_EQ(mins, expected[hull].mins) << hull;
        EXPECT_EQ(maxs, expected[hull].maxs) << hull;
        EXPECT_EQ(Vector(move->player_mins[hull]), expected[hull].mins) << hull;  // PM_Init's
        EXPECT_EQ(Vector(move->player_maxs[hull]), expected[hull].maxs) << hull;
    }
    // A hull number out of range answers 0 and must write nothing. One vector can serve as both
    // outputs, since a write to either would show.
    Vector untouched(7, 7, 7);
    EXPECT_EQ(sv().GameDll().pfnGetHullBounds(4, untouched.Base(), untouched.Base()), 0);
    EXPECT_EQ(untouched, Vector(7, 7, 7));
}

}  // namespace
}  // namespace tests
