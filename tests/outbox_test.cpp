// The local player's outbox: the plugin's chat lines and beams stay within 1000 bytes of each
// packet, whatever else happens in the frame; what waits goes out in order at the following
// frames; what finds the queue full is reported, never lost silently.
#include <gmock/gmock.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

constexpr int kBudget = 1000;  // the plugin's bytes in any one packet
constexpr int kBeamBytes = 26;

// An open world: nothing between the player, at the origin facing +x, and what lies ahead.
const char kOpenWorld[] =
    "{\n\"classname\" \"worldspawn\"\n}\n"
    "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 36\"\n}\n";

class OutboxTest : public SandboxTest {
protected:
    edict_t *local = nullptr;

    // The open world with `count` monsters ahead of the local player, in rows of ten, in plain
    // view and within 2000 units.
    void StartWithMonsters(int count, int maxEntities = 512) {
        options.maxEntities = maxEntities;
        Start(false);
        std::string map = kOpenWorld;
        for (int i = 0; i < count; ++i)
            map += "{\n\"classname\" \"monster_grunt\"\n\"origin\" \"" + std::to_string(600 + 64 * (i / 10)) + " " +
                   std::to_string(-288 + 64 * (i % 10)) + " 0\"\n}\n";
        ASSERT_TRUE(sv().LoadMapText(map, "open")) << sv().TakeConsole();
        local = ConnectLocal();
        ASSERT_NE(local, nullptr);
        local->v.angles = Vector(0, 0, 0);
        sv().TakeConsole();
        sv().TakeBeams();
        sv().TakePackets();
    }

    // The plugin's bytes in each packet to the local player (the game sends it nothing here).
    std::vector<int> LocalPackets() {
        std::vector<int> bytes;
        for (const sandbox::Packet &p : sv().TakePackets())
            if (p.client == sv().IndexOf(local)) bytes.push_back(p.datagramBytes);
        return bytes;
    }

    // The entities a listing printed, in its order: each line that begins with an index.
    std::vector<edict_t *> Listed(const std::string &console) {
        std::vector<edict_t *> out;
        for (const std::string &line : Lines(console)) {
            size_t digits = 0;
            while (digits < line.size() && std::isdigit(static_cast<unsigned char>(line[digits]))) ++digits;
            if (digits > 0 && digits < line.size() && line[digits] == ' ')
                out.push_back(sv().Edict(std::stoi(line.substr(0, digits))));
        }
        return out;
    }
};

struct MarkCase {
    const char *command;
    int monsters;
};
void PrintTo(const MarkCase &c, std::ostream *os) { *os << c.command << " among " << c.monsters; }

class MarkingTest : public OutboxTest, public ::testing::WithParamInterface<MarkCase> {};

// Every beam arrives, in the order drawn, never more than the budget in one packet, within the
// frames that at least 800 bytes a frame imply.
TEST_P(MarkingTest, EveryBeamArrivesInOrderWithinTheBudget) {
    StartWithMonsters(GetParam().monsters);
    const std::string console = Run(GetParam().command);
    const std::vector<edict_t *> listed = Listed(console);
    ASSERT_GE(listed.size(), static_cast<size_t>(GetParam().monsters));
    const int frames = Deliver() - 1;  // the last frame brought nothing
    const std::vector<sandbox::Beam> beams = sv().TakeBeams();

    // Each listed entity's twelve edges, from its minimum corner first; a player's eye beam after.
    size_t at = 0;
    for (edict_t *e : listed) {
        ASSERT_LT(at, beams.size());
        EXPECT_EQ(beams[at].start, e->v.absmin) << "entity " << sv().IndexOf(e);
        at += 12;
        if (std::string(sv().String(e->v.classname)) == "player") {
            EXPECT_EQ(beams[at].red, 255);
            ++at;
        }
    }
    EXPECT_EQ(at, beams.size());

    const std::vector<int> packets = LocalPackets();
    int total = 0;
    for (int bytes : packets) {
        EXPECT_LE(bytes, kBudget);
        total += bytes;
    }
    EXPECT_EQ(total, static_cast<int>(beams.size()) * kBeamBytes);
    EXPECT_LE(frames, static_cast<int>(std::ceil(total / 800.0)) + 1);
    EXPECT_THAT(sv().Faults(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, MarkingTest,
                         ::testing::Values(MarkCase{"asearch 2000", 200}, MarkCase{"listent monster_grunt", 100}));

// A frame in the engine's order: the command buffer, StartFrame, thinks, then the packet, which
// carries what the command sent.
TEST_F(OutboxTest, AFrameRunsTheCommandBufferBeforeStartFrameAndSendsThePacketLast) {
    StartWithMonsters(1);
    sv().QueueCommand("iaintnocheater 1");
    sv().QueueCommand("traceline");
    EXPECT_NE(local->v.takedamage, DAMAGE_NO);
    sv().RunFrames(1);
    EXPECT_EQ(local->v.takedamage, DAMAGE_NO);  // the frame's own StartFrame saw the new value
    EXPECT_THAT(LocalPackets(), ElementsAre(kBeamBytes));
    EXPECT_EQ(sv().TakeBeams().size(), 1u);
}

// The game's own 3000 bytes to the local player in every frame leave room for the plugin's
// budget: no packet reaches the datagram's 4000 bytes.
TEST_F(OutboxTest, TheGamesOwnMessagesAndThePluginsShareThePacket) {
    StartWithMonsters(200);
    sandbox::Message chat;
    chat.dest = MSG_ONE_UNRELIABLE;
    chat.type = sv().UserMsgId("SayText");
    chat.target = sv().IndexOf(local);
    chat.fields.push_back({sandbox::MessageField::Byte, 0, 0.0f, ""});
    chat.fields.push_back({sandbox::MessageField::String, 0, 0.0f, std::string(146, 'g')});  // 150 on the wire
    auto gameSends = [&] {
        for (int i = 0; i < 20; ++i) sv().GameSend(chat);
    };
    sv().Exec("asearch 2000");
    gameSends();
    for (int frame = 0; frame < 80; ++frame) {
        sv().RunFrames(1);
        gameSends();
    }
    const std::vector<int> packets = LocalPackets();
    ASSERT_EQ(packets.size(), 80u);
    for (int bytes : packets) EXPECT_LT(bytes, sandbox::kDatagramSize);
    EXPECT_EQ(packets.back(), 3000);  // the plugin's beams have all gone out
    EXPECT_EQ(sv().TakeBeams().size(), 202u * 12u + 1u);
    EXPECT_THAT(sv().Faults(), IsEmpty());
}

// A chat line made while beams wait goes out after them; one made while nothing waits, at once.
TEST_F(OutboxTest, AChatLineNeverOvertakesTheBeamsQueuedBeforeIt) {
    StartWithMonsters(20);
    Run("hook_alert 1");
    std::vector<std::string> events;
    sv().onBeam = [&](const sandbox::Beam &) {
        if (events.empty() || events.back() != "beams") events.push_back("beams");
    };
    sv().onChat = [&](const sandbox::ChatLine &line) { events.push_back(line.text); };
    sv().Exec("asearch 2000");
    sv().GameAlert(at_notice, "after the search");
    Deliver();
    sv().GameAlert(at_notice, "when nothing waits");
    EXPECT_THAT(events, ElementsAre("beams", "ALERT MESSAGE (at_notice): after the search\n",
                                    "ALERT MESSAGE (at_notice): when nothing waits\n"));
    sv().onBeam = nullptr;
    sv().onChat = nullptr;
}

// hook_dispatch 2 with 500 monsters thinking: far more chat than a packet carries. Each line
// reaches the player's chat (in the order made) or the server console exactly once; the log has
// them all as HUD lines, and no packet passes the budget.
TEST_F(OutboxTest, AFloodOfTracedLinesIsDeliveredOrPrintedExactlyOnce) {
    StartWithMonsters(500, 1024);
    const std::string log = TempDir() + "/trace.log";
    Run("logfile \"" + log + "\"");
    Run("hook_dispatch 2");
    sv().RunFrames(10);
    sv().Exec("hook_dispatch 0");
    Deliver();

    std::vector<std::string> logged;
    for (const std::string &line : Lines(ReadTextFile(log)))
        if (line.rfind("QUORBEX (HUD): ", 0) == 0) logged.push_back(line.substr(15) + "\n");
    EXPECT_EQ(logged.size(), 500u * 10u);

    std::vector<std::string> shown, reports;
    for (const sandbox::ChatLine &line : sv().TakeChat()) shown.push_back(line.text);
    const size_t chatLines = shown.size();
    // The chat keeps the order the lines were made in: it is a subsequence of the log.
    size_t next = 0;
    for (const std::string &line : shown) {
        while (next < logged.size() && logged[next] != line) ++next;
        ASSERT_LT(next++, logged.size()) << "chat line out of order: " << line;
    }
    for (const std::string &line : Lines(sv().TakeConsole())) {
        if (line.rfind("Quorbex: ", 0) == 0)
            reports.push_back(line);
        else if (line.rfind("Entity ", 0) == 0)
            shown.push_back(line + "\n");
    }
    std::vector<std::string> sortedShown = shown, sortedLogged = logged;
    std::sort(sortedShown.begin(), sortedShown.end());
    std::sort(sortedLogged.begin(), sortedLogged.end());
    EXPECT_EQ(sortedShown.size(), sortedLogged.size());
    EXPECT_TRUE(sortedShown == sortedLogged) << "a line was lost or shown twice";
    // The reports count the lines printed in the chat's place.
    EXPECT_THAT(reports, Not(IsEmpty()));
    size_t reported = 0;
    for (const std::string &report : reports) {
        EXPECT_THAT(report, ::testing::EndsWith(" went to the console (the chat queue was full)"));
        reported += std::stoul(report.substr(9));
    }
    EXPECT_EQ(reported, shown.size() - chatLines);
    for (int bytes : LocalPackets()) EXPECT_LE(bytes, kBudget);
    EXPECT_THAT(sv().Faults(), IsEmpty());
}

// A full queue: what does not fit is counted, or printed, and each run reported once at the
// next frame.
TEST_F(OutboxTest, AFullQueueReportsWhatWentToTheConsoleAndWhatWasNotSent) {
    StartWithMonsters(200);
    // Seven searches: 7 x 2425 beams, 16384 of them can wait after the first 7 sent at once.
    for (int i = 0; i < 7; ++i) Run("asearch 2000");
    Run("hook_alert 1");
    for (int i = 0; i < 600; ++i) sv().GameAlert(at_notice, "alert " + std::to_string(i));
    const std::string printed = sv().TakeConsole();
    // 512 lines wait; the rest are printed in their place.
    EXPECT_THAT(printed, Not(HasSubstr("alert 511\n")));
    EXPECT_THAT(printed, HasSubstr("ALERT MESSAGE (at_notice): alert 512\nALERT MESSAGE (at_notice): alert 513\n"));
    EXPECT_THAT(printed, HasSubstr("alert 599\n"));
    sv().RunFrames(1);
    EXPECT_EQ(sv().TakeConsole(),
              "Quorbex: 88 chat lines went to the console (the chat queue was full)\n"
              "Quorbex: 584 beams were not sent (the beam queue was full)\n");
    sv().RunFrames(1);
    EXPECT_EQ(sv().TakeConsole(), "");  // reported once
    EXPECT_THAT(sv().Faults(), IsEmpty());
}

// When the local client leaves, or the map changes, what waits is dropped unsent, and said so;
// nothing is sent to a client that is gone, nor to the next one.
TEST_F(OutboxTest, LeavingOrChangingTheMapEmptiesTheQueueWithoutSending) {
    StartWithMonsters(200);
    Run("asearch 2000");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "waiting");
    Run("hook_alert 0");
    sv().TakeBeams();
    sv().TakeChat();
    sv().Disconnect(local);
    EXPECT_THAT(sv().TakeConsole(),
                HasSubstr("Quorbex: 1 chat line and 2418 beams were not sent (the local client left)\n"));
    sv().RunFrames(3);
    local = ConnectLocal("Again");
    sv().RunFrames(3);
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
    EXPECT_THAT(sv().TakeChat(), IsEmpty());

    Run("asearch 2000");
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    EXPECT_THAT(sv().TakeConsole(), HasSubstr("Quorbex: 2418 beams were not sent (the map changed)\n"));
    sv().TakeBeams();
    sv().RunFrames(3);
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
    EXPECT_THAT(sv().Faults(), IsEmpty());
}

// A map change drops what waits from the old map before the new map's first line: the world's
// key values and its spawn, traced into the chat, reach it, and the report counts only what the
// old map left.
TEST_F(OutboxTest, AMapChangeDropsOnlyWhatTheOldMapLeft) {
    StartWithMonsters(200);
    Run("asearch 2000");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "old map");
    Run("hook_alert 0; hook_dispatch 2");
    sv().TakeBeams();
    sv().TakeChat();
    ASSERT_TRUE(sv().LoadMapText("{\n\"wad\" \"quorbex.wad\"\n\"classname\" \"worldspawn\"\n}\n", "open"));
    const std::vector<std::string> console = Lines(sv().TakeConsole());
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.front(), "Quorbex: 1 chat line and 2418 beams were not sent (the map changed)");
    Deliver();
    std::vector<std::string> chat;
    for (const sandbox::ChatLine &line : sv().TakeChat()) chat.push_back(line.text);
    ASSERT_GE(chat.size(), 2u);
    EXPECT_EQ(chat[0], "Entity 0 (\"\") SETS KEY \"wad\" TO VALUE \"quorbex.wad\" FOR Classname \"(null)\"\n");
    EXPECT_EQ(chat[1], "Entity 0 (\"worldspawn\") SPAWNS\n");
    EXPECT_THAT(sv().TakeBeams(), IsEmpty());
}

// A line cut into several messages may be half sent when the map changes: the report counts
// the pieces that were not sent, and the lines behind it as lines.
TEST_F(OutboxTest, AHalfSentLineIsCountedByItsPieces) {
    StartWithMonsters(0);
    Run("hook_alert 1");
    const std::string text(990, 'x');  // with its head and line end, six messages of at most 190
    sv().GameAlert(at_notice, text);
    sv().GameAlert(at_notice, "behind it");
    sv().TakeChat();
    size_t received = 0;
    for (int frame = 0; frame < 10 && received == 0; ++frame) {
        sv().RunFrames(1);
        received = sv().TakeChat().size();
    }
    ASSERT_GT(received, 0u);
    ASSERT_LT(received, 6u) << "the line went out whole in one frame";
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    const std::string left = std::to_string(6 - received);
    EXPECT_THAT(sv().TakeConsole(), HasSubstr("Quorbex: " + left +
                                              " of the 6 pieces of a chat line and 1 chat line were not sent "
                                              "(the map changed)\n"));
    // Alone, a single piece left is one thing (the new map's own alert lines sent first).
    Deliver();
    sv().GameAlert(at_notice, text);
    sv().TakeChat();
    received = 0;
    for (int frame = 0; frame < 10 && received == 0; ++frame) {
        sv().RunFrames(1);
        received = sv().TakeChat().size();
    }
    ASSERT_GT(received, 0u);
    ASSERT_LT(received, 6u);
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    const size_t stillLeft = 6 - received;
    EXPECT_THAT(sv().TakeConsole(),
                HasSubstr("Quorbex: " + std::to_string(stillLeft) + " of the 6 pieces of a chat line " +
                          (stillLeft == 1 ? "was" : "were") + " not sent (the map changed)\n"));
}

// An unload takes what waits with the library, and says so as a map change does.
TEST_F(OutboxTest, AnUnloadReportsWhatWasNotSent) {
    StartWithMonsters(200);
    Run("asearch 2000");
    sv().TakeConsole();
    ASSERT_TRUE(sv().UnloadPlugin(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(sv().TakeConsole(), "Quorbex: 2418 beams were not sent (the plugin was unloaded)\n");
}

}  // namespace
}  // namespace tests
