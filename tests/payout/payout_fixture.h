#pragma once
// The game scene with its payout screen, the online services PromoCode
// reads, and a loopback collection endpoint that records every form it is
// sent.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "online/app_remote_config.h"
#include "online/init_ip.h"
#include "online/internet_access.h"
#include "online/online_fixture.h"
#include "payout/promo_code.h"
#include "engine/analytics.h"
#include "base/app_info.h"
#include "base/clock.h"
#include "net/curl_http.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "base/log.h"
#include "store/memory_store.h"
#include "base/random.h"
#include "text/texts.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "scenes/game_scene.h"
#include "ui/sys_notification.h"

namespace clicker::testing_payout {

using testing_online::LoopbackServer;

// A MemoryStore that keeps what it held at each flush.
class FlushRecordingStore final : public Store {
 public:
  int32_t GetInt(const std::string& k, int32_t d) const override { return inner.GetInt(k, d); }
  void SetInt(const std::string& k, int32_t v) override { inner.SetInt(k, v); }
  float GetFloat(const std::string& k, float d) const override { return inner.GetFloat(k, d); }
  void SetFloat(const std::string& k, float v) override { inner.SetFloat(k, v); }
  std::string GetString(const std::string& k, const std::string& d) const override { return inner.GetString(k, d); }
  void SetString(const std::string& k, const std::string& v) override { inner.SetString(k, v); }
  bool HasKey(const std::string& k) const override { return inner.HasKey(k); }
  void DeleteKey(const std::string& k) override { inner.DeleteKey(k); }
  void DeleteAll() override { inner.DeleteAll(); }
  void Flush() override { flushed.push_back(inner.Snapshot()); }
  std::map<std::string, StoredValue> Snapshot() const override { return inner.Snapshot(); }

  MemoryStore inner;
  std::vector<std::map<std::string, StoredValue>> flushed;
};

class PayoutScreenTest : public ::testing::Test {
 protected:
  using Form = std::vector<std::pair<std::string, std::string>>;

  void SetUp() override {
    server.server.Get("/health", [](const httplib::Request&, httplib::Response& res) { res.status = 204; });
    server.server.Post("/payout", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      // In the order sent, which cpp-httplib's sorted params lose.
      Form form;
      for (std::string_view rest = req.body; !rest.empty();) {
        const size_t amp = rest.find('&');
        const std::string pair(rest.substr(0, amp));
        const size_t eq = pair.find('=');
        form.emplace_back(httplib::detail::decode_url(pair.substr(0, eq), true),
                          eq == std::string::npos ? "" : httplib::detail::decode_url(pair.substr(eq + 1), true));
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
      }
      forms.push_back(std::move(form));
      res.status = payout_status;
    });
    server.Start();
    clock.SetUtcUnixMicros(kMarch1st2026 * 1'000'000);
  }
  void TearDown() override { engine.reset(); }

  // A new engine on the same store, the game scene and the payout screen;
  // every Start has run.
  void Launch() {
    engine.reset();
    engine = std::make_unique<Engine>(EngineServices{.store = &store,
                                                     .analytics = &analytics,
                                                     .random = &random,
                                                     .wall_clock = &clock,
                                                     .http = &http,
                                                     .app_info = &app});
    built = &RegisterGameScene(*engine);
    engine->LoadScene(1);
    BuildServices();
    AttachScreen();
    // Start, then the first runs of its timers.
    engine->RunFrame(0);
    engine->RunFrame(0);
  }

  void BuildServices() {
    GameObject& gate_object = engine->CreateObject("InternetAccess");
    gate_object.DontDestroyOnLoad();
    gate = &gate_object.AddComponent<InternetAccess>();
    gate->SetEnabled(false);  // tests the addresses it is asked to, nothing of its own
    gate->uris = {server.Url("/health")};
    InternetAccess::Instance = gate;
    ip = &engine->CreateObject("InitIP").AddComponent<InitIP>();
    ip->UserLocation.IP = ip->UserLocation.ip = "203.0.113.7";
    ip->UserLocation.Country = ip->UserLocation.CountryByIP = "Germany";
    config = &engine->CreateObject("AppRemoteConfig").AddComponent<AppRemoteConfig>();
    config->PromoCountry = {{"Germany", 1, 100, 0.15f, 7}, {"Other countries", 1, 100, 0.05f, 3}};
  }

  // The game scene's own payout screen, sending to the test's endpoint.
  void AttachScreen() {
    promo = built->gem.promoCode;
    promo->URL = server.Url("/payout");
  }
  // The scene's payment systems; option 0 is the placeholder. Read from the
  // scene now: after a reload `promo` is gone.
  const std::vector<std::string>& PaySystems() const { return built->gem.promoCode->tPaySystem->options; }

  // Frames of 20 ms of game time; 0 s while a request is in flight.
  void Frame() {
    if (http.InFlight() > 0) {
      http.Wait(5);
      engine->RunFrame(0);
    } else {
      engine->RunFrame(20'000);
    }
  }
  // Runs frames until nothing is in flight any more and the scene load (if
  // any) is done.
  void Settle() {
    engine->RunFrame(0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (http.InFlight() > 0 && std::chrono::steady_clock::now() < until) Frame();
    engine->RunFrame(0);
    engine->RunFrame(0);
  }

  // ---- The player's state
  int Get(const std::string& key) const { return store.GetInt(key, 0); }
  void Set(const std::string& key, int value) { store.SetInt(key, value); }
  std::string Text(const std::string& key) const { return store.GetString(key, {}); }
  // The last enemy beaten, with these coins.
  void Qualify(int coins) {
    Set(texts::KeyCurrentLevel(), 11);
    Set(texts::KeyEnemyHealth(11), 0);
    Set(texts::KeyCoins(), coins);
  }
  void SaveDetails(const std::string& email = "ana@example.org", int system = 1,
                   const std::string& details = "DE89 3704 0044 0532 0130 00") {
    store.SetString(texts::KeyPayEmail(), email);
    Set(texts::KeyPaySystemIndex(), system);
    store.SetString(texts::KeyPaySystemName(), PaySystems()[static_cast<size_t>(system)]);
    store.SetString(texts::KeyPayDetails(), details);
  }
  // Grant counters spread over levels and buffs.
  void Watched(int count) {
    for (int i = 0; i < count; ++i) {
      const std::string key = i % 2 ? texts::KeyAdWatchedPlusDamage(i % 12) : texts::KeyAdWatchedPlusGold(i % 12);
      Set(key, Get(key) + 1);
    }
  }
  std::string Message() const {
    return SysNotification::Instance && SysNotification::Instance->tMain ? SysNotification::Instance->tMain->text
                                                                         : std::string();
  }
  void ClearMessage() {
    if (SysNotification::Instance && SysNotification::Instance->tMain) SysNotification::Instance->tMain->text.clear();
  }
  size_t FormCount() {
    std::lock_guard lock(mutex);
    return forms.size();
  }
  Form LastForm() {
    std::lock_guard lock(mutex);
    return forms.empty() ? Form{} : forms.back();
  }

  // A line of a report by its number (1..33); lines 5 and 15 are empty.
  static std::string ReportLine(const std::string& report, int number) {
    std::vector<std::string> lines;
    for (size_t start = 0; start < report.size();) {
      const size_t end = report.find('\n', start);
      lines.push_back(report.substr(start, end - start));
      if (end == std::string::npos) break;
      start = end + 1;
    }
    if (number == 5 || number == 15) return {};
    const size_t index = static_cast<size_t>(number - 1 - (number > 5) - (number > 15));
    return index < lines.size() ? lines[index] : "<no line " + std::to_string(number) + ">";
  }

  static constexpr int64_t kMarch1st2026 = 1'772'323'200;  // 2026-03-01 00:00:00 UTC

  // The server goes last, once the client has closed its connections.
  LoopbackServer server;
  std::mutex mutex;
  std::vector<Form> forms;
  int payout_status = 200;

  FlushRecordingStore store;
  RecordingAnalytics analytics;
  Random random{7};
  FakeWallClock clock;
  CurlHttp http;
  AppInfo app{"1.4.2", "pt"};
  std::unique_ptr<Engine> engine;
  InternetAccess* gate = nullptr;
  InitIP* ip = nullptr;
  AppRemoteConfig* config = nullptr;
  const GameSceneRefs* built = nullptr;
  PromoCode* promo = nullptr;
  RecordingLogSink log;
  ScopedLogSink scoped_log{log};
};

}  // namespace clicker::testing_payout
