#include "ops/payouts.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "platform/texts.h"

namespace clicker::ops {
namespace {

constexpr int kSchemaVersion = 1;
// A report is some 33 short lines, a few kilobytes in Base64; the details
// are what a payment needs.
constexpr std::size_t kMaxEmail = 254;  // the longest address SMTP carries
constexpr std::size_t kMaxPaymentSystem = 100;
constexpr std::size_t kMaxPaymentDetails = 1000;
constexpr std::size_t kMaxReport = 32 * 1024;
// Rows of one transaction at most, so one sync never waits on a huge batch.
constexpr std::size_t kMaxBatch = 512;

[[noreturn]] void Fail(sqlite3* db) { throw std::runtime_error(texts::OpsPayoutsFailed(sqlite3_errmsg(db))); }

// One prepared statement, finalized on every path out.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail(db_);
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  Statement& Bind(int i, std::string_view text) {
    if (sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC) != SQLITE_OK) Fail(db_);
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    if (sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) Fail(db_);
    return *this;
  }
  bool Step() {  // true while a row is there
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail(db_);
    return false;
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : "";
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw std::runtime_error(texts::OpsPayoutsFailed(reason));
  }
}

int64_t SchemaVersion(sqlite3* db) {
  Statement version(db, "PRAGMA user_version");
  version.Step();
  return version.Int(0);
}

constexpr const char* kSelect =
    "SELECT id, received_ms, caller, email, report, payment_system, payment_details, decodable FROM payouts";

StoredPayout RowOf(const Statement& row) {
  StoredPayout payout;
  payout.id = row.Int(0);
  payout.received_ms = row.Int(1);
  payout.caller = row.Text(2);
  payout.form = {row.Text(3), row.Text(4), row.Text(5), row.Text(6)};
  payout.decodable = row.Int(7) != 0;
  return payout;
}

// A read-only connection, or nothing when there is no payouts.db. Without
// its write-ahead log beside it (no server has it open) the file is read
// as immutable, so not even SQLite's -wal and -shm files are created.
struct ReadConnection {
  sqlite3* db = nullptr;
  ~ReadConnection() { sqlite3_close(db); }
};

bool OpenForReading(const std::filesystem::path& path, ReadConnection& connection) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    if (ec) throw std::runtime_error(texts::OpsPayoutsOpenFailed(path.string(), ec.message()));
    return false;
  }
  const bool has_log = std::filesystem::exists(path.string() + "-wal", ec);
  int rc = SQLITE_OK;
  if (has_log) {
    rc = sqlite3_open_v2(path.c_str(), &connection.db, SQLITE_OPEN_READONLY, nullptr);
  } else {
    char* uri = sqlite3_mprintf("file:%s?immutable=1", path.c_str());
    rc = sqlite3_open_v2(uri, &connection.db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_free(uri);
  }
  if (rc != SQLITE_OK) {
    throw std::runtime_error(
        texts::OpsPayoutsOpenFailed(path.string(), connection.db ? sqlite3_errmsg(connection.db) : "out of memory"));
  }
  sqlite3_busy_timeout(connection.db, 5000);
  const int64_t version = SchemaVersion(connection.db);
  if (version > kSchemaVersion) throw std::runtime_error(texts::OpsPayoutsNewer(path.string(), version));
  // Made by a server that stopped before its schema was written: nothing stored.
  return version == kSchemaVersion;
}

}  // namespace

std::filesystem::path PayoutsFile(const std::filesystem::path& data_dir) { return data_dir / texts::OpsPayoutsFile(); }

bool IsUtf8Text(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == 0) return false;
    if (c < 0x80) {
      ++i;
      continue;
    }
    std::size_t length = 0;
    uint32_t code = 0;
    if ((c & 0xE0) == 0xC0) {
      length = 2, code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      length = 3, code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      length = 4, code = c & 0x07;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = (code << 6) | (next & 0x3F);
    }
    static constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

std::string WhyNotDecodable(const payout::DecryptedReport& report) {
  if (!report.ok()) return report.error;
  if (report.non_ascii > 0) return texts::OpsPayoutReasonGarbage(static_cast<int64_t>(report.non_ascii));
  if (report.text.empty()) return texts::OpsPayoutReasonEmpty();
  return {};
}

bool IsDecodableReport(std::string_view report, std::string_view password) {
  return WhyNotDecodable(payout::DecryptReport(report, password)).empty();
}

PayoutFormResult CheckPayoutForm(const std::map<std::string, std::string>& fields) {
  struct Field {
    const char* name;
    std::string PayoutForm::*member;
    std::size_t limit;
    bool may_be_empty;  // a report that does not decode is still kept
  };
  static const Field kFields[] = {
      {"email", &PayoutForm::email, kMaxEmail, false},
      {"report", &PayoutForm::report, kMaxReport, true},
      {"payment_system", &PayoutForm::payment_system, kMaxPaymentSystem, false},
      {"payment_details", &PayoutForm::payment_details, kMaxPaymentDetails, false},
  };
  PayoutFormResult result;
  PayoutForm form;
  for (const Field& field : kFields) {
    auto found = fields.find(field.name);
    if (found == fields.end()) {
      result.error = texts::OpsFieldMissing(field.name);
      return result;
    }
    const std::string& value = found->second;
    if (value.empty() && !field.may_be_empty) {
      result.error = texts::OpsPayoutFieldEmpty(field.name);
      return result;
    }
    if (value.size() > field.limit) {
      result.error = texts::OpsPayoutFieldTooLong(field.name, static_cast<int64_t>(field.limit));
      return result;
    }
    if (!IsUtf8Text(value)) {
      result.error = texts::OpsPayoutFieldNotUtf8(field.name);
      return result;
    }
    form.*field.member = value;
  }
  result.form = std::move(form);
  return result;
}

// A request waiting for its commit; lives on the caller's stack.
struct PayoutStore::Pending {
  const StoredPayout* payout = nullptr;
  int64_t id = 0;
  bool done = false;
  std::string error;
};

PayoutStore::PayoutStore(const std::filesystem::path& data_dir) : path_(PayoutsFile(data_dir)) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) throw std::runtime_error(texts::OpsDataDirFailed(data_dir.string(), ec.message()));
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, ec);
  // Made user-only before SQLite writes anything into it; its -wal and -shm
  // files take the same permissions.
  if (const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR); fd >= 0) {
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
  }
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : texts::OpsOutOfMemory();
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(texts::OpsPayoutsOpenFailed(path_.string(), reason));
  }
  sqlite3_busy_timeout(db_, 5000);
  try {
    const int64_t found = SchemaVersion(db_);
    if (found > kSchemaVersion) throw std::runtime_error(texts::OpsPayoutsNewer(path_.string(), found));
    Exec("PRAGMA journal_mode=WAL");
    // FULL: each commit syncs the log, so a 200 outlives a power cut, not
    // only a crash. The writer commits waiting requests together, so the
    // sync is shared.
    Exec("PRAGMA synchronous=FULL");
    Exec(
        "CREATE TABLE IF NOT EXISTS payouts ("
        " id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, caller TEXT NOT NULL,"
        " email TEXT NOT NULL, report TEXT NOT NULL, payment_system TEXT NOT NULL,"
        " payment_details TEXT NOT NULL, decodable INTEGER NOT NULL)");
    Exec("PRAGMA user_version=1");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  writer_ = std::thread([this] { Run(); });
}

PayoutStore::~PayoutStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_writer_.notify_all();
  writer_.join();
  sqlite3_close(db_);
}

void PayoutStore::Exec(const char* sql) { ops::Exec(db_, sql); }

int64_t PayoutStore::Add(const StoredPayout& payout) {
  Pending pending;
  pending.payout = &payout;
  std::unique_lock lock(mutex_);
  if (stopping_) throw std::runtime_error(texts::OpsPayoutsFailed(texts::OpsPayoutsClosing()));
  pending_.push_back(&pending);
  wake_writer_.notify_one();
  committed_.wait(lock, [&] { return pending.done; });
  if (!pending.error.empty()) throw std::runtime_error(pending.error);
  return pending.id;
}

void PayoutStore::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_writer_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and every request answered
    std::vector<Pending*> batch;
    while (!pending_.empty() && batch.size() < kMaxBatch) {
      batch.push_back(pending_.front());
      pending_.pop_front();
    }
    // Requests that come meanwhile wait for the next batch.
    lock.unlock();
    CommitBatch(batch);
    lock.lock();
    for (Pending* done : batch) done->done = true;
    committed_.notify_all();
  }
}

void PayoutStore::CommitBatch(std::vector<Pending*>& batch) {
  try {
    Exec("BEGIN IMMEDIATE");
    try {
      Statement insert(db_,
                       "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
                       " decodable) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      for (Pending* pending : batch) {
        const StoredPayout& payout = *pending->payout;
        insert.Bind(1, payout.received_ms)
            .Bind(2, payout.caller)
            .Bind(3, payout.form.email)
            .Bind(4, payout.form.report)
            .Bind(5, payout.form.payment_system)
            .Bind(6, payout.form.payment_details)
            .Bind(7, int64_t{payout.decodable ? 1 : 0});
        insert.Step();
        insert.Reset();
        pending->id = sqlite3_last_insert_rowid(db_);
      }
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    Exec("COMMIT");
  } catch (const std::exception& e) {
    // The whole batch is rolled back: none of them is stored, each caller is told.
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    for (Pending* pending : batch) pending->error = e.what();
  }
}

PayoutsRead ReadPayouts(const std::filesystem::path& data_dir) {
  PayoutsRead read;
  ReadConnection connection;
  const std::filesystem::path path = PayoutsFile(data_dir);
  read.found = std::filesystem::exists(path);
  if (!OpenForReading(path, connection)) return read;
  Statement rows(connection.db, (std::string(kSelect) + " ORDER BY id DESC").c_str());
  while (rows.Step()) read.payouts.push_back(RowOf(rows));
  return read;
}

std::optional<StoredPayout> ReadPayout(const std::filesystem::path& data_dir, int64_t id) {
  ReadConnection connection;
  if (!OpenForReading(PayoutsFile(data_dir), connection)) return std::nullopt;
  Statement row(connection.db, (std::string(kSelect) + " WHERE id = ?1").c_str());
  row.Bind(1, id);
  if (!row.Step()) return std::nullopt;
  return RowOf(row);
}

}  // namespace clicker::ops
