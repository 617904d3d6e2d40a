#pragma once
// Token buckets per caller address: a burst at once, then a steady refill.
// Kept as one "theoretical arrival time" per address (GCRA), so a bucket is
// one integer and an address whose bucket has filled up again carries no
// state worth keeping. The table is sharded, a mutex per shard, and bounded:
// a flood of forged addresses cannot grow it.
//
// Several servers on one PostgreSQL keep the buckets there instead
// (SharedLimitBuckets, storage/rate_limit_postgres.*), so an address gets
// one burst whichever server it asks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace clicker::ops {

struct RateLimit {
  int64_t burst = 1;        // tokens a full bucket holds
  double per_second = 1.0;  // tokens added each second, up to the burst
};

inline constexpr std::size_t kDefaultLimitAddresses = 100'000;
inline constexpr int64_t kMaxLimitBurst = 1'000'000;
inline constexpr double kMinLimitPerSecond = 1.0 / 3600;
inline constexpr double kMaxLimitPerSecond = 1'000'000;

// "BURST,N/s", "BURST,N/min" or "BURST,N/h" (e.g. "20,1/s", "5,5/min"),
// within the bounds above. Nothing when it is not one.
std::optional<RateLimit> ParseRateLimit(std::string_view text);
std::string RateLimitText(const RateLimit& limit);

// What a bucket is keyed by: an IPv4 address as it is, an IPv6 address by
// its /64 (what one household or host is given), an IPv4-mapped IPv6
// address as its IPv4. Anything else as it came.
std::string LimitKey(std::string_view address);

// Buckets kept outside the process, shared by every server that uses them.
// Times are microseconds; `now_us` is the caller's clock, or nothing for the
// store's own (one clock for all the servers). Throws DatabaseError.
class SharedLimitBuckets {
 public:
  virtual ~SharedLimitBuckets() = default;
  // Takes a token (GCRA, as RateLimiter does in memory): nothing when
  // taken, else how long until one is there.
  virtual std::optional<int64_t> Take(std::string_view key, int64_t interval_us, int64_t burst_us,
                                      std::optional<int64_t> now_us) = 0;
  virtual void Give(std::string_view key, int64_t interval_us) = 0;
  // Buckets kept now; full ones are forgotten from time to time.
  virtual std::size_t Remembered() = 0;
};

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  using Now = std::function<Clock::time_point()>;

  struct Verdict {
    bool allowed = true;
    int64_t retry_after = 0;  // whole seconds, at least 1, when refused
  };

  // `now` is the clock (the steady clock when empty); tests hand a virtual one.
  explicit RateLimiter(RateLimit limit, std::size_t max_addresses = kDefaultLimitAddresses, Now now = {});
  // The buckets in `shared` instead of in memory.
  RateLimiter(RateLimit limit, std::unique_ptr<SharedLimitBuckets> shared, Now now = {});
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;

  // Takes a token from the address's bucket, or says how long until one is there.
  Verdict Take(std::string_view address);
  // Puts back a token taken for an attempt that turned out not to count.
  void Give(std::string_view address);
  // Addresses remembered now, in all shards (or in the shared buckets).
  std::size_t Remembered() const;
  std::size_t max_addresses() const { return max_addresses_; }

 private:
  struct Shard;
  Shard& ShardOf(const std::string& key) const;
  int64_t NowNs() const;

  int64_t interval_ns_;  // between two tokens
  int64_t burst_ns_;     // how far ahead of now the bucket may be spent
  std::size_t max_addresses_;
  std::size_t per_shard_;
  std::size_t shard_count_;
  std::unique_ptr<Shard[]> shards_;
  Now now_;
  std::unique_ptr<SharedLimitBuckets> shared_;
};

}  // namespace clicker::ops
