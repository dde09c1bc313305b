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

// An open world: nothing between the player, at the origin facing +x, and what lies ahead; a
// floor for it to stand on, so that its commands leave it where it is.
const char kOpenWorld[] =
    "{\n\"classname\" \"worldspawn\"\n"
    "{\n( -4096 -4096 -16 ) ( -4096 -4095 -16 ) ( -4096 -4096 -15 ) FLOOR 0 0 0 1 1\n"
    "( 4096 4096 0 ) ( 4096 4096 1 ) ( 4096 4097 0 ) FLOOR 0 0 0 1 1\n"
    "( -4096 -4096 -16 ) ( -4096 -4096 -15 ) ( -4095 -4096 -16 ) FLOOR 0 0 0 1 1\n"
    "( 4096 4096 0 ) ( 4097 4096 0 ) ( 4096 4096 1 ) FLOOR 0 0 0 1 1\n"
    "( -4096 -4096 -16 ) ( -4095 -4096 -16 ) ( -4096 -4095 -16 ) FLOOR 0 0 0 1 1\n"
    "( 4096 4096 0 ) ( 4096 4097 0 ) ( 4097 4096 0 ) FLOOR 0 0 0 1 1\n}\n}\n"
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
        ASSERT_TRUE(sv().LoadMapText(map, "open")) << sv().Records().TakeConsole();
        local = ConnectLocal();
        ASSERT_NE(local, nullptr);
        local->v.angles = Vector(0, 0, 0);
        sv().Records().TakeConsole();
        sv().Records().TakeBeams();
        sv().Records().TakePackets();
    }

    // The plugin's bytes in each packet to the local player (the game sends it nothing here).
    std::vector<int> LocalPackets() {
        std::vector<int> bytes;
        for (const sandbox::Packet &p : sv().Records().TakePackets())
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
    const int frames = Deliver() - 2;  // the last two frames brought nothing
    const std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();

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
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Commands, MarkingTest,
                         ::testing::Values(MarkCase{"asearch 2000", 200}, MarkCase{"listent monster_grunt", 100}));

// How the local player is connected and paced, for a delivery.
struct PaceCase {
    const char *name;
    const char *address;  // "loopback", or the game on the server's own machine
    int updateRate;       // userinfo cl_updaterate (a real client's 20 at connect)
    double ticrate;       // the server's frames a second
    int rate;             // userinfo rate
    bool lan;             // sv_lan 1: the engine paces the client at sv_lan_rate (20000)
    int entityBytes;      // client data and entity updates in each packet
};
enum class Work { Asearch, Thinks };
struct DeliveryCase {
    PaceCase pace;
    Work work;
};
void PrintTo(const DeliveryCase &c, std::ostream *os) {
    *os << c.pace.name << (c.work == Work::Asearch ? ", asearch among 200" : ", 300 thinking");
}
std::string DeliveryName(const ::testing::TestParamInfo<DeliveryCase> &info) {
    return std::string(info.param.pace.name) + (info.param.work == Work::Asearch ? "_Asearch200" : "_Thinks300");
}

class PacedOutboxTest : public OutboxTest {
protected:
    PaceCase pace{};
    double halfRate = 0;  // of the rate the engine computes for the player; 0 for loopback

    // The open world with `monsters` ahead of the local player, connected and paced as given,
    // its first packets gone.
    void StartPaced(const PaceCase &c, int monsters) {
        pace = c;
        options.maxEntities = 512;
        Start(false);
        sv().SetTicrate(c.ticrate);
        if (c.lan) Run("sv_lan 1");
        std::string map = kOpenWorld;
        for (int i = 0; i < monsters; ++i)
            map += "{\n\"classname\" \"monster_grunt\"\n\"origin\" \"" + std::to_string(600 + 64 * (i / 10)) + " " +
                   std::to_string(-288 + 64 * (i % 10)) + " 0\"\n}\n";
        ASSERT_TRUE(sv().LoadMapText(map, "open")) << sv().Records().TakeConsole();
        local = sv().Connect("Dev", c.address);
        ASSERT_NE(local, nullptr);
        local->v.angles = Vector(0, 0, 0);
        const int client = sv().IndexOf(local);
        SetPlayerInfo(c.updateRate, c.rate);
        sv().SetEntityBytes(client, c.entityBytes);
        halfRate = std::string(c.address) == "loopback" ? 0.0 : sv().Rate(client) / 2;
        sv().RunFrames(static_cast<int>(c.ticrate));  // a second: the join messages have gone
        sv().Records().TakeConsole();
        sv().Records().TakeBeams();
        sv().Records().TakeChat();
        sv().Records().TakePackets();
    }

    void SetPlayerInfo(int updateRate, int rate) {
        sv().SetUserInfo(sv().IndexOf(local), "cl_updaterate", std::to_string(updateRate));
        sv().SetUserInfo(sv().IndexOf(local), "rate", std::to_string(rate));
    }

    // Runs frames until a second and a half of server time brings no chat line and no beam;
    // gives the packets to the local player meanwhile.
    std::vector<sandbox::Packet> DeliverPaced(double maxSeconds = 120) {
        std::vector<sandbox::Packet> packets;
        const int quietFrames = static_cast<int>(1.5 * pace.ticrate),
                  maxFrames = static_cast<int>(maxSeconds * pace.ticrate);
        for (int frames = 0, quiet = 0; quiet < quietFrames; ++frames, ++quiet) {
            if (frames == maxFrames) {
                ADD_FAILURE() << "the plugin still sent after " << maxSeconds << " s";
                break;
            }
            const size_t before = sv().Records().Chat().Total() + sv().Records().Beams().Total();
            sv().RunFrames(1);
            if (sv().Records().Chat().Total() + sv().Records().Beams().Total() != before) quiet = 0;
            for (const sandbox::Packet &p : sv().Records().TakePackets())
                if (p.client == sv().IndexOf(local)) packets.push_back(p);
        }
        return packets;
    }

    // No packet carries more than the budget of the plugin's bytes nor overflows; over every run
    // of packets the plugin's bytes stay within half the client's rate times the time they span,
    // and one packet's budget (the share a client at rest has saved).
    void ExpectWithinBudgetAndShare(const std::vector<sandbox::Packet> &packets, double since) {
        std::vector<double> sum{0};
        std::vector<double> time{since};
        for (const sandbox::Packet &p : packets) {
            EXPECT_LE(p.pluginBytes, kBudget) << "frame " << p.frame;
            EXPECT_LE(p.bytes - p.reliableBytes, sandbox::kPacketSize) << "frame " << p.frame;
            EXPECT_FALSE(p.datagramDropped || p.datagramLeftOut) << "frame " << p.frame;
            sum.push_back(sum.back() + p.pluginBytes);
            time.push_back(p.time);
        }
        if (halfRate == 0) return;
        for (size_t j = 1; j < sum.size(); ++j)
            for (size_t i = 0; i < j; ++i)
                // The plugin's clock is the game's (a float), the packets' the engine's: a
                // hundredth of a percent between them.
                ASSERT_LE(sum[j] - sum[i], halfRate * (time[j] - time[i]) * 1.0001 + kBudget)
                    << "packets " << i << " to " << j;
    }
};

class PacedDeliveryTest : public PacedOutboxTest, public ::testing::WithParamInterface<DeliveryCase> {};

// Every beam of an asearch among 200 monsters, or every line of hook_dispatch 2 while 300 think,
// reaches the player in order, none on the console, within the budget of each packet and the
// share of the client's rate, with no datagram or packet overflow; no slower than the engine
// lets the share go.
TEST_P(PacedDeliveryTest, EveryBeamAndLineArrivesInOrderWithinThePacketAndTheRate) {
    const DeliveryCase &c = GetParam();
    StartPaced(c.pace, c.work == Work::Asearch ? 200 : 300);
    const double start = sv().NetworkTime();
    const std::string log = TempDir() + "/trace.log";
    std::string console;
    if (c.work == Work::Asearch) {
        console = Run("asearch 2000");
    } else {
        Run("logfile \"" + log + "\"");
        // Until every monster has thought once (they think together, every tenth of a second).
        sv().Exec("hook_dispatch 2");
        for (int frame = 0; frame < c.pace.ticrate && Lines(ReadTextFile(log)).size() < 300; ++frame) sv().RunFrames(1);
        sv().Exec("hook_dispatch 0");
    }
    const std::vector<sandbox::Packet> packets = DeliverPaced();
    int bytes = 0;
    double last = start;  // the last packet that carried the plugin's bytes
    for (const sandbox::Packet &p : packets) {
        bytes += p.pluginBytes;
        if (p.pluginBytes > 0) last = p.time;
    }

    if (c.work == Work::Asearch) {
        const std::vector<edict_t *> listed = Listed(console);
        ASSERT_EQ(listed.size(), 202u);
        const std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
        ASSERT_EQ(beams.size(), 202u * 12 + 1);
        size_t at = 0;
        for (edict_t *e : listed) {
            EXPECT_EQ(beams[at].start, e->v.absmin) << "entity " << sv().IndexOf(e);
            at += std::string(sv().String(e->v.classname)) == "player" ? 13 : 12;
        }
        EXPECT_EQ(bytes, static_cast<int>(beams.size()) * kBeamBytes);
    } else {
        std::vector<std::string> logged, shown;
        for (const std::string &line : Lines(ReadTextFile(log)))
            if (line.rfind("QUORBEX (HUD): ", 0) == 0) logged.push_back(line.substr(15) + "\n");
        EXPECT_GE(logged.size(), 300u);
        for (const sandbox::ChatLine &line : sv().Records().TakeChat()) shown.push_back(line.text);
        EXPECT_TRUE(shown == logged) << shown.size() << " lines shown of " << logged.size();
        EXPECT_THAT(sv().Records().TakeConsole(), Not(HasSubstr("Quorbex: ")));
    }
    ExpectWithinBudgetAndShare(packets, start);
    // The share, or the budget of each packet the engine sends, binds; the choked frames hold it.
    const double interval = sv().UpdateInterval(sv().IndexOf(local));
    const double perSecond = halfRate > 0 ? std::min(halfRate, kBudget / interval) : kBudget * c.pace.ticrate;
    EXPECT_LE(last - start, 1.5 * bytes / perSecond + 1.0) << bytes << " bytes";
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

constexpr PaceCase kLoopback{"Loopback", "loopback", 20, 100, 30000, false, 0};
constexpr PaceCase kPaces[] = {
    kLoopback,
    {"Local20At100", "127.0.0.1", 20, 100, 30000, false, 0},
    {"Local30At100", "127.0.0.1", 30, 100, 30000, false, 0},
    {"Local100At100", "127.0.0.1", 100, 100, 30000, false, 0},
    {"Local20At1000", "127.0.0.1", 20, 1000, 30000, false, 0},
    {"Local30At1000", "127.0.0.1", 30, 1000, 30000, false, 0},
    {"Local100At1000", "127.0.0.1", 100, 1000, 30000, false, 0},
    {"Rate2500", "127.0.0.1", 20, 100, 2500, false, 0},
    {"Rate25000", "127.0.0.1", 20, 100, 25000, false, 0},
    {"Rate100000", "127.0.0.1", 100, 100, 100000, false, 0},
    {"Lan", "127.0.0.1", 20, 100, 30000, true, 0},
    {"Crowded20At100", "127.0.0.1", 20, 100, 30000, false, 1500},
    {"Crowded20At1000", "127.0.0.1", 20, 1000, 30000, false, 1500},
    {"CrowdedLan20At1000", "127.0.0.1", 20, 1000, 30000, true, 1500},
};

std::vector<DeliveryCase> DeliveryCases() {
    std::vector<DeliveryCase> cases;
    for (const PaceCase &pace : kPaces)
        for (Work work : {Work::Asearch, Work::Thinks}) cases.push_back({pace, work});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Paces, PacedDeliveryTest, ::testing::ValuesIn(DeliveryCases()), DeliveryName);

// The loopback player keeps a packet every frame and its throughput: a packet's budget a frame,
// 38 beams, so the asearch's 2425 beams take 64 packets, the first in the command's own frame.
TEST_F(PacedOutboxTest, ALoopbackPlayerKeepsABudgetEveryFrame) {
    StartPaced(kLoopback, 200);
    sv().QueueCommand("asearch 2000");
    const std::vector<sandbox::Packet> packets = DeliverPaced();
    std::vector<int> carried;
    for (const sandbox::Packet &p : packets)
        if (p.pluginBytes > 0) carried.push_back(p.pluginBytes);
    ASSERT_EQ(carried.size(), 64u);
    for (size_t i = 0; i + 1 < carried.size(); ++i) EXPECT_EQ(carried[i], 38 * kBeamBytes) << "packet " << i;
    EXPECT_EQ(packets[63].frame - packets[0].frame, 63);
}

// A player that changes its rate or its update rate in the middle of a delivery: what follows
// keeps to the new share and the new packets, and every beam arrives in order.
TEST_F(PacedOutboxTest, AChangedRateOrUpdateRateTakesEffectInTheMiddleOfADelivery) {
    StartPaced({"Fast", "127.0.0.1", 100, 100, 100000, false, 0}, 200);
    Run("sv_maxupdaterate 100");  // a packet every frame
    const std::string console = Run("asearch 2000");
    std::vector<sandbox::Packet> fast;
    for (int frame = 0; frame < 50; ++frame) {
        sv().RunFrames(1);
        for (const sandbox::Packet &p : sv().Records().TakePackets()) fast.push_back(p);
    }
    int fastBytes = 0;
    for (const sandbox::Packet &p : fast) fastBytes += p.pluginBytes;
    ExpectWithinBudgetAndShare(fast, fast.front().time - 0.01);
    EXPECT_GT(fastBytes, 0.9 * halfRate * 0.5);  // half of 100000 a second: 500 bytes a frame

    const double changed = sv().NetworkTime();
    SetPlayerInfo(10, 2500);
    halfRate = sv().Rate(sv().IndexOf(local)) / 2;
    const std::vector<sandbox::Packet> slow = DeliverPaced();
    for (size_t i = 1; i < slow.size(); ++i) EXPECT_GE(slow[i].frame - slow[i - 1].frame, 10);
    ExpectWithinBudgetAndShare(slow, changed);
    // Slow as the share: 1250 bytes a second for the rest (and the share saved at the change).
    int slowBytes = 0;
    for (const sandbox::Packet &p : slow) slowBytes += p.pluginBytes;
    EXPECT_EQ(fastBytes + slowBytes, 2425 * kBeamBytes);
    EXPECT_GE(slow.back().time - changed, (slowBytes - kBudget) / 1250.0);

    const std::vector<edict_t *> listed = Listed(console);
    const std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 2425u);
    size_t at = 0;
    for (edict_t *e : listed) {
        EXPECT_EQ(beams[at].start, e->v.absmin);
        at += std::string(sv().String(e->v.classname)) == "player" ? 13 : 12;
    }
}

// A bot as the "local player" (a bot plugin's "127.0.0.1") gets no packets, so its
// UpdateClientData is never seen: the outbox keeps its StartFrame windows (7 beams at once, 31
// at the next frame's start, 38 at each after) and empties as before.
TEST_F(OutboxTest, ABotAsTheLocalPlayerKeepsTheWindowsOfAFrame) {
    options.maxEntities = 512;
    Start(false);
    std::string map = kOpenWorld;
    for (int i = 0; i < 200; ++i)
        map += "{\n\"classname\" \"monster_grunt\"\n\"origin\" \"" + std::to_string(600 + 64 * (i / 10)) + " " +
               std::to_string(-288 + 64 * (i % 10)) + " 0\"\n}\n";
    ASSERT_TRUE(sv().LoadMapText(map, "open"));
    for (int round = 0; round < 2; ++round) {
        local = sv().ConnectBot("Bot", "127.0.0.1");
        ASSERT_NE(local, nullptr);
        sv().RunFrames(5);
        Run("asearch 2000");
        sv().RunFrames(round == 0 ? 10 : 80);
        sv().Records().TakeConsole();
        sv().Disconnect(local);
        const std::string said = sv().Records().TakeConsole();
        if (round == 0)
            EXPECT_THAT(said, HasSubstr("Quorbex: " + std::to_string(2425 - 7 - 31 - 38 * 9) +
                                        " beams were not sent (the local client left)\n"));
        else
            EXPECT_THAT(said, Not(HasSubstr("were not sent")));
    }
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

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
    EXPECT_EQ(sv().Records().TakeBeams().size(), 1u);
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
    EXPECT_EQ(sv().Records().TakeBeams().size(), 202u * 12u + 1u);
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

// A chat line made while beams wait goes out after them; one made while nothing waits, at once.
TEST_F(OutboxTest, AChatLineNeverOvertakesTheBeamsQueuedBeforeIt) {
    StartWithMonsters(20);
    Run("hook_alert 1");
    std::vector<std::string> events;
    sv().Records().onBeam = [&](const sandbox::Beam &) {
        if (events.empty() || events.back() != "beams") events.push_back("beams");
    };
    sv().Records().onChat = [&](const sandbox::ChatLine &line) { events.push_back(line.text); };
    sv().Exec("asearch 2000");
    sv().GameAlert(at_notice, "after the search");
    Deliver();
    sv().GameAlert(at_notice, "when nothing waits");
    EXPECT_THAT(events, ElementsAre("beams", "ALERT MESSAGE (at_notice): after the search\n",
                                    "ALERT MESSAGE (at_notice): when nothing waits\n"));
    sv().Records().onBeam = nullptr;
    sv().Records().onChat = nullptr;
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
    for (const sandbox::ChatLine &line : sv().Records().TakeChat()) shown.push_back(line.text);
    const size_t chatLines = shown.size();
    // The chat keeps the order the lines were made in: it is a subsequence of the log.
    size_t next = 0;
    for (const std::string &line : shown) {
        while (next < logged.size() && logged[next] != line) ++next;
        ASSERT_LT(next++, logged.size()) << "chat line out of order: " << line;
    }
    for (const std::string &line : Lines(sv().Records().TakeConsole())) {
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
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

// A full queue: what does not fit is counted, or printed, and each run reported once at the
// next frame.
TEST_F(OutboxTest, AFullQueueReportsWhatWentToTheConsoleAndWhatWasNotSent) {
    StartWithMonsters(200);
    // Seven searches: 7 x 2425 beams, 16384 of them can wait after the first 7 sent at once.
    for (int i = 0; i < 7; ++i) Run("asearch 2000");
    Run("hook_alert 1");
    for (int i = 0; i < 600; ++i) sv().GameAlert(at_notice, "alert " + std::to_string(i));
    const std::string printed = sv().Records().TakeConsole();
    // 512 lines wait; the rest are printed in their place.
    EXPECT_THAT(printed, Not(HasSubstr("alert 511\n")));
    EXPECT_THAT(printed, HasSubstr("ALERT MESSAGE (at_notice): alert 512\nALERT MESSAGE (at_notice): alert 513\n"));
    EXPECT_THAT(printed, HasSubstr("alert 599\n"));
    sv().RunFrames(1);
    EXPECT_EQ(sv().Records().TakeConsole(),
              "Quorbex: 88 chat lines went to the console (the chat queue was full)\n"
              "Quorbex: 584 beams were not sent (the beam queue was full)\n");
    sv().RunFrames(1);
    EXPECT_EQ(sv().Records().TakeConsole(), "");  // reported once
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

// When the local client leaves, or the map changes, what waits is dropped unsent, and said so;
// nothing is sent to a client that is gone, nor to the next one.
TEST_F(OutboxTest, LeavingOrChangingTheMapEmptiesTheQueueWithoutSending) {
    StartWithMonsters(200);
    Run("asearch 2000");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "waiting");
    Run("hook_alert 0");
    sv().Records().TakeBeams();
    sv().Records().TakeChat();
    sv().Disconnect(local);
    EXPECT_THAT(sv().Records().TakeConsole(),
                HasSubstr("Quorbex: 1 chat line and 2418 beams were not sent (the local client left)\n"));
    sv().RunFrames(3);
    local = ConnectLocal("Again");
    sv().RunFrames(3);
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());

    // Its packets seen, the new player gets a packet's budget (38 beams) at once.
    Run("asearch 2000");
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("Quorbex: 2387 beams were not sent (the map changed)\n"));
    sv().Records().TakeBeams();
    sv().RunFrames(3);
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

// A map change drops what waits from the old map before the new map's first line: the world's
// key values and its spawn, traced while the player signs on again, follow on the console, and
// the report counts only what the old map left.
TEST_F(OutboxTest, AMapChangeDropsOnlyWhatTheOldMapLeft) {
    StartWithMonsters(200);
    Run("asearch 2000");
    Run("hook_alert 1");
    sv().GameAlert(at_notice, "old map");
    Run("hook_alert 0; hook_dispatch 2");
    sv().Records().TakeBeams();
    sv().Records().TakeChat();
    ASSERT_TRUE(sv().LoadMapText("{\n\"wad\" \"quorbex.wad\"\n\"classname\" \"worldspawn\"\n}\n", "open"));
    const std::vector<std::string> console = Lines(sv().Records().TakeConsole());
    ASSERT_FALSE(console.empty());
    ASSERT_GE(console.size(), 3u);
    EXPECT_EQ(console[0], "Quorbex: 1 chat line and 2418 beams were not sent (the map changed)");
    EXPECT_EQ(console[1], "Entity 0 (\"\") SETS KEY \"wad\" TO VALUE \"quorbex.wad\" FOR Classname \"(null)\"");
    EXPECT_EQ(console[2], "Entity 0 (\"worldspawn\") SPAWNS");
    Deliver();
    EXPECT_THAT(sv().Records().TakeChat(), IsEmpty());
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// While the local player signs on again at a map change nothing goes out to it: a beam drawn at
// the old level's end is reported with the old map's, one drawn while the new level loads
// waits for the player and reaches it once it is in the game. (A command typed in those moments
// is run here as the console shows a line of them.)
TEST_F(OutboxTest, BeamsDrawnWhileTheLocalPlayerSignsOnWaitForIt) {
    StartWithMonsters(0);
    ASSERT_NE(sv().ConnectBot("Bot", "10.0.0.9"), nullptr);
    sv().RunFrames(2);
    Run("hook_dispatch 2");
    sv().Records().ClearAll();
    sv().Records().onConsole = [&](const std::string &text) {
        if (text.find("Dropping fakeclient") != std::string::npos) sv().Exec("locate 1 2 3");
        if (text.find("(\"info_player_start\") SPAWNS") != std::string::npos) sv().Exec("locate 10 20 30");
    };
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    sv().Records().onConsole = nullptr;
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("Quorbex: 1 beam was not sent (the map changed)\n"));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
    for (const sandbox::ThrownAway &t : sv().Records().TakeThrownAway()) EXPECT_TRUE(t.message.byGame) << t.what;
    sv().RunFrames(1);
    const std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_EQ(beams.size(), 1u);
    EXPECT_EQ(beams[0].client, sv().IndexOf(local));
    EXPECT_EQ(beams[0].end, Vector(10, 20, 30));
    EXPECT_THAT(sv().Records().TakeThrownAway(), IsEmpty());
}

// A line cut into several messages may be half sent when the map changes: the report counts
// the pieces that were not sent, and the lines behind it as lines.
TEST_F(OutboxTest, AHalfSentLineIsCountedByItsPieces) {
    StartWithMonsters(0);
    Run("hook_alert 1");
    const std::string text(990, 'x');  // with its head and line end, six messages of at most 190
    sv().GameAlert(at_notice, text);
    sv().GameAlert(at_notice, "behind it");
    sv().Records().TakeChat();
    size_t received = 0;
    for (int frame = 0; frame < 10 && received == 0; ++frame) {
        sv().RunFrames(1);
        received = sv().Records().TakeChat().size();
    }
    ASSERT_GT(received, 0u);
    ASSERT_LT(received, 6u) << "the line went out whole in one frame";
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    const std::string left = std::to_string(6 - received);
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("Quorbex: " + left +
                                                        " of the 6 pieces of a chat line and 1 chat line were not sent "
                                                        "(the map changed)\n"));
    // Alone, a single piece left is one thing (the new map's own alert lines sent first).
    Deliver();
    sv().GameAlert(at_notice, text);
    sv().Records().TakeChat();
    received = 0;
    for (int frame = 0; frame < 10 && received == 0; ++frame) {
        sv().RunFrames(1);
        received = sv().Records().TakeChat().size();
    }
    ASSERT_GT(received, 0u);
    ASSERT_LT(received, 6u);
    ASSERT_TRUE(sv().LoadMapText(kOpenWorld, "open"));
    const size_t stillLeft = 6 - received;
    EXPECT_THAT(sv().Records().TakeConsole(),
                HasSubstr("Quorbex: " + std::to_string(stillLeft) + " of the 6 pieces of a chat line " +
                          (stillLeft == 1 ? "was" : "were") + " not sent (the map changed)\n"));
}

// An unload takes what waits with the library, and says so as a map change does.
TEST_F(OutboxTest, AnUnloadReportsWhatWasNotSent) {
    StartWithMonsters(200);
    Run("asearch 2000");
    sv().Records().TakeConsole();
    ASSERT_TRUE(sv().UnloadPlugin(PT_ANYTIME, PNL_COMMAND));
    EXPECT_EQ(sv().Records().TakeConsole(), "Quorbex: 2418 beams were not sent (the plugin was unloaded)\n");
}

}  // namespace
}  // namespace tests
