#include "ops/storage/rate_limit_postgres.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <tuple>
#include <vector>

#include "ops/storage/postgres.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// tat: the bucket's theoretical arrival time, database microseconds. The
// table is unlogged: a crash of PostgreSQL refills every bucket, as a
// restart of a server on SQLite does, and no take waits for a disk.
constexpr PgMigrationStep kSteps[] = {
    "CREATE UNLOGGED TABLE rate_limits (name TEXT NOT NULL, key BYTEA NOT NULL, tat BIGINT NOT NULL,"
    " PRIMARY KEY (name, key))",
};

// Takes run on request threads: a few connections, and no query that
// hangs one for long.
constexpr std::size_t kConnections = 4;
constexpr const char* kStatementTimeout = "SET statement_timeout = '5s'";
// How often a limiter forgets the buckets that are full again.
constexpr int64_t kSweepEveryUs = 60'000'000;

// The caller's clock (the parameter `param`, empty for none), or the
// database's: every server then reads the same one.
std::string Now(int param) {
  return "COALESCE(NULLIF($" + std::to_string(param) +
         "::text, '')::bigint, (extract(epoch FROM clock_timestamp()) * 1000000)::bigint)";
}

std::string NowParam(std::optional<int64_t> now_us) { return now_us ? std::to_string(*now_us) : std::string(); }

}  // namespace

struct PostgresRateLimits::Pool {
  explicit Pool(std::string address) : url(std::move(address)) {}

  // Runs `use` on a connection of the pool; one that failed is closed, and
  // the next take opens a new one.
  template <typename Use>
  auto With(Use use) {
    std::unique_ptr<PgConnection> db = Acquire();
    try {
      auto result = use(*db);
      Release(std::move(db));
      return result;
    } catch (...) {
      Release(nullptr);
      throw;
    }
  }

  std::unique_ptr<PgConnection> Acquire() {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !idle.empty() || open < kConnections; });
    if (!idle.empty()) {
      std::unique_ptr<PgConnection> db = std::move(idle.back());
      idle.pop_back();
      return db;
    }
    ++open;
    lock.unlock();
    try {
      auto db = std::make_unique<PgConnection>(url);
      db->Exec(kStatementTimeout);
      return db;
    } catch (...) {
      Release(nullptr);
      throw;
    }
  }

  void Release(std::unique_ptr<PgConnection> db) {
    {
      std::lock_guard lock(mutex);
      if (db)
        idle.push_back(std::move(db));
      else
        --open;
    }
    ready.notify_one();
  }

  std::string url;
  std::mutex mutex;
  std::condition_variable ready;
  std::vector<std::unique_ptr<PgConnection>> idle;
  std::size_t open = 0;
};

namespace {

class PostgresBuckets final : public SharedLimitBuckets {
 public:
  PostgresBuckets(std::shared_ptr<PostgresRateLimits::Pool> pool, std::string name)
      : pool_(std::move(pool)), name_(std::move(name)) {}

  std::optional<int64_t> Take(std::string_view key, int64_t interval_us, int64_t burst_us,
                              std::optional<int64_t> now_us) override {
    // One statement: the upsert takes the token only while the bucket has
    // one, on the row as the last server left it (it waits for that
    // server's take); the row as this statement first saw it says how long
    // until the next, which another server's take may just have moved on.
    const std::string sql = "WITH now AS (SELECT " + Now(3) +
                            " AS us),"
                            " old AS (SELECT tat FROM rate_limits WHERE name = $1::text AND key = $2::bytea),"
                            " taken AS (INSERT INTO rate_limits AS r (name, key, tat)"
                            " SELECT $1::text, $2::bytea, us + $4::bigint FROM now"
                            " ON CONFLICT (name, key) DO UPDATE SET tat = GREATEST(r.tat, excluded.tat - $4::bigint) + "
                            "$4::bigint"
                            " WHERE GREATEST(r.tat, excluded.tat - $4::bigint) + $4::bigint - $5::bigint"
                            " <= excluded.tat - $4::bigint RETURNING tat)"
                            " SELECT (SELECT count(*) FROM taken), (SELECT tat FROM old), (SELECT us FROM now)";
    const auto [taken, old_tat, now] = pool_->With([&](PgConnection& db) {
      const PgResult row = db.Exec(sql, {name_, PgParam::Bytes(key), NowParam(now_us), interval_us, burst_us});
      const bool known = !PQgetisnull(row.get(), 0, 1);
      return std::tuple(row.Int(0, 0) == 1, known ? std::optional<int64_t>(row.Int(0, 1)) : std::nullopt,
                        row.Int(0, 2));
    });
    Sweep(now, now_us);
    if (taken) return std::nullopt;
    // A bucket made by another server since this statement's snapshot: at
    // most a token's wait.
    const int64_t early = old_tat ? std::max(*old_tat, now) + interval_us - burst_us - now : interval_us;
    return std::max<int64_t>(1, early);
  }

  void Give(std::string_view key, int64_t interval_us) override {
    pool_->With([&](PgConnection& db) {
      db.Exec("UPDATE rate_limits SET tat = tat - $3 WHERE name = $1 AND key = $2",
              {name_, PgParam::Bytes(key), interval_us});
      return 0;
    });
  }

  std::size_t Remembered() override {
    return pool_->With([&](PgConnection& db) {
      return static_cast<std::size_t>(db.Exec("SELECT count(*) FROM rate_limits WHERE name = $1", {name_}).Int(0, 0));
    });
  }

 private:
  // A full bucket is as good as none: its row goes, once a minute by the
  // clock the takes use. Any server may do it; they all agree on what is full.
  void Sweep(int64_t now, std::optional<int64_t> now_us) {
    int64_t last = last_sweep_.load();
    if (last != kNever && now - last < kSweepEveryUs) return;
    if (!last_sweep_.compare_exchange_strong(last, now)) return;  // another thread sweeps
    try {
      pool_->With([&](PgConnection& db) {
        db.Exec("DELETE FROM rate_limits WHERE name = $1 AND tat <= " + Now(2), {name_, NowParam(now_us)});
        return 0;
      });
    } catch (const DatabaseError&) {
      // The next sweep takes them; the take itself was answered.
    }
  }

  static constexpr int64_t kNever = INT64_MIN;
  std::shared_ptr<PostgresRateLimits::Pool> pool_;
  std::string name_;
  std::atomic<int64_t> last_sweep_{kNever};
};

}  // namespace

int64_t MigratePostgresRateLimits(PgConnection& db) { return PgMigrate(db, texts::OpsComponentRateLimits(), kSteps); }

PostgresRateLimits::PostgresRateLimits(const std::string& url) : pool_(std::make_shared<Pool>(url)) {
  auto db = std::make_unique<PgConnection>(url);
  PgRequireVersion(*db, texts::OpsComponentRateLimits(), std::size(kSteps));
  db->Exec(kStatementTimeout);
  pool_->idle.push_back(std::move(db));
  pool_->open = 1;
}

PostgresRateLimits::~PostgresRateLimits() = default;

std::unique_ptr<SharedLimitBuckets> PostgresRateLimits::Buckets(const std::string& name) {
  return std::make_unique<PostgresBuckets>(pool_, name);
}

}  // namespace clicker::ops
