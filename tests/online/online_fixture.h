#pragma once
// What the online tests share: a temporary folder, loopback servers (the
// real clicker-ops from the build folder, or a cpp-httplib server scripted
// by the test), and an engine driven the way a fast run drives it: game
// time stands still while a request is in flight.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "base/app_info.h"
#include "base/log.h"
#include "engine/engine.h"
#include "net/curl_http.h"
#include "services/ops_backend.h"
#include "services/ops_services.h"
#include "store/memory_store.h"

namespace clicker::testing_online {

// The build's clicker-ops, beside clicker.
inline std::string OpsBinary() { return CLICKER_OPS_BINARY; }

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct TempDir {
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "clicker-online-XXXXXX").string();
    path = mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
  std::string operator/(const std::string& name) const { return (path / name).string(); }
  fs::path path;
};

inline void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A cpp-httplib server on a free loopback port, on its own thread.
struct LoopbackServer {
  ~LoopbackServer() { Stop(); }
  void Start() {
    // A test that stops the server while the client keeps a connection
    // open waits this long at most.
    server.set_keep_alive_timeout(1);
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port) + path; }

  httplib::Server server;
  int port = 0;
  std::thread thread;
};

// The real operator server, on a port of its own choosing, with its own
// data folder; stopped (SIGTERM) when the test ends.
class OpsProcess {
 public:
  struct Options {
    std::string config_json{};    // the operator's file; "" = none
    std::string local_country{};  // answered for loopback callers
  };

  explicit OpsProcess(const Options& options) : options_(options) { Start(); }
  OpsProcess() : OpsProcess(Options{}) {}
  ~OpsProcess() { Stop(); }

  bool running() const { return pid_ > 0 && port_ > 0; }
  std::string Url(const std::string& path = "") const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string AccountsUrl() const { return Url("/accounts"); }
  std::string ConfigUrl() const { return Url("/config"); }
  const std::string& output() const { return output_; }
  // A new, empty accounts database: every account made before is unknown.
  void Restart(bool forget_accounts) {
    Stop();
    if (forget_accounts) fs::remove_all(dir_.path / "data");
    Start();
  }

 private:
  void Start() {
    port_ = 0;
    output_.clear();
    const std::string config = dir_ / "config.json";
    if (!options_.config_json.empty()) WriteFile(config, options_.config_json);
    std::vector<std::string> args{OpsBinary(),        "--listen",    "127.0.0.1:0",
                                  "--console-listen", "127.0.0.1:0", "--data-dir",
                                  dir_ / "data",      "--config",    config};
    if (!options_.local_country.empty()) {
      args.push_back("--local-country");
      args.push_back(options_.local_country);
    }
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      ::dup2(pipe_fds[1], STDERR_FILENO);
      ::dup2(pipe_fds[1], STDOUT_FILENO);
      ::close(pipe_fds[0]);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      _exit(127);
    }
    ::close(pipe_fds[1]);
    out_fd_ = pipe_fds[0];
    // Its start line names the port it took.
    const std::regex listening(R"(listening on 127\.0\.0\.1:(\d+))");
    const auto until = Clock::now() + std::chrono::seconds(10);
    char chunk[4096];
    while (port_ == 0 && Clock::now() < until) {
      ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
      if (n <= 0) break;
      output_.append(chunk, static_cast<size_t>(n));
      std::smatch m;
      if (std::regex_search(output_, m, listening)) port_ = std::stoi(m[1]);
    }
    // The rest of its log is drained on a thread, so it never blocks on a full pipe.
    drain_ = std::thread([fd = out_fd_] {
      char buffer[4096];
      while (::read(fd, buffer, sizeof buffer) > 0) {
      }
    });
  }
  void Stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
    if (drain_.joinable()) drain_.join();
    if (out_fd_ >= 0) ::close(out_fd_);
    out_fd_ = -1;
  }

  Options options_;
  TempDir dir_;
  pid_t pid_ = -1;
  int port_ = 0;
  int out_fd_ = -1;
  std::string output_;
  std::thread drain_;
};

// An engine on a MemoryStore, its own curl HTTP, and the app's version
// and language as the test says.
class OnlineTest : public ::testing::Test {
 protected:
  // A new engine on the same store and data folder, as a second start of
  // the game would be.
  void Launch() {
    services.reset();
    backend.reset();
    engine.reset();
    engine = std::make_unique<Engine>(EngineServices{.store = &store, .http = &http, .app_info = &app});
    backend = std::make_unique<OpsBackend>(*engine, backend_options);
    services = std::make_unique<OpsServices>(*engine, services_options);
    engine->SetBackend(backend.get());
    engine->SetGameServices(services.get());
  }
  void TearDown() override {
    services.reset();
    backend.reset();
    engine.reset();
  }

  // Starts the real clicker-ops and points both providers at it, their
  // credentials in the temporary folder.
  OpsProcess& StartOps(const OpsProcess::Options& options = {}) {
    ops.emplace(options);
    EXPECT_TRUE(ops->running()) << ops->output();
    backend_options = {ops->AccountsUrl(), data / "backend_account.json"};
    services_options = {ops->AccountsUrl(), ops->ConfigUrl(), data / "services_account.json"};
    return *ops;
  }

  // Frames of 20 ms until `done` holds; while a request is in flight the
  // frames are 0 s long, as in a fast run, so game time waits for the
  // network. False after `real_seconds` of real time.
  bool RunUntil(const std::function<bool()>& done, double real_seconds = 10) {
    const auto until = Clock::now() + std::chrono::duration<double>(real_seconds);
    while (!done()) {
      if (Clock::now() > until) return false;
      Frame();
    }
    return true;
  }
  // `seconds` of game time, the network answering within each frame.
  void RunGame(double seconds) {
    const int64_t end = engine->gameTimeUs() + static_cast<int64_t>(seconds * 1e6 + 0.5);
    const auto until = Clock::now() + std::chrono::seconds(30);
    while (engine->gameTimeUs() < end && Clock::now() < until) Frame();
  }
  void Frame() {
    if (http.InFlight() > 0) {
      http.Wait(5);
      engine->RunFrame(0);
    } else {
      engine->RunFrame(20'000);
    }
  }
  // Runs frames until no request is in flight and nothing more is queued.
  void Settle() {
    engine->RunFrame(0);
    RunUntil([&] { return http.InFlight() == 0; });
    engine->RunFrame(0);
    engine->RunFrame(0);
  }

  // The servers go last, once the client has closed its connections.
  LoopbackServer server;
  std::optional<OpsProcess> ops;
  TempDir data;
  MemoryStore store;
  CurlHttp http;
  AppInfo app{"1.0.0", "en"};
  OpsBackendOptions backend_options = OpsBackendOptions::Defaults();
  OpsServicesOptions services_options = OpsServicesOptions::Defaults();
  std::unique_ptr<Engine> engine;
  std::unique_ptr<OpsBackend> backend;
  std::unique_ptr<OpsServices> services;
  RecordingLogSink log;
  ScopedLogSink scoped_log{log};
};

}  // namespace clicker::testing_online
