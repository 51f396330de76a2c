/*
 * Keeps a ring of per-step byte counts with their running sum, so the total of a sliding window is
 * known without adding up the ring each time. Nothing is counted and no fall is reported until
 * start() is called. add() and fallen_below() first move the ring on to the step that their time
 * falls in.
 */
#include "transport_rate_floor.h"

#include <algorithm>

// Example: a 1000 ms window gives a step of (1000000000 + 63) / 64 = 15625000 ns, and 5000 bytes
// per second need 5000 * 1000 / 1000 = 5000 bytes a window.
RateFloor::RateFloor(std::chrono::milliseconds window, std::uint64_t bytes_per_second)
    // Rounded up, so that the steps of a window last it at least.
    : step_(std::max((std::chrono::duration_cast<Duration>(window) +
                      Duration(static_cast<Duration::rep>(steps) - 1)) /
                         static_cast<Duration::rep>(steps),
                     Duration(1))),
      needed_(bytes_per_second *
              static_cast<std::uint64_t>(std::max<std::int64_t>(window.count(), 1)) / 1000) {}

void RateFloor::start(Duration at) {
    started_ = true;
    start_ = at;
    current_ = 0;
    brought_.fill(0);
    total_ = 0;
}

void RateFloor::advance(Duration at) {
    const std::int64_t step = (at - start_) / step_;
    if (step <= current_) {
        return;
    }
    // When more steps went by than the ring holds, every slot has left the window, so clearing
    // them all is quicker than walking each one.
    if (step - current_ > static_cast<std::int64_t>(brought_.size())) {
        brought_.fill(0);
        total_ = 0;
    } else {
        for (std::int64_t gone = current_ + 1; gone <= step; ++gone) {
            std::uint64_t& slot = brought_[static_cast<std::size_t>(gone) % brought_.size()];
            total_ -= slot;
            slot = 0;
        }
    }
    current_ = step;
}

void RateFloor::add(Duration at, std::uint64_t bytes) {
    if (!started_) {
        return;
    }
    advance(at);
    brought_[static_cast<std::size_t>(current_) % brought_.size()] += bytes;
    total_ += bytes;
}

bool RateFloor::fallen_below(Duration at) {
    if (!started_) {
        return false;
    }
    advance(at);
    // Before `steps` steps have passed, the steps so far make no whole window.
    return current_ >= static_cast<std::int64_t>(steps) && total_ < needed_;
}
