// Stored values against a plain hash map, and the cost of one flush.
//
// Goals: a counter's read-modify-write on a Store within 2x of the same on
// std::unordered_map; one flush of 1,000 changed keys under 5 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/memory_store.h"
#include "store/sqlite_store.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

// Other saved values around the counter, as in a played game.
constexpr int kOtherKeys = 200;
const std::string kCounter = "stats.total_taps";  // longer than the SSO buffer

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "store_bench_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string File(const char* name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

std::string OtherKey(int i) { return "achievements.progress." + std::to_string(i); }

void BM_UnorderedMapCounter(benchmark::State& state) {
  std::unordered_map<std::string, int> m;
  for (int i = 0; i < kOtherKeys; ++i) m[OtherKey(i)] = i;
  const std::string key = kCounter;
  for (auto _ : state) {
    m[key] = m[key] + 1;
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(m[key]);
}
BENCHMARK(BM_UnorderedMapCounter);

// Called through Store*, as the game does, so nothing is devirtualised.
// The pointer passes through a volatile, not DoNotOptimize: GCC 12 can give
// that one's "+m,r" operand a stale stack slot (it crashed under ASan).
void CounterLoop(benchmark::State& state, Store* given) {
  Store* volatile opaque = given;
  Store* const store = opaque;
  for (int i = 0; i < kOtherKeys; ++i) store->SetInt(OtherKey(i), i);
  const std::string key = kCounter;
  for (auto _ : state) {
    store->SetInt(key, store->GetInt(key) + 1);
    benchmark::ClobberMemory();
  }
}

void BM_MemoryStoreCounter(benchmark::State& state) {
  MemoryStore store;
  CounterLoop(state, &store);
}
BENCHMARK(BM_MemoryStoreCounter);

void BM_SqliteStoreCounter(benchmark::State& state) {
  TempDir dir;
  // No Tick here: this measures the in-memory path a frame's taps take.
  SqliteStore store(dir.File("save.db"));
  CounterLoop(state, &store);
}
BENCHMARK(BM_SqliteStoreCounter);

// 1,000 keys of all three types changed, then one Flush (timed alone).
void BM_SqliteFlush1000ChangedKeys(benchmark::State& state) {
  constexpr int kKeys = 1000;
  TempDir dir;
  SqliteStore store(dir.File("save.db"));
  std::vector<std::string> keys;
  for (int i = 0; i < kKeys; ++i) keys.push_back(OtherKey(i));
  int32_t round = 0;
  auto change_all = [&] {
    ++round;
    for (int i = 0; i < kKeys; ++i) {
      switch (i % 3) {
        case 0: store.SetInt(keys[i], round + i); break;
        case 1: store.SetFloat(keys[i], static_cast<float>(round) * 0.5f); break;
        default: store.SetString(keys[i], "upgrade-" + std::to_string(round + i)); break;
      }
    }
  };
  change_all();
  store.Flush();  // the rows exist: later flushes update them

  for (auto _ : state) {
    change_all();
    auto start = std::chrono::steady_clock::now();
    store.Flush();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetItemsProcessed(state.iterations() * kKeys);
}
BENCHMARK(BM_SqliteFlush1000ChangedKeys)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clicker
