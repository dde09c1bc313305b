// The server's clock in real time.
#include "clock.h"

namespace sbc {

FrameClock::FrameClock(double fps)
    : period(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / fps))),
      next(Clock::now() + period) {}

int FrameClock::RunDueFrames(sandbox::Server &sv, const std::function<void()> &after) {
    const Clock::time_point now = Clock::now();
    for (int ran = 0; next <= now; next += period) {
        if (++ran > 1000 || Clock::duration(period * ran) > std::chrono::seconds(1)) {
            next = now + period;
            break;
        }
        sv.RunFrames(1);
        after();
    }
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count());
}

}  // namespace sbc
