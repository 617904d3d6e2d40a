// clicker: the game. --headless runs it without a window; --print-store
// prints the save.
#include <fmt/format.h>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "platform/analytics.h"
#include "platform/clock.h"
#include "platform/curl_http.h"
#include "platform/engine.h"
#include "platform/log.h"
#include "platform/random.h"
#include "platform/settings.h"
#include "platform/simulated_mediation.h"
#include "platform/sqlite_store.h"
#include "scenes/game_scene.h"
#include "scenes/screen_stage.h"
#include "platform/texts.h"
#if CLICKER_HAS_DESKTOP
#include "platform/desktop/desktop.h"
#endif

namespace clicker {
namespace {

std::string SavePath(const Settings& s) { return (std::filesystem::path(s.data_dir) / texts::SaveFileName()).string(); }

std::unique_ptr<SqliteStore> OpenSave(const Settings& s) {
  SqliteStore::Options options;
  options.flush_interval_us = static_cast<int64_t>(s.flush_interval_ms) * 1000;
  // A fast run's engine clock is virtual: the loop writes on the wall clock instead.
  if (s.fast) options.flush_interval_us = std::numeric_limits<int64_t>::max();
  try {
    return SqliteStore::Open(SavePath(s), options);
  } catch (const StoreError& e) {
    std::cerr << texts::AppStoreRefused(e.what()) << '\n';
    return nullptr;
  }
}

int PrintStore(const Settings& s) {
  auto store = OpenSave(s);
  if (!store) return 1;
  for (const auto& [key, value] : store->Snapshot()) {
    if (auto* i = std::get_if<int32_t>(&value))
      fmt::print("{}\t{}\t{}\n", key, texts::PrintStoreInt(), *i);
    else if (auto* f = std::get_if<float>(&value))
      fmt::print("{}\t{}\t{}\n", key, texts::PrintStoreFloat(), *f);
    else
      fmt::print("{}\t{}\t{}\n", key, texts::PrintStoreString(), std::get<std::string>(value));
  }
  return 0;
}

#if !CLICKER_HAS_DESKTOP
struct DesktopOptions {};
#endif

int Play(const Settings& s, const DesktopOptions& window, const std::string& stage) {
  auto store = OpenSave(s);
  if (!store) return 1;
  SystemWallClock clock;
  JsonlAnalytics analytics((std::filesystem::path(s.data_dir) / texts::AnalyticsFileName()).string(), clock);
  const uint64_t seed = s.seed != 0 ? s.seed : Random::SeedFromEntropy();
  Random random(seed);
  CurlHttp http(CurlHttpOptions::FromSettings(s));  // before the engine: it outlives every request
  Engine engine(EngineServices{store.get(), &analytics, &random, &clock, nullptr, &http});
  // Built on the engine, which delivers its events.
  SimulatedMediation ads(engine, seed, SimulatedMediation::Options::FromSettings(s));
  engine.SetMediation(&ads);
  // Nobody hears the music without a window; building it costs a noticeable start-up.
  RegisterScenes(engine, GameSceneOptions{s.mediation_app_key, stage, s.fps, /*music=*/!s.headless});
  LoopOptions loop{.seconds = s.seconds, .fast = s.fast,
                   .flush_interval_us = static_cast<int64_t>(s.flush_interval_ms) * 1000};
#if CLICKER_HAS_DESKTOP
  std::unique_ptr<Desktop> desktop;
  if (!s.headless) {
    std::string why;
    desktop = Desktop::Open(engine, window, why);
    if (!desktop) {
      std::cerr << texts::AppNoDisplay(why) << '\n';
      return 1;
    }
    loop.before_frame = [&desktop] { return desktop->PumpEvents(); };
  }
#endif
  InstallStopHandlers();
  int code = 0;
  try {
    engine.LoadScene(texts::SceneGame());
#if CLICKER_HAS_DESKTOP
    if (desktop && !window.screenshot.empty())
      code = desktop->RunScripted();
    else
#endif
      RunGameLoop(engine, clock, loop);
    engine.Shutdown();
  } catch (const StoreError& e) {
    // A damaged save found while playing (a value of another type) was not written over.
    std::cerr << (e.damaged() ? texts::AppStoreDamagedStop(e.what()) : texts::AppStoreWriteFailed(e.what())) << '\n';
    code = 1;
  }
  return code;
}

}  // namespace
}  // namespace clicker

int main(int argc, char** argv) {
  using namespace clicker;
  Settings settings;
  DesktopOptions window;
  std::string stage;
  std::vector<ExtraFlag> extra;
#if CLICKER_HAS_DESKTOP
  extra = DesktopFlags(window);
  extra.push_back(StageFlag(stage));
#endif
  ParseResult parsed = ParseSettings(argc, argv, settings, extra);
  if (parsed.exit_now) {
    (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.message;
    if (!parsed.message.empty() && parsed.message.back() != '\n') (parsed.exit_code == 0 ? std::cout : std::cerr) << '\n';
    return parsed.exit_code;
  }
  if (settings.print_store) return PrintStore(settings);
#if !CLICKER_HAS_DESKTOP
  if (!settings.headless) std::cerr << texts::AppNoWindowYet() << '\n';
#endif
  return Play(settings, window, stage);
}
