// clicker-ops' rate limiter on the request path.
//
// Goal: a take costs well under a microsecond, next to the tens of
// microseconds a request takes, with many request threads at once, and a
// flood of new addresses into a full table (100,000) costs no more than a
// few microseconds each.
//
// With CLICKER_BENCH_POSTGRES=URL also a take on the buckets shared through
// PostgreSQL (a scratch database, migrated here): a round trip per take.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ops/rate_limit.h"
#include "ops/storage/postgres.h"
#include "ops/storage/rate_limit_postgres.h"

namespace clicker::ops {
namespace {

// Generous limits: every take is answered, allowed or not, the same way.
RateLimiter& Shared() {
  static RateLimiter limiter({1'000'000, 1'000'000}, kDefaultLimitAddresses);
  return limiter;
}

std::string V4(uint32_t n) {
  char text[16];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", 10 + (n >> 24) % 200, (n >> 16) & 255, (n >> 8) & 255, n & 255);
  return text;
}

// Each thread its own caller: the shards spread them.
void BM_TakeKnownAddress(benchmark::State& state) {
  const std::string address = V4(static_cast<uint32_t>(state.thread_index()) * 7919);
  RateLimiter& limiter = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(limiter.Take(address));
}
BENCHMARK(BM_TakeKnownAddress)->Threads(1)->Threads(8)->Threads(16)->UseRealTime();

// Every thread the same caller (one NAT): one shard's lock.
void BM_TakeOneAddressFromAllThreads(benchmark::State& state) {
  RateLimiter& limiter = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(limiter.Take("10.1.2.3"));
}
BENCHMARK(BM_TakeOneAddressFromAllThreads)->Threads(1)->Threads(8)->Threads(16)->UseRealTime();

void BM_TakeIpv6Address(benchmark::State& state) {
  RateLimiter& limiter = Shared();
  for (auto _ : state) benchmark::DoNotOptimize(limiter.Take("2001:db8:85a3:8d3:1319:8a2e:370:7348"));
}
BENCHMARK(BM_TakeIpv6Address);

// A new address every take, into a table that stays full of spent buckets
// (nothing fills up again): the worst case, forged addresses. Also what a
// full table holds on the heap, per address.
void BM_TakeNewAddressIntoAFullTable(benchmark::State& state) {
  std::vector<std::string> addresses;
  for (uint32_t n = 0; n < 400'000; ++n) addresses.push_back(V4(n * 2654435761u));
  const std::size_t heap_before = mallinfo2().uordblks;
  RateLimiter limiter({20, 1.0 / 3600}, kDefaultLimitAddresses);
  for (std::size_t i = 0; i < kDefaultLimitAddresses; ++i) limiter.Take(addresses[i]);
  state.counters["heap_bytes_per_address"] =
      static_cast<double>(mallinfo2().uordblks - heap_before) / static_cast<double>(limiter.Remembered());
  std::size_t next = kDefaultLimitAddresses;
  for (auto _ : state) {
    benchmark::DoNotOptimize(limiter.Take(addresses[next]));
    if (++next == addresses.size()) next = 0;
  }
  state.counters["remembered"] = static_cast<double>(limiter.Remembered());
}
BENCHMARK(BM_TakeNewAddressIntoAFullTable);

// A server's limiter on PostgreSQL; each thread its own caller, or all one.
RateLimiter& OnPostgres() {
  static RateLimiter* limiter = [] {
    const std::string url = std::getenv("CLICKER_BENCH_POSTGRES");
    {
      PgConnection db(url);
      MigratePostgresRateLimits(db);
    }
    return new RateLimiter({1'000'000, 1'000'000}, PostgresRateLimits(url).Buckets("bench"));
  }();
  return *limiter;
}

const bool kPostgresCases = [] {
  if (!std::getenv("CLICKER_BENCH_POSTGRES")) return false;
  benchmark::RegisterBenchmark("BM_TakeKnownAddressPostgres",
                               [](benchmark::State& state) {
                                 const std::string address = V4(static_cast<uint32_t>(state.thread_index()) * 7919);
                                 RateLimiter& limiter = OnPostgres();
                                 for (auto _ : state) benchmark::DoNotOptimize(limiter.Take(address));
                               })
      ->Threads(1)
      ->Threads(4)
      ->Threads(16)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_TakeOneAddressFromAllThreadsPostgres",
                               [](benchmark::State& state) {
                                 RateLimiter& limiter = OnPostgres();
                                 for (auto _ : state) benchmark::DoNotOptimize(limiter.Take("10.1.2.3"));
                               })
      ->Threads(1)
      ->Threads(4)
      ->Threads(16)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace clicker::ops
