// The server's clock in real time: runs the frames whose time has come, at the frame time the
// server's sys_ticrate gives (read afresh, so that a change takes effect at the next frame).
#pragma once

#include <chrono>
#include <functional>

#include "../sandbox.h"

namespace sandbox::console {

struct FrameClock {
    using Clock = std::chrono::steady_clock;
    sandbox::Server &server;
    Clock::duration period;
    Clock::time_point next;

    explicit FrameClock(sandbox::Server &sv);

    // The next frame is due a frame from now (after a pause).
    void Restart();

    // Runs the due frames (after a long stall, at most a second's worth: the rest are skipped),
    // each followed by after(); gives the milliseconds until the next one is due.
    int RunDueFrames(const std::function<void()> &after);
};

}  // namespace sandbox::console
