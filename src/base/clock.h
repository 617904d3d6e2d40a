#pragma once
// Wall-clock time for the app's frame runner and for dated texts. The engine
// takes its time from the caller and never reads a clock itself.
#include <atomic>
#include <cstdint>

namespace clicker {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Microseconds from an arbitrary start; never goes back.
  virtual int64_t MonotonicMicros() const = 0;
  // Microseconds since 1970-01-01 00:00:00 UTC; may jump when the system
  // clock is set.
  virtual int64_t UtcUnixMicros() const = 0;
};

class SystemWallClock : public WallClock {
 public:
  int64_t MonotonicMicros() const override;
  int64_t UtcUnixMicros() const override;
};

// Stands still until a test moves it. Safe to read from other threads.
class FakeWallClock : public WallClock {
 public:
  explicit FakeWallClock(int64_t monotonic_us = 0, int64_t utc_unix_us = 0)
      : monotonic_us_(monotonic_us), utc_us_(utc_unix_us) {}

  int64_t MonotonicMicros() const override { return monotonic_us_.load(); }
  int64_t UtcUnixMicros() const override { return utc_us_.load(); }

  void SetMonotonicMicros(int64_t us) { monotonic_us_.store(us); }
  void SetUtcUnixMicros(int64_t us) { utc_us_.store(us); }
  // Moves both clocks, as real time passing would.
  void Advance(int64_t us) {
    monotonic_us_.fetch_add(us);
    utc_us_.fetch_add(us);
  }

 private:
  std::atomic<int64_t> monotonic_us_;
  std::atomic<int64_t> utc_us_;
};

}  // namespace clicker
