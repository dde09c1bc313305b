// Event tracing through the loaded plugin: game-DLL calls, network messages, engine alerts,
// god mode and no-clip; and the sandbox game that drives them.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <sstream>

#include "../sandbox/game/game.h"
#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tests {
namespace {

using Kind = sandbox::MessageField::Kind;

// Carries the kinds whose payload is whole: Byte, Char, Short, Long and Entity. The value is
// stored as a plain int with no narrowing here, so a Byte of -1 or a Short of 70000 goes into the
// message as given. The listing tests depend on that to show values outside the kind's usual
// range.
sandbox::MessageField Int(Kind kind, int value) {
    sandbox::MessageField f;
    f.kind = kind;
    f.i = value;
    return f;
}
// Used for Angle and Coord, whose value travels in f.f rather than f.i.
sandbox::MessageField Float(Kind kind, float value) {
    sandbox::MessageField f;
    f.kind = kind;
    f.f = value;
    return f;
}
// Takes no kind, since text goes with String alone. A std::string cannot stand for a null pointer,
// so the test of a null text calls pfnWriteString itself instead of using this helper.
sandbox::MessageField Text(const std::string &value) {
    sandbox::MessageField f;
    f.kind = sandbox::MessageField::String;
    f.s = value;
    return f;
}

// The target is an entity index. The default of -1 means no target, while 0 is the world, a real
// entity, so the two can be sent apart even though the trace shows both as "NULLENT [= Game]".
sandbox::Message MakeMessage(int dest, int type, std::vector<sandbox::MessageField> fields, int target = -1) {
    sandbox::Message m;
    m.dest = dest;
    m.type = type;
    m.target = target;
    m.fields = std::move(fields);
    return m;
}

// Works on its own copy and returns it, so it wraps around MakeMessage in one expression. The
// hasOrigin flag is set apart from the vector, because an origin of 0 0 0 must still differ from
// having none.
sandbox::Message WithOrigin(sandbox::Message m, const Vector &origin) {
    m.hasOrigin = true;
    m.origin = origin;
    return m;
}

// Everything the engine received of a message, floats exactly.
std::string Describe(const sandbox::Message &m) {
    // With hexfloat a float's text stands for its exact value. The default six digits would let
    // two nearly equal coordinates compare as the same text and hide a change.
    std::ostringstream out;
    out << std::hexfloat << "dest " << m.dest << " type " << m.type << " origin " << m.hasOrigin << ' ' << m.origin.x
        << ' ' << m.origin.y << ' ' << m.origin.z << " target " << m.target << " size " << m.size;
    // Prints the integer, the float and the string of each field whatever its kind, so a value
    // that arrived in the wrong member shows up as a difference too.
    for (const sandbox::MessageField &f : m.fields)
        out << " | " << f.kind << ' ' << f.i << ' ' << f.f << " \"" << f.s << '"';
    return out.str();
}

// Builds the expected one-line trace of a message. The entity text is passed whole, since a
// targeted message has "Entity #1 (Bob)" where an untargeted one has "NULLENT [= Game]". With Bob,
// type 9, name "(null)", destination 1, "MSG_ONE" and "NULL" it gives: Entity #1 (Bob) SENDS
// MESSAGE type 9 ("(null)") in 1 ("MSG_ONE") from NULL.
std::string Summary(const std::string &entity, int type, const std::string &name, int dest, const std::string &destText,
                    const std::string &origin) {
    return entity + " SENDS MESSAGE type " + std::to_string(type) + " (\"" + name + "\") in " + std::to_string(dest) +
           " (\"" + destText + "\") from " + origin + "\n";
}

// Starts each test in the yard map with an empty console, so that the first TakeConsole of a test
// holds only what the test itself caused. The helpers below turn entities and message names into
// the indices and numbers that the expected lines need.
class TracingTest : public SandboxTest {
protected:
    // The yard: world 0, client slots 1-8, then info_player_start, func_button, monster_zombie
    // and item_healthkit.
    void SetUp() override {
        // Passing false keeps Start from loading the room map, so the yard is the first level the
        // plugin sees.
        Start(false);
        ASSERT_TRUE(sv().LoadMap(FixturePath("tracing/yard.map"))) << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }
    // Searches from the start of the entity list and so gives the first match. Tests that spawn a
    // second entity of a class already in the yard use the pointer from GameSpawn instead.
    edict_t *Find(const char *classname) {
        return sv().Engine().pfnFindEntityByString(nullptr, "classname", classname);
    }
    // The slot number as text, ready to be joined into an expected line.
    std::string Index(const edict_t *e) { return std::to_string(sv().IndexOf(e)); }
    // Looks the number up by name at run time, so that the expected lines hold whatever number the
    // registration gave.
    int Type(const char *name) { return sv().UserMsgId(name); }
    // Drains the recorded chat and keeps the text alone. It drops the receiving client, so tests
    // that care who heard a line read TakeChat directly.
    std::vector<std::string> ChatTexts() {
        std::vector<std::string> out;
        for (const sandbox::ChatLine &line : sv().Records().TakeChat()) out.push_back(line.text);
        return out;
    }
    // The table of calls that the engine makes into the game. Calling through it directly lets a
    // test cause one chosen event, such as a touch, without arranging for the engine to find it.
    const DLL_FUNCTIONS &Game() { return sv().EngineToGame(); }
};

// ---- Game-DLL calls ----

TEST_F(TracingTest, EveryDispatchLineWithTheNamesTheEntityHasAtThatMoment) {
    // Level 4 lies above all the bands listed in BandCase, so key values, spawns, collision boxes
    // and the four entity calls are all traced.
    Run("hook_dispatch 4");
    // The order of the keys is part of the test: netname stands second, so the line of the third
    // key is the first that can show the new name.
    edict_t *button =
        sv().GameSpawn("func_button", {{"targetname", "b2"}, {"netname", "panel"}, {"origin", "8 16 24"}});
    // An assertion rather than an expectation, because the lines that follow use the pointer.
    ASSERT_NE(button, nullptr);
    edict_t *zombie = Find("monster_zombie");
    const std::string b = Index(button), z = Index(zombie);
    // The hook runs before the game handles the key: the netname counts from the next call on.
    EXPECT_THAT(
        Lines(sv().Records().TakeConsole()),
        ElementsAre("Entity " + b +
                        " (\"func_button\") SETS KEY \"targetname\" TO VALUE \"b2\" FOR Classname "
                        "\"func_button\"",
                    "Entity " + b +
                        " (\"func_button\") SETS KEY \"netname\" TO VALUE \"panel\" FOR Classname "
                        "\"func_button\"",
                    "Entity " + b +
                        " (\"panel\") SETS KEY \"origin\" TO VALUE \"8 16 24\" FOR Classname "
                        "\"func_button\"",
                    "Entity " + b + " (\"panel\") SPAWNS", "Entity " + b + " (\"panel\") SETS OBJECT COLLISION BOX"));
    // Use, touch and blocked take the entity acted on first and the acting one second, while the
    // trace puts the actor first. So pfnUse(button, zombie) reads as the zombie using the button.
    // The zombie has no netname and goes by its class; the button now goes by "panel".
    Game().pfnThink(zombie);
    Game().pfnUse(button, zombie);
    Game().pfnTouch(button, zombie);
    Game().pfnBlocked(button, zombie);
    EXPECT_THAT(Lines(sv().Records().TakeConsole()),
                ElementsAre("Entity " + z + " (\"monster_zombie\") THINKS",
                            "Entity " + z + " (\"monster_zombie\") USES Entity " + b + " (\"panel\")",
                            "Entity " + z + " (\"monster_zombie\") TOUCHES Entity " + b + " (\"panel\")",
                            "Entity " + z + " (\"monster_zombie\") BLOCKS Entity " + b + " (\"panel\")"));
}

// With a local player in the game the traces go to its chat area, so this test reads the chat and
// expects an empty console. Level 1 opens the uses, touches and blocks but not the thinks.
TEST_F(TracingTest, ThePlayerWhoActsComesFirstAndThinksWaitForALevelAboveOne) {
    edict_t *local = ConnectLocal("Bob");
    edict_t *button = Find("func_button");
    // Connecting brings chat of its own; it is dropped here so that only the three traces are left
    // to compare.
    sv().Records().TakeChat();
    Run("hook_dispatch 1");
    Game().pfnUse(button, local);
    Game().pfnTouch(button, local);
    Game().pfnBlocked(button, local);
    Game().pfnThink(button);
    sv().RunFrames(2);  // the zombie thinks
    // The player is the second argument of each call, hence the head of each line, and it goes by
    // its netname "Bob".
    const std::string head = "Entity " + Index(local) + " (\"Bob\") ";
    const std::string tail = " Entity " + Index(button) + " (\"func_button\")\n";
    EXPECT_THAT(ChatTexts(), ElementsAre(head + "USES" + tail, head + "TOUCHES" + tail, head + "BLOCKS" + tail));
    // Proves two things at once: the chat lines were not printed on the console as well, and the
    // thinks, both the direct one and the zombie's, were traced nowhere.
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

// The level is kept as text because it is typed into the console, which allows "nan" and
// fractions. The three flags are nested bands: each one opens at a higher level than the one
// before it and includes those below.
struct BandCase {
    const char *level;
    bool events;  // uses, touches, blocks, saves, restores
    bool life;    // spawns, thinks, key values
    bool boxes;   // collision boxes
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// BandCase. Without it a failing case would be shown as raw bytes rather than as the setting that
// failed.
void PrintTo(const BandCase &c, std::ostream *os) { *os << "hook_dispatch " << c.level; }

class DispatchBandTest : public TracingTest, public ::testing::WithParamInterface<BandCase> {};

// Causes one event of each kind at the given level, then checks for each verb whether it occurs at
// all. Counting or ordering the lines is left to the tests with fixed expectations.
TEST_P(DispatchBandTest, EachLevelTracesItsBandOnly) {
    const BandCase &c = GetParam();
    Run(std::string("hook_dispatch ") + c.level);
    // One spawn with one key covers three verbs: SETS KEY, SPAWNS and, at the highest band, SETS
    // OBJECT COLLISION BOX.
    edict_t *button = sv().GameSpawn("func_button", {{"targetname", "b2"}});
    edict_t *zombie = Find("monster_zombie");
    Game().pfnThink(zombie);
    Game().pfnUse(button, zombie);
    Game().pfnTouch(button, zombie);
    Game().pfnBlocked(button, zombie);
    // Saving and loading must both succeed, since the two data verbs come from them and a failed
    // step would look like a level that is off.
    ASSERT_TRUE(sv().SaveGame());
    ASSERT_TRUE(sv().LoadGame());
    const std::string out = sv().Records().TakeConsole();
    // The verbs searched for begin with the bracket that closes the entity's name, and several end
    // with the line end, so they match the trace's own wording and not a name or a value.
    auto has = [&](const char *verb) { return out.find(verb) != std::string::npos; };
    for (const char *verb : {") USES ", ") TOUCHES ", ") BLOCKS ", ") SAVES DATA\n", ") RESTORES DATA\n"})
        EXPECT_EQ(has(verb), c.events) << verb;
    for (const char *verb : {") SPAWNS\n", ") THINKS\n", ") SETS KEY "}) EXPECT_EQ(has(verb), c.life) << verb;
    EXPECT_EQ(has(") SETS OBJECT COLLISION BOX\n"), c.boxes);
}

// The values sit on the edges of the bands. 0.5 already opens the events, exactly 1 does not yet
// open the second band, and exactly 3 does not open the boxes while 3.5 does. A NaN compares false
// with any level and so counts as off.
INSTANTIATE_TEST_SUITE_P(Levels, DispatchBandTest,
                         ::testing::Values(BandCase{"-1", false, false, false}, BandCase{"0", false, false, false},
                                           BandCase{"0.5", true, false, false}, BandCase{"1", true, false, false},
                                           BandCase{"2", true, true, false}, BandCase{"3", true, true, false},
                                           BandCase{"3.5", true, true, true}, BandCase{"nan", false, false, false}));

// The order of a console line and a precache cannot be read from the records afterwards, as they
// are kept in separate lists. The test therefore looks at the precache list from inside the
// console callback, at the moment the line is printed.
TEST_F(TracingTest, TheWorldsSpawnLineComesBeforeItsSpriteIsPrecached) {
    Run("hook_dispatch 2");
    bool bSeen = false, bPrecachedFirst = false;
    // Captures the two flags by reference, so it may be called only while this test body is
    // running.
    sv().Records().onConsole = [&](const std::string &text) {
        // Compares the whole text, line end included, so the other lines of the load pass by
        // without touching the flags.
        if (text != "Entity 0 (\"worldspawn\") SPAWNS\n") return;
        bSeen = true;
        const auto &p = sv().Precached();
        bPrecachedFirst = std::find(p.begin(), p.end(), "sprites/lgtning.spr") != p.end();
    };
    ASSERT_TRUE(sv().LoadMap(FixturePath("tracing/yard.map")));
    // Removed while the flags it refers to still exist; TearDown unloads the plugin after this
    // body has returned.
    sv().Records().onConsole = nullptr;
    EXPECT_TRUE(bSeen);
    EXPECT_FALSE(bPrecachedFirst);
    // Missing when the line was printed, yet first in the list afterwards: the sprite is precached
    // after the world's spawn line and ahead of the other resources of the level.
    EXPECT_EQ(sv().Precached().front(), "sprites/lgtning.spr");
}

// Connection lines need hook_network above 0 and nothing else. The player's number appears twice,
// as client and as entity, and three players in a row show that both numbers move together.
TEST_F(TracingTest, ConnectionLinesFollowHookNetworkAloneWithTheIndexTwice) {
    Run("hook_network 0.5; hook_dispatch 0");
    sv().Connect("Ann", "10.0.0.1:27005");
    sv().Connect("Cid", "10.0.0.2:27005");
    sv().Connect("Bob", "10.0.0.3:27005");
    // No dispatch lines and, below 1, no message lines either.
    EXPECT_EQ(sv().Records().TakeConsole(),
              "Client 1 (Entity 1) CONNECTS AS \"Ann\" FROM 10.0.0.1:27005\n"
              "Client 2 (Entity 2) CONNECTS AS \"Cid\" FROM 10.0.0.2:27005\n"
              "Client 3 (Entity 3) CONNECTS AS \"Bob\" FROM 10.0.0.3:27005\n");
    // Dispatch tracing at 4 fills the console with other lines while the player joins, so this
    // part searches for the one word instead of comparing the whole text.
    Run("hook_network 0; hook_dispatch 4");
    sv().Connect("Dee", "10.0.0.4:27005");
    EXPECT_EQ(sv().Records().TakeConsole().find("CONNECTS"), std::string::npos);
    // NaN lies above no level: off, as 0 is.
    Run("hook_network nan; hook_dispatch 0");
    sv().Connect("Eve", "10.0.0.5:27005");
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

// The engine sends a client nothing from its ClientConnect to the end of its ClientPutInServer:
// the local player's own connection line, and the lines of the game's messages while it is put
// in, go to the console (and the log), none to a player who cannot hear them. Once it is in the
// game its lines reach its chat area again.
TEST_F(TracingTest, TheLocalPlayersOwnSignOnIsTracedOnTheConsole) {
    // TempDir empties the folder first, so the log can hold only lines written by this run.
    const std::string log = TempDir() + "/q.log";
    // The path is quoted so that a blank in it does not split it into two arguments. All three
    // settings must be in place before the connection, which is the very thing traced.
    Run("logfile \"" + log + "\"; hook_network 1; hook_alert 1");
    edict_t *local = ConnectLocal("Dev");
    const std::string console = sv().Records().TakeConsole();
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(console, HasSubstr("Client 1 (Entity 1) CONNECTS AS \"Dev\" FROM loopback\n"));
    // Every message the game sent it while it was put in is traced there too.
    for (const char *name : {"InitHUD", "ResetHUD", "Health", "TextMsg"})
        EXPECT_THAT(console, HasSubstr(std::string("\"") + name + "\"")) << name;
    // Nothing lost: the console shows exactly what the log holds, each text tagged as a HUD line.
    std::string logged = ReadTextFile(log);
    // The log puts this tag before each text and the console does not, so it has to go before the
    // two can be compared.
    const std::string tag = "QUORBEX (HUD): ";
    // A search with rfind limited to position 0 is a test for a prefix: the log must begin with
    // the tag.
    EXPECT_EQ(logged.rfind(tag, 0), 0u);
    // Each pass removes one tag and searches again from the start, so the loop ends when none is
    // left.
    for (size_t at; (at = logged.find(tag)) != std::string::npos;) logged.erase(at, tag.size());
    EXPECT_EQ(console, logged);
    // The sandbox threw away the game's messages to it, and none of the plugin's.
    const std::vector<sandbox::ThrownAway> thrown = sv().Records().TakeThrownAway();
    // Shows that messages really were thrown away during the sign-on; with an empty list the loop
    // after it would pass without checking anything.
    EXPECT_FALSE(thrown.empty());
    for (const sandbox::ThrownAway &t : thrown) EXPECT_TRUE(t.message.byGame) << t.what;

    // The same kind of event as before, now after the sign-on, so only the player's state differs
    // between the two halves of the test.
    sv().GameAlert(at_notice, "in the game");
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    // Stops here if the count is wrong, because the next lines read the first element.
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(local));
    EXPECT_EQ(chat[0].text, "ALERT MESSAGE (at_notice): in the game\n");
    // The line went to the chat area instead of the console, not to both.
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

// At a map change the local player signs on again: from the old level's end (the bots dropped,
// the game's alerts about them) through the new level's load (every key value and spawn at
// hook_dispatch 2) until it is put in the server, each line goes to the console and the log,
// and the sandbox throws away nothing of the plugin's. Then its chat area hears again.
TEST_F(TracingTest, ALevelsLoadIsTracedOnTheConsoleWhileTheLocalPlayerSignsOnAgain) {
    // The player and the bot join before logging and tracing are switched on, so that the log
    // begins with the level change and holds nothing of the first sign-on.
    const std::string log = TempDir() + "/q.log";
    edict_t *local = ConnectLocal("Dev");
    // The bot is there to be dropped at the level change, which makes the game log an alert about
    // it while the old level is ending.
    ASSERT_NE(sv().ConnectBot("Bot", "10.0.0.9"), nullptr);
    sv().RunFrames(2);
    Run("logfile \"" + log + "\"; hook_dispatch 2; hook_alert 1");
    // Clears the sandbox's records but not the log file. The comparison further down needs both to
    // start at the same point, so nothing traced may happen between switching the log on and this
    // line.
    sv().Records().ClearAll();
    ASSERT_TRUE(sv().LoadMap(FixturePath("maps/room.map")));
    const std::string console = sv().Records().TakeConsole();
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(console, HasSubstr("ALERT MESSAGE (at_logged): \"Bot<"));
    // One substring spans both lines, so it also checks that the world's spawn line follows
    // directly on its last key.
    EXPECT_THAT(console, HasSubstr("Entity 0 (\"worldspawn\") SETS KEY \"message\" TO VALUE \"test room\" FOR "
                                   "Classname \"worldspawn\"\n"
                                   "Entity 0 (\"worldspawn\") SPAWNS\n"));
    EXPECT_THAT(console, HasSubstr("Entity 12 (\"item_healthkit\") SPAWNS\n"));
    // This alert comes while the player is being put in the server, the last stretch in which its
    // lines still belong on the console.
    EXPECT_THAT(console, HasSubstr("ALERT MESSAGE (at_logged): \"Dev<1><STEAM_ID_LAN><>\" entered the game"));
    // Every line the plugin made is on the console: the log's, apart from the engine's own lines.
    std::string logged = ReadTextFile(log);
    const std::string tag = "QUORBEX (HUD): ";
    for (size_t at; (at = logged.find(tag)) != std::string::npos;) logged.erase(at, tag.size());
    std::string pluginConsole = console;
    // Two lines that the engine prints itself. The plugin's log does not have them, so they are
    // cut from a copy of the console before the comparison.
    const std::string dropped = "Dropped Bot from server\nReason:  Dropping fakeclient on level change\n";
    // Must hold before the erase: std::string::erase throws when given npos as its position.
    ASSERT_NE(pluginConsole.find(dropped), std::string::npos);
    pluginConsole.erase(pluginConsole.find(dropped), dropped.size());
    EXPECT_EQ(pluginConsole, logged);
    // Guards against the two texts being equal only because both are nearly empty.
    EXPECT_GT(std::count(logged.begin(), logged.end(), '\n'), 15);
    for (const sandbox::ThrownAway &t : sv().Records().TakeThrownAway()) EXPECT_TRUE(t.message.byGame) << t.what;

    sv().GameAlert(at_notice, "in the game again");
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(local));
    EXPECT_EQ(chat[0].text, "ALERT MESSAGE (at_notice): in the game again\n");
}

// ---- Network messages ----

struct LevelCase {
    // Both settings are texts as typed on the console. The two flags say which parts are expected:
    // the one-line summary, and the listing from MESSAGE_BEGIN to MESSAGE_END.
    const char *network;
    const char *messages;
    bool summary;
    bool listing;
};
void PrintTo(const LevelCase &c, std::ostream *os) {
    *os << "hook_network " << c.network << ", hook_messages \"" << c.messages << "\"";
}

class MessageLevelTest : public TracingTest, public ::testing::WithParamInterface<LevelCase> {};

// Assembles the expected text from the two parts in the order they are printed. When both flags
// are false the text stays empty, and the test then demands that nothing at all was printed.
TEST_P(MessageLevelTest, ChoosesWhatToPrintByLevelAndName) {
    const LevelCase &c = GetParam();
    Run(std::string("hook_network ") + c.network + "; hook_messages \"" + c.messages + "\"");
    // Makes the game send a SayText to all with a byte 0 and the text, which is where the two
    // WRITE lines of the listing come from.
    sv().GameSay(0, "hi");
    std::string expected;
    if (c.summary) expected += Summary("NULLENT [= Game]", Type("SayText"), "SayText", MSG_ALL, "MSG_ALL", "NULL");
    if (c.listing)
        expected +=
            "MESSAGE_BEGIN (MSG_ALL, SayText, NULL, NULLENT [= Game])\n"
            "WRITE_BYTE (0 [0x0])\n"
            "WRITE_STRING (\"hi\")\n"
            "MESSAGE_END ()\n";
    EXPECT_EQ(sv().Records().TakeConsole(), expected);
}

// Up to level 1 the names play no part: 0.5 prints nothing and 1 prints the summary even with an
// empty list. Above 1 the names decide about both parts, so level 2 with no matching name prints
// less than level 1 does. The "saytext" row shows that case counts.
INSTANTIATE_TEST_SUITE_P(
    Levels, MessageLevelTest,
    ::testing::Values(LevelCase{"0", "SayText", false, false}, LevelCase{"-1", "SayText", false, false},
                      LevelCase{"0.5", "SayText", false, false}, LevelCase{"1", "", true, false},
                      LevelCase{"1", "SayText", true, false}, LevelCase{"2", "", false, false},
                      LevelCase{"2", "SayText", true, true}, LevelCase{"1.5", "SayText", true, true},
                      LevelCase{"2", "TextMsg SayText", true, true}, LevelCase{"2", "saytext", false, false},
                      LevelCase{"2", "TextMsg", false, false}, LevelCase{"nan", "SayText", false, false}));

// The message's name is looked for inside the setting, not the other way round. "SayText" contains
// both "Say" and "Text", so these two are listed, while "TextMsg" does not occur in it and stays
// out although it shares the word "Text".
TEST_F(TracingTest, TheNameIsFoundAsAPlainSubstringOfHookMessages) {
    // Registered through the game's engine table, as the game registers its own. The size of -1
    // declares a message of variable length.
    const int iSay = sv().GameEngineTable().pfnRegUserMsg("Say", -1);
    const int iText = sv().GameEngineTable().pfnRegUserMsg("Text", -1);
    Run("hook_network 2; hook_messages SayText");
    for (int type : {iSay, Type("TextMsg"), iText}) sv().GameSend(MakeMessage(MSG_ALL, type, {}));
    EXPECT_EQ(sv().Records().TakeConsole(),
              Summary("NULLENT [= Game]", iSay, "Say", MSG_ALL, "MSG_ALL", "NULL") +
                  "MESSAGE_BEGIN (MSG_ALL, Say, NULL, NULLENT [= Game])\nMESSAGE_END ()\n" +
                  Summary("NULLENT [= Game]", iText, "Text", MSG_ALL, "MSG_ALL", "NULL") +
                  "MESSAGE_BEGIN (MSG_ALL, Text, NULL, NULLENT [= Game])\nMESSAGE_END ()\n");
}

// With a local player present the two outputs part: the summary goes to its chat area and the
// listing to the console.
TEST_F(TracingTest, EachFieldIsListedWithItsValueAsReceived) {
    edict_t *local = ConnectLocal("Bob");
    edict_t *button = Find("func_button");
    sv().Records().TakeChat();
    Run("hook_network 2; hook_messages TextMsg");
    // The last slot of the entity table, a valid index that no entity of this small map has
    // reached. It is listed as NULLENT, like the world and like 9999.
    const int iFree = sv().Globals().maxEntities - 1;
    // Sends each kind with ordinary and extreme values. Integers are listed as the game passed
    // them, so a Byte of -1 shows as 0xffffffff and not as 0xff, while a Char's escape shows its
    // low byte: 200 gives \xc8. Angles and coordinates get two decimals, 45.5 becoming 45.50. The
    // smallest Long is written as a subtraction because 2147483648 does not fit an int.
    sv().GameSend(MakeMessage(MSG_ALL, Type("TextMsg"),
                              {Int(Kind::Byte, 255),
                               Int(Kind::Byte, -1),
                               Int(Kind::Char, 'A'),
                               Int(Kind::Char, '\\'),
                               Int(Kind::Char, 0),
                               Int(Kind::Char, '\n'),
                               Int(Kind::Char, -1),
                               Int(Kind::Char, 200),
                               Int(Kind::Short, -1),
                               Int(Kind::Short, 70000),
                               Int(Kind::Long, -2147483647 - 1),
                               Float(Kind::Angle, 45.5f),
                               Float(Kind::Coord, -1000.25f),
                               Text("hello"),
                               Text(""),
                               Int(Kind::Entity, 0),
                               Int(Kind::Entity, sv().IndexOf(local)),
                               Int(Kind::Entity, sv().IndexOf(button)),
                               Int(Kind::Entity, iFree),
                               Int(Kind::Entity, 9999)}));
    EXPECT_THAT(ChatTexts(),
                ElementsAre(Summary("NULLENT [= Game]", Type("TextMsg"), "TextMsg", MSG_ALL, "MSG_ALL", "NULL")));
    // A character that is not printable stands as an escape, so that its line stays whole.
    EXPECT_THAT(Lines(sv().Records().TakeConsole()),
                ElementsAre("MESSAGE_BEGIN (MSG_ALL, TextMsg, NULL, NULLENT [= Game])", "WRITE_BYTE (255 [0xff])",
                            "WRITE_BYTE (-1 [0xffffffff])", "WRITE_CHAR (65 ['A'])", "WRITE_CHAR (92 ['\\'])",
                            "WRITE_CHAR (0 ['\\x00'])", "WRITE_CHAR (10 ['\\x0a'])", "WRITE_CHAR (-1 ['\\xff'])",
                            "WRITE_CHAR (200 ['\\xc8'])", "WRITE_SHORT (-1)", "WRITE_SHORT (70000)",
                            "WRITE_LONG (-2147483648)", "WRITE_ANGLE (45.50)", "WRITE_COORD (-1000.25)",
                            "WRITE_STRING (\"hello\")", "WRITE_STRING (\"\")", "WRITE_ENTITY (0 [NULLENT])",
                            "WRITE_ENTITY (1 [Bob])", "WRITE_ENTITY (" + Index(button) + " [func_button])",
                            "WRITE_ENTITY (" + std::to_string(iFree) + " [NULLENT])", "WRITE_ENTITY (9999 [NULLENT])",
                            "MESSAGE_END ()"));
}

// Level 1 prints summaries alone, so each message sent gives exactly one line to compare.
TEST_F(TracingTest, OriginTargetAndNamelessTypesInTheSummary) {
    Run("hook_network 1");
    // No origin, no target; the world as target; an engine message that the host names none for
    // (of the engine's own messages it names only the temporary entity).
    constexpr int kUnnamed = 9;
    sv().GameSend(MakeMessage(MSG_BROADCAST, Type("HudText"), {Text("x")}));
    // The summary gives coordinates with one decimal: 1.75 becomes 1.8. The target 0 is the world,
    // and it reads the same as no target.
    sv().GameSend(WithOrigin(MakeMessage(MSG_PVS, Type("HudText"), {}, 0), Vector(1.75f, -2.0f, 0.0f)));
    sv().GameSend(WithOrigin(MakeMessage(MSG_PAS, kUnnamed, {Int(Kind::Byte, 3), Text("x")}), Vector(10, 20, 30)));
    EXPECT_EQ(
        sv().Records().TakeConsole(),
        Summary("NULLENT [= Game]", Type("HudText"), "HudText", MSG_BROADCAST, "MSG_BROADCAST", "NULL") +
            Summary("NULLENT [= Game]", Type("HudText"), "HudText", MSG_PVS, "MSG_PVS", "Vector (1.8, -2.0, 0.0)") +
            Summary("NULLENT [= Game]", kUnnamed, "(null)", MSG_PAS, "MSG_PAS", "Vector (10.0, 20.0, 30.0)"));
    // A message without a name is never listed, whatever hook_messages holds.
    Run("hook_network 2; hook_messages \"(null)\"");
    // The missing name is shown as "(null)" in a summary, but that is only how it is printed.
    // Putting the same text into hook_messages must not make it match.
    sv().GameSend(MakeMessage(MSG_ALL, kUnnamed, {Int(Kind::Byte, 99)}));
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

// The two hosts name the temporary entity message each its own way, and hook_messages matches
// the host's name: a setting written for one host misses the message under the other.
struct HostStyleCase {
    // Pairs a host style with the name it gives the message and the name the other style gives, so
    // that one case can show both the hit and the miss.
    sandbox::HostStyle style;
    const char *name, *otherName;
};
void PrintTo(const HostStyleCase &c, std::ostream *os) { *os << c.name; }

// Derives from SandboxTest and not from TracingTest, whose SetUp already starts the server. The
// host style is an option and has to be set before Start.
class HostStyleTest : public SandboxTest, public ::testing::WithParamInterface<HostStyleCase> {};

TEST_P(HostStyleTest, TheTemporaryEntityGoesByTheHostsName) {
    options.hostStyle = GetParam().style;
    Start();
    const std::string name = GetParam().name;
    // The other host's name comes first. At level 2 a name that does not match suppresses the
    // summary too, so the console stays empty.
    Run(std::string("hook_network 2; hook_messages ") + GetParam().otherName);
    sv().GameSend(MakeMessage(MSG_ALL, SVC_TEMPENTITY, {Int(Kind::Byte, 99)}));
    EXPECT_EQ(sv().Records().TakeConsole(), "");
    // Changes the names only; hook_network is still 2 from the step before.
    Run("hook_messages " + name);
    sv().GameSend(MakeMessage(MSG_ALL, SVC_TEMPENTITY, {Int(Kind::Byte, 99)}));
    EXPECT_EQ(sv().Records().TakeConsole(),
              Summary("NULLENT [= Game]", SVC_TEMPENTITY, name, MSG_ALL, "MSG_ALL", "NULL") +
                  "MESSAGE_BEGIN (MSG_ALL, " + name +
                  ", NULL, NULLENT [= Game])\nWRITE_BYTE (99 [0x63])\nMESSAGE_END ()\n");
}

// The same two names with their roles exchanged. The question mark in "tempentity?" is part of the
// name and must match as well.
INSTANTIATE_TEST_SUITE_P(
    Hosts, HostStyleTest,
    ::testing::Values(HostStyleCase{sandbox::HostStyle::MetamodP, "tempentity?", "svc_temp_entity"},
                      HostStyleCase{sandbox::HostStyle::MetamodR, "svc_temp_entity", "tempentity?"}));

class DestinationTest : public TracingTest, public ::testing::WithParamInterface<int> {};

// Each destination is sent with the same target, so the entity part of the lines stays fixed and
// only the destination's text varies.
TEST_P(DestinationTest, NamesEachDestinationAndNumbersOthers) {
    // The position in the table is the destination's number, so the order must not change.
    static const char *const kNames[] = {"MSG_BROADCAST", "MSG_ONE",   "MSG_ALL",   "MSG_INIT",           "MSG_PVS",
                                         "MSG_PAS",       "MSG_PVS_R", "MSG_PAS_R", "MSG_ONE_UNRELIABLE", "MSG_SPEC"};
    const int dest = GetParam();
    // A remote player, so there is no local one and the traces stay on the console.
    edict_t *bob = sv().Connect("Bob", "10.0.0.2:27005");
    Run("hook_network 2; hook_messages TextMsg");
    sv().Records().TakeConsole();
    sv().GameSend(MakeMessage(dest, Type("TextMsg"), {}, sv().IndexOf(bob)));
    // A real engine refuses a destination it does not know; whether the sandbox records that
    // is not what this test is about.
    TakeFaults();
    const std::string destText = dest >= 0 && dest <= 9 ? kNames[dest] : std::to_string(dest) + " [???]";
    EXPECT_EQ(sv().Records().TakeConsole(),
              Summary("Entity #1 (Bob)", Type("TextMsg"), "TextMsg", dest, destText, "NULL") + "MESSAGE_BEGIN (" +
                  destText + ", TextMsg, NULL, Entity #1 (Bob))\nMESSAGE_END ()\n");
}

// Range leaves out its end, so this runs -1 to 11: the ten known destinations, one number below
// them and two above.
INSTANTIATE_TEST_SUITE_P(Destinations, DestinationTest, ::testing::Range(-1, 12));

// Both messages make long lines that still fit within the 1023 characters of a line, so the names
// and the origin must appear whole.
TEST_F(TracingTest, LongOriginsAndNamesAreNeverCut) {
    const std::string name = "Abcdefghijklmnopqrstuvwxyz01234";  // 31 characters, the longest player name
    const std::string longClass = "monster_with_a_class_name_of_48_characters_xxxx";
    edict_t *player = sv().Connect(name, "10.0.0.2:27005");
    edict_t *monster = sv().GameSpawn(longClass, {{"origin", "0 200 0"}});
    ASSERT_NE(monster, nullptr);
    Run("hook_network 2; hook_messages TextMsg");
    sv().Records().TakeConsole();
    // Here the player's long name is the target and the monster's long class name is an entity
    // field; the next message has the monster as its target, so the class name is tried in both
    // places.
    sv().GameSend(
        MakeMessage(MSG_ONE, Type("TextMsg"), {Int(Kind::Entity, sv().IndexOf(monster))}, sv().IndexOf(player)));
    // Large negative coordinates make the origin's text long. These whole numbers fit a float
    // exactly, so the expected digits need no rounding.
    sv().GameSend(WithOrigin(MakeMessage(MSG_PVS, Type("TextMsg"), {}, sv().IndexOf(monster)),
                             Vector(-123456.0f, 654321.0f, -1000000.0f)));
    const std::string player_text = "Entity #1 (" + name + ")";
    const std::string monster_text = "Entity #" + Index(monster) + " (" + longClass + ")";
    const std::string origin = "Vector (-123456.0, 654321.0, -1000000.0)";
    EXPECT_EQ(sv().Records().TakeConsole(),
              Summary(player_text, Type("TextMsg"), "TextMsg", MSG_ONE, "MSG_ONE", "NULL") +
                  "MESSAGE_BEGIN (MSG_ONE, TextMsg, NULL, " + player_text + ")\nWRITE_ENTITY (" + Index(monster) +
                  " [" + longClass + "])\nMESSAGE_END ()\n" +
                  Summary(monster_text, Type("TextMsg"), "TextMsg", MSG_PVS, "MSG_PVS", origin) +
                  "MESSAGE_BEGIN (MSG_PVS, TextMsg, " + origin + ", " + monster_text + ")\nMESSAGE_END ()\n");
}

// The counterpart of the test above: the class name alone, 8 + 1500 = 1508 characters, is longer
// than a line may be, so the summary, the MESSAGE_BEGIN line and the WRITE_ENTITY line are all
// cut.
TEST_F(TracingTest, ANameLongerThanALineIsCutWithTheLineKeepingItsEnd) {
    const std::string longClass = "monster_" + std::string(1500, 'n');
    edict_t *monster = sv().GameSpawn(longClass, {});
    ASSERT_NE(monster, nullptr);
    Run("hook_network 2; hook_messages TextMsg");
    sv().Records().TakeConsole();
    // The monster is both the target and the entity field, so its name lands in three different
    // lines. CutLine reduces each to 1022 characters and a line end; MESSAGE_END is short and
    // stays as it is.
    sv().GameSend(
        MakeMessage(MSG_PVS, Type("TextMsg"), {Int(Kind::Entity, sv().IndexOf(monster))}, sv().IndexOf(monster)));
    const std::string entity = "Entity #" + Index(monster) + " (" + longClass + ")";
    // Each line cut keeps its line end: no line runs into the next.
    EXPECT_EQ(sv().Records().TakeConsole(),
              CutLine(Summary(entity, Type("TextMsg"), "TextMsg", MSG_PVS, "MSG_PVS", "NULL")) +
                  CutLine("MESSAGE_BEGIN (MSG_PVS, TextMsg, NULL, " + entity + ")\n") +
                  CutLine("WRITE_ENTITY (" + Index(monster) + " [" + longClass + "])\n") + "MESSAGE_END ()\n");
}

TEST_F(TracingTest, TheDetailedListingNeverReachesTheChatArea) {
    edict_t *local = ConnectLocal("Dev");
    sv().Records().TakeChat();
    Run("hook_network 2; hook_messages SayText");
    // The line end in the text is there on purpose: the game's chat line keeps it, while the
    // listing shows it as \x0a.
    sv().GameSay(0, "hi\n");
    // The summary goes out before the game's own message begins.
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    // One line is the plugin's summary and the other the game's own chat; the order is checked
    // below by position.
    ASSERT_EQ(chat.size(), 2u);
    EXPECT_EQ(chat[0].client, sv().IndexOf(local));
    EXPECT_EQ(chat[0].text, Summary("NULLENT [= Game]", Type("SayText"), "SayText", MSG_ALL, "MSG_ALL", "NULL"));
    EXPECT_EQ(chat[1].text, "hi\n");
    EXPECT_EQ(
        sv().Records().TakeConsole(),
        "MESSAGE_BEGIN (MSG_ALL, SayText, NULL, NULLENT [= Game])\nWRITE_BYTE (0 [0x0])\nWRITE_STRING (\"hi\\x0a\")\n"
        "MESSAGE_END ()\n");
}

// Sends one and the same message with tracing off, with the summary and with the full listing, and
// compares what the engine received each time. The first, untraced delivery is the measure for the
// other two.
TEST_F(TracingTest, ATracedMessageReachesTheClientUnchanged) {
    edict_t *local = ConnectLocal("Dev");
    // Takes slot 2, so that the entity field of the message refers to a player who exists.
    sv().Connect("Bob", "10.0.0.2:27005");
    // Built from values that careless handling would change: 300 does not fit a byte, -40000 does
    // not fit a short, and the text holds percent signs and a backslash that must not be read as a
    // format.
    const sandbox::Message sent =
        WithOrigin(MakeMessage(MSG_ONE, Type("TextMsg"),
                               {Int(Kind::Byte, 300), Int(Kind::Char, 0), Int(Kind::Short, -40000),
                                Int(Kind::Long, 123456789), Float(Kind::Angle, 271.3f), Float(Kind::Coord, -8191.9f),
                                Text("%s %d \\ text"), Int(Kind::Entity, 2)},
                               sv().IndexOf(local)),
                   Vector(1, 2, 3));
    std::vector<std::string> received;
    for (const char *settings : {"hook_network 0", "hook_network 1", "hook_network 2; hook_messages TextMsg"}) {
        Run(settings);
        // Drops what was recorded before, so that the messages read after the send belong to this
        // setting alone.
        sv().Records().TakeMessages();
        sv().GameSend(sent);
        // Filters by type because the plugin's own chat line to the local player is recorded as a
        // message too.
        for (const sandbox::Message &m : sv().Records().TakeMessages())
            if (m.type == sent.type) received.push_back(Describe(m));
    }
    // One delivery for each setting: the message was neither swallowed nor sent twice.
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[1], received[0]);
    EXPECT_EQ(received[2], received[0]);
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("WRITE_STRING (\"%s %d \\ text\")\n"));
}

// Whether a message is listed is settled when it begins and holds until it ends. The test makes
// the engine calls one by one, since GameSend would leave no point at which to change the setting
// halfway through.
TEST_F(TracingTest, AMessageBeingListedIsListedToItsEnd) {
    const enginefuncs_t &game = sv().GameEngineTable();
    Run("hook_network 2; hook_messages TextMsg");
    game.pfnMessageBegin(MSG_ALL, Type("TextMsg"), nullptr, nullptr);
    game.pfnWriteByte(1);
    // Exec and not Run: Run empties the console before and after the line, which would lose the
    // part of the listing already printed.
    sv().Exec("hook_network 0");
    game.pfnWriteString("still listed");
    game.pfnMessageEnd();
    // And a message begun while off stays unlisted when tracing is switched on inside it.
    game.pfnMessageBegin(MSG_ALL, Type("TextMsg"), nullptr, nullptr);
    sv().Exec("hook_network 2");
    game.pfnWriteByte(2);
    game.pfnMessageEnd();
    // Only the first message is expected. The second began while tracing was off, so its byte 2
    // and its end do not appear.
    EXPECT_EQ(sv().Records().TakeConsole(),
              Summary("NULLENT [= Game]", Type("TextMsg"), "TextMsg", MSG_ALL, "MSG_ALL", "NULL") +
                  "MESSAGE_BEGIN (MSG_ALL, TextMsg, NULL, NULLENT [= Game])\nWRITE_BYTE (1 [0x1])\n"
                  "WRITE_STRING (\"still listed\")\nMESSAGE_END ()\n");
}

// A level's entity text often has its classname last: the engine hands the game every key
// before it with no class name, and the entity has none yet either.
TEST_F(TracingTest, KeyValuesBeforeTheClassnameHaveNoClassName) {
    // The setting survives a level load, so it can be made before the map text is loaded, which is
    // when the keys are handed over.
    Run("hook_dispatch 2");
    ASSERT_TRUE(
        sv().LoadMapText("{\n\"classname\" \"worldspawn\"\n}\n"
                         "{\n\"origin\" \"8 16 24\"\n\"targetname\" \"t1\"\n\"classname\" \"info_target\"\n"
                         "\"netname\" \"late\"\n\"angle\" \"90\"\n}\n",
                         "late"))
        << sv().Records().TakeConsole();
    // Keeps the key lines of the one entity under test, leaving out the world's keys and the spawn
    // lines.
    std::vector<std::string> keys;
    for (const std::string &line : Lines(sv().Records().TakeConsole()))
        if (line.find("SETS KEY") != std::string::npos && line.rfind("Entity 0 ", 0) != 0) keys.push_back(line);
    const std::string e = Index(Find("info_target"));
    // The name in brackets grows with the entity: empty at first, its class after the classname
    // key, its netname after that. The class at the end of the line is "(null)" until the
    // classname is known. The classname key itself brings no line.
    EXPECT_THAT(
        keys,
        ElementsAre(
            "Entity " + e + " (\"\") SETS KEY \"origin\" TO VALUE \"8 16 24\" FOR Classname \"(null)\"",
            "Entity " + e + " (\"\") SETS KEY \"targetname\" TO VALUE \"t1\" FOR Classname \"(null)\"",
            "Entity " + e + " (\"info_target\") SETS KEY \"netname\" TO VALUE \"late\" FOR Classname \"info_target\"",
            "Entity " + e + " (\"late\") SETS KEY \"angle\" TO VALUE \"90\" FOR Classname \"info_target\""));
}

// A string field's control characters stand as escapes, as a character field's do, so that each
// field keeps one whole line; a text that the game hands over reaches the format only when present.
TEST_F(TracingTest, AStringFieldKeepsItsLineWhole) {
    // Calls the engine functions directly, because one of the texts is a null pointer, which the
    // message helpers cannot carry.
    const enginefuncs_t &game = sv().GameEngineTable();
    Run("hook_network 2; hook_messages TextMsg");
    game.pfnMessageBegin(MSG_ALL, Type("TextMsg"), nullptr, nullptr);
    game.pfnWriteString("hello\nagain");
    // The blank after \x7f also ends the escape in the source: without it the "e" of "end" would
    // be read as one more hexadecimal digit.
    game.pfnWriteString("\ttab\r\x01\x1f\x7f end");
    // Bytes of a UTF-8 character, backslashes, quotes and the tilde are left as they are; only
    // control characters are turned into escapes.
    game.pfnWriteString("caf\xc3\xa9 \\ \" ~");
    game.pfnWriteString(nullptr);
    game.pfnMessageEnd();
    EXPECT_THAT(Lines(sv().Records().TakeConsole()),
                ElementsAre(HasSubstr("SENDS MESSAGE"), "MESSAGE_BEGIN (MSG_ALL, TextMsg, NULL, NULLENT [= Game])",
                            "WRITE_STRING (\"hello\\x0aagain\")", "WRITE_STRING (\"\\x09tab\\x0d\\x01\\x1f\\x7f end\")",
                            "WRITE_STRING (\"caf\xc3\xa9 \\ \" ~\")", "WRITE_STRING (\"(null)\")", "MESSAGE_END ()"));
    // The game's fault, which the engine meets too; the plugin only observed it.
    EXPECT_THAT(TakeFaults(), ElementsAre(HasSubstr("pfnWriteString given null")));
}

// ---- Engine alerts ----

struct AlertCase {
    // The type is a plain int so that the table can hold 6 and 7, for which the alerts have no
    // name. An empty line means that nothing may be printed.
    const char *level;
    int type;
    const char *text;
    const char *line;
};
void PrintTo(const AlertCase &c, std::ostream *os) { *os << "hook_alert " << c.level << ", type " << c.type; }

class AlertTest : public TracingTest, public ::testing::WithParamInterface<AlertCase> {};

// Alerts have a single threshold: any level above 0 repeats them all, whatever their type.
TEST_P(AlertTest, RepeatsTheAlertWithItsTypeName) {
    const AlertCase &c = GetParam();
    Run(std::string("hook_alert ") + c.level);
    sv().GameAlert(static_cast<ALERT_TYPE>(c.type), c.text);
    EXPECT_EQ(sv().Records().TakeConsole(), c.line);
}

// The plugin adds a line end of its own to the text, so an alert that already has one shows two,
// as "low on ammo" does. The row with "100% sure" shows that the text is not used as a format
// again. The last rows cover the levels that count as off.
INSTANTIATE_TEST_SUITE_P(Alerts, AlertTest,
                         ::testing::Values(AlertCase{"1", 3, "low on ammo\n",
                                                     "ALERT MESSAGE (at_warning): low on ammo\n\n"},
                                           AlertCase{"1", 0, "n", "ALERT MESSAGE (at_notice): n\n"},
                                           AlertCase{"1", 1, "c", "ALERT MESSAGE (at_console): c\n"},
                                           AlertCase{"1", 2, "a", "ALERT MESSAGE (at_aiconsole): a\n"},
                                           AlertCase{"1", 4, "e", "ALERT MESSAGE (at_error): e\n"},
                                           AlertCase{"1", 5, "l", "ALERT MESSAGE (at_logged): l\n"},
                                           AlertCase{"1", 7, "seven", "ALERT MESSAGE (unknown alert): seven\n"},
                                           AlertCase{"1", 6, "six", "ALERT MESSAGE (unknown alert): six\n"},
                                           AlertCase{"0.5", 1, "100% sure", "ALERT MESSAGE (at_console): 100% sure\n"},
                                           AlertCase{"0", 3, "quiet", ""}, AlertCase{"-1", 3, "quiet", ""},
                                           AlertCase{"nan", 3, "quiet", ""}));

// ---- God mode and no-clip ----

enum class Life { Alive, Dead, Spectator };

// The Before values are written into the player ahead of each frame, and the After values are what
// must stand there once the frame has run. Equal values mean that the switches leave the field
// alone.
struct ToggleCase {
    const char *cheater;
    const char *birdie;
    Life life;
    float takedamageBefore;
    int movetypeBefore;
    float takedamageAfter;
    int movetypeAfter;
};
// The words are indexed by the value of Life, so they must keep the order of that enum.
void PrintTo(const ToggleCase &c, std::ostream *os) {
    static const char *const kLife[] = {"alive", "dead", "spectating"};
    *os << "iaintnocheater " << c.cheater << ", iaintnobirdie " << c.birdie << ", " << kLife[static_cast<int>(c.life)]
        << ", takedamage " << c.takedamageBefore << ", movetype " << c.movetypeBefore;
}

class ToggleTest : public TracingTest, public ::testing::WithParamInterface<ToggleCase> {};

// Puts the player into the wanted state, then plays the game's part by resetting both fields
// before each of two frames. A switch that acted only once would pass the first frame and fail the
// second.
TEST_P(ToggleTest, AppliesTheSwitchesAtEveryFrame) {
    const ToggleCase &c = GetParam();
    edict_t *local = ConnectLocal();
    // For the switches a dead player is one without health, and a spectator one with the flag set;
    // nothing else is changed to reach either state.
    if (c.life == Life::Dead) local->v.health = 0.0f;
    if (c.life == Life::Spectator) local->v.flags |= FL_SPECTATOR;
    Run(std::string("iaintnocheater ") + c.cheater + "; iaintnobirdie " + c.birdie);
    // The game sets the fields again before each frame; the switches act on every frame.
    for (int frame = 0; frame < 2; ++frame) {
        local->v.takedamage = c.takedamageBefore;
        local->v.movetype = c.movetypeBefore;
        sv().RunFrames(1);
        EXPECT_EQ(local->v.takedamage, c.takedamageAfter) << "frame " << frame;
        EXPECT_EQ(local->v.movetype, c.movetypeAfter) << "frame " << frame;
    }
}

// A switch that is off treats a living player differently from the others: DAMAGE_YES or DAMAGE_NO
// becomes DAMAGE_AIM for the living, but stays for the dead and for spectators. A switch that is
// on ignores the state. The last row has both on and shows that each sets its own field.
INSTANTIATE_TEST_SUITE_P(
    Switches, ToggleTest,
    ::testing::Values(
        // God mode wins over everything; off, it makes a living player hurtable again.
        ToggleCase{"1", "0", Life::Alive, DAMAGE_AIM, MOVETYPE_WALK, DAMAGE_NO, MOVETYPE_WALK},
        ToggleCase{"1", "0", Life::Dead, DAMAGE_AIM, MOVETYPE_WALK, DAMAGE_NO, MOVETYPE_WALK},
        ToggleCase{"0.5", "0", Life::Spectator, DAMAGE_AIM, MOVETYPE_WALK, DAMAGE_NO, MOVETYPE_WALK},
        ToggleCase{"0", "0", Life::Alive, DAMAGE_YES, MOVETYPE_WALK, DAMAGE_AIM, MOVETYPE_WALK},
        ToggleCase{"-1", "0", Life::Alive, DAMAGE_NO, MOVETYPE_WALK, DAMAGE_AIM, MOVETYPE_WALK},
        ToggleCase{"nan", "0", Life::Alive, DAMAGE_NO, MOVETYPE_WALK, DAMAGE_AIM, MOVETYPE_WALK},
        ToggleCase{"0", "0", Life::Dead, DAMAGE_YES, MOVETYPE_WALK, DAMAGE_YES, MOVETYPE_WALK},
        ToggleCase{"0", "0", Life::Spectator, DAMAGE_NO, MOVETYPE_WALK, DAMAGE_NO, MOVETYPE_WALK},
        // No-clip wins over everything; off, it only takes a living player out of no-clip, to step.
        ToggleCase{"0", "1", Life::Alive, DAMAGE_AIM, MOVETYPE_WALK, DAMAGE_AIM, MOVETYPE_NOCLIP},
        ToggleCase{"0", "1", Life::Dead, DAMAGE_YES, MOVETYPE_WALK, DAMAGE_YES, MOVETYPE_NOCLIP},
        ToggleCase{"0", "0.5", Life::Spectator, DAMAGE_NO, MOVETYPE_FLY, DAMAGE_NO, MOVETYPE_NOCLIP},
        ToggleCase{"0", "0", Life::Alive, DAMAGE_AIM, MOVETYPE_NOCLIP, DAMAGE_AIM, MOVETYPE_STEP},
        ToggleCase{"0", "-2", Life::Alive, DAMAGE_AIM, MOVETYPE_NOCLIP, DAMAGE_AIM, MOVETYPE_STEP},
        ToggleCase{"0", "0", Life::Alive, DAMAGE_AIM, MOVETYPE_FLY, DAMAGE_AIM, MOVETYPE_FLY},
        ToggleCase{"0", "0", Life::Dead, DAMAGE_YES, MOVETYPE_NOCLIP, DAMAGE_YES, MOVETYPE_NOCLIP},
        ToggleCase{"0", "0", Life::Spectator, DAMAGE_NO, MOVETYPE_NOCLIP, DAMAGE_NO, MOVETYPE_NOCLIP},
        ToggleCase{"1", "1", Life::Dead, DAMAGE_AIM, MOVETYPE_WALK, DAMAGE_NO, MOVETYPE_NOCLIP}));

// Both switches are on for the whole test, so a player left unchanged shows that the plugin found
// no local client to act on.
TEST_F(TracingTest, WithoutALocalClientTheSwitchesChangeNothing) {
    Run("iaintnocheater 1; iaintnobirdie 1");
    edict_t *remote = sv().Connect("Bob", "10.0.0.2:27005");
    sv().RunFrames(2);
    EXPECT_EQ(remote->v.takedamage, DAMAGE_AIM);
    EXPECT_EQ(remote->v.movetype, MOVETYPE_WALK);
    // A local client that has left is forgotten: the next player in its slot is left alone.
    sv().Disconnect(remote);
    // The remote player has just given up slot 1, so the local client takes it and leaves at once.
    sv().Disconnect(ConnectLocal());
    edict_t *next = sv().Connect("Cid", "10.0.0.3:27005");
    // The test means something only if the newcomer sits in the very slot that the local client
    // had; this makes sure of it.
    ASSERT_EQ(sv().IndexOf(next), 1);
    sv().RunFrames(2);
    EXPECT_EQ(next->v.takedamage, DAMAGE_AIM);
    EXPECT_EQ(next->v.movetype, MOVETYPE_WALK);
}

// ---- The sandbox's game drives the traces ----

TEST_F(TracingTest, AJoiningPlayerGetsTheGamesMessages) {
    // With summaries only, the first player shows the complete order of the messages sent at a
    // join, without their contents.
    Run("hook_network 1");
    sv().Connect("Bob", "10.0.0.2:27005");
    const std::string bob = "Entity #1 (Bob)";
    EXPECT_EQ(sv().Records().TakeConsole(),
              "Client 1 (Entity 1) CONNECTS AS \"Bob\" FROM 10.0.0.2:27005\n" +
                  Summary(bob, Type("InitHUD"), "InitHUD", MSG_ONE, "MSG_ONE", "NULL") +
                  Summary(bob, Type("ResetHUD"), "ResetHUD", MSG_ONE, "MSG_ONE", "NULL") +
                  Summary(bob, Type("Health"), "Health", MSG_ONE, "MSG_ONE", "NULL") +
                  Summary("NULLENT [= Game]", Type("TextMsg"), "TextMsg", MSG_ALL, "MSG_ALL", "NULL"));
    // Now the names select: InitHUD and ResetHUD are sent again but vanish altogether, while the
    // other two appear with their fields.
    Run("hook_network 2; hook_messages \"Health TextMsg\"");
    sv().Connect("Ann", "10.0.0.3:27005");
    EXPECT_THAT(Lines(sv().Records().TakeConsole()),
                ElementsAre("Client 2 (Entity 2) CONNECTS AS \"Ann\" FROM 10.0.0.3:27005",
                            "Entity #2 (Ann) SENDS MESSAGE type " + std::to_string(Type("Health")) +
                                " (\"Health\") in 1 (\"MSG_ONE\") from NULL",
                            "MESSAGE_BEGIN (MSG_ONE, Health, NULL, Entity #2 (Ann))", "WRITE_BYTE (100 [0x64])",
                            "MESSAGE_END ()",
                            "NULLENT [= Game] SENDS MESSAGE type " + std::to_string(Type("TextMsg")) +
                                " (\"TextMsg\") in 2 (\"MSG_ALL\") from NULL",
                            "MESSAGE_BEGIN (MSG_ALL, TextMsg, NULL, NULLENT [= Game])", "WRITE_BYTE (1 [0x1])",
                            "WRITE_STRING (\"#Game_connected\")", "WRITE_STRING (\"Ann\")", "MESSAGE_END ()"));
}

// The list of log lines serves twice: wrapped as alerts for the console, and bare for the host's
// log.
TEST_F(TracingTest, TheGamesLogLinesAboutPlayersAreRepeatedAndStillLogged) {
    Run("hook_alert 1");
    // Drops the host's earlier log lines, so the later comparison can ask for an exact list.
    sv().Records().TakeHostLog();
    edict_t *bob = sv().Connect("Bob", "10.0.0.2:27005");
    sv().Disconnect(bob);
    const std::vector<std::string> logged = {"\"Bob<1><STEAM_ID_LAN><>\" connected, address \"10.0.0.2:27005\"",
                                             "\"Bob<1><STEAM_ID_LAN><>\" entered the game",
                                             "\"Bob<1><STEAM_ID_LAN><>\" disconnected"};
    std::string expected;
    // The two line ends are the one that ends the game's log text and the one that the plugin
    // adds.
    for (const std::string &line : logged) expected += "ALERT MESSAGE (at_logged): " + line + "\n\n";
    EXPECT_EQ(sv().Records().TakeConsole(), expected);
    // The exact match shows that repeating an alert neither takes it from the host's log nor
    // enters it there a second time.
    EXPECT_THAT(sv().Records().TakeHostLog(), ElementsAreArray(logged));
}

TEST_F(TracingTest, SaveAndLoadGoThroughTheGameForEveryEntity) {
    edict_t *bob = sv().Connect("Bob", "10.0.0.2:27005");
    edict_t *zombie = Find("monster_zombie");
    // Level 1 includes saves and restores but not spawns or key values, so making the entities
    // again during the load adds no lines.
    Run("hook_dispatch 1");
    ASSERT_TRUE(sv().SaveGame());
    // The slots in use: the world, the one connected player and the four entities of the yard. The
    // free client slots 2 to 8 must not be saved or restored.
    const std::vector<std::pair<int, std::string>> inUse = {{0, "worldspawn"},        {1, "Bob"},
                                                            {9, "info_player_start"}, {10, "func_button"},
                                                            {11, "monster_zombie"},   {12, "item_healthkit"}};
    std::vector<std::string> saves, restores;
    for (const auto &e : inUse) {
        saves.push_back("Entity " + std::to_string(e.first) + " (\"" + e.second + "\") SAVES DATA");
        // The engine makes each entity again by its class before the game restores the rest.
        restores.push_back("Entity " + std::to_string(e.first) + " (\"" +
                           (e.first == 1 ? std::string("player") : e.second) + "\") RESTORES DATA");
    }
    EXPECT_THAT(Lines(sv().Records().TakeConsole()), ElementsAreArray(saves));

    // What changes after the save is undone by the load; what was spawned since is gone.
    const Vector vecSaved = zombie->v.origin;
    const Vector vecMoved(300, 0, 0);
    // Moves the zombie through the engine rather than by writing the field, so its linked box
    // moves along and the load has to bring that back too.
    sv().Engine().pfnSetOrigin(zombie, vecMoved.Base());
    zombie->v.health = 5.0f;
    edict_t *wall = sv().GameSpawn("func_wall", {});
    ASSERT_NE(wall, nullptr);
    // The index is noted now because the load removes the wall, after which its pointer should no
    // longer be used.
    const int iWall = sv().IndexOf(wall);
    bob->v.health = 1.0f;
    sv().Records().TakeConsole();
    ASSERT_TRUE(sv().LoadGame());
    EXPECT_THAT(Lines(sv().Records().TakeConsole()), ElementsAreArray(restores));
    EXPECT_EQ(zombie->v.origin, vecSaved);
    EXPECT_EQ(zombie->v.health, 50.0f);
    // The engine links an entity with a box one unit larger on each side, hence the subtraction. A
    // load that restored the origin without linking would leave the box at the place it was moved
    // to.
    EXPECT_EQ(zombie->v.absmin, vecSaved + zombie->v.mins - Vector(1, 1, 1));  // linked again where it stood
    EXPECT_EQ(bob->v.health, 100.0f);
    EXPECT_EQ(sv().Engine().pfnPEntityOfEntIndex(iWall), nullptr);
}

// Covers the two refusals in turn: no save at all, and a save that belongs to another map. Each
// must return false and give its own reason.
TEST_F(TracingTest, ALoadNeedsASaveOfTheRunningMap) {
    EXPECT_FALSE(sv().LoadGame());
    EXPECT_EQ(sv().Records().TakeConsole(), "load: no saved game\n");
    ASSERT_TRUE(sv().SaveGame());
    ASSERT_TRUE(sv().LoadMapText("{\n\"classname\" \"worldspawn\"\n}\n", "empty"));
    sv().Records().TakeConsole();
    EXPECT_FALSE(sv().LoadGame());
    EXPECT_EQ(sv().Records().TakeConsole(), "load: the saved game is of map yard\n");
}

// The touch is not called by hand here: moving the player onto the item and running a frame must
// be enough for the sandbox to cause it.
TEST_F(TracingTest, APlayerWhoseBoxMeetsAnItemTouchesAndPicksItUp) {
    edict_t *local = ConnectLocal("Dev");
    edict_t *item = Find("item_healthkit");
    // Noted in advance, because picking the item up removes it and the later checks need its
    // index.
    const int iItem = sv().IndexOf(item);
    // Lowered so that the gain can be seen: the kit adds 25, from 50 to 75.
    local->v.health = 50.0f;
    Run("hook_dispatch 1");
    sv().RunFrames(1);
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());  // apart, nothing touches
    const Vector vecOnItem(-64, -64, 36);
    sv().Engine().pfnSetOrigin(local, vecOnItem.Base());
    // Clears the messages from before the touch, so the next frame's two can be counted exactly.
    sv().Records().TakeMessages();
    sv().RunFrames(1);
    EXPECT_THAT(ChatTexts(),
                ElementsAre("Entity 1 (\"Dev\") TOUCHES Entity " + std::to_string(iItem) + " (\"item_healthkit\")\n"));
    EXPECT_EQ(local->v.health, 75.0f);
    // The game tells the player's HUD its new health (after the plugin's chat line).
    std::vector<sandbox::Message> sent = sv().Records().TakeMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, Type("SayText"));
    // Drops the plugin's chat line, which leaves the game's Health message at the front for the
    // checks below.
    sent.erase(sent.begin());
    EXPECT_EQ(sent[0].dest, MSG_ONE);
    EXPECT_EQ(sent[0].type, Type("Health"));
    EXPECT_EQ(sent[0].target, 1);
    ASSERT_EQ(sent[0].fields.size(), 1u);
    EXPECT_EQ(sent[0].fields[0].i, 75);
    EXPECT_EQ(sv().Engine().pfnPEntityOfEntIndex(iItem), nullptr);
    // A further frame in the same place brings no touch, as the item is gone.
    sv().RunFrames(1);
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
}

// Goes through each kind of event that can be traced, with the tracing variables left at their
// start values, and expects no trace on the console, in the chat or in the log.
TEST_F(TracingTest, WithEveryTracingVariableAtZeroNothingIsPrintedOrLogged) {
    const std::string log = TempDir() + "/q.log";
    // A log file is named on purpose. Its absence at the end then means that nothing was written,
    // not that logging was off; it also shows that setting the name alone does not create the
    // file.
    Run("logfile \"" + log + "\"");
    edict_t *local = ConnectLocal("Dev");
    sv().Connect("Bob", "10.0.0.2:27005");
    sv().RunFrames(3);
    sv().GameSay(1, "game chat\n");
    sv().GameAlert(at_warning, "careful\n");
    sv().GameSend(MakeMessage(MSG_ALL, Type("TextMsg"), {Int(Kind::Char, 0), Text("x")}));
    sv().EngineToGame().pfnUse(Find("func_button"), local);
    ASSERT_TRUE(sv().SaveGame());
    ASSERT_TRUE(sv().LoadGame());
    ASSERT_TRUE(sv().LoadMap(FixturePath("tracing/yard.map")));
    EXPECT_EQ(sv().Records().TakeConsole(), "");
    // The game's own line, and nothing of the plugin's.
    std::vector<std::string> chat;
    // Bob hears the game's chat as well, so only the lines sent to the local player are kept.
    for (const sandbox::ChatLine &line : sv().Records().TakeChat())
        if (line.client == sv().IndexOf(local)) chat.push_back(line.text);
    EXPECT_THAT(chat, ElementsAre("game chat\n"));
    EXPECT_FALSE(std::filesystem::exists(log));
}

// ---- hook_filter ----

// Each call of the game in the yard, and its line.
const char *const kFilterLines[] = {
    "Entity 11 (\"monster_zombie\") THINKS",
    "Entity 12 (\"item_healthkit\") THINKS",
    "Entity 11 (\"monster_zombie\") USES Entity 10 (\"func_button\")",
    "Entity 10 (\"func_button\") TOUCHES Entity 12 (\"item_healthkit\")",
    "Entity 10 (\"func_button\") BLOCKS Entity 9 (\"info_player_start\")",
};

// A filter and the lines that pass it, as indices into kFilterLines.
class FilterTest : public TracingTest,
                   public ::testing::WithParamInterface<std::pair<const char *, std::vector<int>>> {};

// Makes the five calls in the order of kFilterLines, so the expected lines can be picked from that
// table by index and compared in order.
TEST_P(FilterTest, TracesOnlyTheCallsOfEntitiesThatPassTheFilter) {
    const auto &[filter, passing] = GetParam();
    // Sets the variable directly, so that tabs, leading blanks and empty values reach it unchanged
    // instead of going through the console's parsing.
    sv().SetCvar("hook_filter", filter);
    Run("hook_dispatch 2");
    edict_t *zombie = Find("monster_zombie"), *kit = Find("item_healthkit"), *button = Find("func_button");
    Game().pfnThink(zombie);
    Game().pfnThink(kit);
    Game().pfnUse(button, zombie);
    Game().pfnTouch(kit, button);
    Game().pfnBlocked(Find("info_player_start"), button);
    std::vector<std::string> expected;
    for (int i : passing) expected.push_back(kFilterLines[i]);
    EXPECT_THAT(Lines(sv().Records().TakeConsole()), ElementsAreArray(expected));
}

INSTANTIATE_TEST_SUITE_P(
    Words, FilterTest,
    ::testing::Values(std::make_pair("", std::vector<int>{0, 1, 2, 3, 4}),
                      std::make_pair("   ", std::vector<int>{0, 1, 2, 3, 4}),              // blanks only: no word
                      std::make_pair("zombie", std::vector<int>{0, 2}),                    // the acting entity
                      std::make_pair("button", std::vector<int>{2, 3, 4}),                 // acted on, then acting
                      std::make_pair("#12", std::vector<int>{1, 3}),                       // the index, acted on
                      std::make_pair("#011", std::vector<int>{0, 2}),                      // digits, not text
                      std::make_pair("#1", std::vector<int>{}),                            // not a prefix of an index
                      std::make_pair("\tmonster_ \t#9 ", std::vector<int>{0, 2, 4}),       // several words
                      std::make_pair("item_health button", std::vector<int>{1, 2, 3, 4}),  // both entities' words
                      std::make_pair("Zombie", std::vector<int>{}),                        // case counts
                      std::make_pair("# #x #12x", std::vector<int>{}),                     // no index: class text
                      std::make_pair("nomatch", std::vector<int>{})),
    [](const auto &info) { return "Case" + std::to_string(info.index); });

// Key values and spawns pass the same test; message, alert and connection lines pass untested.
TEST_F(TracingTest, TheFilterAppliesToKeyValuesAndSpawnsButNotToMessagesAlertsOrConnections) {
    Run("hook_dispatch 2; hook_network 1; hook_alert 1; hook_filter zombie");
    // Spawned first, so that if the filter let it through its lines would come before the zombie's
    // and fail the check of the first line.
    ASSERT_NE(sv().GameSpawn("item_healthkit", {{"origin", "0 0 16"}}), nullptr);
    edict_t *zombie = sv().GameSpawn("monster_zombie", {{"origin", "0 0 16"}});
    ASSERT_NE(zombie, nullptr);
    sv().Connect("Bob", "10.0.0.7:27005");
    sv().GameSay(0, "hello");
    sv().GameAlert(at_console, "careful");
    const std::vector<std::string> lines = Lines(sv().Records().TakeConsole());
    // The two lines read by index below must exist.
    ASSERT_GE(lines.size(), 2u);
    // The first line is already the zombie's key, so the kit's key and spawn were held back.
    EXPECT_EQ(lines[0], "Entity " + Index(zombie) +
                            " (\"monster_zombie\") SETS KEY \"origin\" TO VALUE \"0 0 16\" FOR Classname "
                            "\"monster_zombie\"");
    EXPECT_EQ(lines[1], "Entity " + Index(zombie) + " (\"monster_zombie\") SPAWNS");
    EXPECT_THAT(lines, ::testing::Contains("Client 1 (Entity 1) CONNECTS AS \"Bob\" FROM 10.0.0.7:27005"));
    EXPECT_THAT(lines, ::testing::Contains(HasSubstr("SENDS MESSAGE")));
    // The alert was the last event caused, and it passes although its text does not contain the
    // filter's word.
    EXPECT_EQ(lines.back(), "ALERT MESSAGE (at_console): careful");
    for (const std::string &line : lines) EXPECT_THAT(line, ::testing::Not(HasSubstr("item_healthkit")));
}

// ---- godmode and noclipmode ----

struct SwitchCase {
    const char *before;  // the variable's text
    // An empty text means that the command is given without an argument.
    const char *argument;
    const char *shown;  // "ON", "OFF", or "usage" for the usage line
    // Compared as text, so it also checks that the variable is set to a plain "1" or "0", and that
    // the usage case leaves it untouched.
    const char *after;
};
void PrintTo(const SwitchCase &c, std::ostream *os) { *os << c.before << " [" << c.argument << "]"; }

class SwitchTest : public TracingTest, public ::testing::WithParamInterface<SwitchCase> {};

// Both commands follow one rule, so each case is run on both, each with its own variable and
// wording.
TEST_P(SwitchTest, TurnsOverOrSetsTheVariableAndPrintsTheNewState) {
    const SwitchCase &c = GetParam();
    const struct {
        const char *command, *variable, *state;
    } switches[] = {{"godmode", "iaintnocheater", "god mode"}, {"noclipmode", "iaintnobirdie", "noclip"}};
    for (const auto &s : switches) {
        sv().SetCvar(s.variable, c.before);
        // The blank is added only when an argument follows: "godmode" alone, but "godmode 1".
        const std::string line = std::string(s.command) + (c.argument[0] ? " " : "") + c.argument;
        const bool usage = std::strcmp(c.shown, "usage") == 0;
        EXPECT_EQ(Run(line), usage ? "Usage: \"" + std::string(s.command) + " [0 or 1]\"\n"
                                   : std::string(s.state) + " " + c.shown + "\n")
            << line;
        EXPECT_STREQ(sv().FindCvar(s.variable)->string, c.after) << line;
    }
}

// Without an argument the command turns the state over, and on means above 0: 0.5 goes to "0" and
// -1 goes to "1". With an argument only the exact texts "0" and "1" are taken, so even "01" gives
// the usage line.
INSTANTIATE_TEST_SUITE_P(Values, SwitchTest,
                         ::testing::Values(SwitchCase{"0", "", "ON", "1"}, SwitchCase{"1", "", "OFF", "0"},
                                           SwitchCase{"0.5", "", "OFF", "0"}, SwitchCase{"-1", "", "ON", "1"},
                                           SwitchCase{"0", "1", "ON", "1"}, SwitchCase{"1", "1", "ON", "1"},
                                           SwitchCase{"1", "0", "OFF", "0"}, SwitchCase{"0", "0", "OFF", "0"},
                                           SwitchCase{"0", "2", "usage", "0"}, SwitchCase{"1", "on", "usage", "1"},
                                           SwitchCase{"0", "01", "usage", "0"}));

// The commands switch the variables, which act at the next frame; without a local client they
// are switched all the same and wait for one.
TEST_F(TracingTest, GodmodeAndNoclipmodeTakeEffectAtTheNextFrame) {
    // Run before anyone has connected, so the replies cannot depend on a player being there.
    EXPECT_EQ(Run("godmode 1; noclipmode"), "god mode ON\nnoclip ON\n");
    edict_t *local = ConnectLocal();
    // Drops the chat of the join; the replies of the commands further down are read from the
    // console, which is where they go even with a local player in the game.
    sv().Records().TakeChat();
    sv().RunFrames(1);
    EXPECT_EQ(local->v.takedamage, static_cast<float>(DAMAGE_NO));
    EXPECT_EQ(local->v.movetype, MOVETYPE_NOCLIP);
    EXPECT_EQ(Run("godmode; noclipmode"), "god mode OFF\nnoclip OFF\n");
    sv().RunFrames(1);
    // Switching off does not bring back the old values but sets those of a living player:
    // DAMAGE_AIM, and MOVETYPE_STEP as the way out of no-clip, as in the cases of ToggleTest.
    EXPECT_EQ(local->v.takedamage, static_cast<float>(DAMAGE_AIM));
    EXPECT_EQ(local->v.movetype, MOVETYPE_STEP);
}

}  // namespace
}  // namespace tests
