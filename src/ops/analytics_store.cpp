#include "ops/analytics_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ops/database.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

constexpr int64_t kMicrosPerDay = 86'400'000'000;

// Only ever appended to: each step takes the tables one version on.
// Rows in arrival order; the day and the event's number are kept beside
// the event, so the per-day sums read no JSON. A wider index by day
// (covering the sums) cost a fifth more per stored batch, and the text id
// as the primary key (rows clustered by a random key) two to four times.
void FillDays(Database& db);

constexpr MigrationStep kSteps[] = {
    "CREATE TABLE IF NOT EXISTS analytics_events ("
    " seq INTEGER PRIMARY KEY, id NOT NULL UNIQUE, player TEXT NOT NULL, time_us INTEGER NOT NULL,"
    " day INTEGER NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL, value REAL NOT NULL);"
    "CREATE INDEX IF NOT EXISTS analytics_events_by_day ON analytics_events (day)",
    // The charts' sums, one row a day, kept as events are stored so that a
    // chart reads a row per day and not every event; the players seen on
    // each day, so a player counts once a day. Filled here from the events
    // an older server kept.
    {"CREATE TABLE analytics_days (day INTEGER PRIMARY KEY, players INTEGER NOT NULL, taps REAL NOT NULL,"
     " ad_impressions INTEGER NOT NULL, ad_revenue REAL NOT NULL, play_seconds REAL NOT NULL);"
     "CREATE TABLE analytics_day_players (day INTEGER NOT NULL, player TEXT NOT NULL, PRIMARY KEY (day, player))"
     " WITHOUT ROWID;"
     "INSERT INTO analytics_day_players SELECT DISTINCT day, player FROM analytics_events",
     FillDays},
};

void FillDays(Database& db) {
  Statement fill(db,
                 "INSERT INTO analytics_days (day, players, taps, ad_impressions, ad_revenue, play_seconds)"
                 " SELECT day, COUNT(DISTINCT player),"
                 " TOTAL(CASE WHEN name = ?1 THEN value END),"
                 " COUNT(CASE WHEN name = ?2 THEN 1 END),"
                 " TOTAL(CASE WHEN name = ?2 THEN value END),"
                 " TOTAL(CASE WHEN name = ?3 THEN value END)"
                 " FROM analytics_events GROUP BY day");
  fill.Bind(1, texts::AnalyticsTapEvent()).Bind(2, texts::ImpressionEvent()).Bind(3, texts::KeyTimePlayed());
  fill.Run();
}

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// days_from_civil), and back.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

std::string CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return fmt::format("{:04}-{:02}-{:02}", y + (m <= 2), m, d);
}

// "YYYY-MM-DD" as a day number; throws for anything else.
int64_t DayNumber(std::string_view text) {
  auto part = [&](size_t at, size_t length, unsigned& out) {
    const char* begin = text.data() + at;
    auto [end, ec] = std::from_chars(begin, begin + length, out);
    return ec == std::errc() && end == begin + length;
  };
  unsigned y = 0, m = 0, d = 0;
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !part(0, 4, y) || !part(5, 2, m) || !part(8, 2, d) ||
      m < 1 || m > 12 || d < 1 || d > 31 || CivilFromDays(DaysFromCivil(y, m, d)) != text) {
    throw std::invalid_argument(texts::OpsAnalyticsBadDay(text));
  }
  return DaysFromCivil(y, m, d);
}

// The game's ids are 32 lower-case hex digits: kept as their 16 bytes, the
// id index (looked up at random for every event) is half the size. Other
// ids stay texts, which never equal a blob.
bool HexId(std::string_view id, unsigned char (&bytes)[16]) {
  if (id.size() != 32) return false;
  auto digit = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
  for (size_t i = 0; i < 16; ++i) {
    const int hi = digit(id[2 * i]), lo = digit(id[2 * i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
  }
  return true;
}

int64_t DayOf(int64_t time_us) {
  return time_us >= 0 ? time_us / kMicrosPerDay : -((-time_us + kMicrosPerDay - 1) / kMicrosPerDay);
}

// The number the day's sums take from an event: the revenue of an
// impression, the count of a counter event.
double ValueOf(const std::string& name, const std::string& params_json) {
  const nlohmann::json params = nlohmann::json::parse(params_json, nullptr, false);
  if (!params.is_object()) return 0;
  auto value =
      params.find(name == texts::ImpressionEvent() ? texts::ImpressionParamValue() : texts::AnalyticsValueParam());
  if (value == params.end() || !value->is_number()) return 0;
  const double number = value->get<double>();
  return std::isfinite(number) ? number : 0;
}

void AddEventToDay(AnalyticsDaySums& day, std::string_view name, double value) {
  if (name == texts::AnalyticsTapEvent()) day.taps += value;
  if (name == texts::KeyTimePlayed()) day.play_seconds += value;
  if (name == texts::ImpressionEvent()) {
    day.ad_impressions += 1;
    day.ad_revenue += value;
  }
}

// Pages in the write-ahead log past which the checkpointer copies them into
// the database (SQLite's own would at 1,000, inside a batch's commit).
constexpr int kCheckpointPages = 500;

class SqliteRows final : public AnalyticsRows {
 public:
  explicit SqliteRows(const std::filesystem::path& file) : path_(file), db_(Database::OpenForWriting(file)) {
    Migrate(db_, texts::OpsComponentAnalytics(), kSteps);
    // The game moves its outbox past a batch once it is answered, so the
    // answer must outlive a power cut.
    db_.Exec("PRAGMA synchronous=FULL");
    // The id index is looked up at random: more of it stays in memory.
    db_.Exec("PRAGMA cache_size=-16384");
    // In place of SQLite's checkpoint at commit (a fifth of a batch's time).
    sqlite3_wal_hook(db_.get(), &SqliteRows::Committed, this);
    checkpointer_ = std::thread([this] { Checkpoints(); });
  }
  ~SqliteRows() override {
    {
      std::lock_guard lock(wake_mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
  }

  void Transaction(const std::function<void()>& body) override { db_.Transaction(body); }

  std::vector<bool> Insert(std::string_view player, std::span<const AnalyticsRow> rows) override {
    Statement insert(db_,
                     "INSERT OR IGNORE INTO analytics_events (id, player, time_us, day, name, params, value)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    std::vector<bool> stored;
    stored.reserve(rows.size());
    for (const AnalyticsRow& row : rows) {
      if (row.id_bytes)
        insert.BindBlob(1, row.id);
      else
        insert.Bind(1, row.id);
      insert.Bind(2, player)
          .Bind(3, row.time_us)
          .Bind(4, row.day)
          .Bind(5, row.name)
          .Bind(6, row.params_json)
          .Bind(7, row.value);
      insert.Run();
      stored.push_back(sqlite3_changes(db_.get()) > 0);
      insert.Reset();
    }
    return stored;
  }

  void AddToDay(int64_t day, std::string_view player, const AnalyticsDaySums& sum) override {
    Statement seen(db_, "INSERT OR IGNORE INTO analytics_day_players (day, player) VALUES (?1, ?2)");
    seen.Bind(1, day).Bind(2, player);
    seen.Run();
    const int64_t new_player = sqlite3_changes(db_.get()) > 0 ? 1 : 0;
    Statement add(
        db_,
        "INSERT INTO analytics_days (day, players, taps, ad_impressions, ad_revenue, play_seconds)"
        " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (day) DO UPDATE SET"
        " players = players + excluded.players, taps = taps + excluded.taps,"
        " ad_impressions = ad_impressions + excluded.ad_impressions,"
        " ad_revenue = ad_revenue + excluded.ad_revenue, play_seconds = play_seconds + excluded.play_seconds");
    add.Bind(1, day)
        .Bind(2, new_player)
        .Bind(3, sum.taps)
        .Bind(4, sum.ad_impressions)
        .Bind(5, sum.ad_revenue)
        .Bind(6, sum.play_seconds);
    add.Run();
  }

  std::vector<AnalyticsDayRow> Days(int64_t first, int64_t last) override {
    Statement sums(db_,
                   "SELECT day, players, taps, ad_impressions, ad_revenue, play_seconds FROM analytics_days"
                   " WHERE day BETWEEN ?1 AND ?2");
    sums.Bind(1, first).Bind(2, last);
    std::vector<AnalyticsDayRow> days;
    while (sums.Step()) {
      days.push_back({sums.Int(0), sums.Int(1), sums.Real(2), sums.Int(3), sums.Real(4), sums.Real(5)});
    }
    return days;
  }

  int64_t Count() override {
    Statement count(db_, "SELECT COUNT(*) FROM analytics_events");
    count.Step();
    return count.Int(0);
  }

 private:
  // The checkpoints run on a thread and a connection of their own, so a
  // batch's answer never waits for the log to be copied and synced.
  void Checkpoints() {
    std::optional<Database> own;
    try {
      own.emplace(Database::OpenForWriting(path_));
    } catch (const std::exception&) {
      return;  // then the other connections' own checkpoints keep the log in bounds
    }
    std::unique_lock lock(wake_mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return stopping_ || due_; });
      if (stopping_) return;
      due_ = false;
      lock.unlock();
      // Passive: it copies what no reader still needs and never blocks a writer.
      sqlite3_wal_checkpoint_v2(own->get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  static int Committed(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) {
      auto* rows = static_cast<SqliteRows*>(self);
      {
        std::lock_guard lock(rows->wake_mutex_);
        rows->due_ = true;
      }
      rows->wake_.notify_one();
    }
    return SQLITE_OK;
  }

  std::filesystem::path path_;
  Database db_;
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool due_ = false;
  bool stopping_ = false;
  std::thread checkpointer_;
};

}  // namespace

std::unique_ptr<AnalyticsRows> SqliteAnalyticsRows(const std::filesystem::path& database) {
  return std::make_unique<SqliteRows>(database);
}

AnalyticsStore::AnalyticsStore(const std::filesystem::path& database) : rows_(SqliteAnalyticsRows(database)) {}

AnalyticsStore::AnalyticsStore(std::unique_ptr<AnalyticsRows> rows) : rows_(std::move(rows)) {}

AnalyticsStore::~AnalyticsStore() = default;

AnalyticsStore::Added AnalyticsStore::Add(std::string_view player, const std::vector<AnalyticsEvent>& events) {
  // In id order, so each insert into the id index lands beside the last
  // (and two batches that share ids wait for each other, never both).
  std::vector<const AnalyticsEvent*> order;
  order.reserve(events.size());
  for (const AnalyticsEvent& event : events) order.push_back(&event);
  std::sort(order.begin(), order.end(), [](const AnalyticsEvent* a, const AnalyticsEvent* b) { return a->id < b->id; });
  // An id twice in one batch is kept once.
  std::vector<AnalyticsRow> rows;
  rows.reserve(order.size());
  int64_t repeated = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    const AnalyticsEvent& event = *order[i];
    if (i > 0 && order[i - 1]->id == event.id) {
      ++repeated;
      continue;
    }
    AnalyticsRow row{.id = {},
                     .id_bytes = false,
                     .time_us = event.time_us,
                     .day = DayOf(event.time_us),
                     .name = event.name,
                     .params_json = event.params_json,
                     .value = ValueOf(event.name, event.params_json)};
    unsigned char bytes[16];
    row.id_bytes = HexId(event.id, bytes);
    row.id = row.id_bytes ? std::string(reinterpret_cast<const char*>(bytes), sizeof bytes) : event.id;
    rows.push_back(std::move(row));
  }
  std::lock_guard lock(mutex_);
  Added added;
  rows_->Transaction([&] {
    const std::vector<bool> stored = rows_->Insert(player, rows);
    added = {.stored = 0, .duplicates = repeated};
    std::map<int64_t, AnalyticsDaySums> sums;
    for (size_t i = 0; i < rows.size(); ++i) {
      (stored[i] ? added.stored : added.duplicates) += 1;
      if (stored[i]) AddEventToDay(sums[rows[i].day], rows[i].name, rows[i].value);
    }
    // Day by day in order, like the ids.
    for (const auto& [day, sum] : sums) rows_->AddToDay(day, player, sum);
  });
  return added;
}

std::vector<AnalyticsDay> AnalyticsStore::Daily(std::string_view first_day, std::string_view last_day) {
  const int64_t first = DayNumber(first_day);
  const int64_t last = DayNumber(last_day);
  std::vector<AnalyticsDay> days;
  if (last < first) return days;
  for (int64_t day = first; day <= last; ++day) days.push_back(AnalyticsDay{.day = CivilFromDays(day)});
  std::vector<AnalyticsDayRow> rows;
  {
    std::lock_guard lock(mutex_);
    rows = rows_->Days(first, last);
  }
  for (const AnalyticsDayRow& row : rows) {
    AnalyticsDay& day = days[static_cast<size_t>(row.day - first)];
    day.players = row.players;
    day.taps = std::llround(row.taps);
    day.ad_impressions = row.ad_impressions;
    day.ad_revenue = row.ad_revenue;
    day.play_seconds = std::llround(row.play_seconds);
  }
  return days;
}

int64_t AnalyticsStore::Count() {
  std::lock_guard lock(mutex_);
  return rows_->Count();
}

}  // namespace clicker::ops
