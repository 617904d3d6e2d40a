#include "store/sqlite_store.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "store/data_folder.h"
#include "store/sqlite_failure.h"
#include "text/texts.h"

namespace clicker {

namespace {

// File layout, format 1: one row per key. `type` says which column kind
// `value` holds; strings are blobs so any bytes come back unchanged.
constexpr const char* kCreateSchema =
    "CREATE TABLE stored_values ("
    "key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value) WITHOUT ROWID";
enum ValueType : int { kInt = 1, kFloat = 2, kString = 3 };

enum class Problem {
  CannotCreateFolder,
  CannotOpen,
  NotADatabase,
  Truncated,
  Damaged,
  BadValue,
  ForeignSchema,
  NewerVersion,
  WriteFailed,
};

// Every message the player may see about the save file.
std::string ProblemText(Problem problem, std::string_view path, std::string_view detail) {
  switch (problem) {
    case Problem::CannotCreateFolder: return texts::StoreCannotCreateFolder(path, detail);
    case Problem::CannotOpen: return texts::StoreCannotOpen(path, detail);
    case Problem::NotADatabase: return texts::StoreNotADatabase(path);
    case Problem::Truncated: return texts::StoreTruncated(path);
    case Problem::Damaged: return texts::StoreDamaged(path);
    case Problem::BadValue: return texts::StoreBadValue(path);
    case Problem::ForeignSchema: return texts::StoreForeignSchema(path);
    case Problem::NewerVersion: return texts::StoreNewerVersion(path, detail);
    case Problem::WriteFailed: return texts::StoreWriteFailed(path, detail);
  }
  return {};
}

// The file itself is at fault, not the machine or this build.
bool IsDamage(Problem problem) {
  switch (problem) {
    case Problem::NotADatabase:
    case Problem::Truncated:
    case Problem::Damaged:
    case Problem::BadValue:
    case Problem::ForeignSchema: return true;
    default: return false;
  }
}

StoreError Error(Problem problem, const std::string& path, std::string_view detail = {}) {
  return StoreError(ProblemText(problem, path, detail), IsDamage(problem));
}

std::string ErrnoText(int err) { return std::strerror(err); }

// SQLite's account of the damage is for developers: it goes to the log.
StoreError Damaged(const std::string& path, std::string_view detail) {
  Log::Warning(texts::StoreCheckFailed(path, detail));
  return Error(Problem::Damaged, path);
}

// An SQLite failure while opening, told by kind.
[[noreturn]] void ThrowOpenError(int rc, sqlite3* db, const std::string& path) {
  std::string detail = SqliteFailure(db, rc);
  switch (rc & 0xff) {
    case SQLITE_NOTADB: throw Error(Problem::NotADatabase, path);
    case SQLITE_CORRUPT: throw Damaged(path, detail);
    default: throw Error(Problem::CannotOpen, path, detail);
  }
}

struct DbCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using DbHandle = std::unique_ptr<sqlite3, DbCloser>;
struct StmtFinalizer {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using StmtHandle = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

StmtHandle PrepareOrThrow(sqlite3* db, const char* sql, const std::string& path) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) ThrowOpenError(rc, db, path);
  return StmtHandle(stmt);
}

// Runs a statement that returns one integer.
int64_t QueryInt(sqlite3* db, const char* sql, const std::string& path) {
  StmtHandle stmt = PrepareOrThrow(db, sql, path);
  int rc = sqlite3_step(stmt.get());
  if (rc != SQLITE_ROW) ThrowOpenError(rc, db, path);
  return sqlite3_column_int64(stmt.get(), 0);
}

void ExecOrThrow(sqlite3* db, const char* sql, const std::string& path) {
  int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) ThrowOpenError(rc, db, path);
}

void MakeFolders(const std::filesystem::path& dir, const std::string& save_path) {
  if (int err = MakePrivateFolders(dir); err != 0) throw Error(Problem::CannotCreateFolder, save_path, ErrnoText(err));
}

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

off_t FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Looks at the raw header before SQLite does, so a file that is not a
// database, or is cut short, gets a plain message.
void CheckHeader(const std::string& path, off_t size) {
  std::array<unsigned char, 100> header{};
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw Error(Problem::CannotOpen, path, ErrnoText(errno));
  ssize_t got = ::pread(fd, header.data(), header.size(), 0);
  int err = errno;
  ::close(fd);
  if (got < 0) throw Error(Problem::CannotOpen, path, ErrnoText(err));

  static constexpr char kMagic[] = "SQLite format 3";  // with its NUL: 16 bytes
  if (got < 16 || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
    throw Error(Problem::NotADatabase, path);
  }
  if (got < static_cast<ssize_t>(header.size())) throw Error(Problem::Truncated, path);

  uint32_t page_size = (uint32_t{header[16]} << 8) | header[17];
  if (page_size == 1) page_size = 65536;
  if (page_size < 512 || (page_size & (page_size - 1)) != 0) throw Error(Problem::NotADatabase, path);
  // A live WAL may hold pages the main file lacks; SQLite checks those itself.
  if (FileSize(path + "-wal") > 0) return;
  uint32_t pages = BigEndian32(&header[28]);
  bool pages_valid = pages != 0 && BigEndian32(&header[24]) == BigEndian32(&header[92]);
  if (size < static_cast<off_t>(page_size) ||
      (pages_valid && static_cast<uint64_t>(size) < uint64_t{pages} * page_size)) {
    throw Error(Problem::Truncated, path);
  }
}

// A file: URI naming `path`, which may hold any byte.
std::string FileUri(const std::string& path) {
  std::string uri = "file:";
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || std::strchr("/-._~", c)) {
      uri += ch;
    } else {
      uri += fmt::format("%{:02X}", c);
    }
  }
  return uri;
}

// True for a file whose header says WAL (read and write versions 2).
bool IsWalFile(const std::string& path) {
  unsigned char header[20] = {};
  std::ifstream in(path, std::ios::binary);
  return in.read(reinterpret_cast<char*>(header), sizeof header) && header[18] == 2 && header[19] == 2;
}

// Reads an existing save on a read-only connection: checks it through and
// loads every value. Nothing is written to a file that fails. Returns false
// when the database holds nothing at all and needs the schema.
//
// `immutable` reads the file alone, without SQLite's -wal and -shm neighbours,
// so nothing is created: only right when there is no write-ahead log.
bool LoadExisting(const std::string& path, off_t size, std::unordered_map<std::string, StoredValue>& out,
                  bool immutable = false) {
  CheckHeader(path, size);

  sqlite3* raw = nullptr;
  int rc = immutable ? sqlite3_open_v2((FileUri(path) + "?immutable=1").c_str(), &raw,
                                       SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr)
                     : sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
  DbHandle db(raw);
  if (rc != SQLITE_OK) ThrowOpenError(rc, raw, path);
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, 1000);

  // First, as a newer build may use schema this one cannot parse; reading
  // the version does not parse it.
  int64_t version = QueryInt(raw, "PRAGMA user_version", path);
  if (version > SqliteStore::kFormatVersion) {
    throw Error(Problem::NewerVersion, path, std::to_string(version));
  }

  {
    StmtHandle check = PrepareOrThrow(raw, "PRAGMA quick_check", path);
    rc = sqlite3_step(check.get());
    if (rc != SQLITE_ROW) ThrowOpenError(rc, raw, path);
    auto* verdict = reinterpret_cast<const char*>(sqlite3_column_text(check.get(), 0));
    if (!verdict || std::string_view(verdict) != "ok") {
      throw Damaged(path, verdict ? verdict : "no verdict");
    }
  }

  int64_t tables = QueryInt(raw,
                            "SELECT count(*) FROM sqlite_schema WHERE type = 'table' "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\'",
                            path);
  if (version == 0 && tables == 0) return false;  // created, then stopped before the schema

  bool ours = version == SqliteStore::kFormatVersion;
  if (ours) {
    StmtHandle info = PrepareOrThrow(raw, "PRAGMA table_info(stored_values)", path);
    static constexpr std::array<std::string_view, 3> kColumns = {"key", "type", "value"};
    size_t n = 0;
    while ((rc = sqlite3_step(info.get())) == SQLITE_ROW) {
      auto* name = reinterpret_cast<const char*>(sqlite3_column_text(info.get(), 1));
      if (n >= kColumns.size() || !name || kColumns[n] != name) ours = false;
      ++n;
    }
    if (rc != SQLITE_DONE) ThrowOpenError(rc, raw, path);
    ours = ours && n == kColumns.size();
  }
  if (!ours) throw Error(Problem::ForeignSchema, path);

  StmtHandle rows = PrepareOrThrow(raw, "SELECT key, type, value FROM stored_values", path);
  sqlite3_stmt* s = rows.get();
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    auto* key_data = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string key(key_data ? key_data : "", static_cast<size_t>(sqlite3_column_bytes(s, 0)));
    int kind = sqlite3_column_type(s, 2);
    StoredValue value;
    switch (sqlite3_column_int(s, 1)) {
      case kInt: {
        int64_t v = sqlite3_column_int64(s, 2);
        if (kind != SQLITE_INTEGER || v < std::numeric_limits<int32_t>::min() ||
            v > std::numeric_limits<int32_t>::max()) {
          throw Error(Problem::BadValue, path);
        }
        value.emplace<int32_t>(static_cast<int32_t>(v));
        break;
      }
      case kFloat:
        if (kind == SQLITE_NULL) {  // SQLite keeps NaN as NULL
          value.emplace<float>(std::numeric_limits<float>::quiet_NaN());
        } else if (kind == SQLITE_FLOAT || kind == SQLITE_INTEGER) {
          value.emplace<float>(static_cast<float>(sqlite3_column_double(s, 2)));
        } else {
          throw Error(Problem::BadValue, path);
        }
        break;
      case kString: {
        if (kind != SQLITE_BLOB && kind != SQLITE_TEXT) throw Error(Problem::BadValue, path);
        const void* data = sqlite3_column_blob(s, 2);
        auto bytes = static_cast<size_t>(sqlite3_column_bytes(s, 2));
        value.emplace<std::string>(data ? static_cast<const char*>(data) : "", data ? bytes : 0);
        break;
      }
      default: throw Error(Problem::BadValue, path);
    }
    out.insert_or_assign(std::move(key), std::move(value));
  }
  if (rc != SQLITE_DONE) ThrowOpenError(rc, raw, path);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// Opening

SqliteStore::SqliteStore(const std::string& path, Options options) : path_(path), options_(options) {
  try {
    OpenDatabase();
    Prepare();
  } catch (...) {
    FinishFirstWriteHook();
    CloseDatabase();
    throw;
  }
}

std::unique_ptr<SqliteStore> SqliteStore::Open(const std::string& path, Options options) {
  return std::make_unique<SqliteStore>(path, options);
}

std::optional<std::map<std::string, StoredValue>> SqliteStore::ReadSnapshot(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return std::nullopt;
    throw Error(Problem::CannotOpen, path, ErrnoText(errno));
  }
  if (!S_ISREG(st.st_mode)) {
    throw Error(Problem::CannotOpen, path, ErrnoText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }
  std::unordered_map<std::string, StoredValue> loaded;
  if (st.st_size > 0) {
    // Without a log (no game running, none crashed) the file holds every
    // value. A log beside it may hold the latest ones: read through it.
    const bool has_wal = FileSize(path + "-wal") >= 0;
    LoadExisting(path, st.st_size, loaded, /*immutable=*/!has_wal);
  }
  return std::map<std::string, StoredValue>(loaded.begin(), loaded.end());
}

void SqliteStore::OpenDatabase() {
  bool needs_schema = false;
  struct stat st;
  if (::stat(path_.c_str(), &st) != 0) {
    if (errno != ENOENT) throw Error(Problem::CannotOpen, path_, ErrnoText(errno));
    MakeFolders(std::filesystem::path(path_).parent_path(), path_);
    // Created here, not by SQLite, to get user-only permissions whatever the
    // umask; SQLite gives the -wal and -shm files the same mode.
    int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw Error(Problem::CannotOpen, path_, ErrnoText(errno));
    ::fchmod(fd, 0600);
    ::close(fd);
    needs_schema = true;
  } else if (!S_ISREG(st.st_mode)) {
    throw Error(Problem::CannotOpen, path_, ErrnoText(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  } else if (::faccessat(AT_FDCWD, path_.c_str(), W_OK, AT_EACCESS) != 0) {
    // A save its owner made read-only stays so: refused before anything is
    // read or written beside it (root may write it, and then plays on it).
    throw Error(Problem::CannotOpen, path_, ErrnoText(errno));
  } else if (st.st_size == 0) {
    needs_schema = true;  // an empty file holds nothing to lose
  } else {
    std::unordered_map<std::string, StoredValue> loaded;
    // Reading a WAL-mode file makes SQLite create its -wal and -shm; a file
    // we refuse should not gain neighbours.
    const bool had_wal = FileSize(path_ + "-wal") >= 0;
    const bool had_shm = FileSize(path_ + "-shm") >= 0;
    try {
      needs_schema = !LoadExisting(path_, st.st_size, loaded);
    } catch (const StoreError&) {
      if (!had_wal && FileSize(path_ + "-wal") == 0) ::unlink((path_ + "-wal").c_str());
      if (!had_shm) ::unlink((path_ + "-shm").c_str());
      throw;
    }
    values_.reserve(loaded.size());
    for (auto& [key, value] : loaded) values_.emplace(key, Entry{std::move(value)});
    if (options_.before_first_write) {
      if (options_.first_write_hook_alongside)
        first_write_hook_ = std::thread(options_.before_first_write);
      else
        options_.before_first_write();
    }
  }

  // An existing save keeps the mode its owner gave it; SQLite gives its -wal
  // and -shm the same one.

  // Read before our connection opens: a descriptor of our own closed beside
  // it would drop the locks SQLite holds on the file.
  const bool was_wal = IsWalFile(path_);
  int rc = sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
  if (rc != SQLITE_OK) ThrowOpenError(rc, db_, path_);
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, options_.busy_timeout_ms);

  // Turning a file into WAL mode writes its header; one that is already
  // (bytes 18 and 19 of the header) is only read.
  if (!was_wal) FinishFirstWriteHook();
  {
    StmtHandle mode = PrepareOrThrow(db_, "PRAGMA journal_mode = WAL", path_);
    rc = sqlite3_step(mode.get());
    if (rc != SQLITE_ROW) ThrowOpenError(rc, db_, path_);
    auto* got = reinterpret_cast<const char*>(sqlite3_column_text(mode.get(), 0));
    if (!got || std::string_view(got) != "wal") {
      throw Error(Problem::CannotOpen, path_, "cannot use a write-ahead log");
    }
  }
  // With WAL a commit survives a crash of the game; only a power cut can
  // take back the last commits.
  ExecOrThrow(db_, "PRAGMA synchronous = NORMAL", path_);

  if (needs_schema) {
    FinishFirstWriteHook();
    ExecOrThrow(db_, "BEGIN IMMEDIATE", path_);
    try {
      ExecOrThrow(db_, kCreateSchema, path_);
      ExecOrThrow(db_, ("PRAGMA user_version = " + std::to_string(kFormatVersion)).c_str(), path_);
      ExecOrThrow(db_, "COMMIT", path_);
    } catch (...) {
      sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
  }
}

void SqliteStore::Prepare() {
  auto prepare = [&](const char* sql, sqlite3_stmt*& out) {
    int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &out, nullptr);
    if (rc != SQLITE_OK) ThrowOpenError(rc, db_, path_);
  };
  prepare("BEGIN IMMEDIATE", begin_);
  prepare("COMMIT", commit_);
  prepare("ROLLBACK", rollback_);
  prepare(
      "INSERT INTO stored_values (key, type, value) VALUES (?1, ?2, ?3) "
      "ON CONFLICT (key) DO UPDATE SET type = excluded.type, value = excluded.value",
      upsert_);
  prepare("DELETE FROM stored_values WHERE key = ?1", delete_);
  prepare("DELETE FROM stored_values", delete_all_);
}

void SqliteStore::CloseDatabase() noexcept {
  for (sqlite3_stmt** s : {&begin_, &commit_, &rollback_, &upsert_, &delete_, &delete_all_}) {
    sqlite3_finalize(*s);
    *s = nullptr;
  }
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteStore::FinishFirstWriteHook() {
  if (first_write_hook_.joinable()) first_write_hook_.join();
}

SqliteStore::~SqliteStore() {
  FinishFirstWriteHook();
  try {
    if (!refusal_) WriteChanges();
  } catch (const std::exception& e) {
    if (!flush_threw_) Log::Error(e.what());  // else the caller has said it already
  }
  CloseDatabase();
}

// ---------------------------------------------------------------------------
// Values

const SqliteStore::Entry* SqliteStore::Find(const std::string& key) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->second.present) return nullptr;
  return &it->second;
}

SqliteStore::Entry& SqliteStore::Touch(const std::string& key) {
  ++changes_;
  auto [it, inserted] = values_.try_emplace(key);
  Entry& entry = it->second;
  entry.present = true;
  if (!entry.dirty) {
    entry.dirty = true;
    dirty_.push_back(&*it);
  }
  return entry;
}

template <typename T>
T SqliteStore::Read(const std::string& key, const T& def) const {
  const Entry* e = Find(key);
  if (!e) return def;
  if (const auto* v = std::get_if<T>(&e->value)) return *v;
  // The game would write its default back over the value: stop writing.
  refusal_ = std::make_unique<StoreError>(WrongTypeError(path_, key, e->value, StoredValue(def)));
  throw *refusal_;
}

int32_t SqliteStore::GetInt(const std::string& key, int32_t def) const { return Read(key, def); }

void SqliteStore::SetInt(const std::string& key, int32_t value) {
  StoredValue& slot = Touch(key).value;
  if (auto* held = std::get_if<int32_t>(&slot)) {
    *held = value;
  } else {
    slot.emplace<int32_t>(value);
  }
}

float SqliteStore::GetFloat(const std::string& key, float def) const { return Read(key, def); }

void SqliteStore::SetFloat(const std::string& key, float value) {
  StoredValue& slot = Touch(key).value;
  if (auto* held = std::get_if<float>(&slot)) {
    *held = value;
  } else {
    slot.emplace<float>(value);
  }
}

std::string SqliteStore::GetString(const std::string& key, const std::string& def) const { return Read(key, def); }

void SqliteStore::SetString(const std::string& key, const std::string& value) {
  StoredValue& slot = Touch(key).value;
  if (auto* held = std::get_if<std::string>(&slot)) {
    held->assign(value);  // reuses the buffer
  } else {
    slot.emplace<std::string>(value);
  }
}

bool SqliteStore::HasKey(const std::string& key) const { return Find(key) != nullptr; }

void SqliteStore::DeleteKey(const std::string& key) {
  auto it = values_.find(key);
  if (it == values_.end() || !it->second.present) return;
  ++changes_;
  // Kept as a tombstone until the flush deletes the row.
  Entry& entry = it->second;
  entry.present = false;
  entry.value.emplace<int32_t>(0);
  if (!entry.dirty) {
    entry.dirty = true;
    dirty_.push_back(&*it);
  }
}

void SqliteStore::DeleteAll() {
  ++changes_;
  values_.clear();
  dirty_.clear();
  delete_all_pending_ = true;
}

std::map<std::string, StoredValue> SqliteStore::Snapshot() const {
  std::map<std::string, StoredValue> out;
  for (const auto& [key, entry] : values_) {
    if (entry.present) out.emplace(key, entry.value);
  }
  return out;
}

// ---------------------------------------------------------------------------
// Flushing

void SqliteStore::WriteChanges() {
  if (!HasPendingChanges() || !db_) return;
  FinishFirstWriteHook();

  auto run = [&](sqlite3_stmt* stmt) {
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
      throw Error(Problem::WriteFailed, path_, SqliteFailure(db_, rc));
    }
  };

  run(begin_);
  try {
    if (delete_all_pending_) run(delete_all_);
    for (Node* node : dirty_) {
      const std::string& key = node->first;
      const Entry& entry = node->second;
      if (!entry.present) {
        sqlite3_bind_text(delete_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
        run(delete_);
        continue;
      }
      sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
      if (const auto* i = std::get_if<int32_t>(&entry.value)) {
        sqlite3_bind_int(upsert_, 2, kInt);
        sqlite3_bind_int(upsert_, 3, *i);
      } else if (const auto* f = std::get_if<float>(&entry.value)) {
        sqlite3_bind_int(upsert_, 2, kFloat);
        if (std::isnan(*f)) {
          sqlite3_bind_null(upsert_, 3);
        } else {
          sqlite3_bind_double(upsert_, 3, *f);
        }
      } else {
        const auto& s = std::get<std::string>(entry.value);
        sqlite3_bind_int(upsert_, 2, kString);
        // data() is never null, so an empty string stays an empty blob.
        sqlite3_bind_blob64(upsert_, 3, s.data(), s.size(), SQLITE_STATIC);
      }
      run(upsert_);
    }
    run(commit_);
  } catch (...) {
    if (!sqlite3_get_autocommit(db_)) {
      sqlite3_step(rollback_);
      sqlite3_reset(rollback_);
    }
    throw;
  }

  // Written: the map now matches the file.
  for (Node* node : dirty_) {
    node->second.dirty = false;
    if (!node->second.present) values_.erase(values_.find(node->first));
  }
  dirty_.clear();
  delete_all_pending_ = false;
}

void SqliteStore::Flush() {
  if (refusal_) throw *refusal_;
  flush_threw_ = true;
  WriteChanges();
  flush_threw_ = false;
  flushed_untimed_ = true;
}

void SqliteStore::Tick(int64_t real_time_us) {
  // Opening, or a Flush() since the last frame, starts the interval anew.
  if (!have_clock_ || flushed_untimed_ || real_time_us < last_flush_us_) {
    last_flush_us_ = real_time_us;
    have_clock_ = true;
    flushed_untimed_ = false;
  }
  if (refusal_ || !HasPendingChanges() || real_time_us - last_flush_us_ < options_.flush_interval_us) return;

  last_flush_us_ = real_time_us;  // on failure too: retry after another interval
  try {
    WriteChanges();
    if (failing_) Log::Info(texts::StoreWrittenAgain(path_));
    failing_ = false;
  } catch (const StoreError& e) {
    if (!failing_) Log::Warning(std::string(e.what()) + " " + texts::StoreWillRetry());
    failing_ = true;
  }
}

}  // namespace clicker
