// The two output routines, the log file, the chat channel's limits, the local client and the
// world's spawn.
#include <gmock/gmock.h>

#include <cstdio>
#include <filesystem>

#include "support/fixture.h"

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

class OutputTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
    std::string Log() { return ReadTextFile(logPath); }
    void UseLog(const std::string &path) {
        logPath = path;
        Run("logfile \"" + path + "\"");
    }
    std::string logPath;
};

TEST_F(OutputTest, HudTextGoesToTheConsoleWithoutALocalClient) {
    UseLog(TempDir() + "/q.log");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "boom");
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_notice): boom\n");
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_EQ(Log(), "QUORBEX (HUD): ALERT MESSAGE (at_notice): boom\n");
}

TEST_F(OutputTest, HudTextGoesToTheLocalChatAreaOnlyAndIsStillLogged) {
    edict_t *local = ConnectLocal();
    sv().Connect("Remote", "10.0.0.7:27005");
    sv().Records().TakeChat();
    UseLog(TempDir() + "/q.log");
    Run("hook_alert 1");
    sv().GameAlert(at_console, "hello\n");
    EXPECT_EQ(sv().Records().TakeConsole(), "");
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(local));
    EXPECT_EQ(chat[0].sender, sv().IndexOf(local));
    EXPECT_EQ(chat[0].text, "ALERT MESSAGE (at_console): hello\n\n");
    EXPECT_EQ(Log(), "QUORBEX (HUD): ALERT MESSAGE (at_console): hello\n\n");
}

TEST_F(OutputTest, ConsoleTextIsPrintedAndLoggedWithItsOwnTag) {
    UseLog(TempDir() + "/q.log");
    EXPECT_EQ(Run("traceline"), "traceline: only works from a local client console\n");
    EXPECT_EQ(Log(), "QUORBEX (console): traceline: only works from a local client console\n");
}

TEST_F(OutputTest, NoLogFileIsWrittenWhileLogfileIsEmpty) {
    std::string dir = TempDir();
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "quiet");
    Run("search");
    std::filesystem::current_path(before);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST_F(OutputTest, BothRoutinesAppendToTheSameFileInCallOrderAndFollowLogfile) {
    std::string dir = TempDir();
    UseLog(dir + "/first.log");
    Run("hook_alert 1");
    sv().GameAlert(at_warning, "one");
    Run("locate");
    UseLog(dir + "/second.log");
    sv().GameAlert(at_error, "two");
    EXPECT_EQ(ReadTextFile(dir + "/first.log"),
              "QUORBEX (HUD): ALERT MESSAGE (at_warning): one\n"
              "QUORBEX (console): locate: only works from a local client console\n");
    EXPECT_EQ(ReadTextFile(dir + "/second.log"), "QUORBEX (HUD): ALERT MESSAGE (at_error): two\n");
}

TEST_F(OutputTest, ALogFileThatCannotBeOpenedCostsOnlyItsLinesAndIsReportedOncePerPath) {
    std::string dir = TempDir();
    Run("hook_alert 1");
    UseLog(dir + "/missing/folder/q.log");
    sv().GameAlert(at_notice, "a");
    sv().GameAlert(at_notice, "b");
    std::string failing = "QUORBEX: cannot open log file \"" + dir + "/missing/folder/q.log\"; lines are not logged\n";
    EXPECT_EQ(sv().Records().TakeConsole(),
              "ALERT MESSAGE (at_notice): a\n" + failing + "ALERT MESSAGE (at_notice): b\n");
    // A directory is no file either: a new failing path is reported again.
    UseLog(dir);
    sv().GameAlert(at_notice, "c");
    EXPECT_EQ(sv().Records().TakeConsole(),
              "ALERT MESSAGE (at_notice): c\nQUORBEX: cannot open log file \"" + dir + "\"; lines are not logged\n");
    // Once a path opens again, lines are logged.
    UseLog(dir + "/q.log");
    sv().GameAlert(at_notice, "d");
    EXPECT_EQ(Log(), "QUORBEX (HUD): ALERT MESSAGE (at_notice): d\n");
}

// A text over the buffer keeps 1022 characters and its line end, so the next line starts on a
// line of its own: on the console, in the log file and in the chat.
TEST_F(OutputTest, ATextOverTheBufferIsCutAndKeepsItsLineEnd) {
    UseLog(TempDir() + "/q.log");
    Run("hook_alert 1");
    std::string text(1500, 'z');
    sv().GameAlert(at_notice, text);
    sv().GameAlert(at_notice, "next");
    std::string expected = ("ALERT MESSAGE (at_notice): " + text).substr(0, 1022) + "\n";
    EXPECT_EQ(sv().Records().TakeConsole(), expected + "ALERT MESSAGE (at_notice): next\n");
    EXPECT_EQ(Log(), "QUORBEX (HUD): " + expected + "QUORBEX (HUD): ALERT MESSAGE (at_notice): next\n");
}

TEST_F(OutputTest, ACutChatLineEndsBetweenCharactersWithItsLineEnd) {
    ConnectLocal();
    sv().Records().TakeChat();
    Run("hook_alert 1");
    std::string text;
    for (int i = 0; i < 600; ++i) text += "\xc3\xa9";  // the cut falls inside a character
    sv().GameAlert(at_notice, text);
    Deliver();
    std::string joined;
    for (const sandbox::ChatLine &line : sv().Records().TakeChat()) joined += line.text;
    const std::string whole = "ALERT MESSAGE (at_notice): " + text;
    EXPECT_EQ(joined, whole.substr(0, 1021) + "\n");
}

TEST_F(OutputTest, ALongChatTextGoesOutAsSeveralMessagesWithinTheLimit) {
    edict_t *local = ConnectLocal();
    sv().Records().TakeChat();
    sv().Records().TakeMessages();
    Run("hook_alert 1");
    // Multi-byte characters are never split between two messages.
    std::string text;
    for (int i = 0; i < 120; ++i) text += "\xc3\xa9";  // 240 bytes of two-byte characters
    text += std::string(300, 'k');
    sv().GameAlert(at_notice, text);
    std::string whole = "ALERT MESSAGE (at_notice): " + text + "\n";
    sv().Records().TakeMessages();
    Deliver();  // more than a frame's immediate share: the chunks go out at the next frame
    std::vector<sandbox::Message> sent = sv().Records().TakeMessages();
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_GE(chat.size(), 3u);
    std::string joined;
    for (size_t i = 0; i < chat.size(); ++i) {
        EXPECT_EQ(chat[i].client, sv().IndexOf(local));
        EXPECT_LE(sent[i].size, MAX_USER_MSG_DATA);
        EXPECT_NE(static_cast<unsigned char>(chat[i].text[0]) & 0xC0, 0x80u)
            << "message " << i << " starts mid-character";
        joined += chat[i].text;
    }
    EXPECT_EQ(joined, whole);
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

TEST_F(OutputTest, WithoutSayTextTheTextGoesToTheConsole) {
    server.reset();
    options.gameHasSayText = false;
    Start();
    ConnectLocal();
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "no chat");
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_notice): no chat\n");
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
}

// The host's lookups of a message id by name that the plugin makes, counted through the
// utility table it was given.
int gMessageIdLookups = 0;
int (*gHostGetUserMsgID)(plid_t, const char *, int *) = nullptr;
int CountedGetUserMsgID(plid_t plid, const char *name, int *size) {
    ++gMessageIdLookups;
    return gHostGetUserMsgID(plid, name, size);
}

// The chat line's message id is asked of the host once per map, and again at each line only
// while the game has none.
TEST_F(OutputTest, TheChatMessageIdIsAskedOncePerMap) {
    for (const bool bHasSayText : {true, false}) {
        server.reset();
        options.gameHasSayText = bHasSayText;
        Start();
        ConnectLocal();
        Run("hook_alert 1");
        gHostGetUserMsgID = sv().MetaUtil()->pfnGetUserMsgID;
        sv().MetaUtil()->pfnGetUserMsgID = CountedGetUserMsgID;
        gMessageIdLookups = 0;
        for (int i = 0; i < 5; ++i) sv().GameAlert(at_notice, "line");
        EXPECT_EQ(gMessageIdLookups, bHasSayText ? 1 : 5) << bHasSayText;
        // The new map's own lines (the game logs the player signing on again) go to the console,
        // the player hearing nothing then; its first chat line asks again.
        gMessageIdLookups = 0;
        ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
        sv().RunFrames(1);
        EXPECT_EQ(gMessageIdLookups, 0) << bHasSayText;
        sv().Records().TakeChat();
        for (int i = 0; i < 5; ++i) sv().GameAlert(at_notice, "line");
        EXPECT_EQ(gMessageIdLookups, bHasSayText ? 1 : 5) << bHasSayText;
        EXPECT_EQ(sv().Records().TakeChat().size(), bHasSayText ? 5u : 0u);
        sv().MetaUtil()->pfnGetUserMsgID = gHostGetUserMsgID;
        sv().Records().TakeConsole();
    }
}

TEST_F(OutputTest, AnAlertInsideTheGamesOwnMessageGoesToTheConsoleNotIntoANewMessage) {
    edict_t *local = ConnectLocal();
    sv().Records().TakeChat();
    Run("hook_alert 1");
    const enginefuncs_t &game = sv().GameEngineTable();
    game.pfnMessageBegin(MSG_ONE, sv().UserMsgId("SayText"), nullptr, local);
    game.pfnWriteByte(0);
    game.pfnAlertMessage(at_warning, const_cast<char *>("%s"), "inside");
    game.pfnWriteString("game text\n");
    game.pfnMessageEnd();
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_warning): inside\n");
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "game text\n");
    // After the game's message has ended, the chat area is used again.
    game.pfnAlertMessage(at_warning, const_cast<char *>("%s"), "after");
    chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "ALERT MESSAGE (at_warning): after\n");
}

// Texts that come from outside the plugin (a map's class names and key values, a player's
// chosen name) reach the operator's terminal with their control characters as \xNN escapes,
// as the message trace shows a string field: no carriage return or ESC goes out raw, and no
// line end inside a name breaks its line.
TEST_F(OutputTest, ControlCharactersFromOutsideAreEscapedWhereverTheyArePrinted) {
    const std::string evil = "monster_\r\x1b[2Jevil\n";
    const std::string shown = "monster_\\x0d\\x1b[2Jevil\\x0a";
    Run("hook_network 1; hook_dispatch 2");
    edict_t *e = sv().GameSpawn(evil, {{"targetname", "door\x1b]0;owned\x07"}});
    ASSERT_NE(e, nullptr);
    edict_t *bot = sv().ConnectBot("Bob\rRoot", "10.0.0.9:27005");
    ASSERT_NE(bot, nullptr);
    const std::string index = std::to_string(sv().IndexOf(e)), client = std::to_string(sv().IndexOf(bot));
    std::string console = sv().Records().TakeConsole();
    struct Shown {
        std::string command, line;
    };
    const Shown cases[] = {
        {"", "Entity " + index + " (\"" + shown + "\") SETS KEY \"targetname\" TO VALUE \"door\\x1b]0;owned\\x07\""},
        {"", "Entity " + index + " (\"" + shown + "\") SPAWNS\n"},
        {"", "Client " + client + " (Entity " + client + ") CONNECTS AS \"Bob\\x0dRoot\" FROM 10.0.0.9:27005\n"},
        {"listent monster_", "\n" + index + " " + shown + " (models/"},
        {"countents monster_", "    1 " + shown + "\n"},
        {"printent " + index, "pEntity->v.classname = " + std::to_string(e->v.classname) + " (\"" + shown + "\")\n"},
        {"printent " + index, "(\"door\\x1b]0;owned\\x07\")\n"},
    };
    for (const Shown &c : cases) {
        const std::string out = c.command.empty() ? console : Run("hook_dispatch 0; " + c.command);
        EXPECT_THAT(out, ::testing::HasSubstr(c.line)) << c.command;
        for (char ch : out)
            EXPECT_FALSE((static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f)
                << c.command << ": a raw control character " << static_cast<int>(ch);
    }
}

struct AddressCase {
    const char *address;
    bool local;
};
void PrintTo(const AddressCase &c, std::ostream *os) { *os << c.address; }

class LocalAddressTest : public OutputTest, public ::testing::WithParamInterface<AddressCase> {};

// The address reaches the game exactly as given (as a bot's does), so each form is tried.
TEST_P(LocalAddressTest, RecognisesLoopbackAndTheLocalIpWithOrWithoutAPort) {
    sv().ConnectBot("Someone", GetParam().address);
    std::string out = Run("pointcontents");
    if (GetParam().local)
        EXPECT_EQ(out.find("only works from a local client console"), std::string::npos) << out;
    else
        EXPECT_EQ(out, "pointcontents: only works from a local client console\n");
}

INSTANTIATE_TEST_SUITE_P(Addresses, LocalAddressTest,
                         ::testing::Values(AddressCase{"loopback", true}, AddressCase{"127.0.0.1", true},
                                           AddressCase{"127.0.0.1:27005", true}, AddressCase{"127.0.0.1:1", true},
                                           AddressCase{"127.0.0.1:65535", true}, AddressCase{"127.0.0.2:27005", false},
                                           AddressCase{"10.0.0.3:27005", false}, AddressCase{"127.0.0.1:", false},
                                           AddressCase{"127.0.0.1:270050", false},
                                           AddressCase{"127.0.0.1:27005x", false}, AddressCase{"127.0.0.1 ", false},
                                           AddressCase{"127.0.0.10", false}, AddressCase{"127.0.0.1.5", false},
                                           AddressCase{" 127.0.0.1", false}, AddressCase{"LOOPBACK", false},
                                           AddressCase{"10.0.0.1", false}, AddressCase{"", false}));

// At a map change the engine drops every bot and signs every other client on again, the local
// player too: the plugin sees its ClientConnect again and knows it as the local player.
TEST_F(OutputTest, AtAMapChangeBotsAreDroppedAndTheLocalPlayerSignsOnAgain) {
    edict_t *local = ConnectLocal();
    edict_t *bot = sv().ConnectBot("Bot", "10.0.0.9");
    ASSERT_NE(bot, nullptr);
    Run("hook_network 1");
    sv().Records().TakeChat();
    sv().Records().TakeHostLog();
    ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
    const std::string console = sv().Records().TakeConsole();
    EXPECT_THAT(console, HasSubstr("Dropped Bot from server\nReason:  Dropping fakeclient on level change\n"));
    EXPECT_FALSE(sv().IsConnected(sv().IndexOf(bot)));
    ASSERT_TRUE(sv().IsConnected(1));
    // The game heard the bot leave and the local player connect, with no disconnect before it.
    const std::vector<std::string> log = sv().Records().TakeHostLog();
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"Bot<"), HasSubstr("disconnected"))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"Dev<"), HasSubstr("connected, address \"loopback\""))));
    EXPECT_THAT(log, Contains(AllOf(HasSubstr("\"Dev<"), HasSubstr("entered the game"))));
    EXPECT_THAT(log, Not(Contains(AllOf(HasSubstr("\"Dev<"), HasSubstr("disconnected")))));
    // Signing on again, it hears nothing: its connection line is on the console.
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(console, HasSubstr("Client 1 (Entity 1) CONNECTS AS \"Dev\" FROM loopback\n"));
    EXPECT_EQ(sv().LocalPlayer(), local);
    EXPECT_EQ(Run("pointcontents").find("only works from a local client console"), std::string::npos);
}

// A client from the network gets "IP:port" from the engine, as a developer's game connecting to
// a server on the same machine does; the connection line shows the address as the game got it.
TEST_F(OutputTest, AGameOnTheSameMachineIsTheLocalClient) {
    Run("hook_network 1");
    edict_t *client = sv().Connect("Dev", "127.0.0.1");
    const std::string index = std::to_string(sv().IndexOf(client));
    // Recognised first, but signing on it hears nothing: the line is on the console.
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(sv().Records().TakeConsole(),
                HasSubstr("Client " + index + " (Entity " + index + ") CONNECTS AS \"Dev\" FROM 127.0.0.1:27005\n"));
    EXPECT_EQ(Run("pointcontents").find("only works from a local client console"), std::string::npos);
}

TEST_F(OutputTest, TheLocalClientStaysUntilItselfDisconnects) {
    edict_t *local = ConnectLocal();
    edict_t *remote = sv().Connect("Remote", "10.0.0.7:27005");
    sv().Disconnect(remote);
    EXPECT_EQ(Run("teleport").find("only works from a local client console"), std::string::npos);
    sv().Disconnect(local);
    // The refusal names the command as typed.
    EXPECT_EQ(Run("TraceHull 300"), "TraceHull: only works from a local client console\n");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "console again");
    EXPECT_EQ(sv().Records().TakeConsole(), "ALERT MESSAGE (at_notice): console again\n");
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
}

TEST_F(OutputTest, ALaterLocalConnectionReplacesTheEarlierOne) {
    edict_t *first = ConnectLocal("First");
    edict_t *second = sv().Connect("Second", "127.0.0.1");
    sv().Records().TakeChat();
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "x");
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(second));
    // The first one leaving does not clear the second.
    sv().Disconnect(first);
    EXPECT_EQ(Run("search").find("only works from a local client console"), std::string::npos);
}

TEST_F(OutputTest, NamingRulesInTraceLines) {
    Run("hook_dispatch 2");
    edict_t *local = ConnectLocal("Bob");
    edict_t *door = sv().Edict(
        sv().Engine().pfnIndexOfEdict(sv().Engine().pfnFindEntityByString(nullptr, "classname", "func_door")));
    sv().Records().TakeChat();
    // A door has no netname and is named by its class; a player with a netname by it.
    sv().EngineToGame().pfnUse(door, local);
    // A client whose netname is empty is named by its classname in these lines.
    local->v.netname = 0;
    sv().EngineToGame().pfnThink(local);
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 2u);
    int iLocal = sv().IndexOf(local), iDoor = sv().IndexOf(door);
    EXPECT_EQ(chat[0].text, "Entity " + std::to_string(iLocal) + " (\"Bob\") USES Entity " + std::to_string(iDoor) +
                                " (\"func_door\")\n");
    EXPECT_EQ(chat[1].text, "Entity " + std::to_string(iLocal) + " (\"player\") THINKS\n");
}

TEST_F(OutputTest, TheBeamSpriteIsPrecachedAtTheWorldsSpawnOfEachMap) {
    // The plugin's pre-hook runs before the game's own world spawn: its sprite comes first.
    EXPECT_EQ(sv().Precached().front(), "sprites/lgtning.spr");
    EXPECT_EQ(std::count(sv().Precached().begin(), sv().Precached().end(), "sprites/lgtning.spr"), 1);
    ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
    EXPECT_EQ(sv().Precached().front(), "sprites/lgtning.spr");
    EXPECT_EQ(std::count(sv().Precached().begin(), sv().Precached().end(), "sprites/lgtning.spr"), 1);
    // Later spawns precache nothing new (a late precache would be a fault).
    sv().GameSpawn("info_target", {{"origin", "0 0 0"}});
}

}  // namespace
}  // namespace tests
