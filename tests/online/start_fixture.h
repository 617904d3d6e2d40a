#pragma once
// The real start and game scenes on a MemoryStore and the virtual clock,
// with a connectivity probe served on loopback. While a request is in flight
// the frames have no length, so the network is instant in game time and a
// timeline can be checked to the frame.
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/ui/button.h"
#include "net/curl_http.h"
#include "online/internet_access.h"
#include "online/transition.h"
#include "scenes/game_scene.h"
#include "scenes/start_scene.h"
#include "services/ops_backend.h"
#include "services/ops_services.h"
#include "store/memory_store.h"
#include "text/texts.h"

namespace clicker::testing_start {

// GET /health on a free loopback port: 204 while up, 503 while down; every
// other address the services ask answers 404.
class ProbeServer {
 public:
  ProbeServer() {
    server_.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
      ++hits;
      res.status = up ? 204 : 503;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~ProbeServer() {
    server_.stop();
    thread_.join();
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Url() const { return Base() + "/health"; }

  std::atomic<bool> up{true};
  std::atomic<int> hits{0};

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

// An address where nothing listens: every request to it is refused.
inline std::string RefusedUrl() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const int port = ntohs(addr.sin_port);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(port) + "/health";
}

class StartTest : public ::testing::Test {
 protected:
  static constexpr double kFrame = 1.0 / 60;

  void TearDown() override {
    services.reset();
    backend.reset();
    engine.reset();
  }

  void MakeEngine() { engine = std::make_unique<Engine>(EngineServices{.store = &store, .http = &http}); }

  // Registers both scenes and loads the start scene; Awake has run. The
  // services started on the first success ask the probe's server too, never
  // a clicker-ops that may be running on this machine.
  void Launch(std::vector<std::string> uris, bool normal_mode = true) {
    MakeEngine();
    const std::string base = server.Base();
    backend = std::make_unique<OpsBackend>(*engine, OpsBackendOptions{base + "/accounts", ""});
    services = std::make_unique<OpsServices>(*engine, OpsServicesOptions{base + "/accounts", base + "/config", ""});
    engine->SetBackend(backend.get());
    engine->SetGameServices(services.get());
    StartSceneOptions options;
    options.settings.connectivity_uris = std::move(uris);
    options.settings.connectivity_check_seconds = check_seconds;
    options.settings.ip_lookup_url_1 = base + "/ip/1";
    options.settings.ip_lookup_url_2 = base + "/ip/2";
    options.settings.ip_lookup_url_3 = base + "/ip/3";
    options.normalMode = normal_mode;
    start = &RegisterStartScene(*engine, options);
    GameSceneOptions game_options;
    game_options.music = false;
    game = &RegisterGameScene(*engine, game_options);
    engine->LoadScene(texts::SceneStart());
  }

  // One frame of `dt`, or of no length while a request is in flight.
  void Frame(double dt = kFrame) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    if (http.InFlight() > 0) {
      http.Wait(5);
      ASSERT_LT(std::chrono::steady_clock::now(), give_up) << "a request stayed in flight";
      engine->RunFrame(0);
      return;
    }
    engine->RunFrame(static_cast<int64_t>(dt * 1e6 + 0.5));
  }
  // Frames until `seconds` of game time have passed and nothing is in flight.
  void Advance(double seconds) {
    const int64_t until = engine->gameTimeUs() + static_cast<int64_t>(seconds * 1e6 + 0.5);
    while (engine->gameTimeUs() < until || http.InFlight() > 0) {
      const double left = static_cast<double>(until - engine->gameTimeUs()) / 1e6;
      Frame(left > 0 && left < kFrame ? left : kFrame);
    }
  }
  // Frames until `done` holds; false after `seconds` of game time without it.
  bool RunUntil(const std::function<bool()>& done, double seconds = 30) {
    const int64_t until = engine->gameTimeUs() + static_cast<int64_t>(seconds * 1e6);
    while (!done()) {
      if (engine->gameTimeUs() > until) return false;
      Frame();
    }
    return true;
  }

  InternetAccess& gate() { return *start->gate; }
  bool popupShown() const { return start->noInternetPopup->activeSelf(); }
  bool retryShown() const { return start->retryButton->activeSelf(); }
  Button& retry() const { return *start->retryButton->GetComponent<Button>(); }
  bool loadingShown() const { return start->loadingPopup->activeSelf(); }
  bool inGame() const { return engine->activeScene() == texts::SceneGame(); }
  // Runs of the connection test so far, counted by their log lines.
  int tests() const { return Count("network error:"); }
  int Count(const std::string& fragment) const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text.find(fragment) != std::string::npos ? 1 : 0;
    return n;
  }

  ProbeServer server;  // first made, last gone: after the client's connections
  RecordingLogSink log;
  ScopedLogSink scoped_log{log};
  CurlHttp http;  // before the engine: it outlives every request
  MemoryStore store;
  std::unique_ptr<Engine> engine;
  double check_seconds = InternetAccess::kCheckPeriod;  // the settings' connectivity_check_seconds
  std::unique_ptr<OpsBackend> backend;                  // after the engine: gone before it
  std::unique_ptr<OpsServices> services;
  const StartSceneRefs* start = nullptr;
  const GameSceneRefs* game = nullptr;
};

}  // namespace clicker::testing_start
