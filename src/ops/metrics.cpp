/*
 * Writes a snapshot of counts as Prometheus text and finds out whether the databases answer.
 * MetricsText goes family by family: Family opens one, then Sample writes its lines with labels
 * gathered by Label and RouteLabels; it works only on its input and keeps nothing between calls.
 * DatabaseProbe does keep state: a mutex lets one caller at a time run the queries, and an atomic
 * holds the last answer for those who do not.
 */
#include "ops/metrics.h"

#include <charconv>

#include "ops/database.h"
#include "ops/http/router.h"
#include "ops/storage/postgres.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// The route and method of requests no route took: a path never looks like it.
constexpr std::string_view kOther = "other";

// The largest uint64_t has 20 digits, so 24 characters always suffice. to_chars writes no
// terminator; its end pointer gives the length.
void AppendNumber(std::string& out, uint64_t value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// Fixed form without a precision gives the shortest digits that read back as the same double, with
// no exponent: 25 us in seconds is 0.000025, not 2.5e-05.
void AppendNumber(std::string& out, double value) {
  char digits[64];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed).ptr);
}

void Family(std::string& out, std::string_view name, std::string_view type, const std::string& help) {
  out += "# HELP ";
  out += name;
  out += ' ';
  // HELP escapes only backslash and line break.
  for (char c : help) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  out += "\n# TYPE ";
  out += name;
  out += ' ';
  out += type;
  out += '\n';
}

// name{labels} value, `labels` already written as a="b",c="d".
template <typename Number>
void Sample(std::string& out, std::string_view name, std::string_view labels, Number value) {
  out += name;
  if (!labels.empty()) {
    out += '{';
    out += labels;
    out += '}';
  }
  out += ' ';
  // Number picks the overload, uint64_t or double; a plain int would be ambiguous between the two.
  AppendNumber(out, value);
  out += '\n';
}

void Label(std::string& out, std::string_view name, std::string_view value) {
  // The comma depends on `out` being empty, so `out` must hold this sample's labels and nothing
  // else.
  if (!out.empty()) out += ',';
  out += name;
  out += "=\"";
  out += EscapeLabel(value);
  out += '"';
}

// listener, method and route of each slot of a listener's counts.
std::string RouteLabels(const std::string& listener, const http::ListenerStats& stats, std::size_t slot) {
  std::string labels;
  Label(labels, "listener", listener);
  // Dereferenced unchecked, so a listener with counted requests must have its router set.
  const auto& routes = stats.router->Routes();
  if (slot < routes.size()) {
    Label(labels, "method", routes[slot].first);
    Label(labels, "route", routes[slot].second);
  } else {
    Label(labels, "method", kOther);
    Label(labels, "route", kOther);
  }
  return labels;
}

// A database host that takes no packets would hold the probe (and a
// worker) for the kernel's whole connect timeout; a balancer asks again soon.
constexpr const char* kConnectTimeout = "connect_timeout=2";

// A URL ending in /db gets ?connect_timeout=2, one ending in /db?a=b gets &connect_timeout=2, and
// one that names its own timeout keeps it. Empty stays empty, because Answers takes that as no
// Postgres to ask.
std::string WithConnectTimeout(const std::string& url) {
  if (url.empty() || url.find("connect_timeout=") != std::string::npos) return url;
  return url + (url.find('?') == std::string::npos ? "?" : "&") + kConnectTimeout;
}

}  // namespace

std::string EscapeLabel(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::string MetricsText(const MetricsInput& input) {
  std::string out;
  out.reserve(16 * 1024);

  constexpr std::string_view kRequests = "clicker_ops_http_requests_total";
  Family(out, kRequests, "counter", texts::OpsMetricRequests());
  for (const auto& [listener, stats] : input.listeners) {
    for (std::size_t slot = 0; slot < stats.routes.size(); ++slot) {
      const http::RouteStats& route = stats.routes[slot];
      // Count() adds up the time buckets, not the statuses, so a slot shows up here only once it
      // has a timed answer.
      if (route.Count() == 0) continue;
      const std::string labels = RouteLabels(listener, stats, slot);
      for (std::size_t i = 0; i < route.statuses.size(); ++i) {
        if (route.statuses[i] == 0) continue;
        // A copy for each status, since Label appends and the shared part must stay as it is.
        std::string with_status = labels;
        Label(with_status, "status",
              i < http::kCountedStatuses.size() ? std::to_string(http::kCountedStatuses[i]) : std::string(kOther));
        Sample(out, kRequests, with_status, route.statuses[i]);
      }
    }
  }

  constexpr std::string_view kTimes = "clicker_ops_http_request_duration_seconds";
  // A second walk over the same slots, because the format wants all lines of a family in one
  // group.
  Family(out, kTimes, "histogram", texts::OpsMetricRequestTime());
  for (const auto& [listener, stats] : input.listeners) {
    for (std::size_t slot = 0; slot < stats.routes.size(); ++slot) {
      const http::RouteStats& route = stats.routes[slot];
      // _count is the buckets' sum, so the last bucket and it always agree
      // even while the loops go on counting.
      const uint64_t count = route.Count();
      if (count == 0) continue;
      const std::string labels = RouteLabels(listener, stats, slot);
      const std::string bucket = std::string(kTimes) + "_bucket";
      uint64_t below = 0;
      for (std::size_t i = 0; i < http::kTimeBoundsUs.size(); ++i) {
        // The stored buckets are separate while le means "up to": counts of 3, 2, 0 are written as
        // 3, 5, 5.
        below += route.times[i];
        std::string with_le = labels;
        std::string bound;
        AppendNumber(bound, static_cast<double>(http::kTimeBoundsUs[i]) / 1e6);
        Label(with_le, "le", bound);
        Sample(out, bucket, with_le, below);
      }
      std::string with_inf = labels;
      Label(with_inf, "le", "+Inf");
      // Also covers the times past the last bound, which the loop above leaves out.
      Sample(out, bucket, with_inf, count);
      Sample(out, std::string(kTimes) + "_sum", labels, static_cast<double>(route.time_us) / 1e6);
      Sample(out, std::string(kTimes) + "_count", labels, count);
    }
  }

  Family(out, "clicker_ops_payouts_stored_total", "counter", texts::OpsMetricPayouts());
  Sample(out, "clicker_ops_payouts_stored_total", "", input.payouts);
  Family(out, "clicker_ops_analytics_events_stored_total", "counter", texts::OpsMetricEvents());
  Sample(out, "clicker_ops_analytics_events_stored_total", "", input.events);
  Family(out, "clicker_ops_analytics_events_duplicate_total", "counter", texts::OpsMetricDuplicates());
  Sample(out, "clicker_ops_analytics_events_duplicate_total", "", input.duplicates);
  Family(out, "clicker_ops_database_errors_total", "counter", texts::OpsMetricDatabaseErrors());
  Sample(out, "clicker_ops_database_errors_total", "", input.database_errors);

  Family(out, "clicker_ops_open_connections", "gauge", texts::OpsMetricConnections());
  for (const auto& [listener, stats] : input.listeners) {
    std::string labels;
    Label(labels, "listener", listener);
    Sample(out, "clicker_ops_open_connections", labels, static_cast<uint64_t>(stats.open));
  }
  Family(out, "clicker_ops_process_start_time_seconds", "gauge", texts::OpsMetricStartTime());
  Sample(out, "clicker_ops_process_start_time_seconds", "", input.start_time);
  return out;
}

DatabaseProbe::DatabaseProbe(std::filesystem::path sqlite_file, std::string postgres_url)
    : sqlite_file_(std::move(sqlite_file)), postgres_url_(WithConnectTimeout(postgres_url)) {}

// Defined here, where PgConnection is complete; the header only declares it, and unique_ptr needs
// the full type to delete it.
DatabaseProbe::~DatabaseProbe() = default;

bool DatabaseProbe::Answers() {
  // Tried, not waited for, so a slow database holds up one caller and not all of them.
  std::unique_lock lock(mutex_, std::try_to_lock);
  const auto now = std::chrono::steady_clock::now();
  // The lock test comes first because asked_ may be read only under the mutex. A default asked_
  // means no probe has finished, so the caller holding the lock asks at once; callers that meet
  // the very first probe get false.
  if (!lock.owns_lock() || (asked_ != std::chrono::steady_clock::time_point() && now - asked_ < kFresh)) {
    return answered_.load(std::memory_order_relaxed);
  }
  // A database that is not configured counts as answering, so with neither the result is true.
  // When SQLite fails, Postgres is not asked.
  const bool answers = (sqlite_file_.empty() || SqliteAnswers()) && (postgres_url_.empty() || PostgresAnswers());
  // `now` was taken before the queries, so kFresh runs from the probe's start: after one that took
  // 2 s, the next caller asks again.
  asked_ = now;
  answered_.store(answers, std::memory_order_relaxed);
  return answers;
}

// A connection of its own each time, so a file gone or broken since the
// stores opened theirs is seen (theirs still hold the old one open).
bool DatabaseProbe::SqliteAnswers() const {
  try {
    std::optional<Database> db = Database::OpenForReading(sqlite_file_);
    if (!db) return false;
    // An aggregate gives one row even when the table is empty.
    Statement count(*db, "SELECT count(*) FROM schema_versions");
    return count.Step();
  } catch (const DatabaseError&) {
    return false;
  }
}

bool DatabaseProbe::PostgresAnswers() {
  // A kept connection may have died since (a restart); one new try then.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (!postgres_) postgres_ = std::make_unique<PgConnection>(postgres_url_);
      return postgres_->Exec("SELECT 1").Int(0, 0) == 1;
    } catch (const DatabaseError&) {
      // Read before the reset. Null means that connecting itself failed in this attempt, so a
      // second try is skipped; a connection made just now whose query failed still gets one.
      const bool was_kept = postgres_ != nullptr;
      postgres_.reset();
      if (!was_kept) return false;
    }
  }
  // Reached when both attempts had a connection and the query threw on each.
  return false;
}

}  // namespace clicker::ops
