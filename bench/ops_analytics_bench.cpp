// clicker-ops storing the games' analytics batches.
//
// Goal: one batch of 1,000 events (the most a game sends at once) stored
// and committed in under 20 ms, on a table that already holds events.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "ops/analytics_store.h"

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

void BM_AddBatchOf1000(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "ops_analytics_bench_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  {
    AnalyticsStore store(dir / "ops.db");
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
  fs::remove_all(dir);
}
BENCHMARK(BM_AddBatchOf1000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same batch again: every event a duplicate, as after a lost answer.
void BM_AddBatchOf1000Again(benchmark::State& state) {
  std::string pattern = (fs::temp_directory_path() / "ops_analytics_bench_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) std::abort();
  const fs::path dir = pattern;
  {
    AnalyticsStore store(dir / "ops.db");
    const std::vector<AnalyticsEvent> batch = Batch(0);
    store.Add("P", batch);
    for (auto _ : state) {
      AnalyticsStore::Added added = store.Add("P", batch);
      if (added.duplicates != kBatch) state.SkipWithError("duplicates were stored");
    }
  }
  fs::remove_all(dir);
}
BENCHMARK(BM_AddBatchOf1000Again)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace clicker::ops
