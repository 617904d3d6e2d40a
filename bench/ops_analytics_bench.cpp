// clicker-ops storing the games' analytics batches.
//
// Goal: one batch of 1,000 events (the most a game sends at once) stored
// and committed in under 20 ms, on a table that already holds events.
//
// With CLICKER_BENCH_POSTGRES=URL the same on PostgreSQL too; the URL names
// a scratch database (migrated here; its analytics rows are removed).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ops/analytics_store.h"
#include "ops/storage/analytics_postgres.h"
#include "ops/storage/postgres.h"

namespace clicker::ops {
namespace {

namespace fs = std::filesystem;

constexpr int kBatch = 1000;
constexpr int64_t kStartUs = 1'767'052'800'000'000;  // 2026-01-30, UTC

// The mix a game logs: a second of play and the coins every second, taps,
// now and then an advertisement.
std::vector<AnalyticsEvent> Batch(int64_t serial) {
  std::vector<AnalyticsEvent> events;
  events.reserve(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    const int64_t n = serial * kBatch + i;
    AnalyticsEvent e;
    e.id = fmt::format("{:032x}", static_cast<uint64_t>(n) * 0x9E3779B97F4A7C15ull);
    e.time_us = kStartUs + n * 500'000;
    switch (i % 10) {
      case 0:
        e.name = "ad_impression";
        e.params_json = R"({"ad_platform":"simulation","ad_source":"sim","ad_unit_name":"Rewarded",)"
                        R"("ad_format":"Rewarded","currency":"USD","value":0.001})";
        break;
      case 1:
      case 2:
      case 3: e.name = "gold_level_panel_taps", e.params_json = R"({"value":1})"; break;
      case 4:
      case 5:
      case 6: e.name = "TimePlayed", e.params_json = R"({"value":1})"; break;
      default: e.name = "Coins", e.params_json = R"({"value":123456})"; break;
    }
    events.push_back(std::move(e));
  }
  return events;
}

// A store on an empty database of one back end, kept while `body` runs.
using Body = std::function<void(benchmark::State&, AnalyticsStore&)>;

void OnSqlite(benchmark::State& state, const Body& body) {
  std::string pattern = (fs::temp_directory_path() / "ops_analytics_bench_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  {
    AnalyticsStore store(dir / "ops.db");
    body(state, store);
  }
  fs::remove_all(dir);
}

void Empty(const std::string& url) {
  PgConnection db(url);
  MigratePostgresAnalytics(db);
  db.Exec("TRUNCATE analytics_events, analytics_days, analytics_day_players");
}

void OnPostgres(benchmark::State& state, const Body& body) {
  const std::string url = std::getenv("CLICKER_BENCH_POSTGRES");
  Empty(url);
  {
    AnalyticsStore store(PostgresAnalyticsRows(url));
    body(state, store);
  }
  Empty(url);
}

void AddBatchOf1000(benchmark::State& state, AnalyticsStore& store) {
  int64_t serial = 0;
  for (; serial < 20; ++serial) store.Add("P", Batch(serial));  // 20,000 already there
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<AnalyticsEvent> batch = Batch(serial++);
    state.ResumeTiming();
    AnalyticsStore::Added added = store.Add("Player0000000000000000000001", batch);
    if (added.stored != kBatch) state.SkipWithError("events were not stored");
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// The same batch again: every event a duplicate, as after a lost answer.
void AddBatchOf1000Again(benchmark::State& state, AnalyticsStore& store) {
  const std::vector<AnalyticsEvent> batch = Batch(0);
  store.Add("P", batch);
  for (auto _ : state) {
    AnalyticsStore::Added added = store.Add("P", batch);
    if (added.duplicates != kBatch) state.SkipWithError("duplicates were stored");
  }
}

void BM_AddBatchOf1000(benchmark::State& state) { OnSqlite(state, AddBatchOf1000); }
BENCHMARK(BM_AddBatchOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AddBatchOf1000Again(benchmark::State& state) { OnSqlite(state, AddBatchOf1000Again); }
BENCHMARK(BM_AddBatchOf1000Again)->Unit(benchmark::kMillisecond)->UseRealTime();

const bool kPostgresCases = [] {
  if (!std::getenv("CLICKER_BENCH_POSTGRES")) return false;
  benchmark::RegisterBenchmark("BM_AddBatchOf1000Postgres",
                               [](benchmark::State& state) { OnPostgres(state, AddBatchOf1000); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::RegisterBenchmark("BM_AddBatchOf1000AgainPostgres",
                               [](benchmark::State& state) { OnPostgres(state, AddBatchOf1000Again); })
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
}  // namespace clicker::ops
