// The sandbox's own strictness: it must catch what a real engine or host would not survive.
#include <gmock/gmock.h>

#include <algorithm>
#include <functional>

#include "support/fixture.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QUORBEX_TEST_ASAN 1
#endif
#endif

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

class MisbehavingPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<sandbox::Server>();
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_MISBEHAVING_PLUGIN_PATH));
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        server->Connect("Dev", "loopback");
        server->Records().TakeFaults();
    }
    std::unique_ptr<sandbox::Server> server;
};

struct FaultCase {
    const char *command;
    const char *fault;
};
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.command; }

class SandboxFaultTest : public MisbehavingPluginTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SandboxFaultTest, RecordsTheFault) {
    server->Exec(GetParam().command);
    std::vector<std::string> faults = server->Records().TakeFaults();
    ASSERT_FALSE(faults.empty()) << GetParam().command << " was not caught";
    EXPECT_THAT(faults[0], HasSubstr(GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(Faults, SandboxFaultTest,
                         ::testing::Values(FaultCase{"bad_nest",
                                                     "New message started when msg 'SayText' has not been sent yet"},
                                           FaultCase{"bad_oversize", "exceeds 192"},
                                           FaultCase{"bad_nobody", "no connected client as target"},
                                           FaultCase{"bad_precache", "Precache can only be done in spawn functions"},
                                           FaultCase{"bad_flood", "WARNING: datagram overflowed for Dev"},
                                           FaultCase{"bad_flood_reliable", "Reliable channel overflowed for Dev"}));

// The engine drops the whole frame's datagram for the client, the game's own messages too, and
// says so when the packet goes; a reliable buffer that overflows drops the client.
TEST_F(MisbehavingPluginTest, AnOverflowedDatagramIsDroppedAtThePacketAndTheEngineSaysSo) {
    server->Records().TakeConsole();
    server->Exec("bad_flood");
    server->Records().TakeFaults();
    server->RunFrames(1);
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("WARNING: datagram overflowed for Dev\n"));
    std::vector<sandbox::Packet> packets = server->Records().TakePackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].datagramDropped);
    EXPECT_EQ(packets[0].datagramBytes, 0);
    server->RunFrames(1);  // the next frame's datagram starts empty
    for (const std::string &fault : server->Records().TakeFaults()) EXPECT_THAT(fault, Not(HasSubstr("overflowed")));

    server->Exec("bad_flood_reliable");
    server->Records().TakeFaults();
    server->RunFrames(1);
    EXPECT_THAT(server->Records().TakeConsole(),
                HasSubstr("Dropped Dev from server\nReason:  Reliable channel overflowed\n"));
    EXPECT_FALSE(server->IsConnected(1));
}

// Wire sizes as the engine counts them; the reliable buffer goes out with the next packet once
// the last payload is acknowledged, which the local client does by the next frame.
TEST_F(MisbehavingPluginTest, BuffersCountWireBytesAndTheReliableOneWaitsForItsAcknowledgement) {
    server->RunFrames(1);
    server->Records().TakePackets();
    server->GameSay(0, "hi\n");  // reliable to all: type, length, byte, 3 + 1 bytes of text
    sandbox::Message beam;
    beam.dest = MSG_ONE_UNRELIABLE;
    beam.type = SVC_TEMPENTITY;
    beam.target = 1;
    auto field = [](sandbox::MessageField::Kind kind, int value) {
        return sandbox::MessageField{kind, value, 0.0f, ""};
    };
    beam.fields.push_back(field(sandbox::MessageField::Byte, TE_BEAMPOINTS));
    for (int i = 0; i < 6; ++i) beam.fields.push_back(field(sandbox::MessageField::Coord, 0));
    beam.fields.push_back(field(sandbox::MessageField::Short, 1));
    for (int i = 0; i < 10; ++i) beam.fields.push_back(field(sandbox::MessageField::Byte, 1));
    server->GameSend(beam);
    server->RunFrames(1);
    server->GameSay(0, "again\n");
    server->RunFrames(1);
    std::vector<sandbox::Packet> packets = server->Records().TakePackets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].datagramBytes, 26);
    EXPECT_EQ(packets[0].reliableBytes, 7);
    EXPECT_EQ(packets[1].datagramBytes, 0);
    EXPECT_EQ(packets[1].reliableBytes, 10);
}

TEST_F(MisbehavingPluginTest, AHookThatLeavesTheResultUnsetIsAPluginFault) {
    server->RunFrames(2);  // the zombie thinks; the plugin's think hook leaves mres unset
    std::vector<std::string> faults = server->Records().TakeFaults();
    ASSERT_FALSE(faults.empty());
    EXPECT_THAT(faults[0], HasSubstr("hook pfnThink left mres MRES_UNSET"));
}

TEST_F(MisbehavingPluginTest, AnOversizedMessageIsDroppedNotDelivered) {
    server->Records().TakeChat();
    server->Exec("bad_oversize");
    server->Records().TakeFaults();
    EXPECT_THAT(server->Records().TakeChat(), IsEmpty());
}

class SandboxEngineTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
};

TEST_F(SandboxEngineTest, EntityLookupsBehaveAsAnEngines) {
    enginefuncs_t &e = sv().Engine();
    EXPECT_EQ(e.pfnPEntityOfEntIndex(0), sv().Edict(0));
    EXPECT_EQ(e.pfnEntOffsetOfPEntity(sv().Edict(0)), 0);
    EXPECT_EQ(e.pfnEntOffsetOfPEntity(sv().Edict(3)), 3 * static_cast<int>(sizeof(edict_t)));
    EXPECT_EQ(e.pfnPEntityOfEntIndex(-1), nullptr);
    EXPECT_EQ(e.pfnPEntityOfEntIndex(sv().Globals().maxEntities), nullptr);
    // Client slots are never free; an empty one has empty texts.
    edict_t *empty = e.pfnPEntityOfEntIndex(sv().Globals().maxClients);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(sv().String(empty->v.classname), "");
    // A free slot past the clients gives null.
    EXPECT_EQ(e.pfnPEntityOfEntIndex(sv().Globals().maxEntities - 1), nullptr);
    // Unknown names and missing words read as empty.
    EXPECT_STREQ(e.pfnCVarGetString("no_such_variable"), "");
    EXPECT_EQ(e.pfnCVarGetFloat("no_such_variable"), 0.0f);
    EXPECT_STREQ(e.pfnCmd_Argv(5), "");
    EXPECT_STREQ(e.pfnInfoKeyValue(const_cast<char *>("\\name\\Bob"), const_cast<char *>("model")), "");
}

TEST_F(SandboxEngineTest, TheSphereWalkEndsWithTheWorldNotNull) {
    enginefuncs_t &e = sv().Engine();
    Vector far(100000, 100000, 100000);
    EXPECT_EQ(e.pfnFindEntityInSphere(nullptr, far.Base(), 10.0f), sv().Edict(0));
}

TEST_F(SandboxEngineTest, ConsoleSplitsWordsAndCommandsAsAConsoleDoes) {
    EXPECT_THAT(sandbox::SplitWords("  listent  \"func door\"  x"),
                ::testing::ElementsAre("listent", "func door", "x"));
    EXPECT_THAT(sandbox::SplitCommands("a 1; b \"2;3\" // c"), ::testing::ElementsAre("a 1", " b \"2;3\" "));
    EXPECT_EQ(Run("no_such_command 1"), "Unknown command: no_such_command\n");
}

void NoCommand() {}

// The engine keeps its own commands: a registration under one of their names is refused with the
// engine's line and is a fault (the command would never run), and the engine's own answers.
TEST_F(SandboxEngineTest, ARegistrationUnderAnEngineCommandsNameIsRefused) {
    static char names[][16] = {"god", "noclip", "Status", "say", "changelevel"};
    for (char *name : names) {
        sv().Records().TakeConsole();
        sv().Engine().pfnAddServerCommand(name, NoCommand);
        EXPECT_EQ(sv().Records().TakeConsole(),
                  std::string("Cmd_AddMallocCommand: \"") + name + "\" already defined\n");
        const std::vector<std::string> faults = TakeFaults();
        ASSERT_EQ(faults.size(), 1u) << name;
        EXPECT_EQ(faults[0],
                  std::string("server command \"") + name + "\" refused: the engine has a command of that name");
        for (const sandbox::CommandEntry &entry : sv().Commands()) EXPECT_NE(entry.function, NoCommand) << name;
    }
    // The engine's god, noclip, notarget and fly act on the client that types them.
    for (const char *line : {"god", "noclip 1", "notarget", "fly"})
        EXPECT_EQ(Run(line), "Can't \"" + sandbox::SplitWords(line)[0] + "\", not connected\n");
    // A second registration of a name already taken is refused with the same line.
    static char own[] = "own_command";
    sv().Engine().pfnAddServerCommand(own, NoCommand);
    sv().Engine().pfnAddServerCommand(own, NoCommand);
    EXPECT_EQ(sv().Records().TakeConsole(), "Cmd_AddMallocCommand: \"own_command\" already defined\n");
}

// The engine's fatal errors are faults: an entity turned into a number that is no edict, a
// trace that meets a SOLID_BSP entity the engine cannot trace as a brush, a modelindex that
// names no model; an entity flagged FL_KILLME is freed at the end of the frame's physics.
TEST_F(SandboxEngineTest, TheEnginesFatalErrorsAreFaults) {
    enginefuncs_t &e = sv().Engine();
    edict_t *door = e.pfnFindEntityByString(nullptr, "classname", "func_door");
    ASSERT_NE(door, nullptr);
    const Vector from(-100, 0, 40), to(100000, 0, 40);  // through the whole room, the door included
    TraceResult tr{};
    e.pfnTraceLine(from.Base(), to.Base(), 0, nullptr, &tr);
    EXPECT_THAT(TakeFaults(), IsEmpty());
    static char notAnEdict[sizeof(edict_t)];
    const struct {
        const char *what;
        std::function<void()> act;
        const char *fault;
    } kCases[] = {
        {"print to null", [&] { e.pfnClientPrintf(nullptr, print_console, "x\n"); },
         "NUM_FOR_EDICT: bad pointer (pfnClientPrintf)"},
        {"print to no edict",
         [&] { e.pfnClientPrintf(reinterpret_cast<edict_t *>(notAnEdict), print_console, "x\n"); },
         "NUM_FOR_EDICT: bad pointer (pfnClientPrintf)"},
        {"index of a null entity", [&] { e.pfnIndexOfEdict(nullptr); }, "pfnIndexOfEdict given a null entity"},
        {"message to no edict",
         [&] {
             e.pfnMessageBegin(MSG_ALL, SVC_TEMPENTITY, nullptr, reinterpret_cast<edict_t *>(notAnEdict));
             e.pfnWriteByte(0);
             e.pfnMessageEnd();
         },
         "NUM_FOR_EDICT: bad pointer (pfnMessageBegin)"},
        {"SOLID_BSP that does not push",
         [&] {
             door->v.movetype = MOVETYPE_NONE;
             e.pfnTraceLine(from.Base(), to.Base(), 0, nullptr, &tr);
             door->v.movetype = MOVETYPE_PUSH;
         },
         "SV_HullForEntity: SOLID_BSP without MOVETYPE_PUSH (entity"},
        // The engine tests every solid entity in the box of the whole move: a diagonal line
        // passing 35 units off the door's corner stops it too.
        {"SOLID_BSP that does not push, off the line but in the move's box",
         [&] {
             door->v.movetype = MOVETYPE_NONE;
             const float x0 = door->v.absmin.x, y1 = door->v.absmax.y,
                         z = 0.5f * (door->v.absmin.z + door->v.absmax.z);
             const Vector p(x0 - 150, y1 - 100, z), q(x0 + 100, y1 + 150, z);
             e.pfnTraceLine(p.Base(), q.Base(), 0, nullptr, &tr);
             door->v.movetype = MOVETYPE_PUSH;
         },
         "SV_HullForEntity: SOLID_BSP without MOVETYPE_PUSH (entity"},
        {"SOLID_BSP of no brush model",
         [&] {
             const string_t model = door->v.model;
             door->v.model = e.pfnAllocString("models/door.mdl");
             e.pfnTraceHull(from.Base(), to.Base(), 0, 1, nullptr, &tr);
             door->v.model = model;
         },
         "Hit a func_door with no model"},
        {"modelindex 99999",
         [&] {
             const int index = door->v.modelindex;
             door->v.modelindex = 99999;
             sv().RunFrames(1);
             door->v.modelindex = index;
         },
         "has modelindex 99999, which names no precached model"},
        {"modelindex -5",
         [&] {
             const int index = door->v.modelindex;
             door->v.modelindex = -5;
             sv().RunFrames(1);
             door->v.modelindex = index;
         },
         "has modelindex -5, which names no precached model"},
    };
    for (const auto &c : kCases) {
        c.act();
        const std::vector<std::string> faults = TakeFaults();
        ASSERT_FALSE(faults.empty()) << c.what;  // the first is the engine's stop; what follows did not happen
        EXPECT_THAT(faults[0], HasSubstr(c.fault)) << c.what;
    }
    // The traces stopped with nothing met: the line names the world, as it never gives null.
    EXPECT_EQ(tr.flFraction, 1.0f);
    // Put right, the door traces again; a real edict that is no client only prints.
    e.pfnTraceLine(from.Base(), to.Base(), 0, nullptr, &tr);
    EXPECT_EQ(tr.pHit, door);
    sv().Records().TakeConsole();
    e.pfnClientPrintf(door, print_console, "x\n");
    EXPECT_EQ(sv().Records().TakeConsole(), "tried to sprint to a non-client\n");
    // FL_KILLME: freed at the end of the frame, not before.
    edict_t *doomed = e.pfnCreateEntity();
    ASSERT_NE(doomed, nullptr);
    doomed->v.flags |= FL_KILLME;
    EXPECT_FALSE(doomed->free);
    sv().RunFrames(1);
    EXPECT_TRUE(doomed->free);
    EXPECT_THAT(TakeFaults(), IsEmpty());
}

// Names and limits as the engine and the host keep them: one entry a command name (a repeat is
// refused with the host's line), an empty name a fault, a line over the command buffer dropped
// with the engine's line.
TEST(SandboxLimits, OneEntryACommandNameAndLinesWithinTheCommandBuffer) {
    sandbox::Server server;
    ASSERT_TRUE(server.LoadPlugin(std::string(QUORBEX_CRASHING_DIR) + "/crashing_plugin" QUORBEX_LIBRARY_SUFFIX));
    ASSERT_TRUE(server.LoadMap(FixturePath("maps/room.map")));
    server.Records().TakeConsole();
    server.Exec("crash_register_again");
    EXPECT_EQ(server.Records().TakeConsole(), "[META] Plugin 'CRASHING' tried to register command 'crash_null', which "
                                              "plugin 'CRASHING' has registered; refused\n");
    const std::vector<const char *> &commands = server.Plugins().at(0)->commands;
    EXPECT_EQ(std::count_if(commands.begin(), commands.end(),
                            [](const char *name) { return std::string(name) == "crash_null"; }),
              1);
    EXPECT_THAT(server.Records().TakeFaults(), IsEmpty());
    server.Exec("crash_register_empty");
    EXPECT_THAT(server.Records().TakeFaults(), ElementsAre("pfnAddServerCommand given an empty name"));
    server.Exec("crash_long_line");
    EXPECT_EQ(server.Records().TakeConsole(), "Cbuf_AddText: overflow\n");
    server.Exec("echo " + std::string(16380, 'x'));
    EXPECT_EQ(server.Records().TakeConsole(), "Cbuf_AddText: overflow\n");
    EXPECT_THAT(server.Records().TakeFaults(), IsEmpty());
}

// A client's name as the engine keeps it: at most 31 characters, and one the info functions
// refuse (a backslash or a quote in it) never set, so that the client enters as "unnamed"; the
// name the game is told at its connect is the one it enters as.
TEST(SandboxLimits, AClientsNameIsWhatTheEngineKeeps) {
    const struct {
        std::string given, entered, console;
    } cases[] = {
        {std::string(5000, 'n'), std::string(31, 'n'), ""},
        {"Ann\\model\\x", "unnamed", ""},
        {"Ann \"Quoted\"", "unnamed", ""},
        {"", "unnamed", ""},
        {"Bob", "Bob", ""},
    };
    for (const auto &c : cases) {
        sandbox::Server server;
        ASSERT_TRUE(server.LoadMap(FixturePath("maps/room.map")));
        server.Records().TakeConsole();
        server.Records().TakeHostLog();
        edict_t *e = server.Connect(c.given, "10.0.0.2");
        ASSERT_NE(e, nullptr) << c.given;
        EXPECT_EQ(server.Records().TakeConsole(), c.console) << c.given;
        EXPECT_EQ(server.String(e->v.netname), c.entered) << c.given;
        const std::string info = server.Client(server.IndexOf(e)).info;
        EXPECT_EQ(info.rfind("\\name\\" + c.entered + "\\model\\gordon\\", 0), 0u) << info;  // one pair
        EXPECT_THAT(server.Records().TakeHostLog(),
                    Contains("\"" + c.entered + "<1><STEAM_ID_LAN><>\" connected, address \"10.0.0.2:27005\""));
    }
}

// The sandbox's own lines keep to one line and show no raw bytes: control characters and bytes
// of no whole UTF-8 character escaped, whole characters as they are.
TEST(SandboxLines, TextFromOutsideIsEscapedAsThePluginsIs) {
    const struct {
        std::string in, out;
    } kCases[] = {
        {"plain words", "plain words"},
        {"line\nend\r", "line\\x0aend\\x0d"},
        {"\t\x1b[31m\x7f", "\\x09\\x1b[31m\\x7f"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"\xc0\xaf", "\\xc0\\xaf"},  // an overlong form is no character
    };
    for (const auto &c : kCases) EXPECT_EQ(sandbox::Printable(c.in), c.out) << c.in;
    sandbox::Server server;
    server.Exec("\xff\xfe\x7f");
    EXPECT_EQ(server.Records().TakeConsole(), "Unknown command: \\xff\\xfe\\x7f\n");
}

#if !defined(_WIN32)
// A crash of the sandbox's own code, outside any call into a plugin, says so too: in a child
// process, whose standard error is read and whose status is the fault status.
TEST(SandboxCrash, ACrashOutsideAPluginsCallIsTheSandboxs) {
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(pipeEnds[1], 2);
        sandbox::CatchCrashes(3, nullptr);
        volatile int *volatile nowhere = nullptr;  // a store no optimiser may drop
        *nowhere = 1;
        _exit(0);
    }
    close(pipeEnds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0;) output.append(buffer, static_cast<size_t>(n));
    close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << output;
    EXPECT_EQ(WEXITSTATUS(status), 3) << output;
    EXPECT_THAT(output, HasSubstr("[FAULT] the sandbox crashed: SIGSEGV (address 0x0), outside any call into a plugin\n"));
    EXPECT_THAT(output, HasSubstr("  #0 "));
    EXPECT_THAT(output, HasSubstr("quorbex-sandbox: exit status 3: the sandbox crashed\n"));
}
#endif

// The engine's console sets a variable to the first word of an unquoted line.
TEST_F(SandboxEngineTest, AnUnquotedValueIsItsFirstWord) {
    Run("hook_filter zombie #7");
    EXPECT_STREQ(sv().FindCvar("hook_filter")->string, "zombie");
    Run("hook_filter \"zombie #7\"");
    EXPECT_STREQ(sv().FindCvar("hook_filter")->string, "zombie #7");
}

// sys_ticrate is the one frame rate: typed at the console, or set as --fps sets it, it changes
// the next frame's time and the globals' frame time; a rate beyond 1 to 1000 is held there.
TEST_F(SandboxEngineTest, SysTicrateSetsTheFrames) {
    struct Case {
        const char *line;
        float frameTime;
    };
    for (const Case &c : {Case{"sys_ticrate 50", 0.02f}, Case{"sys_ticrate 100", 0.01f}, Case{"sys_ticrate 0", 1.0f},
                          Case{"sys_ticrate 5000", 0.001f}}) {
        Run(c.line);
        const float before = sv().Globals().time;
        sv().RunFrames(1);
        EXPECT_FLOAT_EQ(sv().Globals().frametime, c.frameTime) << c.line;
        EXPECT_NEAR(sv().Globals().time - before, c.frameTime, 1e-4) << c.line;  // a float clock
    }
    sv().SetTicrate(25);
    EXPECT_STREQ(sv().FindCvar("sys_ticrate")->string, "25");
    EXPECT_FLOAT_EQ(sv().Globals().frametime, 0.04f);
}

// A bot gets no packets: a message aimed at it is thrown away at its end, with no fault, and
// nothing is recorded as sent; a message to all reaches the other clients only.
TEST_F(SandboxEngineTest, MessagesToABotAreThrownAway) {
    edict_t *bot = sv().ConnectBot("Bot", "127.0.0.1");
    ASSERT_NE(bot, nullptr);
    EXPECT_TRUE(bot->v.flags & FL_FAKECLIENT);
    ConnectLocal();
    sv().Records().TakeMessages();
    sv().Records().TakeChat();
    sandbox::Message toBot;
    toBot.dest = MSG_ONE;
    toBot.type = sv().UserMsgId("SayText");
    toBot.target = sv().IndexOf(bot);
    toBot.fields = {{sandbox::MessageField::Byte, 0, 0.0f, ""}, {sandbox::MessageField::String, 0, 0.0f, "hi\n"}};
    sv().GameSend(toBot);
    toBot.dest = MSG_ONE_UNRELIABLE;
    sv().GameSend(toBot);
    EXPECT_THAT(sv().Records().TakeMessages(), IsEmpty());
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    sv().GameSay(0, "all\n");
    const std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(sv().LocalPlayer()));
    sv().RunFrames(1);
    for (const sandbox::Packet &packet : sv().Records().TakePackets()) EXPECT_NE(packet.client, sv().IndexOf(bot));
}

// A client signing on hears nothing: whatever is aimed at it from its ClientConnect to the end
// of its ClientPutInServer, and again from the old level's end at a map change until it is put
// in again, is thrown away and shown apart, and a message to all passes it by. In the game it
// hears again.
TEST_F(SandboxEngineTest, AClientSigningOnHearsNothingUntilItIsInTheGame) {
    edict_t *local = ConnectLocal();
    const int index = sv().IndexOf(local);
    // The game's own messages while it was put in.
    std::vector<std::string> thrown;
    for (const sandbox::ThrownAway &t : sv().Records().TakeThrownAway()) {
        EXPECT_EQ(t.client, index);
        thrown.push_back(t.what);
    }
    EXPECT_THAT(thrown, ElementsAre("InitHUD (1 byte)", "ResetHUD (2 bytes)", "Health (2 bytes)"));
    ASSERT_NE(sv().ConnectBot("Bot", "10.0.0.9"), nullptr);
    sv().RunFrames(1);
    sv().Records().ClearAll();

    sandbox::Message chat;
    chat.dest = MSG_ONE;
    chat.type = sv().UserMsgId("SayText");
    chat.target = index;
    chat.fields = {{sandbox::MessageField::Byte, 0, 0.0f, ""}, {sandbox::MessageField::String, 0, 0.0f, "hello\n"}};
    sandbox::Message beam;
    beam.dest = MSG_ONE_UNRELIABLE;
    beam.type = SVC_TEMPENTITY;
    beam.target = index;
    beam.fields.push_back({sandbox::MessageField::Byte, TE_BEAMPOINTS, 0.0f, ""});
    for (int i = 0; i < 6; ++i) beam.fields.push_back({sandbox::MessageField::Coord, 0, float(i), ""});
    beam.fields.push_back({sandbox::MessageField::Short, 1, 0.0f, ""});
    for (int i = 0; i < 10; ++i) beam.fields.push_back({sandbox::MessageField::Byte, 1, 0.0f, ""});
    auto sendAll = [&] {
        sv().GameSend(chat);
        sv().GameSend(beam);
        sv().GameEngineTable().pfnClientPrintf(local, print_console, "printed\n");
        sv().GameSay(0, "to all\n");
    };
    // Sent while the bots are dropped, the old level having ended.
    sv().Records().onConsole = [&](const std::string &text) {
        if (text.find("Dropping fakeclient on level change") != std::string::npos) sendAll();
    };
    ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
    sv().Records().onConsole = nullptr;
    thrown.clear();
    for (const sandbox::ThrownAway &t : sv().Records().TakeThrownAway()) thrown.push_back(t.what);
    // Then the game's while it was put in again.
    EXPECT_THAT(thrown, ElementsAre("chat: hello", "beam (0.0 1.0 2.0) -> (3.0 4.0 5.0)", "print: printed",
                                    "InitHUD (1 byte)", "ResetHUD (2 bytes)", "Health (2 bytes)"));
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    for (const sandbox::Message &m : sv().Records().TakeMessages()) EXPECT_NE(m.target, index);
    sv().RunFrames(1);
    ASSERT_EQ(sv().Records().TakePackets().size(), 1u);

    sendAll();
    EXPECT_THAT(sv().Records().TakeThrownAway(), IsEmpty());
    EXPECT_EQ(sv().Records().TakeChat().size(), 2u);
    EXPECT_EQ(sv().Records().TakeBeams().size(), 1u);
}

// The host registered copies of its own: after an unload the engine's records are intact (the
// plugin's, inside the unloaded library, would be unmapped memory), and its commands answer for
// the host.
TEST_F(SandboxEngineTest, UnloadingLeavesTheHostsCopiesWithTheEngine) {
    Run("hook_dispatch 3");
    ASSERT_TRUE(sv().UnloadPlugin(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(sv().Engine().pfnCVarGetFloat("hook_dispatch"), 3.0f);
    EXPECT_EQ(Run("hook_dispatch"), "\"hook_dispatch\" is \"3\"\n");
    EXPECT_EQ(Run("extract a b"), "[metamod: command 'extract' unavailable; plugin unloaded]\n");
}

// Each change puts the text in a new allocation and frees the old, as a real engine does.
TEST_F(SandboxEngineTest, EveryChangeOfAVariableGivesItANewText) {
    const cvar_t *record = sv().FindCvar("hostname");
    ASSERT_NE(record, nullptr);
    const char *previous = record->string;
    for (const char *text : {"one", "two", "two", "", "a text longer than a string's own small buffer"}) {
        sv().Engine().pfnCVarSetString("hostname", text);
        EXPECT_NE(record->string, previous);
        EXPECT_STREQ(record->string, text);
#if defined(QUORBEX_TEST_ASAN)
        // Freed, so that a pointer kept from before the change is a use after free.
        EXPECT_TRUE(__asan_address_is_poisoned(previous)) << "the text before \"" << text << "\" was not freed";
#endif
        previous = record->string;
    }
}

}  // namespace
}  // namespace tests
