#pragma once
// clicker-ops: the other side of every address the game calls.
//   GET  /health                 204, the connectivity probe
//   GET  /ip/1, /ip/2, /ip/3     the caller's address and country, in the three answer shapes
//   GET  /config                 the remote configuration, with ETag / If-None-Match
//   POST /accounts/{backend|services}/{create|sign-in|delete}
//   POST /payout                 a gem payout request, kept in ops.db
//   POST /analytics              a batch of a game's analytics events, kept in ops.db
//   GET  /ready                  200 while the database answers, else 503 (on both listeners)
//   /console/...                 the operators' web console (ops/console/), on a listener of its own
//   GET  /metrics                Prometheus text, on the console's listener, without a session
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ops/http/router.h"
#include "ops/metrics.h"
#include "ops/payout_facts.h"
#include "ops/rate_limit.h"
#include "protocol/routes.h"

namespace clicker::ops::http {
class Server;
}  // namespace clicker::ops::http

namespace clicker {
class DataFolderLock;
}

namespace clicker::ops {

class AccountStore;
class AnalyticsStore;
namespace console {
class Console;
class PayoutReview;
}  // namespace console
class ConfigSource;
class CountryLookup;
class PayoutStore;
class PostgresConfigFollower;
class RequestLog;

// The operator's own paths, beside the game's (protocol/routes.h).
inline constexpr char kReadyPath[] = "/ready";      // both listeners: whether the database answers
inline constexpr char kMetricsPath[] = "/metrics";  // the console's listener: Prometheus text

struct OpsOptions {
  std::string host = "127.0.0.1";
  int port = 8470;  // 0: any free port (see OpsServer::port)
  std::filesystem::path data_dir;
  // Empty: every store in ops.db of data_dir (SQLite). A postgresql:// URL:
  // the stores that have a PostgreSQL back end live there (so far the
  // accounts and the payout requests), at exactly this server's schema
  // (clicker-ops migrate).
  std::string database;
  std::filesystem::path config_file;
  // On PostgreSQL the configuration served is the database's newest version,
  // and only a server with this loads config_file (each change a version
  // from the file). On SQLite the file is always loaded.
  bool load_config_file = false;
  std::string local_country;  // answered for loopback and private callers
  std::string geoip_v4;       // databases; empty: Debian's
  std::string geoip_v6;
  std::chrono::milliseconds reload_interval{1000};
  int threads = 0;              // event-loop threads; 0: one per core
  std::string report_password;  // the game's report_password; "": the built-in one
  // Per caller address. A game makes two accounts at its first start and
  // never fails a sign-in, so these only hold back floods and guessing.
  RateLimit account_create_limit{20, 1.0};               // every creation
  RateLimit sign_in_limit{20, 1.0};                      // failed sign-ins, deletes and analytics senders
  RateLimit console_sign_in_limit{5, 5.0 / 60};          // failed operator sign-ins
  std::size_t limit_addresses = kDefaultLimitAddresses;  // remembered by each limit
  RateLimiter::Now limit_clock;                          // empty: the steady clock; tests set a virtual one
  // The console's own listener; port 0: any free port (see console_port).
  std::string console_host = "127.0.0.1";
  int console_port = 8471;
  // Connections and their deadlines (see http::ServerOptions).
  std::chrono::milliseconds header_timeout{10'000};
  std::chrono::milliseconds body_timeout{10'000};
  std::chrono::milliseconds idle_timeout{15'000};
  int max_connections_per_address = 256;
  // CIDR ranges of reverse proxies whose X-Forwarded-For and
  // X-Forwarded-Proto are believed; none by default.
  std::vector<std::string> trusted_proxies;
  // When a payout request is flagged for a closer look.
  FlagRules flag_rules;
};

class OpsServer {
 public:
  explicit OpsServer(OpsOptions options);
  ~OpsServer();
  OpsServer(const OpsServer&) = delete;
  OpsServer& operator=(const OpsServer&) = delete;

  // Opens the accounts and the payout requests, loads the configuration and
  // starts listening.
  // Throws std::runtime_error with a message for the operator.
  void Start();
  // Stops listening, finishes the requests in progress and returns. Any thread.
  void Stop();

  int port() const { return port_; }
  // The API's routes, registered by Start.
  const http::Router& api() const { return api_; }
  int console_port() const { return console_port_; }
  // Connections open now, on both listeners.
  std::size_t Connections() const;
  // The text GET /metrics answers.
  std::string Metrics() const;
  // Looks at the configuration file now instead of at the next tick.
  void ReloadConfig();

 private:
  void Route();
  void Config(const http::Request& req, http::Response& res);
  // The country of a caller: --local-country for loopback and private
  // addresses, else GeoIP's.
  std::string CountryOf(const std::string& address) const;
  void Ip(protocol::IpShape shape, const http::Request& req, http::Response& res);
  void Accounts(protocol::AccountKind kind, protocol::AccountAction action, const http::Request& req,
                http::Response& res);
  void Payout(const http::Request& req, http::Response& res, http::Done done);
  void Ready(http::Response& res);
  void WatchConfig();

  OpsOptions options_;
  http::Router api_;
  http::Router console_routes_;
  std::unique_ptr<http::Server> http_;
  std::unique_ptr<AccountStore> accounts_;
  std::unique_ptr<AnalyticsStore> analytics_;
  std::unique_ptr<console::PayoutReview> payout_review_;  // on PostgreSQL; the console's own on SQLite
  std::unique_ptr<console::Console> console_;
  std::unique_ptr<ConfigSource> config_;
  std::unique_ptr<PostgresConfigFollower> config_follower_;  // on PostgreSQL
  bool loads_config_file_ = true;
  std::unique_ptr<CountryLookup> countries_;
  std::unique_ptr<PayoutStore> payouts_;
  std::unique_ptr<RequestLog> request_log_;
  std::unique_ptr<DataFolderLock> folder_lock_;  // held from Start to Stop
  std::unique_ptr<RateLimiter> creations_;
  std::unique_ptr<RateLimiter> failed_sign_ins_;
  std::unique_ptr<RateLimiter> console_sign_ins_;
  std::unique_ptr<DatabaseProbe> probe_;
  StoreCounts counts_;
  double start_time_ = 0;  // seconds since the epoch
  int port_ = 0;
  int console_port_ = 0;
  std::thread watcher_;
  std::mutex watch_mutex_;
  std::condition_variable watch_wake_;
  bool stopping_ = false;
  bool started_ = false;
};

// The caller's address, as the limits, the IP lookup and the stored rows see
// it. The one place that decides who is asking.
const std::string& CallerOf(const http::Request& req);

// Checks a --local-country value: "" or a name the IP lookup answers with.
bool IsKnownCountry(const std::string& name);

}  // namespace clicker::ops
