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

// What one batch adds to a day's sums.
struct DaySums {
  double taps = 0;
  int64_t ad_impressions = 0;
  double ad_revenue = 0;
  double play_seconds = 0;
};

void AddToDay(DaySums& day, const std::string& name, double value) {
  if (name == texts::AnalyticsTapEvent()) day.taps += value;
  if (name == texts::KeyTimePlayed()) day.play_seconds += value;
  if (name == texts::ImpressionEvent()) {
    day.ad_impressions += 1;
    day.ad_revenue += value;
  }
}

// The batch's sums into the days' rows, in the batch's transaction; the
// player counts once on a day the first time one of their events is kept.
void AddDays(Database& db, std::string_view player, const std::map<int64_t, DaySums>& sums) {
  Statement seen(db, "INSERT OR IGNORE INTO analytics_day_players (day, player) VALUES (?1, ?2)");
  Statement add(db,
                "INSERT INTO analytics_days (day, players, taps, ad_impressions, ad_revenue, play_seconds)"
                " VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON CONFLICT (day) DO UPDATE SET"
                " players = players + excluded.players, taps = taps + excluded.taps,"
                " ad_impressions = ad_impressions + excluded.ad_impressions,"
                " ad_revenue = ad_revenue + excluded.ad_revenue, play_seconds = play_seconds + excluded.play_seconds");
  for (const auto& [day, sum] : sums) {
    seen.Bind(1, day).Bind(2, player);
    seen.Run();
    const int64_t new_player = sqlite3_changes(db.get()) > 0 ? 1 : 0;
    seen.Reset();
    add.Bind(1, day)
        .Bind(2, new_player)
        .Bind(3, sum.taps)
        .Bind(4, sum.ad_impressions)
        .Bind(5, sum.ad_revenue)
        .Bind(6, sum.play_seconds);
    add.Run();
    add.Reset();
  }
}

}  // namespace

// Pages in the write-ahead log past which the checkpointer copies them into
// the database (SQLite's own would at 1,000, inside a batch's commit).
constexpr int kCheckpointPages = 500;

struct AnalyticsStore::Impl {
  explicit Impl(const std::filesystem::path& file) : path(file), db(Database::OpenForWriting(file)) {}
  ~Impl() {
    {
      std::lock_guard lock(wake_mutex);
      stopping = true;
    }
    wake.notify_all();
    if (checkpointer.joinable()) checkpointer.join();
  }

  // The checkpoints run on a thread and a connection of their own, so a
  // batch's answer never waits for the log to be copied and synced.
  void Checkpoints() {
    std::optional<Database> own;
    try {
      own.emplace(Database::OpenForWriting(path));
    } catch (const std::exception&) {
      return;  // then the other connections' own checkpoints keep the log in bounds
    }
    std::unique_lock lock(wake_mutex);
    for (;;) {
      wake.wait(lock, [&] { return stopping || due; });
      if (stopping) return;
      due = false;
      lock.unlock();
      // Passive: it copies what no reader still needs and never blocks a writer.
      sqlite3_wal_checkpoint_v2(own->get(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      lock.lock();
    }
  }

  static int Committed(void* self, sqlite3*, const char*, int pages) {
    if (pages >= kCheckpointPages) {
      auto* impl = static_cast<Impl*>(self);
      {
        std::lock_guard lock(impl->wake_mutex);
        impl->due = true;
      }
      impl->wake.notify_one();
    }
    return SQLITE_OK;
  }

  std::filesystem::path path;
  std::mutex mutex;
  Database db;
  std::mutex wake_mutex;
  std::condition_variable wake;
  bool due = false;
  bool stopping = false;
  std::thread checkpointer;
};

AnalyticsStore::AnalyticsStore(const std::filesystem::path& database) : impl_(new Impl(database)) {
  try {
    Migrate(impl_->db, texts::OpsComponentAnalytics(), kSteps);
    // The game moves its outbox past a batch once it is answered, so the
    // answer must outlive a power cut.
    impl_->db.Exec("PRAGMA synchronous=FULL");
    // The id index is looked up at random: more of it stays in memory.
    impl_->db.Exec("PRAGMA cache_size=-16384");
    // In place of SQLite's checkpoint at commit (a fifth of a batch's time).
    sqlite3_wal_hook(impl_->db.get(), &Impl::Committed, impl_);
    impl_->checkpointer = std::thread([impl = impl_] { impl->Checkpoints(); });
  } catch (...) {
    delete impl_;
    impl_ = nullptr;
    throw;
  }
}

AnalyticsStore::~AnalyticsStore() { delete impl_; }

AnalyticsStore::Added AnalyticsStore::Add(std::string_view player, const std::vector<AnalyticsEvent>& events) {
  std::lock_guard lock(impl_->mutex);
  Database& db = impl_->db;
  Added added;
  db.Transaction([&] {
    added = {};
    std::map<int64_t, DaySums> sums;
    Statement insert(db,
                     "INSERT OR IGNORE INTO analytics_events (id, player, time_us, day, name, params, value)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    // In id order, so each insert into the id index lands beside the last.
    std::vector<const AnalyticsEvent*> order;
    order.reserve(events.size());
    for (const AnalyticsEvent& event : events) order.push_back(&event);
    std::sort(order.begin(), order.end(),
              [](const AnalyticsEvent* a, const AnalyticsEvent* b) { return a->id < b->id; });
    for (const AnalyticsEvent* in_order : order) {
      const AnalyticsEvent& event = *in_order;
      const double value = ValueOf(event.name, event.params_json);
      unsigned char bytes[16];
      if (HexId(event.id, bytes))
        insert.BindBlob(1, std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
      else
        insert.Bind(1, event.id);
      insert.Bind(2, player)
          .Bind(3, event.time_us)
          .Bind(4, DayOf(event.time_us))
          .Bind(5, event.name)
          .Bind(6, event.params_json)
          .Bind(7, value);
      insert.Run();
      const bool stored = sqlite3_changes(db.get()) > 0;
      (stored ? added.stored : added.duplicates) += 1;
      insert.Reset();
      if (stored) AddToDay(sums[DayOf(event.time_us)], event.name, value);
    }
    AddDays(db, player, sums);
  });
  return added;
}

std::vector<AnalyticsDay> AnalyticsStore::Daily(std::string_view first_day, std::string_view last_day) {
  const int64_t first = DayNumber(first_day);
  const int64_t last = DayNumber(last_day);
  std::vector<AnalyticsDay> days;
  if (last < first) return days;
  for (int64_t day = first; day <= last; ++day) days.push_back(AnalyticsDay{.day = CivilFromDays(day)});
  std::lock_guard lock(impl_->mutex);
  Statement sums(impl_->db,
                 "SELECT day, players, taps, ad_impressions, ad_revenue, play_seconds FROM analytics_days"
                 " WHERE day BETWEEN ?1 AND ?2");
  sums.Bind(1, first).Bind(2, last);
  while (sums.Step()) {
    AnalyticsDay& day = days[static_cast<size_t>(sums.Int(0) - first)];
    day.players = sums.Int(1);
    day.taps = std::llround(sums.Real(2));
    day.ad_impressions = sums.Int(3);
    day.ad_revenue = sums.Real(4);
    day.play_seconds = std::llround(sums.Real(5));
  }
  return days;
}

int64_t AnalyticsStore::Count() {
  std::lock_guard lock(impl_->mutex);
  Statement count(impl_->db, "SELECT COUNT(*) FROM analytics_events");
  count.Step();
  return count.Int(0);
}

}  // namespace clicker::ops
