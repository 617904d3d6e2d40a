#pragma once
// What the operator's monitoring asks. GET /metrics on the console's
// listener: the Prometheus text format (0.0.4) of what the server counts;
// the requests come from the HTTP layer's own counts (http/stats.h), the
// stores' outcomes are counted as their answers go out, so no store carries
// a metrics type. GET /ready: whether the databases the stores use answer
// now, for a load balancer; /health stays the bare liveness probe.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "ops/http/stats.h"

namespace clicker::ops {

// Bumped by the handlers once a store has answered; a few per payout or
// analytics batch, so plain shared atomics.
struct StoreCounts {
  std::atomic<uint64_t> payouts{0};
  std::atomic<uint64_t> events{0};
  std::atomic<uint64_t> duplicates{0};
};

struct MetricsInput {
  // Each listener with its label ("api", "console").
  std::vector<std::pair<std::string, http::ListenerStats>> listeners;
  uint64_t payouts = 0;
  uint64_t events = 0;
  uint64_t duplicates = 0;
  uint64_t database_errors = 0;
  double start_time = 0;  // seconds since the epoch
};

// The exposition: # HELP and # TYPE before each family, counters ending
// in _total, the request times as a histogram (cumulative le buckets,
// _sum, _count); a route's series appear once it has answered a request.
std::string MetricsText(const MetricsInput& input);

// A label value in the format's escaping: backslash, double quote and line
// break written as \\, \" and \n.
std::string EscapeLabel(std::string_view value);

class PgConnection;

// GET /ready's question, asked of every database the stores use.
class DatabaseProbe {
 public:
  // `sqlite_file`: ops.db, or empty when no store is in it; `postgres_url`:
  // the --database URL, or empty.
  DatabaseProbe(std::filesystem::path sqlite_file, std::string postgres_url);
  ~DatabaseProbe();
  DatabaseProbe(const DatabaseProbe&) = delete;
  DatabaseProbe& operator=(const DatabaseProbe&) = delete;

  // A trivial query on each; false when one fails. Any thread. The route
  // is public, so the databases are asked at most every kFresh: a caller
  // within it, or while a probe runs, gets the last answer.
  bool Answers();
  static constexpr std::chrono::milliseconds kFresh{250};

 private:
  bool SqliteAnswers() const;
  bool PostgresAnswers();

  std::filesystem::path sqlite_file_;
  std::string postgres_url_;  // with a connect timeout added
  std::mutex mutex_;
  std::unique_ptr<PgConnection> postgres_;       // kept between probes, made again after a failure
  std::chrono::steady_clock::time_point asked_;  // under mutex_
  std::atomic<bool> answered_{false};            // the last probe's answer
};

}  // namespace clicker::ops
