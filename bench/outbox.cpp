// The local player's outbox: how many frames an `asearch` among 200 and among 1000 entities
// takes to reach the player (each packet carrying at most the plugin's 1000 bytes), for a
// loopback player and for a game on the server's own machine paced by its update rate and its
// rate, and, under
// callgrind, the plugin's instructions per queued message: to queue a beam, and to send it from
// the queue at a frame's start.
#include <algorithm>
#include <cstdio>

#include "bench.h"

namespace bench {

namespace {

constexpr int kSizes[] = {200, 1000};
constexpr int kBudget = 1000;

// How the local player is connected and paced.
struct Pace {
    const char *name;
    const char *address;
    int updateRate;   // userinfo cl_updaterate
    int ticrate;      // the server's frames a second
    int rate;         // userinfo rate
    bool lan;         // sv_lan 1 (sv_lan_rate 20000)
    int entityBytes;  // client data and entity updates a packet
};

constexpr Pace kLoopback = {"loopback, 100 frames a second", "loopback", 20, 100, 30000, false, 0};
constexpr Pace kPaces[] = {
    kLoopback,
    {"127.0.0.1:27005, 20 updates/s, sys_ticrate 100", "127.0.0.1", 20, 100, 30000, false, 0},
    {"127.0.0.1:27005, 30 updates/s, sys_ticrate 100", "127.0.0.1", 30, 100, 30000, false, 0},
    {"127.0.0.1:27005, 100 updates/s, sys_ticrate 100", "127.0.0.1", 100, 100, 30000, false, 0},
    {"127.0.0.1:27005, 20 updates/s, sys_ticrate 1000", "127.0.0.1", 20, 1000, 30000, false, 0},
    {"127.0.0.1:27005, 30 updates/s, sys_ticrate 1000", "127.0.0.1", 30, 1000, 30000, false, 0},
    {"127.0.0.1:27005, 100 updates/s, sys_ticrate 1000", "127.0.0.1", 100, 1000, 30000, false, 0},
    {"rate 2500, 20 updates/s, sys_ticrate 100", "127.0.0.1", 20, 100, 2500, false, 0},
    {"rate 25000, 20 updates/s, sys_ticrate 100", "127.0.0.1", 20, 100, 25000, false, 0},
    {"rate 100000, 100 updates/s, sys_ticrate 100", "127.0.0.1", 100, 100, 100000, false, 0},
    {"sv_lan 1, 20 updates/s, sys_ticrate 100", "127.0.0.1", 20, 100, 30000, true, 0},
    {"1500 bytes of entities, 20 updates/s, sys_ticrate 100", "127.0.0.1", 20, 100, 30000, false, 1500},
    {"1500 bytes of entities, 20 updates/s, sys_ticrate 1000", "127.0.0.1", 20, 1000, 30000, false, 1500},
    {"1500 bytes of entities, sv_lan 1, sys_ticrate 1000", "127.0.0.1", 20, 1000, 30000, true, 1500},
};

// Info targets (they never think, so a frame holds the plugin's frame work alone) spread on a
// grid around the local player; asearch's radius takes them all.
std::unique_ptr<sandbox::Server> OutboxServer(int entities, const Pace &pace = kLoopback) {
    sandbox::Options options;
    options.maxEntities = entities + 64;
    auto server = MakeServer(Variant::Quorbex, options);
    server->SetTicrate(pace.ticrate);
    if (pace.lan) server->Exec("sv_lan 1");
    if (!server->LoadMapText(GridMap(entities, {"info_target"}), "outbox")) Fail("outbox: map did not load");
    edict_t *local = server->Connect("Dev", pace.address);
    if (!local) Fail("outbox: local client refused");
    const int client = server->IndexOf(local);
    server->SetUserInfo(client, "cl_updaterate", std::to_string(pace.updateRate));
    server->SetUserInfo(client, "rate", std::to_string(pace.rate));
    server->SetEntityBytes(client, pace.entityBytes);
    server->RunFrames(pace.ticrate);  // a second: its first packets have gone
    Drain(*server, "outbox setup");
    return server;
}

struct Delivery {
    size_t beams = 0;
    int frames = 0;    // frames that carried beams
    int maxBytes = 0;  // the most bytes of the plugin's in one packet
};

// Runs frames until two in a row carry nothing to the local player (the first frame after a
// command run outside a frame may carry nothing new: what the command sent at once filled the
// packet).
Delivery Deliver(sandbox::Server &server) {
    Delivery d;
    d.beams = server.Records().TakeBeams().size();
    for (int empty = 0; empty < 2;) {
        server.RunFrames(1);
        const size_t beams = server.Records().TakeBeams().size();
        int bytes = 0;
        for (const sandbox::Packet &p : server.Records().TakePackets()) bytes += p.datagramBytes;
        empty = beams == 0 ? empty + 1 : 0;
        if (beams == 0) continue;
        d.beams += beams;
        ++d.frames;
        d.maxBytes = std::max(d.maxBytes, bytes);
    }
    return d;
}

struct PacedDelivery {
    size_t beams = 0;
    int frames = 0;        // from the command's frame to the last packet that carried beams
    double seconds = 0;    // the same, on the server's clock
    int packets = 0;       // packets to the player that carried beams
    int maxBytes = 0;      // the most bytes of the plugin's in one packet
    double perSecond = 0;  // the plugin's bytes a second over the delivery
    int chokes = 0;        // frames the rate held the player's packets back
};

// The command queued for the next frame, then frames until a second and a half brings no beam.
PacedDelivery DeliverPaced(sandbox::Server &server, const Pace &pace, const std::string &command) {
    PacedDelivery d;
    const int client = 1;  // the one client of the server
    const int chokesBefore = server.Client(client).chokes;
    const int first = server.FrameNumber() + 1;
    const double start = server.NetworkTime();
    server.QueueCommand(command);
    int bytes = 0;
    for (int quiet = 0; quiet < pace.ticrate * 3 / 2; ++quiet) {
        server.RunFrames(1);
        const size_t beams = server.Records().TakeBeams().size();
        if (beams > 0) quiet = 0;
        d.beams += beams;
        for (const sandbox::Packet &p : server.Records().TakePackets()) {
            if (p.client != client || p.pluginBytes == 0) continue;
            if (p.datagramDropped || p.datagramLeftOut) Fail("outbox: a datagram was lost");
            ++d.packets;
            bytes += p.pluginBytes;
            d.maxBytes = std::max(d.maxBytes, p.pluginBytes);
            d.frames = p.frame - first + 1;
            d.seconds = p.time - start;
        }
        if (!server.Records().Faults().Entries().empty())
            Fail("outbox: " + server.Records().Faults().Entries().front());
        server.Records().TakeConsole();
    }
    d.perSecond = d.seconds > 0 ? bytes / d.seconds : 0;
    d.chokes = server.Client(client).chokes - chokesBefore;
    return d;
}

}  // namespace

void BenchOutbox() {
    Heading("7. the local player's outbox: time to deliver an asearch");
    // Paced by the player's packets: loopback, and a game on the server's own machine at the
    // settings of the tests. The command is typed at the console, so it runs at the start of a
    // frame.
    for (int entities : kSizes) {
        for (const Pace &pace : kPaces) {
            auto server = OutboxServer(entities, pace);
            const PacedDelivery d = DeliverPaced(*server, pace, "asearch 10000");
            const std::string where = "asearch, " + std::to_string(entities) + " entities, " + pace.name;
            const double rate = std::string(pace.address) == "loopback" ? 0 : server->Rate(1);
            Report("outbox", where, d.seconds, "s",
                   "(" + std::to_string(d.frames) + " frames, " + std::to_string(d.packets) + " packets, " +
                       std::to_string(d.beams) + " beams; most in one packet " + std::to_string(d.maxBytes) +
                       " bytes; " + std::to_string(static_cast<int>(d.perSecond)) + " bytes/s" +
                       (rate > 0 ? " of a rate of " + std::to_string(static_cast<int>(rate)) : "") + "; " +
                       std::to_string(d.chokes) + " frames choked)");
            if (d.maxBytes > kBudget) Fail("outbox: a packet carried more than the budget");
            if (rate > 0 && d.perSecond > rate / 2 + kBudget / d.seconds) Fail("outbox: more than half the rate");
            Drain(*server, "outbox paced");
        }
    }
}

// Under callgrind, among 1000 entities: an asearch whose beams are queued against one whose
// beams all find the queue full (counted only), the difference being the cost of queueing; and
// the frames that send the queue against as many frames with nothing queued.
void CallgrindOutbox() {
#if defined(QB_HAVE_CALLGRIND)
    auto server = OutboxServer(1000);
    server->Exec("asearch 10000");
    const Delivery warm = Deliver(*server);
    Drain(*server, "outbox warm-up");

    CALLGRIND_TOGGLE_COLLECT;
    server->Exec("asearch 10000");
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("outbox-queue");
    const size_t sentAtOnce = server->Records().TakeBeams().size();
    server->Exec("asearch 10000");  // fills the queue
    CALLGRIND_TOGGLE_COLLECT;
    server->Exec("asearch 10000");
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("outbox-full");
    std::printf("callgrind-outbox queue beams %zu full beams %zu\n", warm.beams - sentAtOnce, warm.beams);
    Drain(*server, "outbox fill");

    CALLGRIND_TOGGLE_COLLECT;
    const Delivery sent = Deliver(*server);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("outbox-drain");
    Drain(*server, "outbox drain");
    CALLGRIND_TOGGLE_COLLECT;
    server->RunFrames(sent.frames + 1);
    CALLGRIND_TOGGLE_COLLECT;
    CALLGRIND_DUMP_STATS_AT("outbox-idle");
    std::printf("callgrind-outbox drain messages %zu frames %d\n", sent.beams, sent.frames + 1);
    Drain(*server, "outbox idle");
#else
    Fail("built without valgrind/callgrind.h");
#endif
}

}  // namespace bench
