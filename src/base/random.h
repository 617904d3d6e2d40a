#pragma once
// Seeded random numbers for gameplay. The generator is a 32-bit PCG and every
// mapping to a range is done here (not by <random> distributions), so one
// seed gives the same sequence on every run, compiler and standard library.
#include <cstdint>

namespace clicker {

class Random {
 public:
  explicit Random(uint64_t seed);

  // min_inclusive .. max_exclusive - 1; min_inclusive when the range is empty.
  int Range(int min_inclusive, int max_exclusive);
  // min_inclusive .. max_inclusive; min_inclusive when max <= min.
  float Range(float min_inclusive, float max_inclusive);
  // 0 <= x < 1.
  float Value01();

  uint32_t NextUint32();
  uint64_t Seed() const { return seed_; }

  // A fresh, never-zero seed (0 means "pick one" in the settings).
  static uint64_t SeedFromEntropy();

 private:
  uint64_t seed_;
  uint64_t state_ = 0;
};

}  // namespace clicker
