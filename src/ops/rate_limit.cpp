/*
 * Reads and prints rate limits, and meters callers with one token bucket per address.
 * RateLimiter::Take turns the address into a key, finds the shard by its hash and, under that
 * shard's mutex, moves the bucket's spent_until on by one interval as long as it stays within
 * burst_ns_ of now; Give moves it back. When shared_ is set, Take, Give and Remembered go to that
 * store and the in-memory table stays unused.
 */
#include "ops/rate_limit.h"

#include <arpa/inet.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace clicker::ops {
namespace {

constexpr int64_t kSecondNs = 1'000'000'000;
// Shards of at least this many addresses; a small table is one shard.
constexpr std::size_t kMinPerShard = 256;
constexpr std::size_t kMaxShards = 64;

bool NearWhole(double value) { return std::fabs(value - std::round(value)) < 1e-9 * std::max(1.0, value); }

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// The whole text must be used up: from_chars stops at the first character it cannot read, so
// comparing its end pointer refuses "20x,1/s". "5,5/min" gives burst 5 and 5 / 60 = 0.0833 tokens
// a second.
std::optional<RateLimit> ParseRateLimit(std::string_view text) {
  const std::size_t comma = text.find(',');
  const std::size_t slash = text.find('/');
  if (comma == std::string_view::npos || slash == std::string_view::npos || slash < comma) return std::nullopt;
  const std::string_view burst_text = text.substr(0, comma);
  const std::string_view count_text = text.substr(comma + 1, slash - comma - 1);
  const std::string_view unit = text.substr(slash + 1);
  RateLimit limit;
  auto [burst_end, burst_error] =
      std::from_chars(burst_text.data(), burst_text.data() + burst_text.size(), limit.burst);
  if (burst_error != std::errc() || burst_end != burst_text.data() + burst_text.size() || burst_text.empty() ||
      limit.burst < 1 || limit.burst > kMaxLimitBurst) {
    return std::nullopt;
  }
  double count = 0;
  auto [count_end, count_error] = std::from_chars(count_text.data(), count_text.data() + count_text.size(), count);
  if (count_error != std::errc() || count_end != count_text.data() + count_text.size() || count_text.empty() ||
      !std::isfinite(count) || count <= 0) {
    return std::nullopt;
  }
  const double seconds = unit == "s" ? 1 : unit == "min" ? 60 : unit == "h" ? 3600 : 0;
  if (seconds == 0) return std::nullopt;
  limit.per_second = count / seconds;
  // A rate a hair under the bound from rounding (1/h) still counts.
  if (limit.per_second < kMinLimitPerSecond * (1 - 1e-12) || limit.per_second > kMaxLimitPerSecond) {
    return std::nullopt;
  }
  return limit;
}

// Picks the first unit in which the rate is whole: 1.5 a second is not, but 90 a minute is, so it
// prints "90/min". NearWhole absorbs the rounding left by ParseRateLimit's division.
std::string RateLimitText(const RateLimit& limit) {
  const double rate = limit.per_second;
  const std::string burst = std::to_string(limit.burst) + ",";
  if (NearWhole(rate)) return burst + Number(std::round(rate)) + "/s";
  if (NearWhole(rate * 60)) return burst + Number(std::round(rate * 60)) + "/min";
  if (NearWhole(rate * 3600)) return burst + Number(std::round(rate * 3600)) + "/h";
  return burst + Number(rate) + "/s";
}

// The leading tag keeps the kinds apart, so a text that does not parse cannot share a bucket with
// a real address. The key holds raw bytes, zeros included, so it is not for printing.
std::string LimitKey(std::string_view address) {
  const std::string text(address);
  unsigned char bytes[16];
  if (inet_pton(AF_INET, text.c_str(), bytes) == 1)
    return std::string("4") + std::string(reinterpret_cast<char*>(bytes), 4);
  if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) {
    static constexpr unsigned char kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    if (std::memcmp(bytes, kMapped, sizeof kMapped) == 0) {
      return std::string("4") + std::string(reinterpret_cast<char*>(bytes + 12), 4);
    }
    return std::string("6") + std::string(reinterpret_cast<char*>(bytes), 8);
  }
  return "?" + text;
}

struct RateLimiter::Shard {
  struct Bucket {
    int64_t spent_until;  // the bucket is full again then; each token taken moves it on by an interval
    int64_t seen;         // last asked
  };
  std::mutex mutex;
  std::unordered_map<std::string, Bucket> buckets;
};

// Members are initialised in the order the class declares them, and each initialiser here reads
// only earlier ones. "5,5/min" gives an interval of 12 s and a burst of 60 s; 1,000 addresses give
// 1000 / 256 = 3 shards of 333 each.
RateLimiter::RateLimiter(RateLimit limit, std::size_t max_addresses, Now now)
    : interval_ns_(std::max<int64_t>(1, std::llround(static_cast<double>(kSecondNs) / limit.per_second))),
      burst_ns_(std::max<int64_t>(1, limit.burst) * interval_ns_),
      max_addresses_(std::max<std::size_t>(1, max_addresses)),
      shard_count_(std::clamp<std::size_t>(max_addresses_ / kMinPerShard, 1, kMaxShards)),
      shards_(std::make_unique<Shard[]>(shard_count_)),
      now_(std::move(now)) {
  // Set here and not above: per_shard_ is declared before shard_count_, which would not have its
  // value yet.
  per_shard_ = max_addresses_ / shard_count_;
}

// `shared` must not be null, or calls would fall back to the in-memory table, which is made for
// one address here.
RateLimiter::RateLimiter(RateLimit limit, std::unique_ptr<SharedLimitBuckets> shared, Now now)
    : RateLimiter(limit, 1, std::move(now)) {
  shared_ = std::move(shared);
}

RateLimiter::~RateLimiter() = default;

int64_t RateLimiter::NowNs() const {
  const Clock::time_point now = now_ ? now_() : Clock::now();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
}

RateLimiter::Shard& RateLimiter::ShardOf(const std::string& key) const {
  return shards_[std::hash<std::string>{}(key) % shard_count_];
}

RateLimiter::Verdict RateLimiter::Take(std::string_view address) {
  const std::string key = LimitKey(address);
  if (shared_) {
    // Whole microseconds: the shared buckets' unit.
    const int64_t interval_us = std::max<int64_t>(1, interval_ns_ / 1000);
    // The division gives back the token count, so the burst is a whole number of rounded
    // intervals: at 3 a second and burst 20, 20 * 333,333 us.
    const int64_t burst_us = burst_ns_ / interval_ns_ * interval_us;
    const std::optional<int64_t> early =
        shared_->Take(key, interval_us, burst_us, now_ ? std::optional<int64_t>(NowNs() / 1000) : std::nullopt);
    if (!early) return {};
    return {false, std::max<int64_t>(1, (*early + 999'999) / 1'000'000)};
  }
  const int64_t now = NowNs();
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  auto found = shard.buckets.find(key);
  if (found == shard.buckets.end()) {
    if (shard.buckets.size() >= per_shard_) {
      // Full: a bucket that has filled up again is as good as none, so those
      // go first; when that frees too little, the least recently seen go
      // too, an eighth at once so the next new addresses find room.
      std::erase_if(shard.buckets, [now](const auto& entry) { return entry.second.spent_until <= now; });
      const std::size_t keep = per_shard_ - std::max<std::size_t>(1, per_shard_ / 8);
      if (shard.buckets.size() > keep) {
        std::vector<std::pair<int64_t, decltype(shard.buckets)::iterator>> by_age;
        by_age.reserve(shard.buckets.size());
        for (auto it = shard.buckets.begin(); it != shard.buckets.end(); ++it) by_age.emplace_back(it->second.seen, it);
        const std::size_t drop = shard.buckets.size() - keep;
        // Moves the `drop` oldest entries to the front without a full sort. Erasing one from an
        // unordered_map leaves the iterators to the others valid.
        std::nth_element(by_age.begin(), by_age.begin() + static_cast<std::ptrdiff_t>(drop - 1), by_age.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (std::size_t i = 0; i < drop; ++i) shard.buckets.erase(by_age[i].second);
      }
    }
    found = shard.buckets.emplace(key, Shard::Bucket{now, now}).first;
  }
  Shard::Bucket& bucket = found->second;
  bucket.seen = now;
  // With interval 12 s and burst 60 s, the first five asks at one moment reach now + 12 to now +
  // 60, so early is at most 0; the sixth gives 72 - 60 = 12 s. Starting from at least now keeps
  // idle time from saving up more than a burst.
  const int64_t spent_until = std::max(bucket.spent_until, now) + interval_ns_;
  const int64_t early = spent_until - burst_ns_ - now;  // how long before the token is there
  if (early > 0) return {false, std::max<int64_t>(1, (early + kSecondNs - 1) / kSecondNs)};
  // Stored on success only, so refused asks do not push the refill back.
  bucket.spent_until = spent_until;
  return {};
}

void RateLimiter::Give(std::string_view address) {
  const std::string key = LimitKey(address);
  if (shared_) {
    shared_->Give(key, std::max<int64_t>(1, interval_ns_ / 1000));
    return;
  }
  const int64_t now = NowNs();
  Shard& shard = ShardOf(key);
  std::lock_guard lock(shard.mutex);
  auto found = shard.buckets.find(key);
  if (found == shard.buckets.end()) return;  // forgotten: full already
  found->second.spent_until -= interval_ns_;
  // A bucket that is full again needs no entry, as Take would start a new one in the same state.
  if (found->second.spent_until <= now) shard.buckets.erase(found);
}

std::size_t RateLimiter::Remembered() const {
  if (shared_) return shared_->Remembered();
  std::size_t count = 0;
  for (std::size_t i = 0; i < shard_count_; ++i) {
    std::lock_guard lock(shards_[i].mutex);
    count += shards_[i].buckets.size();
  }
  return count;
}

}  // namespace clicker::ops
