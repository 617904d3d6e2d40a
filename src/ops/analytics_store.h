#pragma once
// The game's analytics events as clicker-ops keeps them: each event once,
// told apart by the id the game gave it, so a batch sent again after a lost
// answer counts nothing twice. The console draws its per-day charts from
// here.
//
// The store's logic is here; its rows live behind AnalyticsRows: ops.db
// (SQLite, the default) or a PostgreSQL database
// (storage/analytics_postgres.*).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops {

struct AnalyticsEvent {
  std::string id;           // unique per event, made by the game
  int64_t time_us = 0;      // UTC Unix microseconds, as the game logged it
  std::string name;         // "TimePlayed", ...
  std::string params_json;  // the event's parameters, a JSON object
};

// One UTC day of play, as the console charts it.
struct AnalyticsDay {
  std::string day;      // "2026-12-30"
  int64_t players = 0;  // distinct players with an event that day
  int64_t taps = 0;
  int64_t ad_impressions = 0;  // advertisements shown
  double ad_revenue = 0;       // US dollars
  int64_t play_seconds = 0;
};

// An event as its row keeps it.
struct AnalyticsRow {
  std::string id;         // the game's 32 hex digits as their 16 bytes, any other id as it came
  bool id_bytes = false;  // id is the 16 bytes (a blob on SQLite, where other ids are texts)
  int64_t time_us = 0;
  int64_t day = 0;  // days since 1970-01-01, UTC
  std::string_view name;
  std::string_view params_json;
  double value = 0;  // what the day's sums take from it
};

// What one batch adds to a day's sums.
struct AnalyticsDaySums {
  double taps = 0;
  int64_t ad_impressions = 0;
  double ad_revenue = 0;
  double play_seconds = 0;
};

// One row of the per-day sums.
struct AnalyticsDayRow {
  int64_t day = 0;
  int64_t players = 0;
  double taps = 0;
  int64_t ad_impressions = 0;
  double ad_revenue = 0;
  double play_seconds = 0;
};

// The analytics tables of one back end; same table and column names on
// each. Called under the store's lock, one call at a time. Throws
// DatabaseError.
class AnalyticsRows {
 public:
  virtual ~AnalyticsRows() = default;
  // Runs `body` in one transaction; `body` may be run again from the start.
  virtual void Transaction(const std::function<void()>& body) = 0;
  // Stores the rows whose id is not kept yet (the ids are distinct, in
  // order); which of them were new, by index.
  virtual std::vector<bool> Insert(std::string_view player, std::span<const AnalyticsRow> rows) = 0;
  // Adds a batch's sums to the day's row; the player counts on that day
  // the first time only.
  virtual void AddToDay(int64_t day, std::string_view player, const AnalyticsDaySums& sums) = 0;
  // The rows of the days from `first` to `last` that have one.
  virtual std::vector<AnalyticsDayRow> Days(int64_t first, int64_t last) = 0;
  virtual int64_t Count() = 0;
};

// The SQLite back end: opens, or creates and migrates, its tables in the
// server's database file.
std::unique_ptr<AnalyticsRows> SqliteAnalyticsRows(const std::filesystem::path& database);

class AnalyticsStore {
 public:
  // On SQLite, in the server's database file. Throws std::runtime_error
  // with a message an operator can act on.
  explicit AnalyticsStore(const std::filesystem::path& database);
  explicit AnalyticsStore(std::unique_ptr<AnalyticsRows> rows);
  ~AnalyticsStore();
  AnalyticsStore(const AnalyticsStore&) = delete;
  AnalyticsStore& operator=(const AnalyticsStore&) = delete;

  struct Added {
    int64_t stored = 0;      // new events
    int64_t duplicates = 0;  // ids already kept
  };
  // One batch of one player, in one transaction. Throws std::runtime_error
  // when it could not be stored (then nothing of it was).
  Added Add(std::string_view player, const std::vector<AnalyticsEvent>& events);

  // The days from `first_day` to `last_day` (UTC, "YYYY-MM-DD"), oldest
  // first, one entry per day, days without events included as zeros.
  std::vector<AnalyticsDay> Daily(std::string_view first_day, std::string_view last_day);

  int64_t Count();

 private:
  std::mutex mutex_;
  std::unique_ptr<AnalyticsRows> rows_;
};

}  // namespace clicker::ops
