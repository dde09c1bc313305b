// The server's clock in real time.
#include "clock.h"

namespace sandbox::console {

namespace {

std::chrono::steady_clock::duration PeriodOf(sandbox::Server &sv) {
    return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(sv.FrameTime()));
}

}  // namespace

FrameClock::FrameClock(sandbox::Server &sv) : server(sv), period(PeriodOf(sv)), next(Clock::now() + period) {}

void FrameClock::Restart() {
    period = PeriodOf(server);
    next = Clock::now() + period;
}

int FrameClock::RunDueFrames(const std::function<void()> &after) {
    // The clock is read once, so frames that fall due while this loop runs wait for the next call.
    const Clock::time_point now = Clock::now();
    period = PeriodOf(server);
    for (int ran = 0; next <= now; next += period) {
        // With frames of 10 ms after a stall of 3 s, 100 run; the 101st would pass one second, so
        // the next is due 10 ms after now.
        if (++ran > 1000 || Clock::duration(period * ran) > std::chrono::seconds(1)) {
            next = now + period;
            break;
        }
        server.RunFrames(1);
        after();
        period = PeriodOf(server);  // a line the frame ran may have set sys_ticrate
    }
    // Rounded up so that a wait of this length does not end early; zero or less means a frame is
    // already due.
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
}

}  // namespace sandbox::console
