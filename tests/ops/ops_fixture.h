#pragma once
// A clicker-ops in the test process, on a free loopback port, with its own
// data folder and configuration file, and a client talking to it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "base/log.h"
#include "ops/server.h"

namespace clicker::ops::testing {

namespace fs = std::filesystem;

inline fs::path SourceFile(const std::string& relative) { return fs::path(CLICKER_SOURCE_DIR) / relative; }

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small configuration that passes the check; `version` tells versions apart.
inline std::string GoodConfig(int version = 7) {
  return R"({"PromoCodeConfig": [{"Name": "WELCOME", "Reward": 500, "Type": "coin", "Ads": ""},
                                 {"Name": "FREEPASS", "Reward": 0, "Type": "coin", "Ads": "no"}],
             "CountryPriceConfig": [{"Country": "Germany", "Min": 10, "Max": 20, "ToUSD": 0.05, "NeedWatch": 7},
                                    {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.01, "NeedWatch": 9}],
             "LatestAppVersionCode": )" +
         std::to_string(version) + "}";
}

// Folder under the system's temporary one, removed afterwards.
class TempFolder {
 public:
  TempFolder() {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        std::string("clicker-ops-") + std::to_string(::getpid()) + "-" + test->test_suite_name() + "-" + test->name();
    for (char& c : name) {
      if (c == '/') c = '_';
    }
    path_ = fs::temp_directory_path() / name;
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempFolder() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class OpsServerTest : public ::testing::Test {
 protected:
  // Writes the file anew so its time, size or inode changes for the watcher.
  void WriteConfig(const std::string& text) {
    const fs::path temp = config_path.string() + ".new";
    std::ofstream(temp, std::ios::binary) << text;
    fs::rename(temp, config_path);
  }

  void StartServer(const std::string& config_text, const std::string& local_country = "") {
    if (!config_text.empty()) WriteConfig(config_text);
    OpsOptions options;
    options.port = 0;
    options.data_dir = folder.path() / "data";
    options.config_file = config_path;
    options.local_country = local_country;
    options.reload_interval = std::chrono::milliseconds(20);
    options.threads = 4;
    // The rate limits run on a clock of the test's, which moves only when told.
    options.limit_clock = [this] { return RateLimiter::Clock::time_point(std::chrono::nanoseconds(limit_ns.load())); };
    options.console_port = 0;
    if (tune) tune(options);
    server = std::make_unique<OpsServer>(options);
    server->Start();
    client = std::make_unique<httplib::Client>("127.0.0.1", server->port());
    client->set_read_timeout(5);
    console = std::make_unique<httplib::Client>("127.0.0.1", server->console_port());
    console->set_read_timeout(5);
  }

  void SetUp() override { StartServer(GoodConfig()); }

  void Restart(const std::string& config_text, const std::string& local_country = "") {
    client.reset();
    console.reset();
    server.reset();
    StartServer(config_text, local_country);
  }

  void TearDown() override {
    client.reset();
    console.reset();
    if (server) server->Stop();
  }

  // Waits until `done` holds, for at most two seconds.
  template <typename Done>
  static bool Eventually(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Moves the rate limits' clock on.
  void Advance(std::chrono::milliseconds by) { limit_ns += std::chrono::nanoseconds(by).count(); }

  // Changes the options of the next start.
  std::function<void(OpsOptions&)> tune;
  std::atomic<int64_t> limit_ns{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
  RecordingLogSink log;
  ScopedLogSink log_scope{log};
  TempFolder folder;
  fs::path config_path = folder.path() / "config.json";
  std::unique_ptr<OpsServer> server;
  std::unique_ptr<httplib::Client> client;   // the API's listener
  std::unique_ptr<httplib::Client> console;  // the console's
};

}  // namespace clicker::ops::testing
