// The payout report: building it and its cipher.
//
// Goal: building and enciphering one report of 33 lines (the stored values
// read, the lines formatted, ASCII conversion, RC4 with its key schedule,
// Base64) under 50 us. BM_BuildAndEncipherReport is the game's own
// PromoCode on a memory store; the two below encipher a representative
// report of about 1 KB alone, for the cipher's share.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <string>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "payout/base64.h"
#include "payout/promo_code.h"
#include "payout/report_cipher.h"
#include "settings/settings.h"
#include "store/memory_store.h"
#include "text/texts.h"

namespace clicker {
namespace {

std::string RepresentativeReport() {
  std::string r;
  r += fmt::format("Gems: {} ({} USD) {} {}\n", 10, 1.5f, "EUR", "EUR");
  r += fmt::format("Left: {}; {}\n", -8.7421f, -9.1032f);
  r += fmt::format("Rev: {}; {}\n", "1.26", "0.90");
  r += fmt::format("Revenue: {} / {}; ads {}\n", "1.26", "0.90", 1342);
  r += "\n";
  r += fmt::format("Ad clicks {}; watched {}; banners {}\n", 1403, 1342, 57);
  r += fmt::format("Launches {} / {}; played {} s / {} s ({} h / {} h)\n", 48, 12, 187'342, 40'511, "52.04", "11.25");
  r += fmt::format("Request #{}: {} coins at {}; promo {} {}\n", 1, 200'000'000, 0.15f, "spring", 50'000);
  r += fmt::format("Coins {}; after {}\n", 231'884'003, 31'884'003);
  r += fmt::format("Country {} / {}; {}; v{}; {}\n", "Portugal", "Portugal", "Portuguese", "1.4.2", 142);
  r += fmt::format("Name {}\n", "Lumo Brightwing");
  r += fmt::format("IP {} / {}\n", "203.0.113.57", "203.0.113.57");
  r += fmt::format("Dates {} {} {}\n", "2024-03-01 09:12:44", "2024-05-17 21:03:10", "2024-04-02 18:40:55");
  r += fmt::format("Notes {} {}\n", "", "");
  r += "\n";
  for (int k = 1; k <= 6; ++k) {
    r += fmt::format("Tally {}: a {} b {} c {} d {} e {} f {}{}\n", k, 0, 0, 0, 0, 0, 0, k == 6 ? "." : "");
    r += fmt::format("Tally {}: g {} h {} i {} j {}{}\n", k, 0, 0, 0, 0, k == 6 ? "." : "");
  }
  for (int level : {0, 2, 4, 6, 8, 10})
    r += fmt::format("Taps on mine {:>2}: {}{}\n", level, 3'000 + level * 411, level == 10 ? "." : "");
  return r;
}

// As a request builds it: GetData (which also adds the gems to the two
// totals), then the cipher and Base64.
void BM_BuildAndEncipherReport(benchmark::State& state) {
  MemoryStore store;
  Engine engine(EngineServices{.store = &store});
  store.SetString(texts::KeyPlayerName(), "Player_482913");
  store.SetString(texts::KeyFirstLaunchDate(), "2026-03-01 09:12:44");
  store.SetString(texts::KeyLastPayoutDate(), "2026-05-17 21:03:10");
  store.SetFloat(texts::KeyAdRevenueLifetime(), 1.26f);
  store.SetFloat(texts::KeyAdRevenueTotal(), 0.9f);
  store.SetInt(texts::KeyCoins(), 231'884'003);
  for (int level = 0; level < 12; ++level) {
    store.SetInt(texts::KeyAdWatchedPlusGold(level), 40 + level);
    store.SetInt(texts::KeyAdRequestsPlusGold(level), 45 + level);
    store.SetInt(texts::KeyLevelClicks(level), 3'000 + level * 411);
  }
  PromoCode& promo = engine.CreateObject("PromoCode").AddComponent<PromoCode>();
  promo.pricecode = RemoteCountry{"Portugal", 1, 100, 0.15f, 7};
  promo.SetData_10();
  size_t encoded = 0;
  for (auto _ : state) {
    const std::vector<uint8_t> enciphered = payout::EncipherReport(promo.GetData(), promo.Password);
    const std::string text = payout::Base64Encode(enciphered);
    encoded = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["encoded_bytes"] = static_cast<double>(encoded);
}
BENCHMARK(BM_BuildAndEncipherReport)->Unit(benchmark::kMicrosecond);

void BM_EncryptReport(benchmark::State& state) {
  const std::string report = RepresentativeReport();
  const std::string password = DefaultReportPassword();
  for (auto _ : state) benchmark::DoNotOptimize(payout::EncryptReport(report, password));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * report.size()));
  state.counters["report_bytes"] = static_cast<double>(report.size());
}
BENCHMARK(BM_EncryptReport)->Unit(benchmark::kMicrosecond);

// The operator's side, for comparison: Base64, then the same cipher.
void BM_DecryptReport(benchmark::State& state) {
  const std::string password = DefaultReportPassword();
  const std::string encoded = payout::EncryptReport(RepresentativeReport(), password);
  for (auto _ : state) benchmark::DoNotOptimize(payout::DecryptReport(encoded, password));
  state.counters["encoded_bytes"] = static_cast<double>(encoded.size());
}
BENCHMARK(BM_DecryptReport)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace clicker
