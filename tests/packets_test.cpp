// The sandbox engine's packets, as a real engine sends them: a loopback client every frame, any
// other real client at its update interval and as its rate allows (the datagram gathering in
// between), a bot never; the game's UpdateClientData once per packet; a datagram that does not
// fit after the entity updates left out whole.
#include <gmock/gmock.h>

#include "support/fixture.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace tests {
namespace {

// The game's UpdateClientData, counted: the client of each call.
std::vector<int> gClientDataCalls;
void CountedUpdateClientData(const edict_t *ent, int, clientdata_t *) {
    gClientDataCalls.push_back(sandbox::g_server->IndexOf(ent));
}

class PacketsTest : public SandboxTest {
protected:
    void SetUp() override {
        Start();
        gClientDataCalls.clear();
        sv().GameDll().pfnUpdateClientData = CountedUpdateClientData;
    }

    // The frames of the packets to the client in `frames` frames from now.
    std::vector<int> PacketFrames(int client, int frames) {
        sv().Records().TakePackets();
        sv().RunFrames(frames);
        std::vector<int> out;
        for (const sandbox::Packet &p : sv().Records().TakePackets())
            if (p.client == client) out.push_back(p.frame);
        return out;
    }

    // Unreliable messages of the game to the client: SayText lines of `bytes` wire bytes in all,
    // at most 150 each.
    void GameSendsTo(int client, int bytes) {
        while (bytes > 0) {
            const int n = bytes > 155 ? 150 : bytes;
            sandbox::Message chat;
            chat.dest = MSG_ONE_UNRELIABLE;
            chat.type = sv().UserMsgId("SayText");
            chat.target = client;
            chat.fields.push_back({sandbox::MessageField::Byte, 0, 0.0f, ""});
            chat.fields.push_back({sandbox::MessageField::String, 0, 0.0f, std::string(n - 4, 'g')});
            sv().GameSend(chat);
            bytes -= n;
        }
    }
};

struct PaceCase {
    const char *name;
    const char *address;
    const char *updateRate;  // userinfo cl_updaterate; null: as the client connects (20)
    double ticrate;
    int frames;        // frames run
    int firstGap;      // frames from one packet to the next
    const char *cvar;  // a server variable set first ("name value"), or null
};
void PrintTo(const PaceCase &c, std::ostream *os) { *os << c.name; }

class PacingTest : public PacketsTest, public ::testing::WithParamInterface<PaceCase> {};

// The packets go at the interval that cl_updaterate, sv_maxupdaterate and sv_minupdaterate give,
// counted in whole frames; UpdateClientData is called once for each of them and at no other time.
TEST_P(PacingTest, PacketsGoAtTheClientsUpdateInterval) {
    const PaceCase &c = GetParam();
    sv().SetTicrate(c.ticrate);
    if (c.cvar) Run(c.cvar);
    const int client = sv().IndexOf(sv().Connect("Dev", c.address));
    if (c.updateRate) sv().SetUserInfo(client, "cl_updaterate", c.updateRate);
    sv().RunFrames(1);  // the first packet goes at once
    gClientDataCalls.clear();
    const std::vector<int> frames = PacketFrames(client, c.frames);
    ASSERT_GE(frames.size(), 2u);
    for (size_t i = 1; i < frames.size(); ++i) EXPECT_EQ(frames[i] - frames[i - 1], c.firstGap) << "packet " << i;
    EXPECT_EQ(gClientDataCalls.size(), frames.size());
    for (int called : gClientDataCalls) EXPECT_EQ(called, client);
    EXPECT_EQ(sv().Client(client).chokes, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, PacingTest,
    ::testing::Values(PaceCase{"Loopback", "loopback", nullptr, 100, 20, 1, nullptr},
                      PaceCase{"LoopbackIgnoresItsUpdateRate", "loopback", "10", 100, 20, 1, nullptr},
                      PaceCase{"Default20At100", "127.0.0.1", nullptr, 100, 50, 5, nullptr},
                      PaceCase{"Rate30At100", "127.0.0.1", "30", 100, 50, 4, nullptr},
                      PaceCase{"Rate100CappedAt30", "127.0.0.1", "100", 100, 50, 4, nullptr},
                      PaceCase{"Default20At1000", "127.0.0.1", nullptr, 1000, 500, 50, nullptr},
                      PaceCase{"Rate30At1000", "127.0.0.1", "30", 1000, 500, 34, nullptr},
                      PaceCase{"Rate100At1000WithAHigherCap", "127.0.0.1", "100", 1000, 500, 10,
                               "sv_maxupdaterate 100"},
                      PaceCase{"BelowTenIsATenth", "127.0.0.1", "5", 100, 50, 10, nullptr},
                      PaceCase{"MinUpdateRateRaisesIt", "127.0.0.1", "12", 100, 50, 5, "sv_minupdaterate 20"}),
    [](const ::testing::TestParamInfo<PaceCase> &info) { return std::string(info.param.name); });

// A bot gets no packets and no UpdateClientData, and messages to it gather nowhere.
TEST_F(PacketsTest, ABotGetsNoPackets) {
    const int bot = sv().IndexOf(sv().ConnectBot("Bot", "127.0.0.1"));
    for (int i = 0; i < 10; ++i) {
        GameSendsTo(bot, 1000);
        sv().RunFrames(1);
    }
    for (const sandbox::Packet &p : sv().Records().TakePackets()) EXPECT_NE(p.client, bot);
    EXPECT_THAT(gClientDataCalls, IsEmpty());
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());
}

// The datagram gathers every frame from one packet to the next: at 100 frames a second a client
// at 20 updates a second gets five frames' messages in one packet, and 1000 bytes of the game's
// a frame overflow it, the whole datagram dropped with the engine's warning.
TEST_F(PacketsTest, TheDatagramGathersBetweenPacketsAndOverflowsPastItsRoom) {
    sv().SetTicrate(100);
    const int client = sv().IndexOf(sv().Connect("Dev", "127.0.0.1"));
    sv().SetUserInfo(client, "rate", "100000");  // no choke
    sv().RunFrames(1);
    sv().Records().TakePackets();
    for (int i = 0; i < 5; ++i) {
        GameSendsTo(client, 700);
        sv().RunFrames(1);
    }
    std::vector<sandbox::Packet> packets = sv().Records().TakePackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].datagramBytes, 3500);
    EXPECT_EQ(packets[0].pluginBytes, 0);  // all of it the game's
    EXPECT_EQ(packets[0].bytes, 5 + 3500);
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());

    for (int i = 0; i < 5; ++i) {
        GameSendsTo(client, 1000);
        sv().RunFrames(1);
    }
    packets = sv().Records().TakePackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].datagramDropped);
    EXPECT_EQ(packets[0].datagramBytes, 0);
    EXPECT_THAT(sv().Records().TakeConsole(), HasSubstr("WARNING: datagram overflowed for Dev\n"));
    std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_THAT(faults[0], HasSubstr("WARNING: datagram overflowed for Dev: 4150 bytes since its last packet"));
}

// The client data and entity updates come first; a datagram that does not fit after them is
// left out whole (the game's messages with it), a fault.
TEST_F(PacketsTest, ADatagramThatDoesNotFitAfterTheEntityUpdatesIsLeftOut) {
    edict_t *local = ConnectLocal();
    const int client = sv().IndexOf(local);
    sv().SetEntityBytes(client, 2000);
    GameSendsTo(client, 1995);  // 5 + 2000 + 1995: exactly full
    sv().RunFrames(1);
    std::vector<sandbox::Packet> packets = sv().Records().TakePackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].datagramBytes, 1995);
    EXPECT_EQ(packets[0].bytes - packets[0].reliableBytes, 4000);
    EXPECT_THAT(sv().Records().Faults().Entries(), IsEmpty());

    GameSendsTo(client, 1996);
    sv().RunFrames(1);
    packets = sv().Records().TakePackets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_TRUE(packets[0].datagramLeftOut);
    EXPECT_EQ(packets[0].datagramBytes, 0);
    EXPECT_EQ(packets[0].bytes - packets[0].reliableBytes, 2005);
    std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_THAT(faults[0], HasSubstr("Ignoring unreliable datagram for Dev, would overflow on msg"));
}

// Each packet pushes the clear time on by its bytes and 28 more at the client's rate; until then
// the frames due are chokes, with no packet and no UpdateClientData. Loopback is never held back.
TEST_F(PacketsTest, TheRateChokesAClientThatIsNotLoopback) {
    sv().SetTicrate(100);
    const int client = sv().IndexOf(sv().Connect("Dev", "127.0.0.1"));
    sv().RunFrames(10);  // the join messages have gone
    sv().SetUserInfo(client, "rate", "2500");
    sv().SetEntityBytes(client, 1467);  // packets of 5 + 1467 bytes: (1472 + 28) / 2500 = 0.6 s each
    sv().RunFrames(100);
    sv().Records().TakePackets();
    gClientDataCalls.clear();
    const int chokesBefore = sv().Client(client).chokes;
    sv().RunFrames(200);
    std::vector<sandbox::Packet> packets = sv().Records().TakePackets();
    ASSERT_EQ(packets.size(), 3u);
    int chokes = 0;
    for (size_t i = 1; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i - 1].bytes, 1472);
        EXPECT_EQ(packets[i].frame - packets[i - 1].frame, 60) << "packet " << i;
        chokes += 60 - 5;  // due from the fifth frame after each packet
    }
    EXPECT_EQ(gClientDataCalls.size(), 3u);
    EXPECT_GE(sv().Client(client).chokes - chokesBefore, chokes);

    const int local = sv().IndexOf(ConnectLocal());
    sv().SetUserInfo(local, "rate", "2500");
    sv().SetEntityBytes(local, 1467);
    sv().RunFrames(10);
    int localPackets = 0;
    for (const sandbox::Packet &p : sv().Records().TakePackets()) localPackets += p.client == local;
    EXPECT_EQ(localPackets, 10);
    EXPECT_EQ(sv().Client(local).chokes, 0);
}

struct RateCase {
    const char *name;
    const char *rate;  // userinfo rate; null: as the client connects
    const char *cvars;
    double expected;
};
void PrintTo(const RateCase &c, std::ostream *os) { *os << c.name; }

class ClientRateTest : public PacketsTest, public ::testing::WithParamInterface<RateCase> {};

// The rate the engine computes: userinfo rate held to 1000..100000 (30000 at connect), then to
// sv_maxrate and sv_minrate where above 0; sv_lan_rate on a LAN server when above 1000.
TEST_P(ClientRateTest, TheEngineComputesTheRate) {
    const int client = sv().IndexOf(sv().Connect("Dev", "127.0.0.1"));
    EXPECT_THAT(sv().Client(client).Info(), HasSubstr("\\cl_updaterate\\20\\rate\\30000"));
    if (GetParam().rate) sv().SetUserInfo(client, "rate", GetParam().rate);
    Run(GetParam().cvars);
    EXPECT_EQ(sv().Rate(client), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, ClientRateTest,
    ::testing::Values(RateCase{"AtConnect", nullptr, "", 30000}, RateCase{"Given", "25000", "", 25000},
                      RateCase{"HeldTo1000", "300", "", 1000}, RateCase{"HeldTo100000", "250000", "", 100000},
                      RateCase{"Empty", "", "", 30000}, RateCase{"MaxRate", "25000", "sv_maxrate 20000", 20000},
                      RateCase{"MinRate", "2500", "sv_minrate 5000", 5000},
                      RateCase{"Lan", "100000", "sv_lan 1", 20000},
                      RateCase{"LanRateAtOrBelow1000IsNotUsed", "25000", "sv_lan 1; sv_lan_rate 1000", 25000}),
    [](const ::testing::TestParamInfo<RateCase> &info) { return std::string(info.param.name); });

// setinfo changes one key in place (others kept), adds a new one, and tells the game; a bot's
// userinfo has no rate of its own.
TEST_F(PacketsTest, UserinfoIsSetKeyByKey) {
    const int client = sv().IndexOf(sv().Connect("Dev", "127.0.0.1"));
    sv().SetUserInfo(client, "rate", "2500");
    sv().SetUserInfo(client, "cl_lw", "1");
    EXPECT_EQ(sv().Client(client).Info(),
              "\\name\\Dev\\model\\gordon\\topcolor\\30\\bottomcolor\\6\\cl_updaterate\\20\\rate\\2500\\cl_lw\\1");
    EXPECT_EQ(sv().UpdateInterval(client), 0.05);
    const int bot = sv().IndexOf(sv().ConnectBot("Bot", "127.0.0.1"));
    EXPECT_EQ(sv().Client(bot).Info().find("rate"), std::string::npos);
}

}  // namespace
}  // namespace tests
