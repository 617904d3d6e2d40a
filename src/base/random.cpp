#include "base/random.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <random>

namespace clicker {

namespace {
// PCG's default stream; the seed picks the starting state.
constexpr uint64_t kIncrement = (54u << 1) | 1u;
constexpr uint64_t kMultiplier = 6364136223846793005ull;

uint64_t SplitMix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}
}  // namespace

Random::Random(uint64_t seed) : seed_(seed) {
  // Same start-up as the reference pcg32_srandom, so its published
  // sequences can be checked against.
  state_ = 0;
  NextUint32();
  state_ += seed;
  NextUint32();
}

uint32_t Random::NextUint32() {
  uint64_t old = state_;
  state_ = old * kMultiplier + kIncrement;
  auto xorshifted = static_cast<uint32_t>(((old >> 18u) ^ old) >> 27u);
  auto rot = static_cast<uint32_t>(old >> 59u);
  return (xorshifted >> rot) | (xorshifted << ((32u - rot) & 31u));
}

int Random::Range(int min_inclusive, int max_exclusive) {
  if (max_exclusive <= min_inclusive) return min_inclusive;
  // In 64 bits: INT_MIN..INT_MAX spans more than an int holds.
  auto span = static_cast<uint32_t>(static_cast<int64_t>(max_exclusive) - min_inclusive);
  // Multiply-and-reject (Lemire): unbiased, usually without a division.
  uint64_t m = static_cast<uint64_t>(NextUint32()) * span;
  auto low = static_cast<uint32_t>(m);
  if (low < span) {
    uint32_t threshold = (0u - span) % span;
    while (low < threshold) {
      m = static_cast<uint64_t>(NextUint32()) * span;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<int>(min_inclusive + static_cast<int64_t>(m >> 32));
}

float Random::Range(float min_inclusive, float max_inclusive) {
  if (!(max_inclusive > min_inclusive)) return min_inclusive;
  // 24 random bits over 2^24 - 1 steps reach both ends exactly.
  float t = static_cast<float>(NextUint32() >> 8) / static_cast<float>((1u << 24) - 1u);
  // lerp is exact at both ends and doesn't overflow on huge ranges.
  return std::clamp(std::lerp(min_inclusive, max_inclusive, t), min_inclusive, max_inclusive);
}

float Random::Value01() {
  // 24 bits fit a float's mantissa exactly, so 1.0 is never produced.
  return static_cast<float>(NextUint32() >> 8) * (1.0f / 16777216.0f);
}

uint64_t Random::SeedFromEntropy() {
  std::random_device device;
  uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
  // Mixed with the time in case random_device is a fixed sequence here.
  bits ^= static_cast<uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
  uint64_t seed = SplitMix64(bits);
  return seed != 0 ? seed : 1;
}

}  // namespace clicker
