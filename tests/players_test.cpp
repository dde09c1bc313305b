// Players who type and hear, with a plugin of the kind that answers chat commands and runs bots:
// a client's line through the engine's own client commands or the game's ClientCommand and the
// plugins' hooks, what each client is shown, the info buffers, kick, the game mode, and the
// engine slots a bot calls on its way.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>

#include "support/fixture.h"

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

class PlayersTest : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    void Start(int maxClients = 8) {
        server.reset();
        sandbox::Options options;
        options.maxClients = maxClients;
        server = std::make_unique<sandbox::Server>(options);
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_PLAYERS_PLUGIN_PATH)) << server->Records().TakeConsole();
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        if (maxClients == 1) return;
        local = server->IndexOf(server->Connect("Dev", "loopback"));
        bob = server->IndexOf(server->Connect("Bob", "10.0.0.2"));
        Run("players_bot Botty");
        bot = 3;
        ASSERT_TRUE(server->Client(bot).fakeClient);
        Take();
    }
    void TearDown() override {
        if (!server) return;
        EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
        EXPECT_THAT(server->Records().TakeUnsupported(), IsEmpty());
    }
    // A console line (as the server console or pfnServerCommand runs it) and what it printed.
    std::string Run(const std::string &line) {
        server->Records().TakeConsole();
        server->Exec(line);
        return server->Records().TakeConsole();
    }
    std::string Type(int client, const std::string &line) {
        server->Records().TakeConsole();
        server->ClientCommand(client, line);
        return server->Records().TakeConsole();
    }
    std::vector<std::string> Shown() { return server->Records().TakeShown(); }
    void Take() {
        server->Records().TakeConsole();
        server->Records().TakeShown();
        server->Records().TakeChat();
        server->Records().TakeHostLog();
    }
    std::vector<std::string> ChatTo(int client) {
        std::vector<std::string> lines;
        for (const sandbox::ChatLine &line : server->Records().TakeChat())
            if (line.client == client) lines.push_back(line.text);
        return lines;
    }
    enginefuncs_sdk_t &Engine() { return reinterpret_cast<enginefuncs_sdk_t &>(server->Engine()); }

    std::unique_ptr<sandbox::Server> server;
    int local = 0, bob = 0, bot = 0;
};

// "say /hello" from the local player at the console, from another client and from a bot: the
// plugin's hooks see the two words, pre and post; its answer reaches a real client's chat,
// centre and menu (a bot is shown nothing); the game's own chat line goes out unless the
// plugin superseded the call.
TEST_F(PlayersTest, APlayersChatCommandReachesThePluginsHooks) {
    struct Typer {
        const char *name;
        int client;
    };
    for (const bool supersede : {false, true}) {
        Run(supersede ? "players_mode supersede" : "players_mode pass");
        for (const Typer typer : {Typer{"local", 1}, Typer{"other", 2}, Typer{"bot", 3}}) {
            SCOPED_TRACE(std::string(typer.name) + (supersede ? " superseded" : " passed"));
            const std::string printed = typer.client == local ? Run("say /hello") : Type(typer.client, "say /hello");
            EXPECT_THAT(printed, HasSubstr("players pre: 2 words: [say] [/hello] args [/hello]\n"));
            EXPECT_THAT(printed, HasSubstr("players post: say\n"));
            const std::string name = server->String(server->Edict(typer.client)->v.netname);
            const std::string to = " to " + std::to_string(typer.client) + "] ";
            if (typer.client == bot) {
                EXPECT_THAT(Shown(), IsEmpty());
            } else {
                EXPECT_THAT(Shown(), ElementsAre("[TextMsg chat" + to + "Hello, " + name + "!",
                                                 "[centre" + to + "Welcome", "[menu" + to + "keys 1 2 0, time -1",
                                                 "[menu" + to + "Pick:", "[menu" + to + "1. Red",
                                                 "[menu" + to + "2. Blue", "[menu" + to + "0. Exit"));
            }
            const std::vector<std::string> chat = ChatTo(local);
            if (supersede)
                EXPECT_THAT(chat, IsEmpty());
            else
                EXPECT_THAT(chat, ElementsAre(name + ": /hello\n"));
        }
    }
}

// The game's say and say_team: the chat line to every real client (the sender too), the
// server's console and the log line; without teamplay no other player is on the sender's team.
TEST_F(PlayersTest, TheGameBroadcastsSayAndLogsIt) {
    Type(bob, "say \"hi all\"");
    EXPECT_THAT(ChatTo(local), ElementsAre("Bob: hi all\n"));
    EXPECT_THAT(server->Records().TakeHostLog(), Contains("\"Bob<2><STEAM_ID_LAN><>\" say \"hi all\""));
    Type(bob, "say_team regroup");
    EXPECT_THAT(ChatTo(local), IsEmpty());
    EXPECT_THAT(server->Records().TakeHostLog(), Contains("\"Bob<2><STEAM_ID_LAN><>\" say_team \"regroup\""));
    // A command the game does not know is answered on the player's console.
    EXPECT_THAT(Type(bob, "jump now"), HasSubstr("players pre: 2 words: [jump] [now] args [now]\n"));
    EXPECT_THAT(Shown(), ElementsAre("[TextMsg console to 2] Unknown command: jump"));
    // Without a local player say at the console is the server's own, to every real client.
    server->Disconnect(server->Edict(local));
    Take();
    EXPECT_EQ(Run("say hello there"), "<Quorbex sandbox> hello there\n");
    EXPECT_THAT(ChatTo(bob), ElementsAre("<Quorbex sandbox> hello there\n"));
    EXPECT_THAT(server->Records().TakeHostLog(), Contains("Server say \"hello there\""));
}

// A line is cut to 127 characters before it is split: the plugin sees the cut words and text.
TEST_F(PlayersTest, ALineIsCutTo127Characters) {
    const std::string printed = Type(bob, "say " + std::string(200, 'x') + " tail");
    EXPECT_THAT(printed, HasSubstr("players pre: 2 words: [say] [" + std::string(123, 'x') + "] args [" +
                                   std::string(123, 'x') + "]\n"));
}

// The engine's own client commands run in the engine: the game's ClientCommand, and the
// plugin's hooks of it, never see them.
TEST_F(PlayersTest, TheEnginesClientCommandsNeverReachTheGame) {
    EXPECT_THAT(Type(bob, "god"), Not(HasSubstr("players pre")));
    EXPECT_EQ(server->Edict(bob)->v.flags & FL_GODMODE, 0);  // sv_cheats is off
    EXPECT_THAT(Shown(), IsEmpty());
    Run("sv_cheats 1");
    Type(bob, "god");
    Type(bob, "noclip");
    EXPECT_NE(server->Edict(bob)->v.flags & FL_GODMODE, 0);
    EXPECT_EQ(server->Edict(bob)->v.movetype, MOVETYPE_NOCLIP);
    EXPECT_THAT(Shown(), ElementsAre("[console to 2] godmode ON", "[console to 2] noclip ON"));
    // A listen server's console forwards them as its player's.
    Run("notarget");
    EXPECT_NE(server->Edict(local)->v.flags & FL_NOTARGET, 0);
    EXPECT_THAT(Shown(), ElementsAre("[console to 1] notarget ON"));
    EXPECT_THAT(Type(bob, "kill"), Not(HasSubstr("players pre")));
    EXPECT_EQ(server->Edict(bob)->v.health, 0.0f);
    EXPECT_THAT(server->Records().TakeHostLog(),
                Contains("\"Bob<2><STEAM_ID_LAN><>\" committed suicide with \"world\""));
    Type(bob, "kill");
    EXPECT_THAT(Shown(), ElementsAre("[console to 2] Can't suicide -- already dead!"));
    Type(bob, "setinfo rate 2500");
    EXPECT_THAT(server->Client(bob).Info(), HasSubstr("\\rate\\2500"));
    // One the sandbox does not run is recorded as such, and does not reach the game either.
    EXPECT_THAT(Type(bob, "fullupdate"), Not(HasSubstr("players pre")));
    EXPECT_THAT(server->Records().TakeUnsupported(), ElementsAre("[UNSUPPORTED] client command fullupdate"));
}

// The bot plugin's usual code: the buffer taken once, model and colours set through it, one
// call each; the same pointer for the connection, and deathmatch on with 8 players.
TEST_F(PlayersTest, ABotKeepsItsColoursThroughTheBufferTakenOnce) {
    const std::string printed = Run("players_bot Robo");
    EXPECT_THAT(printed, HasSubstr("players: bot 4 info \\name\\Robo\\model\\gina\\topcolor\\160\\bottomcolor\\20, "
                                   "the same buffer: yes, deathmatch 1\n"));
    EXPECT_EQ(server->Client(bot).Info(), "\\name\\Botty\\model\\gina\\topcolor\\160\\bottomcolor\\20");
}

// The engine's limits of an info buffer, with its lines: a key set again moves to the end, an
// empty value removes it, a backslash or quote, a text of 127 characters and a full buffer are
// refused (the full buffer loses the key, as the engine's does); the server's and local info
// take no client key; a non-client's empty info has no room at all.
TEST_F(PlayersTest, InfoBuffersAreEditedInPlaceWithinTheirLimits) {
    enginefuncs_sdk_t &e = Engine();
    char *serverInfo = e.pfnGetInfoKeyBuffer(server->Edict(0));
    char *localInfo = e.pfnGetInfoKeyBuffer(nullptr);
    ASSERT_NE(serverInfo, localInfo);
    e.pfnSetKeyValue(serverInfo, const_cast<char *>("a"), const_cast<char *>("1"));
    e.pfnSetKeyValue(serverInfo, const_cast<char *>("b"), const_cast<char *>("2"));
    e.pfnSetKeyValue(serverInfo, const_cast<char *>("a"), const_cast<char *>("3"));
    EXPECT_STREQ(serverInfo, "\\b\\2\\a\\3");
    e.pfnInfo_RemoveKey(serverInfo, "b");
    e.pfnSetKeyValue(serverInfo, const_cast<char *>("a"), const_cast<char *>(""));
    EXPECT_STREQ(serverInfo, "");
    struct Refusal {
        const char *key, *value, *line;
    };
    const std::string long127(127, 'v');
    for (const Refusal &r : {Refusal{"k", "a\\b", "Can't use keys or values with a \\\n"},
                             Refusal{"k", "say \"x\"", "Can't use keys or values with a \"\n"},
                             Refusal{"k", long127.c_str(), "Keys and values must be < 127 characters\n"},
                             Refusal{"*k", "1", "Can't set * keys\n"}}) {
        server->Records().TakeConsole();
        e.pfnSetKeyValue(localInfo, const_cast<char *>(r.key), const_cast<char *>(r.value));
        EXPECT_EQ(server->Records().TakeConsole(), r.line);
        EXPECT_STREQ(localInfo, "");
    }
    // A client's buffer holds 255 characters: the pair that does not fit is refused, its old one gone.
    char *bobInfo = e.pfnGetInfoKeyBuffer(server->Edict(bob));
    const size_t room = 254 - std::string(bobInfo).size() - 6;  // two pairs: "\\f\\", "\\g\\" and their texts
    const std::string f(room / 2, 'f'), g(room - room / 2, 'g');
    e.pfnSetClientKeyValue(bob, bobInfo, const_cast<char *>("f"), const_cast<char *>(f.c_str()));
    e.pfnSetClientKeyValue(bob, bobInfo, const_cast<char *>("g"), const_cast<char *>(g.c_str()));
    EXPECT_EQ(std::string(bobInfo).size(), 254u);
    server->Records().TakeConsole();
    e.pfnSetClientKeyValue(bob, bobInfo, const_cast<char *>("model"), const_cast<char *>("barney_the_guard"));
    EXPECT_EQ(server->Records().TakeConsole(), "Info string length exceeded\n");
    EXPECT_THAT(std::string(bobInfo), Not(HasSubstr("model")));
    EXPECT_EQ(e.pfnGetInfoKeyBuffer(server->Edict(bob)), bobInfo);
    // SetClientKeyValue leaves the server's and local info and a slot outside the clients alone.
    e.pfnSetClientKeyValue(bob, serverInfo, const_cast<char *>("x"), const_cast<char *>("1"));
    e.pfnSetClientKeyValue(9, bobInfo, const_cast<char *>("x"), const_cast<char *>("1"));
    e.pfnSetClientKeyValue(0, bobInfo, const_cast<char *>("x"), const_cast<char *>("1"));
    EXPECT_STREQ(serverInfo, "");
    EXPECT_THAT(std::string(bobInfo), Not(HasSubstr("\\x\\")));
    char *none = e.pfnGetInfoKeyBuffer(server->Edict(20));
    EXPECT_STREQ(none, "");
    e.pfnSetKeyValue(none, const_cast<char *>("x"), const_cast<char *>("1"));
    EXPECT_THAT(server->Records().TakeFaults(), ElementsAre(HasSubstr("has no room")));
}

// kick by user id (a bot, as bot plugins do it through the server's command buffer, which runs
// at the next frame), by name with a reason; the local player cannot be kicked.
TEST_F(PlayersTest, KickDropsABotAndAClientButNotTheLocalPlayer) {
    EXPECT_EQ(Run("players_kick 3"), "");
    EXPECT_TRUE(server->IsConnected(bot));
    server->RunFrames(1);
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("Dropped Botty from server\nReason:  Kicked by Console\n"));
    EXPECT_FALSE(server->IsConnected(bot));
    std::vector<std::string> log = server->Records().TakeHostLog();
    EXPECT_THAT(log, Contains("Kick: \"Botty<3><STEAM_ID_LAN><>\" was kicked by \"Console\""));
    EXPECT_THAT(log, Contains("\"Botty<3><STEAM_ID_LAN><>\" disconnected"));
    EXPECT_THAT(Shown(), IsEmpty());  // a bot is told nothing

    EXPECT_THAT(Run("kick bob go away"), HasSubstr("Reason:  Kicked by Console: go away\n"));
    EXPECT_FALSE(server->IsConnected(bob));
    EXPECT_THAT(Shown(), ElementsAre("[console to 2] Kicked by Console: go away"));
    EXPECT_THAT(server->Records().TakeHostLog(),
                Contains("Kick: \"Bob<2><STEAM_ID_LAN><>\" was kicked by \"Console\" (message \"go away\")"));

    EXPECT_EQ(Run("kick Dev"), "The local player cannot be kicked!\n");
    EXPECT_EQ(Run("kick # 1"), "The local player cannot be kicked!\n");
    EXPECT_TRUE(server->IsConnected(local));
    EXPECT_EQ(Run("kick"), "usage: kick < name > | < # userid >\n");
    // A command that does not end its line is dropped by the engine: a fault.
    Engine().pfnServerCommand(const_cast<char *>("kick Dev"));
    EXPECT_EQ(server->Records().TakeConsole(), "Error, bad server command kick Dev\n");
    EXPECT_THAT(server->Records().TakeFaults(), ElementsAre(HasSubstr("does not end its line")));
}

// An engine command the sandbox does not run is recorded, never "Unknown command"; a line of no
// command at all is unknown at the server console.
TEST_F(PlayersTest, AnEngineCommandTheSandboxDoesNotRunIsRecorded) {
    EXPECT_EQ(Run("changelevel other"), "");
    EXPECT_THAT(server->Records().TakeUnsupported(), ElementsAre("[UNSUPPORTED] engine command changelevel"));
    EXPECT_EQ(Run("no_such_thing"), "Unknown command: no_such_thing\n");
}

// The game mode: deathmatch 1 with 2 or more players and in the globals at the map's start, an
// entity for single play removed as a deathmatch level loads; with one player neither.
TEST_F(PlayersTest, DeathmatchComesFromMaxplayersAtEveryMap) {
    const std::string map = ReadFile(FixturePath("maps/room.map")) +
                            "{\n\"classname\" \"item_healthkit\"\n\"origin\" \"64 0 0\"\n\"spawnflags\" \"2048\"\n}\n";
    auto kits = [this] {
        int n = 0;
        for (edict_t *e = nullptr; (e = server->Engine().pfnFindEntityByString(e, "classname", "item_healthkit"));) ++n;
        return n;
    };
    const int kitsWithout = kits();
    ASSERT_TRUE(server->LoadMapText(map, "dm"));
    EXPECT_EQ(server->Globals().deathmatch, 1.0f);
    EXPECT_EQ(kits(), kitsWithout);
    Run("teamplay 1");
    Run("coop 1");
    ASSERT_TRUE(server->LoadMapText(map, "dm"));
    EXPECT_EQ(server->Globals().coop, 1.0f);
    EXPECT_EQ(server->Globals().teamplay, 1.0f);
    Start(1);
    EXPECT_EQ(std::string(server->FindCvar("deathmatch")->string), "0");
    ASSERT_TRUE(server->LoadMapText(map, "single"));
    EXPECT_EQ(server->Globals().deathmatch, 0.0f);
    EXPECT_EQ(kits(), kitsWithout + 1);
}

// The engine slot pfnClientCommand: a line for a real client's console, shown; a bot has none.
TEST_F(PlayersTest, TheServerMakesAClientRunALine) {
    Engine().pfnClientCommand(server->Edict(bob), const_cast<char *>("echo %d\n"), 7);
    Engine().pfnClientCommand(server->Edict(bot), const_cast<char *>("echo bot\n"));
    EXPECT_THAT(Shown(), ElementsAre("[stufftext to 2] echo 7"));
    // A client signing on hears nothing: the line the plugin sends at its ClientPutInServer is thrown away.
    const int carl = server->IndexOf(server->Connect("Carl", "10.0.0.4"));
    EXPECT_THAT(Shown(), Not(Contains(HasSubstr("echo welcome"))));
    const std::vector<sandbox::ThrownAway> thrown = server->Records().TakeThrownAway();
    EXPECT_TRUE(std::any_of(thrown.begin(), thrown.end(), [carl](const sandbox::ThrownAway &t) {
        return t.client == carl && t.message.type == 9;
    }));
    Engine().pfnClientCommand(server->Edict(20), const_cast<char *>("echo\n"));
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("StuffCmd:  Some entity tried to stuff 'echo\n"));
}

// Sounds, decals, events, light styles and particles: each shown on its main path, and each
// engine check a fault (not precached, a null entity, a value out of its range).
TEST_F(PlayersTest, SoundsDecalsAndEventsAreShownAndChecked) {
    enginefuncs_sdk_t &e = Engine();
    edict_t *dev = server->Edict(local);
    const float at[3] = {1, 2, 3};
    e.pfnEmitSound(dev, 2, "players/hello.wav", 1.0f, 0.8f, 0, 100);
    e.pfnEmitAmbientSound(server->Edict(0), const_cast<float *>(at), "players/hello.wav", 0.5f, 1.0f, 0, 90);
    EXPECT_EQ(e.pfnDecalIndex("{shot1"), 0);
    EXPECT_EQ(e.pfnDecalIndex("no such decal"), -1);
    e.pfnStaticDecal(at, e.pfnDecalIndex("{scorch1"), 0, 0);
    const unsigned short event = e.pfnPrecacheEvent(1, "events/hello.sc");
    EXPECT_EQ(event, 1);
    e.pfnPlaybackEvent(0, dev, event, 0.0f, const_cast<float *>(at), nullptr, 1.5f, 0, 3, 0, 1, 0);
    e.pfnLightStyle(0, const_cast<char *>("m"));
    e.pfnParticleEffect(at, at, 70, 10);
    EXPECT_THAT(Shown(),
                ElementsAre("[sound] entity 1 channel 2 \"players/hello.wav\" volume 1.00 attenuation 0.80 "
                            "flags 0 pitch 100",
                            "[ambient sound] entity 0 at (1 2 3) \"players/hello.wav\" volume 0.50 "
                            "attenuation 1.00 flags 0 pitch 90",
                            "[static decal] 10 \"{scorch1\" at (1 2 3) entity 0 model 0",
                            "[event] \"events/hello.sc\" (index 1) by entity 1 flags 0 delay 0.00 origin (1 2 "
                            "3) angles (0 0 0) fparam 1.5 0 iparam 3 0 bparam 1 0",
                            "[lightstyle] 0 \"m\"", "[particles] at (1 2 3) direction (1 2 3) colour 70 count 10"));
    struct Check {
        const char *what;
        std::function<void()> call;
        const char *fault;
    };
    const Check checks[] = {
        {"not precached", [&] { e.pfnEmitSound(dev, 0, "other.wav", 1, 1, 0, 100); }, "other.wav not precached"},
        {"null entity", [&] { e.pfnEmitSound(nullptr, 0, "players/hello.wav", 1, 1, 0, 100); }, "NUM_FOR_EDICT"},
        {"volume", [&] { e.pfnEmitSound(dev, 0, "players/hello.wav", 2, 1, 0, 100); }, "volume = 510"},
        {"channel", [&] { e.pfnEmitSound(dev, 9, "players/hello.wav", 1, 1, 0, 100); }, "channel = 9"},
        {"ambient", [&] { e.pfnEmitAmbientSound(dev, const_cast<float *>(at), "x.wav", 1, 1, 0, 100); }, "x.wav"},
        {"event late", [&] { e.pfnPrecacheEvent(1, "events/late.sc"); }, "can only be done in spawn functions"},
        {"no event", [&] { e.pfnPlaybackEvent(0, dev, 7, 0, nullptr, nullptr, 0, 0, 0, 0, 0, 0); }, "index 7"},
        {"decal", [&] { e.pfnStaticDecal(at, -1, 0, 0); }, "decal -1"},
        {"light style", [&] { e.pfnLightStyle(64, const_cast<char *>("a")); }, "style: 64"},
    };
    for (const Check &c : checks) {
        SCOPED_TRACE(c.what);
        c.call();
        EXPECT_THAT(server->Records().TakeFaults(), ElementsAre(HasSubstr(c.fault)));
        EXPECT_THAT(Shown(), IsEmpty());
    }
}

// The slots a bot calls on its way, on their main paths and with a pointer that is no edict.
TEST_F(PlayersTest, TheSlotsABotCallsAreServed) {
    enginefuncs_sdk_t &e = Engine();
    edict_t *b = server->Edict(bot);
    e.pfnSetClientMaxspeed(b, 250);
    EXPECT_EQ(b->v.maxspeed, 250.0f);
    EXPECT_EQ(e.pfnGetPlayerWONId(b), 0xFFFFFFFFu);
    EXPECT_EQ(e.pfnCanSkipPlayer(b), 0);
    server->SetUserInfo(bob, "cl_lw", "1");
    EXPECT_EQ(e.pfnCanSkipPlayer(server->Edict(bob)), 1);
    e.pfnSetPhysicsKeyValue(b, "slj", "1");
    EXPECT_STREQ(e.pfnGetPhysicsKeyValue(b, "slj"), "1");
    EXPECT_STREQ(e.pfnGetPhysicsInfoString(b), "\\slj\\1");
    EXPECT_EQ(e.pfnVoice_GetClientListening(bob, bot), 0);
    EXPECT_EQ(e.pfnVoice_SetClientListening(bob, bot, 1), 1);
    EXPECT_EQ(e.pfnVoice_GetClientListening(bob, bot), 1);
    EXPECT_EQ(e.pfnVoice_SetClientListening(bob, 40, 1), 0);
    // Turning: at most the speed a turn, the short way round.
    b->v.angles.y = 350;
    b->v.ideal_yaw = 20;
    b->v.yaw_speed = 15;
    e.pfnChangeYaw(b);
    EXPECT_NEAR(b->v.angles.y, 5.0f, 0.01f);
    b->v.idealpitch = 10;
    b->v.pitch_speed = 30;
    e.pfnChangePitch(b);
    EXPECT_NEAR(b->v.angles.x, 10.0f, 0.01f);
    // The aim of a real client is its view's forward vector.
    server->Edict(bob)->v.v_angle = Vector(0, 90, 0);
    float aim[3] = {};
    e.pfnGetAimVector(server->Edict(bob), 1000, aim);
    EXPECT_NEAR(aim[1], 1.0f, 1e-5f);
    // Down to the room's floor, on it, and a step along it.
    e.pfnSetOrigin(b, Vector(-128, 128, 100).Base());  // clear of the other players, who stand at the start
    EXPECT_EQ(e.pfnEntIsOnFloor(b), 0);
    EXPECT_EQ(e.pfnDropToFloor(b), 1);
    EXPECT_NEAR(b->v.origin.z, 36.0f, 1.0f);
    EXPECT_NE(b->v.flags & FL_ONGROUND, 0);
    EXPECT_EQ(e.pfnEntIsOnFloor(b), 1);
    EXPECT_EQ(e.pfnWalkMove(b, 90, 16, 0), 1);
    EXPECT_NEAR(b->v.origin.y, 144.0f, 0.01f);
    EXPECT_EQ(e.pfnWalkMove(b, 90, 16, 2), 1);  // tried, not made
    EXPECT_NEAR(b->v.origin.y, 144.0f, 0.01f);
    EXPECT_EQ(e.pfnWalkMove(b, 90, 1000, 0), 0);  // into the wall
    // A real client is sent the view, the crosshair and the volume; a bot nothing.
    e.pfnSetView(server->Edict(bob), server->Edict(bob));
    e.pfnCrosshairAngle(server->Edict(bob), 10, -5);
    e.pfnFadeClientVolume(server->Edict(bob), 50, 1, 2, 3);
    e.pfnSetView(b, b);
    e.pfnCrosshairAngle(b, 1, 1);
    e.pfnFadeClientVolume(b, 50, 1, 2, 3);
    EXPECT_THAT(Shown(), ElementsAre("[setview to 2] short 2", "[crosshair angle to 2] char 50, char -25",
                                     "[sound fade to 2] byte 50, byte 2, byte 1, byte 3"));
    edict_t stray{};
    e.pfnSetClientMaxspeed(&stray, 1);
    e.pfnDropToFloor(nullptr);
    e.pfnSetView(server->Edict(20), b);
    EXPECT_THAT(server->Records().TakeFaults(),
                ElementsAre(HasSubstr("pfnSetClientMaxspeed: NUM_FOR_EDICT: bad pointer"),
                            HasSubstr("pfnDropToFloor: NUM_FOR_EDICT: bad pointer"), HasSubstr("not a client")));
}

// Every other user message is shown by the game's name with its fields as written; a
// TextMsg's arguments go where the text asks for them, the rest after it.
TEST_F(PlayersTest, UserMessagesAreShownByNameWithTheirFields) {
    sandbox::Message health;
    health.dest = MSG_ONE;
    health.type = server->UserMsgId("Health");
    health.target = bob;
    health.fields = {{sandbox::MessageField::Byte, 75, 0.0f, ""}};
    server->GameSend(health);
    sandbox::Message text;
    text.dest = MSG_ALL;
    text.type = server->UserMsgId("TextMsg");
    text.fields = {{sandbox::MessageField::Byte, 4, 0.0f, ""},
                   {sandbox::MessageField::String, 0, 0.0f, "%s1 scored\n"},
                   {sandbox::MessageField::String, 0, 0.0f, "Bob"},
                   {sandbox::MessageField::String, 0, 0.0f, "twice"}};
    server->GameSend(text);
    EXPECT_THAT(Shown(), ElementsAre("[Health to 2] byte 75", "[TextMsg centre to 1] Bob scored (twice)",
                                     "[TextMsg centre to 2] Bob scored (twice)"));
    // A menu in two parts is shown once, whole, when its last part has come.
    for (const int more : {1, 0}) {
        sandbox::Message menu;
        menu.dest = MSG_ONE;
        menu.type = server->UserMsgId("ShowMenu");
        menu.target = bob;
        menu.fields = {{sandbox::MessageField::Short, 1 << 2, 0.0f, ""},
                       {sandbox::MessageField::Char, 10, 0.0f, ""},
                       {sandbox::MessageField::Byte, more, 0.0f, ""},
                       {sandbox::MessageField::String, 0, 0.0f, more ? "Vote:\n3. Y" : "es\n"}};
        server->GameSend(menu);
        if (more) {
            EXPECT_THAT(Shown(), IsEmpty());
        }
    }
    EXPECT_THAT(Shown(), ElementsAre("[menu to 2] keys 3, time 10", "[menu to 2] Vote:", "[menu to 2] 3. Yes"));
}

}  // namespace
}  // namespace tests
