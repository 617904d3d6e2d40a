// clicker: the game. --headless runs it without a window; --print-store
// prints the save; --restore-backup puts a backup of it back.
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/game_loop.h"
#include "app/script.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/random.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "net/curl_http.h"
#include "scenes/decoder_scene.h"
#include "scenes/game_scene.h"
#include "scenes/screen_stage.h"
#include "services/analytics_outbox.h"
#include "services/analytics_sender.h"
#include "services/ops_backend.h"
#include "services/ops_services.h"
#include "services/simulated_mediation.h"
#include "services/store_page.h"
#include "settings/settings.h"
#include "settings/text_assets.h"
#include "store/data_folder.h"
#include "store/held_store.h"
#include "store/save_backups.h"
#include "store/sqlite_store.h"
#include "text/texts.h"
#if CLICKER_HAS_DESKTOP
#include "desktop/desktop.h"
#endif

namespace clicker {
namespace {

// 1234567 as 1,234,567: the summary is read by people, the log's other lines by tools.
std::string Grouped(int64_t n) {
  std::string digits = std::to_string(n < 0 ? -n : n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return n < 0 ? "-" + out : out;
}

std::string PlayTime(int64_t seconds) {
  if (seconds < 60) return texts::AppDurationSeconds(seconds);
  if (seconds < 3600) return texts::AppDurationMinutes(seconds / 60, seconds % 60);
  return texts::AppDurationHours(seconds / 3600, seconds / 60 % 60);
}

// The line a headless run ends with. The level is the highest open one, by
// its place on the screen (the save counts from 0).
std::string HeadlessSummary(const Store& store, double played_seconds, const std::string& folder) {
  const int open = std::clamp(store.GetInt(texts::KeyCurrentLevel(), 0), 0, 11);
  const std::string title = open % 2 == 0 ? texts::LevelTitleGold(open + 1) : texts::LevelTitleEnemy(open + 1);
  return texts::AppHeadlessSummary(PlayTime(static_cast<int64_t>(played_seconds + 0.5)),
                                   Grouped(store.GetInt(texts::KeyCoins(), 0)), open + 1, title, folder);
}

std::string SavePath(const Settings& s) { return (std::filesystem::path(s.data_dir) / texts::SaveFileName()).string(); }
std::string BackupDir(const Settings& s) {
  return (std::filesystem::path(s.data_dir) / texts::BackupFolderName()).string();
}

// A path as a shell reads it back.
std::string ShellQuoted(const std::string& text) {
  if (!text.empty() &&
      text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+=:,@%") ==
          std::string::npos)
    return text;
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A damaged save is never replaced by the game: say how to put a backup back.
void ReportStoreError(const std::string& message, const StoreError& e, const Settings& s) {
  std::cerr << message << '\n';
  if (!e.damaged()) return;
  const std::string newest = SaveBackups(SavePath(s), BackupDir(s)).Newest();
  if (newest.empty()) {
    std::cerr << texts::AppNoBackupHint() << '\n';
  } else {
    std::cerr << texts::AppBackupHint(newest, ShellQuoted(s.data_dir), ShellQuoted(newest)) << '\n';
  }
}

// Takes a backup of a save that passed its check before anything is written
// to it; `backup` is set to the new file.
std::unique_ptr<SqliteStore> OpenSave(const Settings& s, const WallClock& clock, std::string& backup) {
  SqliteStore::Options options;
  options.flush_interval_us = static_cast<int64_t>(s.flush_interval_ms) * 1000;
  // A fast run's engine clock is virtual: the loop writes on the wall clock instead.
  if (s.fast) options.flush_interval_us = std::numeric_limits<int64_t>::max();
  options.before_first_write = [&] { backup = SaveBackups(SavePath(s), BackupDir(s)).BackUp(clock.UtcUnixMicros()); };
  // The copy (and its syncs) need not hold up the first picture.
  options.first_write_hook_alongside = true;
  try {
    return SqliteStore::Open(SavePath(s), options);
  } catch (const StoreError& e) {
    ReportStoreError(texts::AppStoreRefused(e.what()), e, s);
    return nullptr;
  }
}

// One game per data folder; the lock goes when the process does.
std::unique_ptr<DataFolderLock> LockDataFolder(const Settings& s) {
  std::string error;
  auto lock = DataFolderLock::Acquire(s.data_dir, error);
  if (!lock) std::cerr << error << '\n';
  return lock;
}

int RestoreBackup(const Settings& s) {
  auto lock = LockDataFolder(s);
  if (!lock) return 1;
  SystemWallClock clock;
  try {
    auto done = SaveBackups(SavePath(s), BackupDir(s)).Restore(s.restore_backup_file, clock.UtcUnixMicros());
    if (done.set_aside.empty()) {
      std::cout << texts::AppRestoredNoSave(done.backup) << '\n';
    } else {
      std::cout << texts::AppRestored(done.backup, done.set_aside) << '\n';
    }
    return 0;
  } catch (const StoreError& e) {
    std::cerr << texts::AppRestoreFailed(e.what()) << '\n';
    return 1;
  }
}

// Read-only: creates nothing, works on read-only media and beside a running game.
int PrintStore(const Settings& s) {
  std::optional<std::map<std::string, StoredValue>> values;
  try {
    values = SqliteStore::ReadSnapshot(SavePath(s));
  } catch (const StoreError& e) {
    ReportStoreError(texts::AppPrintStoreFailed(e.what()), e, s);
    return 1;
  }
  if (!values) {
    std::cerr << texts::AppPrintStoreNoSave(SavePath(s)) << '\n';
    return 0;
  }
  for (const auto& [key, value] : *values) {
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

// The providers built on the engine, which delivers their events: the
// simulated advertising, and the online ones, which send through the
// engine's HTTP and keep their accounts in the data folder. Made in this
// order and unmade in the other.
struct PlayProviders {
  PlayProviders(Engine& engine, const Settings& s, uint64_t seed)
      : ads(engine, seed, SimulatedMediation::Options::FromSettings(s)),
        backend(engine, OpsBackendOptions::FromSettings(s)),
        services(engine, OpsServicesOptions::FromSettings(s)),
        store_page(SpawnStorePageOptions::FromSettings(s)) {
    engine.SetMediation(&ads);
    engine.SetBackend(&backend);
    engine.SetGameServices(&services);
    engine.SetStorePage(&store_page);
  }

  SimulatedMediation ads;
  OpsBackend backend;
  OpsServices services;
  SpawnStorePage store_page;
};

// The outbox goes to clicker-ops in the background, signed as the backend's account.
void SendAnalyticsToOps(Engine& engine, const Settings& s, OpsBackend& backend, JsonlAnalytics& analytics) {
  AnalyticsSenderOptions upload = AnalyticsSenderOptions::FromSettings(s, [&backend] { return backend.credentials(); });
  upload.hold_writer = [&analytics](const std::function<void()>& trim) { analytics.WhileHeld(trim); };
  AddAnalyticsSender(engine, std::move(upload));
}

// The frames until the run ends, then the summary of a headless run and
// the engine's end; 1 when a script did not finish.
int RunFrames(Engine& engine, const Settings& s, HeldStore& save, SystemWallClock& clock, const LoopOptions& loop,
              ScriptRunner* runner, const std::function<int()>& scripted_window) {
  // The game scene follows once the connectivity gate lets the player in.
  engine.LoadScene(texts::SceneStart());
  int code = 0;
  if (scripted_window)
    code = scripted_window();
  else
    RunGameLoop(engine, clock, loop);
  const std::string summary = s.headless ? HeadlessSummary(save, engine.time(), s.data_dir) : std::string();
  // What was played is kept, as at any other stop, on the start screen too.
  save.Release();
  engine.Shutdown();
  if (!summary.empty()) std::cout << summary << std::endl;
  if (runner && !runner->finished()) {
    std::cerr << (runner->failed() ? runner->error() : runner->Unfinished()) << '\n';
    code = 1;
  }
  return code;
}

int Play(const Settings& s, const DesktopOptions& window, StageName stage, const Script* script) {
  auto lock = LockDataFolder(s);
  if (!lock) return 1;
  SystemWallClock clock;
  std::string backup;  // made at this start
  auto store = OpenSave(s, clock, backup);
  if (!store) return 1;
  // Each event gets its id as it is written: the outbox's uploads count it once.
  JsonlAnalytics analytics((std::filesystem::path(s.data_dir) / texts::AnalyticsFileName()).string(), clock,
                           NewEventId);
  const uint64_t seed = s.seed != 0 ? s.seed : Random::SeedFromEntropy();
  Random random(seed);
  CurlHttp http(CurlHttpOptions::FromSettings(s));  // before the engine: it outlives every request
  SetAssetsDir(s.assets_dir);                       // for the class-level readers (the dictionary)
  // Nothing reaches the file before the game scene has read the save: the
  // start scene's services write first, and a value of the wrong type is
  // refused with the file as it was.
  const Engine* running = nullptr;
  HeldStore save(*store, [&running] { return running && running->activeScene() == texts::SceneGame(); });
  Engine engine(EngineServices{&save, &analytics, &random, &clock, nullptr, &http});
  running = &engine;
  PlayProviders providers(engine, s, seed);
  SendAnalyticsToOps(engine, s, providers.backend, analytics);
  // Nobody hears the music without a window; building it costs a noticeable start-up.
  RegisterScenes(
      engine,
      GameSceneOptions{s.mediation_app_key, stage, s.fps, /*music=*/!s.headless, s.payout_url, s.report_password},
      StartSceneOptions{.settings = s});
  LoopOptions loop{
      .seconds = s.seconds, .fast = s.fast, .flush_interval_us = static_cast<int64_t>(s.flush_interval_ms) * 1000};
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
    loop.rest = [&desktop](int64_t least, int64_t most) { desktop->Rest(least, most); };
  }
#endif
  std::unique_ptr<ScriptRunner> runner;
  if (script) {
    runner = std::make_unique<ScriptRunner>(engine, *script);
    loop.before_frame = [&runner] { return runner->BeforeFrame(); };
  }
  // A screenshot run draws its frames itself, the script's steps before each.
  std::function<int()> scripted_window;
#if CLICKER_HAS_DESKTOP
  if (desktop && !window.screenshot.empty()) {
    scripted_window = [&desktop, &runner] {
      return desktop->RunScripted(runner ? std::function<bool()>([&runner] { return runner->BeforeFrame(); })
                                         : std::function<bool()>());
    };
  }
#else
  (void)window;
#endif
  InstallStopHandlers();
  try {
    return RunFrames(engine, s, save, clock, loop, runner.get(), scripted_window);
  } catch (const StoreError& e) {
    // A damaged save found while playing (a value of another type) was not
    // written over. This start's backup is a copy of it: the hint names an
    // older one.
    store->FinishFirstWriteHook();
    if (e.damaged() && !backup.empty()) ::unlink(backup.c_str());
    ReportStoreError(e.damaged() ? texts::AppStoreDamagedStop(e.what()) : texts::AppStoreWriteFailed(e.what()), e, s);
    return 1;
  }
}

// The report decoder: the window on the decoder scene alone. It reads
// nothing from the save and writes nothing there, so it takes no lock and
// runs beside a game; nor does it ask the network, so there is no gate.
int Decoder(const Settings& s, const DesktopOptions& window, StageName stage) {
#if CLICKER_HAS_DESKTOP
  SystemWallClock clock;
  Engine engine(EngineServices{.wall_clock = &clock});
  RegisterScenes(engine, GameSceneOptions{}, StartSceneOptions{.settings = s});
  RegisterDecoderScene(engine, DecoderSceneOptions{s.report_password, stage});
  std::string why;
  std::unique_ptr<Desktop> desktop = Desktop::Open(engine, window, why);
  if (!desktop) {
    std::cerr << texts::AppNoDisplay(why) << '\n';
    return 1;
  }
  LoopOptions loop{.seconds = s.seconds};
  loop.before_frame = [&desktop] { return desktop->PumpEvents(); };
  loop.rest = [&desktop](int64_t least, int64_t most) { desktop->Rest(least, most); };
  InstallStopHandlers();
  engine.LoadScene(texts::SceneDecoder());
  int code = 0;
  if (!window.screenshot.empty())
    code = desktop->RunScripted();
  else
    RunGameLoop(engine, clock, loop);
  engine.Shutdown();
  return code;
#else
  (void)s, (void)window, (void)stage;
  std::cerr << texts::AppNoWindowYet() << '\n';
  return 1;
#endif
}

}  // namespace
}  // namespace clicker

int main(int argc, char** argv) {
  using namespace clicker;
  Settings settings;
  DesktopOptions window;
  StageName stage = StageName::kNone;
  std::vector<ExtraFlag> extra;
#if CLICKER_HAS_DESKTOP
  extra = DesktopFlags(window);
  extra.push_back(StageFlag(stage));
#endif
  ParseResult parsed = ParseSettings(argc, argv, settings, extra);
  if (parsed.exit_now) {
    (parsed.exit_code == 0 ? std::cout : std::cerr) << parsed.message;
    if (!parsed.message.empty() && parsed.message.back() != '\n')
      (parsed.exit_code == 0 ? std::cout : std::cerr) << '\n';
    return parsed.exit_code;
  }
#if CLICKER_HAS_DESKTOP
  window.gpu = settings.gpu;
#endif
  if (settings.print_store) return PrintStore(settings);
  if (settings.restore_backup) return RestoreBackup(settings);
  if (settings.decoder) return Decoder(settings, window, stage);
#if !CLICKER_HAS_DESKTOP
  if (!settings.headless) std::cerr << texts::AppNoWindowYet() << '\n';
#endif
  // Read before the save is touched, so a mistake in it costs nothing.
  std::optional<Script> script;
  if (!settings.script.empty()) {
    ScriptParse parsed = LoadScript(settings.script);
    if (!parsed.ok()) {
      std::cerr << parsed.error << '\n';
      return 1;
    }
    script = std::move(parsed.script);
  }
  return Play(settings, window, stage, script ? &*script : nullptr);
}
