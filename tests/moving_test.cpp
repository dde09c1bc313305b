// Players who move through the engine: user commands run as the engine runs them (a bot's
// pfnRunPlayerMove, a simulated client's command each frame), the move the engine fills for
// the game's pfnPM_Move on the fixture level of maps/moves.map, damage, death and respawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "../sdk/pmove.h"
#include "support/fixture.h"

namespace tests {
namespace {

using ::testing::HasSubstr;

constexpr float kStand = 36.0f;  // a standing origin's height above the floor
constexpr float kEps = 0.03125f;

class MovingTest : public SandboxTest {
protected:
    // The fixture level with Quorbex, and with more of the level's text after it.
    void StartOnMoves(const std::string &more = "") {
        Start(false);
        ASSERT_TRUE(sv().LoadMapText(ReadFile(FixturePath("maps/moves.map")) + more, "moves"))
            << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }
    // The same with the plugin that notes the commands' game calls instead: a bot in slot 1 is
    // then nobody's local player, which Quorbex's noclip switch would act on.
    void StartWithMover() {
        server = std::make_unique<sandbox::Server>(options);
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_MOVER_PATH));
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/moves.map"))) << server->Records().TakeConsole();
        server->Records().TakeConsole();
    }
    // A bot put where the case starts, standing still, as a bot plugin connects one.
    edict_t *Bot(const Vector &origin, int movetype = MOVETYPE_WALK) {
        edict_t *bot = sv().ConnectBot("Mover", "127.0.0.1");
        EXPECT_NE(bot, nullptr);
        if (bot == nullptr) return nullptr;
        sv().Engine().pfnSetOrigin(bot, origin.Base());
        bot->v.movetype = movetype;
        return bot;
    }
    // Frames, each with one command of the bot as a bot plugin sends it: its view angles set
    // on the entity and passed to pfnRunPlayerMove.
    void Drive(edict_t *bot, int frames, float yaw, float pitch, float forward, int buttons, int msec = 100) {
        for (int i = 0; i < frames; ++i) {
            sv().RunFrames(1);
            bot->v.v_angle = Vector(pitch, yaw, 0);
            sv().Engine().pfnRunPlayerMove(bot, bot->v.v_angle.Base(), forward, 0.0f, 0.0f,
                                           static_cast<unsigned short>(buttons), 0, static_cast<byte>(msec));
        }
    }
    std::string Exec(const std::string &line) {
        sv().Records().TakeConsole();
        sv().Exec(line);
        return sv().Records().TakeConsole();
    }
};

struct PipelineCase {
    const char *name;
    Vector start;
    int movetype;
    float yaw, pitch, forward;
    int buttons;
    int frames;
    int msec;
    Vector low, high;  // the box the origin ends in
    bool onGround, ducked;
    int waterlevel;
};
void PrintTo(const PipelineCase &c, std::ostream *os) { *os << c.name; }

class PipelineTest : public MovingTest, public ::testing::WithParamInterface<PipelineCase> {};

TEST_P(PipelineTest, EndsWhereALevelDesignerExpects) {
    const PipelineCase &c = GetParam();
    StartWithMover();
    edict_t *bot = Bot(c.start, c.movetype);
    ASSERT_NE(bot, nullptr);
    Drive(bot, c.frames, c.yaw, c.pitch, c.forward, c.buttons, c.msec);
    const Vector &o = bot->v.origin;
    EXPECT_TRUE(o.x >= c.low.x && o.x <= c.high.x) << "x " << o.x;
    EXPECT_TRUE(o.y >= c.low.y && o.y <= c.high.y) << "y " << o.y;
    EXPECT_TRUE(o.z >= c.low.z && o.z <= c.high.z) << "z " << o.z;
    EXPECT_EQ((bot->v.flags & FL_ONGROUND) != 0, c.onGround);
    EXPECT_EQ((bot->v.flags & FL_DUCKING) != 0, c.ducked);
    EXPECT_EQ(bot->v.waterlevel, c.waterlevel);
    // The entity's box is the hull in use, linked where it stands.
    EXPECT_EQ(bot->v.maxs.z, c.ducked ? 18.0f : 36.0f);
    EXPECT_EQ(bot->v.absmin.z, o.z + bot->v.mins.z - 1.0f);
    EXPECT_THAT(sv().Records().TakeUnsupported(), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Level, PipelineTest,
    ::testing::Values(
        PipelineCase{"SlidesAlongAWall", Vector(100, -800, kStand), MOVETYPE_WALK, 45, 0, 320, 0, 5, 100,
                     Vector(184 - 2 * kEps, -700, kStand), Vector(184, -560, kStand + kEps), true, false, 0},
        PipelineCase{"StepsUpAStair", Vector(100, -300, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 8, 100,
                     Vector(230, -300, 16 + kStand), Vector(400, -300, 16 + kStand + kEps), true, false, 0},
        PipelineCase{"DoesNotStepUpAWall", Vector(100, 100, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 10, 100,
                     Vector(184 - 2 * kEps, 100, kStand), Vector(184, 100, kStand + kEps), true, false, 0},
        PipelineCase{"FallsAndLands", Vector(-500, 500, 300), MOVETYPE_WALK, 0, 0, 0, 0, 15, 100,
                     Vector(-500, 500, kStand), Vector(-500, 500, kStand + kEps), true, false, 0},
        PipelineCase{"DucksUnderALowCeiling", Vector(100, 500, kStand), MOVETYPE_WALK, 0, 0, 320, IN_DUCK, 20, 100,
                     Vector(250, 500, 18), Vector(500, 500, 18 + kEps), true, true, 0},
        PipelineCase{"ClimbsALadder", Vector(540, -900, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 20, 100,
                     Vector(620, -900, 200 + kStand), Vector(800, -900, 200 + kStand + kEps), true, false, 0},
        PipelineCase{"Swims", Vector(880, 400, 60), MOVETYPE_WALK, 180, 0, 320, 0, 5, 100, Vector(700, 400, 40),
                     Vector(860, 400, 61), false, false, 3},
        PipelineCase{"NoclipPassesThroughAWall", Vector(100, -800, kStand), MOVETYPE_NOCLIP, 0, 0, 320, 0, 10, 100,
                     Vector(380, -800, kStand), Vector(421, -800, kStand), false, false, 0},
        // Commands of 200 ms, each run as halves of halves: the same walk in half the frames.
        PipelineCase{"CommandsOver50msWalkAsFar", Vector(100, -300, kStand), MOVETYPE_WALK, 0, 0, 320, 0, 4, 200,
                     Vector(230, -300, 16 + kStand), Vector(400, -300, 16 + kStand + kEps), true, false, 0}),
    [](const ::testing::TestParamInfo<PipelineCase> &info) { return std::string(info.param.name); });

class HookedTest : public MovingTest {
protected:
    std::string Log() { return Exec("mover_log"); }
};

// One command of the bot, walking into the wall: its game calls in the engine's order, each as
// the plugin's hook sees it, the bot the current player throughout; its think is due.
TEST_F(HookedTest, OneCommandsGameCallsComeInTheEnginesOrder) {
    StartWithMover();
    edict_t *bot = Bot(Vector(182, -800, kStand));
    ASSERT_NE(bot, nullptr);
    sv().RunFrames(1);
    Log();
    bot->v.nextthink = sv().Globals().time;
    bot->v.v_angle = Vector(0, 0, 0);
    sv().Engine().pfnRunPlayerMove(bot, bot->v.v_angle.Base(), 320, 0, 0, 0, 7, 40);
    EXPECT_EQ(Log(),
              "CmdStart 1 cp0 msec40 impulse7 | PlayerPreThink 1 cp0 | Think 1 cp0 | PM_Move 1 cp0 | "
              "Touch 0<1 cp0 | Touch 1<0 cp0 | PlayerPostThink 1 cp0 | CmdEnd 1 cp0\n");
    EXPECT_EQ(bot->v.impulse, 7);
    EXPECT_EQ(sv().Engine().pfnGetCurrentPlayer(), -1);
}

// A command of 100 ms is two halves, the impulse only in the first; 200 ms is four of 50.
TEST_F(HookedTest, ACommandOver50msRunsAsTwoHalvesTheSecondWithoutItsImpulse) {
    StartWithMover();
    edict_t *bot = Bot(Vector(-500, 0, kStand));
    ASSERT_NE(bot, nullptr);
    Log();
    sv().Engine().pfnRunPlayerMove(bot, bot->v.v_angle.Base(), 0, 0, 0, 0, 101, 100);
    const std::string halves = Log();
    EXPECT_THAT(halves, HasSubstr("CmdStart 1 cp0 msec50 impulse101 | PlayerPreThink 1 cp0 | PM_Move 1 cp0 | "
                                  "PlayerPostThink 1 cp0 | CmdEnd 1 cp0 | CmdStart 1 cp0 msec50 impulse0 |"));
    sv().Engine().pfnRunPlayerMove(bot, bot->v.v_angle.Base(), 0, 0, 0, 0, 0, 200);
    const std::string quarters = Log();
    size_t count = 0;
    for (size_t at = quarters.find("msec50"); at != std::string::npos; at = quarters.find("msec50", at + 1)) ++count;
    EXPECT_EQ(count, 4u);
}

// Players are out of the frame's physics: the local player thinks in its commands (one a
// frame of 100 ms: two halves), a bot its plugin sends nothing never thinks, and outside any
// command there is no current player.
TEST_F(HookedTest, PlayersThinkOnlyInTheirCommandsAndTheCurrentPlayerIsTheirs) {
    StartWithMover();
    edict_t *local = sv().Connect("Dev", "loopback");
    ASSERT_NE(local, nullptr);
    edict_t *bot = Bot(Vector(-500, 0, kStand));
    ASSERT_NE(bot, nullptr);
    bot->v.nextthink = sv().Globals().time + 0.05f;
    Log();
    sv().RunFrames(1);
    EXPECT_EQ(Log(),
              "CmdStart 1 cp0 msec50 impulse0 | PlayerPreThink 1 cp0 | PM_Move 1 cp0 | PlayerPostThink 1 cp0 | "
              "CmdEnd 1 cp0 | CmdStart 1 cp0 msec50 impulse0 | PlayerPreThink 1 cp0 | PM_Move 1 cp0 | "
              "PlayerPostThink 1 cp0 | CmdEnd 1 cp0 | StartFrame cp-1\n");
    sv().RunFrames(5);
    EXPECT_NE(bot->v.nextthink, 0.0f);  // never run: the bot sent no command
    EXPECT_EQ(sv().Engine().pfnGetCurrentPlayer(), -1);
}

TEST_F(MovingTest, RunPlayerMoveOfAnEntityThatIsNoClientIsAFault) {
    StartOnMoves();
    const float angles[3] = {0, 0, 0};
    sv().Engine().pfnRunPlayerMove(sv().Edict(0), angles, 0, 0, 0, 0, 0, 10);
    sv().Engine().pfnRunPlayerMove(sv().Edict(5), angles, 0, 0, 0, 0, 0, 10);
    EXPECT_THAT(TakeFaults(), ::testing::ElementsAre(HasSubstr("pfnRunPlayerMove given an entity that is no connected"),
                                                     HasSubstr("pfnRunPlayerMove given an entity that is no connected")));
}

// The move reads the server's variables: no gravity, no fall; a lower maxspeed, a slower walk.
TEST_F(MovingTest, TheMoveFollowsTheServersVariables) {
    StartOnMoves();
    edict_t *bot = Bot(Vector(-500, 500, 300));
    ASSERT_NE(bot, nullptr);
    sv().SetCvar("sv_gravity", "0");
    Drive(bot, 10, 0, 0, 0, 0);
    EXPECT_EQ(bot->v.origin.z, 300.0f);
    sv().SetCvar("sv_gravity", "800");
    sv().SetCvar("sv_maxspeed", "100");
    Drive(bot, 20, 0, 0, 0, 0);
    ASSERT_NEAR(bot->v.origin.z, kStand, kEps);
    const float x = bot->v.origin.x;
    Drive(bot, 10, 0, 0, 320, 0);
    EXPECT_NEAR(bot->v.origin.x - x, 100.0f, 10.0f);
}

// A solid entity near the player is one of its physents: a walk into a monster stops at its box.
TEST_F(MovingTest, AWalkIntoAMonsterStopsAtItsBox) {
    StartOnMoves("{\n\"classname\" \"monster_zombie\"\n\"origin\" \"-300 0 0\"\n}\n");
    edict_t *bot = Bot(Vector(-500, 0, kStand));
    ASSERT_NE(bot, nullptr);
    Drive(bot, 15, 0, 0, 320, 0);
    EXPECT_NEAR(bot->v.origin.x, -300 - 16 - 16, 0.1f);
}

// A landing from high up hurts as a game computes it; a short fall does not.
TEST_F(MovingTest, AHardLandingHurtsAndASoftOneDoesNot) {
    StartOnMoves();
    edict_t *bot = Bot(Vector(-500, 500, 100));
    ASSERT_NE(bot, nullptr);
    Drive(bot, 10, 0, 0, 0, 0);
    ASSERT_TRUE(bot->v.flags & FL_ONGROUND);
    EXPECT_EQ(bot->v.health, 100.0f);
    sv().Engine().pfnSetOrigin(bot, Vector(-500, 500, 470).Base());
    Drive(bot, 15, 0, 0, 0, 0);
    ASSERT_TRUE(bot->v.flags & FL_ONGROUND);
    // 434 units fall at about 834 units a second: (834 - 580) * 100 / 444, about 57.
    EXPECT_NEAR(bot->v.health, 100.0f - 57.0f, 3.0f);
    EXPECT_EQ(bot->v.deadflag, DEAD_NO);
}

// godmode keeps the local player alive where the same hurt kills it without; the dead player
// comes back at the player start when it presses attack.
TEST_F(MovingTest, GodmodeKeepsAPlayerAliveThatTheSameHurtKills) {
    Start(true);
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    const Vector start = local->v.origin;
    Exec("iaintnocheater 1");
    sv().RunFrames(1);
    EXPECT_EQ(Exec("hurt 1 150"), "hurt: entity 1 (player) takes no damage\n");
    EXPECT_EQ(local->v.health, 100.0f);
    Exec("iaintnocheater 0");
    sv().RunFrames(1);
    EXPECT_EQ(Exec("hurt 1 150"), "hurt: entity 1 (player) health 100 -> -50, killed\n");
    EXPECT_EQ(local->v.deadflag, DEAD_DEAD);
    EXPECT_EQ(local->v.takedamage, DAMAGE_NO);
    EXPECT_EQ(Exec("hurt 1 10"), "hurt: entity 1 (player) takes no damage\n");
    sandbox::ClientCommandSettings attack;
    attack.buttons = IN_ATTACK;
    sv().SetClientCommands(1, attack);
    sv().Engine().pfnSetOrigin(local, Vector(start.x + 40, start.y, start.z).Base());
    sv().RunFrames(20);
    EXPECT_EQ(local->v.deadflag, DEAD_NO);
    EXPECT_EQ(local->v.health, 100.0f);
    EXPECT_EQ(local->v.origin.x, start.x);
    EXPECT_EQ(local->v.origin.y, start.y);
}

// A player who typed kill waits a second from its death before its attack brings it back.
TEST_F(MovingTest, AKilledPlayerRespawnsOnlyASecondAfterItsDeath) {
    Start(true);
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    sv().RunFrames(30);
    sv().ClientCommand(1, "kill");
    ASSERT_EQ(local->v.deadflag, DEAD_DEAD);
    sandbox::ClientCommandSettings attack;
    attack.buttons = IN_ATTACK;
    sv().SetClientCommands(1, attack);
    sv().RunFrames(5);
    EXPECT_EQ(local->v.deadflag, DEAD_DEAD);
    sv().RunFrames(6);
    EXPECT_EQ(local->v.deadflag, DEAD_NO);
    EXPECT_EQ(local->v.health, 100.0f);
}

TEST_F(MovingTest, HurtAnswersBadInputInOneLine) {
    Start(true);
    EXPECT_EQ(Exec("hurt"), "usage: hurt ENTITY DAMAGE\n");
    EXPECT_EQ(Exec("hurt 1 x"), "usage: hurt ENTITY DAMAGE\n");
    EXPECT_EQ(Exec("hurt 1.5 1"), "usage: hurt ENTITY DAMAGE\n");
    EXPECT_EQ(Exec("hurt 1 -5"), "usage: hurt ENTITY DAMAGE\n");
    EXPECT_EQ(Exec("hurt 1 nan"), "usage: hurt ENTITY DAMAGE\n");
    EXPECT_EQ(Exec("hurt 0 5"), "hurt: no entity 0\n");
    EXPECT_EQ(Exec("hurt 400 5"), "hurt: no entity 400\n");
}

// noclipmode takes the local player through the wall that stops it walking; its commands are
// what the sandbox set, kept from frame to frame.
TEST_F(MovingTest, NoclipmodeTakesThePlayerThroughAWallThatStopsAWalk) {
    StartOnMoves();
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    sv().Engine().pfnSetOrigin(local, Vector(100, -800, kStand).Base());
    sandbox::ClientCommandSettings walk;
    walk.forwardmove = 320;
    sv().SetClientCommands(1, walk);
    sv().RunFrames(10);
    EXPECT_NEAR(local->v.origin.x, 184.0f, 2 * kEps);
    Exec("iaintnobirdie 1");
    sv().RunFrames(10);
    EXPECT_EQ(local->v.movetype, MOVETYPE_NOCLIP);
    EXPECT_GT(local->v.origin.x, 300.0f);
    EXPECT_EQ(local->v.origin.y, -800.0f);
}

// A client's commands turn it: the yaw the sandbox set is its view and its walk's direction.
TEST_F(MovingTest, AClientsCommandsTurnAndJumpIt) {
    StartOnMoves();
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    sv().Engine().pfnSetOrigin(local, Vector(-500, 0, kStand).Base());
    sv().RunFrames(2);
    sandbox::ClientCommandSettings says;
    says.viewangles[1] = 90;
    says.forwardmove = 320;
    sv().SetClientCommands(1, says);
    sv().RunFrames(10);
    EXPECT_EQ(local->v.v_angle.y, 90.0f);
    EXPECT_NEAR(local->v.origin.x, -500.0f, 0.01f);
    EXPECT_GT(local->v.origin.y, 200.0f);
    says.forwardmove = 0;
    says.buttons = IN_JUMP;
    sv().SetClientCommands(1, says);
    sv().RunFrames(3);
    EXPECT_GT(local->v.origin.z, kStand + 20);
}

}  // namespace
}  // namespace tests
