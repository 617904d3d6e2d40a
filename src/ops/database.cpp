#include "ops/database.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <system_error>
#include <vector>

#include "base/log.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// The layout of the file itself (the schema_versions table). Each
// component's tables have their own version in that table.
constexpr int64_t kFileVersion = 1;
constexpr int kBusyTimeoutMs = 5000;

// Waits for a lock another connection holds by trying again every
// millisecond, up to kBusyTimeoutMs. SQLite's own handler backs off to
// 100 ms between tries, and beside a writer that commits back to back (the
// payout writer under load) so few of its tries found the lock free that a
// command beside the server could give up with "database is locked".
int RetryWhileBusy(void*, int tries) {
  if (tries >= kBusyTimeoutMs) return 0;
  sqlite3_sleep(1);
  return 1;
}

std::string Reason(sqlite3* db) { return db ? sqlite3_errmsg(db) : texts::OpsOutOfMemory(); }

// Opens `file` read-write through SQLite, creating it if needed. A file this
// call creates is made user-only by path right away, before SQLite writes
// into it (its -wal and -shm then take the same mode); an existing file keeps
// the mode its operator gave it. Never a descriptor of our own on the file:
// closing one drops every POSIX lock this process holds on it, so another
// process would think the database unused and delete its write-ahead log
// under our connections.
sqlite3* OpenReadWrite(const std::filesystem::path& file, int extra_flags, std::string& reason) {
  struct stat st;
  const bool existed = ::stat(file.c_str(), &st) == 0;
  sqlite3* raw = nullptr;
  if (sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | extra_flags, nullptr) !=
      SQLITE_OK) {
    reason = Reason(raw);
    sqlite3_close(raw);
    return nullptr;
  }
  if (!existed) ::chmod(file.c_str(), S_IRUSR | S_IWUSR);
  return raw;
}

int64_t UserVersion(sqlite3* db, const std::filesystem::path& path) {
  Statement version(db, "PRAGMA user_version");
  version.Step();
  const int64_t found = version.Int(0);
  if (found > kFileVersion) throw DatabaseError(texts::OpsDatabaseNewer(path.string(), found));
  return found;
}

// Rare, and counted from any thread: one shared atomic.
std::atomic<uint64_t> database_errors{0};

}  // namespace

DatabaseError::DatabaseError(const std::string& what) : std::runtime_error(what) {
  database_errors.fetch_add(1, std::memory_order_relaxed);
}

uint64_t DatabaseError::Raised() { return database_errors.load(std::memory_order_relaxed); }

std::filesystem::path OpsDatabaseFile(const std::filesystem::path& data_dir) {
  return data_dir / texts::OpsDatabaseFileName();
}

// At most kMost statements a connection, the least recently used one
// finalized for a new text (a query built per call must not crowd out the
// fixed ones). A connection may serve several request threads at once:
// a statement in use is never handed out twice.
class Database::Kept {
 public:
  static constexpr size_t kMost = 64;

  ~Kept() {
    for (const Entry& entry : entries_) sqlite3_finalize(entry.stmt);
  }

  // A free statement of this text, marked in use; nullptr when there is none.
  sqlite3_stmt* Take(std::string_view sql) {
    std::lock_guard lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
      if (it->busy || it->sql != sql) continue;
      it->busy = true;
      sqlite3_stmt* stmt = it->stmt;
      std::rotate(it, it + 1, entries_.end());  // the most recently used last
      return stmt;
    }
    return nullptr;
  }

  // A newly prepared statement, in use. False when every kept one is in use
  // and there is no room: the caller finalizes it.
  bool Add(std::string_view sql, sqlite3_stmt* stmt) {
    std::lock_guard lock(mutex_);
    if (entries_.size() >= kMost) {
      auto oldest = std::find_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.busy; });
      if (oldest == entries_.end()) return false;
      sqlite3_finalize(oldest->stmt);
      entries_.erase(oldest);
    }
    entries_.push_back(Entry{std::string(sql), stmt, true});
    return true;
  }

  // Back from its use, reset and unbound as a fresh one.
  void Give(sqlite3_stmt* stmt) {
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    std::lock_guard lock(mutex_);
    for (Entry& entry : entries_)
      if (entry.stmt == stmt) entry.busy = false;
  }

 private:
  struct Entry {
    std::string sql;
    sqlite3_stmt* stmt;
    bool busy;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

Database::Database(sqlite3* db, std::filesystem::path path)
    : db_(db), path_(std::move(path)), statements_(std::make_unique<Kept>()) {}

void Database::Close() noexcept {
  statements_.reset();  // finalized first: sqlite3_close refuses a connection with statements
  sqlite3_close(db_);
  db_ = nullptr;
}

Database::Database(Database&& other) noexcept
    : db_(other.db_), path_(std::move(other.path_)), statements_(std::move(other.statements_)) {
  other.db_ = nullptr;
}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    Close();
    db_ = other.db_;
    path_ = std::move(other.path_);
    statements_ = std::move(other.statements_);
    other.db_ = nullptr;
  }
  return *this;
}

Database::~Database() { Close(); }

void Database::Fail(std::string_view what) const {
  throw DatabaseError(texts::OpsDatabaseFailed(path_.string(), what, Reason(db_)));
}

Database Database::OpenForWriting(const std::filesystem::path& file) {
  const std::filesystem::path dir = file.parent_path();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) throw DatabaseError(texts::OpsDataDirFailed(dir.string(), ec.message()));
  std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
  std::string reason;
  // FULLMUTEX: a store may share its connection between request threads.
  sqlite3* raw = OpenReadWrite(file, SQLITE_OPEN_FULLMUTEX, reason);
  if (!raw) throw DatabaseError(texts::OpsDatabaseOpenFailed(file.string(), reason));
  Database db(raw, file);
  sqlite3_busy_handler(raw, RetryWhileBusy, nullptr);
  const int64_t version = UserVersion(raw, file);
  db.Exec("PRAGMA journal_mode=WAL");
  db.Exec("CREATE TABLE IF NOT EXISTS schema_versions (component TEXT PRIMARY KEY, version INTEGER NOT NULL)");
  if (version < kFileVersion) db.Exec("PRAGMA user_version=" + std::to_string(kFileVersion));
  return db;
}

std::optional<Database> Database::OpenForReading(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    if (ec) throw DatabaseError(texts::OpsDatabaseOpenFailed(file.string(), ec.message()));
    return std::nullopt;
  }
  // Without its write-ahead log beside it no server has it open: read as
  // immutable, so not even SQLite's -wal and -shm files are made.
  const bool has_log = std::filesystem::exists(file.string() + "-wal", ec);
  sqlite3* raw = nullptr;
  int rc = SQLITE_OK;
  if (has_log) {
    rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  } else {
    char* uri = sqlite3_mprintf("file:%s?immutable=1", file.c_str());
    rc = sqlite3_open_v2(uri, &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    sqlite3_free(uri);
  }
  if (rc != SQLITE_OK) {
    std::string reason = Reason(raw);
    sqlite3_close(raw);
    throw DatabaseError(texts::OpsDatabaseOpenFailed(file.string(), reason));
  }
  Database db(raw, file);
  sqlite3_busy_handler(raw, RetryWhileBusy, nullptr);
  UserVersion(raw, file);
  return db;
}

void Database::Exec(std::string_view sql) {
  char* message = nullptr;
  const std::string text(sql);
  if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : Reason(db_);
    sqlite3_free(message);
    throw DatabaseError(texts::OpsDatabaseFailed(path_.string(), text.substr(0, 60), reason));
  }
}

int64_t Database::ComponentVersion(std::string_view component) {
  {
    Statement table(*this, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'schema_versions'");
    if (!table.Step()) return 0;  // a file no server has written yet
  }
  Statement version(*this, "SELECT version FROM schema_versions WHERE component = ?1");
  version.Bind(1, component);
  return version.Step() ? version.Int(0) : 0;
}

void Database::Transaction(const std::function<void()>& body) {
  // Kept statements, failing as Exec does.
  const auto run = [this](std::string_view sql) {
    Statement statement(*this, sql);
    if (sqlite3_step(statement.stmt_) != SQLITE_DONE) Fail(sql);
  };
  run("BEGIN IMMEDIATE");
  try {
    body();
    run("COMMIT");
  } catch (...) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

Statement::Statement(const Database& db, std::string_view sql) : db_(db.get()) {
  Database::Kept* kept = db.statements_.get();
  if (kept && (stmt_ = kept->Take(sql))) {
    kept_ = kept;
    return;
  }
  if (sqlite3_prepare_v3(db_, sql.data(), static_cast<int>(sql.size()), kept ? SQLITE_PREPARE_PERSISTENT : 0, &stmt_,
                         nullptr) != SQLITE_OK)
    Fail();
  if (kept && stmt_ && kept->Add(sql, stmt_)) kept_ = kept;
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK) Fail();
}

Statement::~Statement() {
  if (kept_)
    kept_->Give(stmt_);
  else
    sqlite3_finalize(stmt_);
}

void Statement::Fail() const {
  const char* file = sqlite3_db_filename(db_, "main");
  throw DatabaseError(texts::OpsDatabaseFailed(file ? file : "", "", Reason(db_)));
}

Statement& Statement::Bind(int i, std::string_view text) {
  // An empty view may have no data; SQLite would bind NULL for it.
  if (sqlite3_bind_text(stmt_, i, text.data() ? text.data() : "", static_cast<int>(text.size()), SQLITE_TRANSIENT) !=
      SQLITE_OK)
    Fail();
  return *this;
}

Statement& Statement::Bind(int i, int64_t value) {
  if (sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) Fail();
  return *this;
}

Statement& Statement::Bind(int i, double value) {
  if (sqlite3_bind_double(stmt_, i, value) != SQLITE_OK) Fail();
  return *this;
}

Statement& Statement::BindBlob(int i, std::string_view bytes) {
  if (sqlite3_bind_blob(stmt_, i, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT) != SQLITE_OK) Fail();
  return *this;
}

Statement& Statement::BindNull(int i) {
  if (sqlite3_bind_null(stmt_, i) != SQLITE_OK) Fail();
  return *this;
}

bool Statement::Step() {
  const int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_ROW) return true;
  if (rc != SQLITE_DONE) Fail();
  return false;
}

void Statement::Reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
}

std::string Statement::Text(int column) const {
  const unsigned char* text = sqlite3_column_text(stmt_, column);
  return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : "";
}

std::string_view Statement::Blob(int column) const {
  const void* blob = sqlite3_column_blob(stmt_, column);
  return blob ? std::string_view(static_cast<const char*>(blob), sqlite3_column_bytes(stmt_, column))
              : std::string_view();
}

int64_t Migrate(Database& db, std::string_view component, std::span<const MigrationStep> steps) {
  const auto known = static_cast<int64_t>(steps.size());
  int64_t version = db.ComponentVersion(component);
  if (version > known) throw DatabaseError(texts::OpsComponentNewer(db.path().string(), component, version, known));
  while (version < known) {
    const int64_t next = version + 1;
    db.Transaction([&] {
      // Looked at again inside the transaction: another process may have
      // migrated meanwhile.
      if (db.ComponentVersion(component) != version) return;
      const MigrationStep& step = steps[static_cast<std::size_t>(version)];
      db.Exec(step.sql);
      if (step.then) step.then(db);
      Statement record(db,
                       "INSERT INTO schema_versions (component, version) VALUES (?1, ?2)"
                       " ON CONFLICT (component) DO UPDATE SET version = excluded.version");
      record.Bind(1, component).Bind(2, next);
      record.Run();
    });
    version = db.ComponentVersion(component);
  }
  return version;
}

int64_t CheckReadableVersion(Database& db, std::string_view component, int64_t known) {
  const int64_t version = db.ComponentVersion(component);
  if (version > known) throw DatabaseError(texts::OpsComponentNewer(db.path().string(), component, version, known));
  return version;
}

void BackupDatabase(const std::filesystem::path& source, const std::filesystem::path& target) {
  std::optional<Database> from = Database::OpenForReading(source);
  if (!from) throw DatabaseError(texts::OpsBackupNoDatabase(source.string()));
  const std::filesystem::path partial = target.string() + ".partial";
  std::error_code ec;
  std::filesystem::remove(partial, ec);
  std::string open_failure;
  sqlite3* to = OpenReadWrite(partial, 0, open_failure);
  if (!to) {
    std::filesystem::remove(partial, ec);
    throw DatabaseError(texts::OpsBackupFailed(target.string(), open_failure));
  }
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from->get(), "main");
  int rc = SQLITE_ERROR;
  if (backup) {
    // All pages in one step, inside one read transaction: in WAL mode that
    // holds no writer up, and the copy is the database as of one moment.
    // Copying in small steps instead restarts at every write of the server,
    // so under a steady load it never ended.
    do {
      rc = sqlite3_backup_step(backup, -1);
      if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) sqlite3_sleep(5);
    } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
    sqlite3_backup_finish(backup);
  }
  std::string reason = rc == SQLITE_DONE ? "" : Reason(to);
  if (rc == SQLITE_DONE) {
    // The copy stands alone: no log beside it.
    if (sqlite3_exec(to, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK) reason = Reason(to);
  }
  sqlite3_close(to);
  if (!reason.empty()) {
    std::filesystem::remove(partial, ec);
    throw DatabaseError(texts::OpsBackupFailed(target.string(), reason));
  }
  std::filesystem::rename(partial, target, ec);
  if (ec) {
    std::filesystem::remove(partial, ec);
    throw DatabaseError(texts::OpsBackupFailed(target.string(), ec.message()));
  }
}

namespace {

// One older file: attached, its rows copied, detached. The column lists
// are those the older server wrote (version 1 of each).
void ImportOne(Database& db, const std::filesystem::path& file, std::string_view copy_sql) {
  {
    Statement attach(db, "ATTACH DATABASE ?1 AS older");
    attach.Bind(1, file.string());
    attach.Run();
  }
  try {
    db.Transaction([&] {
      Statement version(db, "PRAGMA older.user_version");
      version.Step();
      if (version.Int(0) > 1) throw DatabaseError(texts::OpsDatabaseNewer(file.string(), version.Int(0)));
      Statement has_table(db, "SELECT count(*) FROM older.sqlite_schema WHERE type = 'table'");
      has_table.Step();
      if (has_table.Int(0) > 0) db.Exec(copy_sql);
    });
  } catch (...) {
    sqlite3_exec(db.get(), "DETACH DATABASE older", nullptr, nullptr, nullptr);
    throw;
  }
  db.Exec("DETACH DATABASE older");
  // Its log was checkpointed into it on the attach's read; the renamed
  // files are kept, so nothing is lost should the import be doubted.
  for (const char* suffix : {"", "-wal", "-shm"}) {
    const std::filesystem::path from = file.string() + suffix;
    std::error_code ec;
    if (!std::filesystem::exists(from, ec)) continue;
    std::filesystem::rename(from, from.string() + texts::OpsImportedSuffix(), ec);
    if (ec) throw DatabaseError(texts::OpsImportRenameFailed(from.string(), ec.message()));
  }
}

}  // namespace

std::vector<std::filesystem::path> OlderFilesIn(const std::filesystem::path& data_dir) {
  std::vector<std::filesystem::path> found;
  for (const std::string& name : {texts::OpsAccountsFile(), texts::OpsPayoutsFile()}) {
    std::error_code ec;
    if (std::filesystem::exists(data_dir / name, ec)) found.push_back(data_dir / name);
  }
  return found;
}

void ImportOlderFiles(Database& db, const std::filesystem::path& data_dir) {
  struct Older {
    std::filesystem::path file;
    std::string_view copy;
  };
  const Older older[] = {
      {data_dir / texts::OpsAccountsFile(),
       "INSERT OR IGNORE INTO accounts (kind, id, secret_sha256, display_name, created_at, signed_in_at)"
       " SELECT kind, id, secret_sha256, display_name, created_at, signed_in_at FROM older.accounts"},
      {data_dir / texts::OpsPayoutsFile(),
       "INSERT OR IGNORE INTO payouts (id, received_ms, caller, email, report, payment_system, payment_details,"
       " decodable) SELECT id, received_ms, caller, email, report, payment_system, payment_details, decodable"
       " FROM older.payouts"},
  };
  const std::vector<std::filesystem::path> found = OlderFilesIn(data_dir);
  for (const Older& one : older) {
    if (std::find(found.begin(), found.end(), one.file) == found.end()) continue;
    const char* count_sql = one.file.filename() == texts::OpsAccountsFile() ? "SELECT count(*) FROM accounts"
                                                                            : "SELECT count(*) FROM payouts";
    const auto count = [&] {
      Statement rows(db, count_sql);  // finished before the detach, which an open statement blocks
      rows.Step();
      return rows.Int(0);
    };
    const int64_t had = count();
    ImportOne(db, one.file, one.copy);
    Log::Info(texts::OpsImported(one.file.string(), db.path().string(), count() - had,
                                 one.file.string() + texts::OpsImportedSuffix()));
  }
}

}  // namespace clicker::ops
