// The localization dictionary: loading the shipped assets (goal: under 2 ms)
// and looking up a present key (goal: under 100 ns).
#include <benchmark/benchmark.h>

#include <vector>

#include "base/log.h"
#include "localization/localization_manager.h"
#include "settings/text_assets.h"
#include "text/texts.h"

namespace clicker {
namespace {

class QuietLog : public LogSink {
 public:
  void Write(LogLevel, std::string_view) override {}
};

// Reading the folder and building the dictionary, as the first load does.
void BM_LoadShippedAssets(benchmark::State& state) {
  QuietLog quiet;
  ScopedLogSink scoped(quiet);
  for (auto _ : state) LocalizationManager::ReadDefault();
  state.counters["languages"] = static_cast<double>(LocalizationManager::Dictionary.size());
}
BENCHMARK(BM_LoadShippedAssets)->Unit(benchmark::kMicrosecond);

// The parse alone, on assets already read.
void BM_DecodeShippedAssets(benchmark::State& state) {
  QuietLog quiet;
  ScopedLogSink scoped(quiet);
  const std::vector<TextAsset> assets = LoadTextAssets(texts::LocFolder());
  size_t bytes = 0;
  for (const TextAsset& asset : assets) bytes += asset.text.size();
  for (auto _ : state) LocalizationManager::DecodeLoadLang(assets);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_DecodeShippedAssets)->Unit(benchmark::kMicrosecond);

void BM_LocalizePresentKey(benchmark::State& state) {
  QuietLog quiet;
  ScopedLogSink scoped(quiet);
  LocalizationManager::ReadDefault();
  LocalizationManager::NowLanguage = texts::LocSecondLanguage();
  const std::string& key = texts::SceneKeySupportOffer0();  // a text longer than a short string's buffer
  for (auto _ : state) benchmark::DoNotOptimize(LocalizationManager::Localize(key));
}
BENCHMARK(BM_LocalizePresentKey);

void BM_LocalizeWithArgument(benchmark::State& state) {
  QuietLog quiet;
  ScopedLogSink scoped(quiet);
  LocalizationManager::ReadDefault();
  LocalizationManager::NowLanguage = texts::LocSecondLanguage();
  const std::string& key = texts::SceneKeyGoldTitle();
  for (auto _ : state) benchmark::DoNotOptimize(LocalizationManager::Localize(key, 7));
}
BENCHMARK(BM_LocalizeWithArgument);

}  // namespace
}  // namespace clicker
