// The rate limits shared through PostgreSQL: two limiters (two servers) on
// one database answer as one limiter in memory would, on a virtual clock and
// on the database's own; takes racing from both never give more than the
// burst; full buckets are forgotten.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

#include "ops/rate_limit.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "ops/storage/rate_limit_postgres.h"
#include "postgres_server.h"

namespace clicker::ops::testing {
namespace {

using namespace std::chrono_literals;

// Time that moves only when a test advances it, so refills are exact and nothing sleeps. The
// function handed to a limiter keeps a pointer to this object, so the clock must outlive the
// limiters: declare it before them.
struct VirtualClock {
  RateLimiter::Now Function() {
    return [this] { return RateLimiter::Clock::time_point(std::chrono::nanoseconds(ns.load())); };
  }
  void Advance(std::chrono::milliseconds by) { ns += by / 1ns; }
  std::atomic<int64_t> ns{1h / 1ns};
};

class PostgresRateLimit : public ::testing::Test {
 protected:
  // A skip or a fatal failure in here also keeps the test body from running, so the cases can rely
  // on url_ naming a migrated database.
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = server->NewDatabase();
    std::ostringstream out, err;
    ASSERT_EQ(RunMigrateCommand(url_, out, err), 0) << err.str();
  }
  // A server's limiter `name`, each with connections of its own.
  std::unique_ptr<RateLimiter> Server(RateLimit limit, const std::string& name, RateLimiter::Now now = {}) {
    // With `now` left empty the limiter goes by the database's clock. The PostgresRateLimits is a
    // temporary, gone once this statement ends, while the buckets taken from it stay in use.
    return std::make_unique<RateLimiter>(limit, PostgresRateLimits(url_).Buckets(name), std::move(now));
  }
  std::string url_;
};

// Both sides read the same virtual clock, which stands still between the two calls of a step, so
// even retry_after has to match exactly.
TEST_F(PostgresRateLimit, TwoServersAnswerStepForStepAsOneLimiterInMemory) {
  const RateLimit limit{.burst = 3, .per_second = 1.0 / 60};
  VirtualClock clock;
  RateLimiter memory(limit, 100, clock.Function());
  // Same database and same name: these two share their buckets.
  std::unique_ptr<RateLimiter> servers[] = {Server(limit, "sign-ins", clock.Function()),
                                            Server(limit, "sign-ins", clock.Function())};
  std::unique_ptr<RateLimiter> other_limit = Server(limit, "console sign-ins", clock.Function());
  struct Step {
    int server;
    char op;  // 'T' takes, 'G' gives back, '+' moves the clock on by `ms`
    const char* address;
    int64_t ms = 0;
  };
  const Step steps[] = {
      {0, 'T', "203.0.113.5"}, {1, 'T', "203.0.113.5"},        {0, 'T', "203.0.113.5"}, {1, 'T', "203.0.113.5"},
      {0, 'T', "203.0.113.5"}, {1, 'T', "2001:db8::1"},        {0, 'T', "2001:db8::2"}, {0, '+', "", 20'000},
      {1, 'T', "203.0.113.5"}, {0, '+', "", 40'000},           {1, 'T', "203.0.113.5"}, {0, 'T', "203.0.113.5"},
      {0, 'G', "203.0.113.5"}, {1, 'T', "203.0.113.5"},        {1, 'T', "203.0.113.5"}, {0, '+', "", 3'600'000},
      {1, 'T', "203.0.113.5"}, {0, 'T', "::ffff:203.0.113.5"}, {1, 'T', "203.0.113.5"}, {0, 'T', "203.0.113.5"},
  };
  int refused = 0;
  for (size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(::testing::Message() << "step " << i);
    if (s.op == '+') {
      clock.Advance(std::chrono::milliseconds(s.ms));
    } else if (s.op == 'G') {
      memory.Give(s.address);
      servers[s.server]->Give(s.address);
    } else {
      const RateLimiter::Verdict want = memory.Take(s.address);
      const RateLimiter::Verdict got = servers[s.server]->Take(s.address);
      EXPECT_EQ(got.allowed, want.allowed);
      EXPECT_EQ(got.retry_after, want.retry_after);
      refused += want.allowed ? 0 : 1;
    }
  }
  // Two limiters that allowed everything would agree at every step, so the script also has to
  // produce refusals.
  EXPECT_GE(refused, 4) << "the script should drain the bucket";
  // Another limiter's bucket of the same address is its own.
  EXPECT_TRUE(other_limit->Take("203.0.113.5").allowed);
}

TEST_F(PostgresRateLimit, OnTheDatabasesClockABucketDrainedThroughOneServerIsEmptyOnTheOther) {
  // One token an hour: none comes back while the case runs, and a refusal's wait is just under
  // 3600 s. The lower bound of 3590 leaves ten seconds for a slow run.
  const RateLimit limit{.burst = 2, .per_second = 1.0 / 3600};
  std::unique_ptr<RateLimiter> one = Server(limit, "account creations");
  std::unique_ptr<RateLimiter> other = Server(limit, "account creations");
  EXPECT_TRUE(one->Take("198.51.100.7").allowed);
  EXPECT_TRUE(other->Take("198.51.100.7").allowed);
  for (RateLimiter* limiter : {one.get(), other.get()}) {
    const RateLimiter::Verdict refused = limiter->Take("198.51.100.7");
    EXPECT_FALSE(refused.allowed);
    EXPECT_GE(refused.retry_after, 3590);
    EXPECT_LE(refused.retry_after, 3600);
  }
  other->Give("198.51.100.7");
  EXPECT_TRUE(one->Take("198.51.100.7").allowed) << "a token given back on one server";
  EXPECT_FALSE(other->Take("198.51.100.7").allowed);
}

// Eight threads make 15 takes each, 120 for 40 tokens, with four threads on each limiter. At one
// token an hour no refill blurs the count, so exactly 40 must pass: more would mean a token given
// twice, fewer one lost.
TEST_F(PostgresRateLimit, TakesRacingThroughTwoServersNeverGetMoreThanTheBurst) {
  const RateLimit limit{.burst = 40, .per_second = 1.0 / 3600};
  std::unique_ptr<RateLimiter> servers[] = {Server(limit, "sign-ins"), Server(limit, "sign-ins")};
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 15; ++i) allowed += servers[t % 2]->Take("192.0.2.44").allowed ? 1 : 0;
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(allowed.load(), 40);
}

TEST_F(PostgresRateLimit, BucketsThatAreFullAgainAreForgotten) {
  // Each address lacks one token of five, which is back after a second, so 61 s is ample to fill
  // them all.
  const RateLimit limit{.burst = 5, .per_second = 1};
  VirtualClock clock;
  std::unique_ptr<RateLimiter> limiter = Server(limit, "sign-ins", clock.Function());
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(limiter->Take("10.0.0." + std::to_string(i)).allowed);
  ASSERT_EQ(limiter->Remembered(), 100u);
  clock.Advance(61s);  // every bucket full again, and a sweep due
  // An address outside the first hundred: its take sets off the sweep, and its own bucket, now one
  // token short, is the one that remains.
  EXPECT_TRUE(limiter->Take("10.0.1.1").allowed);
  EXPECT_EQ(limiter->Remembered(), 1u);
}

TEST_F(PostgresRateLimit, AServerRefusesADatabaseWithoutTheTable) {
  CLICKER_REQUIRE_POSTGRES(server);
  // A second database, left unmigrated on purpose, as the one SetUp made already has the tables.
  const std::string url = server->NewDatabase();
  try {
    PostgresRateLimits limits(url);
    // Reached only if the constructor did not throw; a DatabaseError has to come from opening,
    // before a bucket is asked for.
    ADD_FAILURE() << "opened";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("rate limits tables at schema 0"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace clicker::ops::testing
