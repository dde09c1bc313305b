// The server's clock in real time: runs the frames whose time has come.
#pragma once

#include <chrono>
#include <functional>

#include "../sandbox.h"

namespace sbc {

struct FrameClock {
    using Clock = std::chrono::steady_clock;
    Clock::duration period;
    Clock::time_point next;

    explicit FrameClock(double fps);

    // The next frame is due a frame from now (after a pause).
    void Restart() { next = Clock::now() + period; }

    // Runs the due frames (after a long stall, at most a second's worth: the rest are skipped),
    // each followed by after(); gives the milliseconds until the next one is due.
    int RunDueFrames(sandbox::Server &sv, const std::function<void()> &after);
};

}  // namespace sbc
