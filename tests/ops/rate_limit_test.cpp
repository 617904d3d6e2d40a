// The rate limiter on a virtual clock: a bucket's arithmetic, what shares a
// bucket, the bounded table, the flag's form, and many threads at once.
#include "ops/rate_limit.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace clicker::ops {
namespace {

using namespace std::chrono_literals;

// The limiter keeps a function that points at this object, so the clock must be declared before
// the limiter and outlive it. The time is atomic because the test with threads reads it from all
// of them at once.
struct VirtualClock {
  RateLimiter::Now Function() {
    return [this] { return RateLimiter::Clock::time_point(std::chrono::nanoseconds(ns.load())); };
  }
  // Times are counted from the clock's starting point of one hour, so Set(0ms) is the time it
  // starts with. Dividing by 1ns turns the duration into a plain count.
  void Set(std::chrono::milliseconds at) { ns = (1h + at) / 1ns; }
  std::atomic<int64_t> ns{1h / 1ns};
};

struct Step {
  // Counted from the start of the case, not from the step before.
  int64_t at_ms;
  char op;        // 'T' takes, 'G' gives back
  int times;      // in a row, at the same time
  int64_t retry;  // the answer of each take: 0 allowed, else refused with this Retry-After
};

struct BucketCase {
  const char* name;
  RateLimit limit;
  std::vector<Step> steps;
};

// GoogleTest finds this by its name and prints the case's name in a failure instead of its raw
// bytes.
void PrintTo(const BucketCase& c, std::ostream* os) { *os << c.name; }

class Bucket : public ::testing::TestWithParam<BucketCase> {};

// One limiter lives through all steps of a case and one address is used, so each step starts from
// the tokens the earlier ones left.
TEST_P(Bucket, AnswersEachStepOnTheVirtualClock) {
  VirtualClock clock;
  RateLimiter limiter(GetParam().limit, 1000, clock.Function());
  for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
    const Step& step = GetParam().steps[i];
    clock.Set(std::chrono::milliseconds(step.at_ms));
    for (int k = 0; k < step.times; ++k) {
      if (step.op == 'G') {
        limiter.Give("10.0.0.1");
        continue;
      }
      const RateLimiter::Verdict verdict = limiter.Take("10.0.0.1");
      // A retry of 0 in the table means allowed, and the verdict must then carry a retry_after of
      // 0 too.
      EXPECT_EQ(verdict.allowed, step.retry == 0) << "step " << i << " take " << k;
      EXPECT_EQ(verdict.retry_after, step.retry) << "step " << i << " take " << k;
    }
  }
}

// The refusals sit right at the edges of a refill. In the first case 20 tokens go at 0 ms, at 999
// ms there is 0.999 of a token and the take is refused, at 1000 ms there is exactly one, and by
// 3000 ms two more. In SlowRate a token needs 3,600,000 ms, so at 3,599,001 ms the remaining 999
// ms are answered as 1 second. RefillStopsAtTheBurst waits 100 seconds at one a second and still
// finds 3 tokens, not 100.
INSTANTIATE_TEST_SUITE_P(
    Cases, Bucket,
    ::testing::Values(
        BucketCase{"BurstThenOneASecond",
                   {20, 1},
                   {{0, 'T', 20, 0},
                    {0, 'T', 3, 1},
                    {999, 'T', 1, 1},
                    {1000, 'T', 1, 0},
                    {1000, 'T', 1, 1},
                    {3000, 'T', 2, 0},
                    {3000, 'T', 1, 1}}},
        // 5/min is a token every 12 s: the wait is rounded up to whole seconds.
        BucketCase{"RetryAfterRoundsUp",
                   {5, 5.0 / 60},
                   {{0, 'T', 5, 0},
                    {0, 'T', 1, 12},
                    {500, 'T', 1, 12},
                    {11'000, 'T', 1, 1},
                    {11'999, 'T', 1, 1},
                    {12'000, 'T', 1, 0},
                    {12'000, 'T', 1, 12}}},
        BucketCase{"AtLeastOneSecondAtAFastRate",
                   {1, 10},
                   {{0, 'T', 1, 0}, {0, 'T', 1, 1}, {99, 'T', 1, 1}, {100, 'T', 1, 0}}},
        BucketCase{"SlowRate", {1, 1.0 / 3600}, {{0, 'T', 1, 0}, {0, 'T', 1, 3600}, {3'599'001, 'T', 1, 1}}},
        BucketCase{"RefillStopsAtTheBurst",
                   {3, 1},
                   {{0, 'T', 3, 0}, {0, 'T', 1, 1}, {100'000, 'T', 3, 0}, {100'000, 'T', 1, 1}}},
        BucketCase{
            "RefusedTakesCostNothing", {2, 2}, {{0, 'T', 2, 0}, {0, 'T', 50, 1}, {500, 'T', 1, 0}, {500, 'T', 1, 1}}},
        // A sign-in takes a token and a good one gives it back: only failures drain.
        BucketCase{"GivenBackTokensDoNotDrain",
                   {2, 1.0 / 60},
                   {{0, 'T', 1, 0},
                    {0, 'G', 1, 0},
                    {0, 'T', 1, 0},
                    {0, 'G', 1, 0},
                    {0, 'T', 2, 0},
                    {0, 'T', 1, 60},
                    {0, 'G', 1, 0},
                    {0, 'T', 1, 0},
                    {0, 'T', 1, 60}}},
        // Giving back never raises a bucket past full.
        BucketCase{"GivingToAFullBucketAddsNothing", {2, 1}, {{0, 'G', 5, 0}, {0, 'T', 2, 0}, {0, 'T', 1, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The pairs cover an IPv4 address written in IPv6 form, which shares the IPv4 bucket, and other
// spellings of one IPv6 network. Text that is no address has a bucket by its own wording, apart
// from the empty text's.
TEST(RateLimiter, AddressesShareABucketByIpv4OrIpv6Slash64) {
  struct Pair {
    const char* first;
    const char* second;
    bool shared;
  };
  for (const Pair& pair :
       {Pair{"10.0.0.1", "10.0.0.1", true}, Pair{"10.0.0.1", "10.0.0.2", false},
        Pair{"10.0.0.1", "::ffff:10.0.0.1", true}, Pair{"2001:db8:1:2::1", "2001:db8:1:2:ffff:ffff:ffff:ffff", true},
        Pair{"2001:db8:1:2::1", "2001:DB8:1:2:0::7", true}, Pair{"2001:db8:1:2::1", "2001:db8:1:3::1", false},
        Pair{"::1", "127.0.0.1", false}, Pair{"not an address", "not an address", true},
        Pair{"not an address", "", false}}) {
    // A fresh limiter for each pair with a burst of 1 and a token an hour: the second take is
    // refused exactly when it meets the bucket the first one emptied. It runs on the real clock,
    // and the slow rate keeps a refill from interfering.
    RateLimiter limiter({1, 1.0 / 3600}, 100);
    ASSERT_TRUE(limiter.Take(pair.first).allowed);
    EXPECT_EQ(limiter.Take(pair.second).allowed, !pair.shared) << pair.first << " / " << pair.second;
  }
}

TEST(RateLimiter, StaysBoundedUnderAFloodOfAddresses) {
  VirtualClock clock;
  RateLimiter limiter({20, 1}, 10'000, clock.Function());
  // Each i gives a bucket of its own: odd ones put i in the fourth group of an IPv6 address,
  // inside the /64, and even ones spread it over the last bytes of an IPv4 address. The clock
  // stands still, so the buckets stay at 19 of 20 and none can be dropped for having filled up.
  for (int i = 0; i < 60'000; ++i) {
    char address[64];
    if (i % 2)
      std::snprintf(address, sizeof address, "2001:db8:%x:%x::1", i % 9000, i);
    else
      std::snprintf(address, sizeof address, "10.%d.%d.%d", i >> 16, (i >> 8) & 255, i & 255);
    ASSERT_TRUE(limiter.Take(address).allowed) << address;  // each a first visit
    if (i % 1000 == 0) {
      ASSERT_LE(limiter.Remembered(), 10'000u) << i;
    }
  }
  EXPECT_LE(limiter.Remembered(), 10'000u);
  EXPECT_GT(limiter.Remembered(), 5'000u) << "the table should stay in use, not be emptied";
}

// Takes until refused: the tokens the address has left.
int TokensLeft(RateLimiter& limiter, const std::string& address) {
  // Counting spends the tokens, so a second call at the same time gives 0. The cap of 100 ends the
  // loop should the limiter never refuse.
  int taken = 0;
  while (taken < 100 && limiter.Take(address).allowed) ++taken;
  return taken;
}

// When full, the buckets that have filled up again go first (they carry
// nothing), and only then the least recently seen.
TEST(RateLimiter, ForgetsFullBucketsBeforeTheLeastRecentlySeen) {
  VirtualClock clock;
  RateLimiter limiter({20, 1}, 100, clock.Function());                         // one shard of 100
  for (int i = 0; i < 10; ++i) ASSERT_TRUE(limiter.Take("10.9.9.9").allowed);  // full again at 10 s
  clock.Set(5s);
  for (int i = 0; i < 99; ++i) ASSERT_TRUE(limiter.Take("10.0.0." + std::to_string(i)).allowed);  // at 6 s
  ASSERT_EQ(limiter.Remembered(), 100u);
  clock.Set(7s);
  ASSERT_TRUE(limiter.Take("10.1.0.0").allowed);  // a new address in a full table
  EXPECT_EQ(limiter.Remembered(), 2u);
  EXPECT_EQ(TokensLeft(limiter, "10.9.9.9"), 17) << "the least recently seen, half spent, is kept";

  // Now none has filled up again: the least recently seen go.
  for (int i = 0; i < 98; ++i) {
    clock.Set(8500ms + std::chrono::milliseconds(i));
    ASSERT_TRUE(limiter.Take("10.2.0." + std::to_string(i)).allowed);
  }
  ASSERT_EQ(limiter.Remembered(), 100u);
  ASSERT_TRUE(limiter.Take("10.3.0.0").allowed);
  EXPECT_LE(limiter.Remembered(), 100u);
  // The count above emptied this bucket at 7 s, so had it been kept it would hold one whole token
  // by now. A full 20 shows that it was forgotten and began anew.
  EXPECT_EQ(TokensLeft(limiter, "10.9.9.9"), 20) << "the least recently seen is forgotten";
  EXPECT_EQ(TokensLeft(limiter, "10.2.0.97"), 19) << "the most recent is kept";
}

TEST(RateLimiter, ThreadsTogetherGetTheBurstExactly) {
  VirtualClock clock;
  // The clock does not move, so nothing is refilled: 1600 takes compete for 500 tokens, and a race
  // that spent one token twice would show as more than 500.
  RateLimiter limiter({500, 1}, 1000, clock.Function());
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 200; ++i) {
        if (limiter.Take("10.0.0.1").allowed) ++allowed;
        limiter.Take("10.0.1." + std::to_string(t));  // other shards' traffic meanwhile
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(allowed.load(), 500);
}

// The accepted and refused texts pin the limits from both sides: a burst of 1 to 1,000,000, a rate
// of 1/h accepted and 0.5/h refused, 1,000,000/s accepted and 2,000,000/s refused. The whole text
// must fit the form, so a space at either end is refused.
TEST(RateLimitFlag, ReadsBurstAndRateOrSaysNo) {
  struct Good {
    const char* text;
    int64_t burst;
    double per_second;
  };
  for (const Good& good : {Good{"20,1/s", 20, 1}, Good{"5,5/min", 5, 5.0 / 60}, Good{"1,1/h", 1, 1.0 / 3600},
                           Good{"3,0.5/s", 3, 0.5}, Good{"1000000,1000000/s", 1'000'000, 1'000'000}}) {
    const std::optional<RateLimit> limit = ParseRateLimit(good.text);
    ASSERT_TRUE(limit) << good.text;
    EXPECT_EQ(limit->burst, good.burst) << good.text;
    EXPECT_DOUBLE_EQ(limit->per_second, good.per_second) << good.text;
    // What RateLimitText writes must read back as the same limit.
    EXPECT_EQ(ParseRateLimit(RateLimitText(*limit))->burst, good.burst) << RateLimitText(*limit);
    EXPECT_DOUBLE_EQ(ParseRateLimit(RateLimitText(*limit))->per_second, good.per_second) << RateLimitText(*limit);
  }
  for (const char* bad : {"",       "20",      "20,1",     "20/1s",        "0,1/s",    "-1,1/s",     "1000001,1/s",
                          "20,0/s", "20,-1/s", "20,0.5/h", "20,2000000/s", "20,1/day", "20,1/s ",    " 20,1/s",
                          "a,1/s",  ",1/s",    "20,/s",    "20,inf/s",     "20,nan/s", "20,1/min/s", "2.5,1/s"}) {
    EXPECT_FALSE(ParseRateLimit(bad)) << "'" << bad << "'";
  }
  EXPECT_EQ(RateLimitText({20, 1}), "20,1/s");
  // The text picks a unit that suits the rate: 5/60 a second is written as 5/min and not as a
  // fraction per second.
  EXPECT_EQ(RateLimitText({5, 5.0 / 60}), "5,5/min");
}

}  // namespace
}  // namespace clicker::ops
