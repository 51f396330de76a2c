#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>

/// The slowest rate that a transfer may bring bytes at, as an average over every stretch of
/// time as long as the window: the window slides in steps of a sixty-fourth of its length.
/// Each stretch that is looked at is made of whole steps, the one under way included, so it
/// is never shorter than the window: a transfer falls below the floor only where it brought
/// too little over at least a whole window, and is found there a step late at most.
class RateFloor {
  public:
    using Duration = std::chrono::nanoseconds;

    /// `window`: at least a millisecond.
    RateFloor(std::chrono::milliseconds window, std::uint64_t bytes_per_second);

    /// Starts the first window at `at` (on the caller's clock, as every time below),
    /// forgetting whatever came before.
    void start(Duration at);
    /// Bytes that came at `at`, no earlier than any time given before. Nothing counts before
    /// the floor is started.
    void add(Duration at, std::uint64_t bytes);
    /// Whether the floor is started and some whole window up to `at` brought fewer bytes
    /// than it.
    [[nodiscard]] bool fallen_below(Duration at);
    /// How long a step lasts: a wait of this long finds a fall below the floor in time.
    [[nodiscard]] Duration step() const { return step_; }

  private:
    static constexpr std::size_t steps = 64;
    /// Moves on to the step that `at` falls in, forgetting the steps that leave the window.
    void advance(Duration at);

    Duration step_;
    std::uint64_t needed_;
    bool started_ = false;
    Duration start_{};
    std::int64_t current_ = 0;  // the step under way, counted from the start
    // What each of the last `steps` + 1 steps brought, at its number modulo their count.
    std::array<std::uint64_t, steps + 1> brought_{};
    std::uint64_t total_ = 0;  // the sum of `brought_`
};
