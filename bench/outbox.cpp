// The local player's outbox: how many frames an `asearch` among 200 and among 1000 entities
// takes to reach the player (each packet carrying at most the plugin's 1000 bytes), and, under
// callgrind, the plugin's instructions per queued message: to queue a beam, and to send it from
// the queue at a frame's start.
#include <algorithm>
#include <cstdio>

#include "bench.h"

namespace bench {

namespace {

constexpr int kSizes[] = {200, 1000};
constexpr int kBudget = 1000;

// Info targets (they never think, so a frame holds the plugin's frame work alone) spread on a
// grid around the local player; asearch's radius takes them all.
std::unique_ptr<sandbox::Server> OutboxServer(int entities) {
    sandbox::Options options;
    options.maxEntities = entities + 64;
    auto server = MakeServer(Variant::Quorbex, options);
    if (!server->LoadMapText(GridMap(entities, {"info_target"}), "outbox")) Fail("outbox: map did not load");
    if (!server->Connect("Dev", "loopback")) Fail("outbox: local client refused");
    Drain(*server, "outbox setup");
    return server;
}

struct Delivery {
    size_t beams = 0;
    int frames = 0;    // frames that carried beams
    int maxBytes = 0;  // the most bytes of the plugin's in one packet
};

// Runs frames until one carries nothing to the local player.
Delivery Deliver(sandbox::Server &server) {
    Delivery d;
    d.beams = server.Records().TakeBeams().size();
    for (;;) {
        server.RunFrames(1);
        const size_t beams = server.Records().TakeBeams().size();
        int bytes = 0;
        for (const sandbox::Packet &p : server.Records().TakePackets()) bytes += p.datagramBytes;
        if (beams == 0) break;
        d.beams += beams;
        ++d.frames;
        d.maxBytes = std::max(d.maxBytes, bytes);
    }
    return d;
}

}  // namespace

void BenchOutbox() {
    Heading("7. the local player's outbox: frames to deliver an asearch");
    for (int entities : kSizes) {
        auto server = OutboxServer(entities);
        server->Exec("asearch 10000");
        const Delivery d = Deliver(*server);
        const std::string where = "asearch, " + std::to_string(entities) + " entities";
        Report("outbox", where + ", frames to deliver", d.frames, "frames",
               "(" + std::to_string(d.beams) + " beams, " + std::to_string(d.beams * 26) + " bytes)");
        Report("outbox", "  at 100 frames a second", d.frames / 100.0, "s");
        Report("outbox", "  most plugin bytes in one packet", d.maxBytes, "bytes", "(budget 1000)");
        if (d.maxBytes > kBudget) Fail("outbox: a packet carried more than the budget");
        Drain(*server, "outbox");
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
