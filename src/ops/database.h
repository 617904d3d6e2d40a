#pragma once
// The one SQLite database of clicker-ops, ops.db in its data folder, and the
// few pieces every store shares: opening (user-only, WAL, busy timeout), a
// read-only open that creates nothing, prepared statements, and migrations.
//
// Each store keeps its own list of schema steps in its own file and calls
// Migrate(db, "its name", steps) when it opens: the table schema_versions
// records how many of a component's steps have run, so no shared list needs
// editing when a store is added.
#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops {

// ops.db in the data folder.
std::filesystem::path OpsDatabaseFile(const std::filesystem::path& data_dir);

// Error of a database operation; what() names what failed and SQLite's reason.
// Each one made is counted, for the metrics.
class DatabaseError : public std::runtime_error {
 public:
  explicit DatabaseError(const std::string& what);
  explicit DatabaseError(const char* what) : DatabaseError(std::string(what)) {}
  // Made in this process so far, on either back end.
  static uint64_t Raised();
};

// One connection. Closed when dropped.
class Database {
 public:
  // Opens, or creates, the database for reading and writing: the folder is
  // created user-only, a file it creates is made 0600 before SQLite writes
  // into it (its -wal and -shm take the same permissions) while an existing
  // one keeps its mode, WAL, a busy timeout. A file of a newer clicker-ops is
  // refused and left alone. The file is only ever touched through SQLite.
  static Database OpenForWriting(const std::filesystem::path& file);
  // A read-only connection that creates nothing: through the -wal and -shm
  // when a server has the file open, else as immutable. Nothing when there
  // is no file.
  static std::optional<Database> OpenForReading(const std::filesystem::path& file);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* get() const { return db_; }
  const std::filesystem::path& path() const { return path_; }

  // Runs one or more statements without results. Throws DatabaseError.
  void Exec(std::string_view sql);
  // The version a component's tables are at, 0 when it has none yet.
  int64_t ComponentVersion(std::string_view component);
  int64_t LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

  // Runs `body` in one transaction (BEGIN IMMEDIATE); rolled back when it throws.
  void Transaction(const std::function<void()>& body);

  [[noreturn]] void Fail(std::string_view what) const;

 private:
  friend class Statement;
  // Prepared statements kept for the next use of the same text: parsing
  // and planning cost more than running most of ours.
  class Kept;
  explicit Database(sqlite3* db, std::filesystem::path path);
  void Close() noexcept;
  sqlite3* db_ = nullptr;
  std::filesystem::path path_;
  std::unique_ptr<Kept> statements_;
};

// One prepared statement, finalized on every path out. Texts are bound by
// copy, so a temporary may be bound.
class Statement {
 public:
  // One of the connection's kept statements when it has the text (reset
  // and unbound when this ends), else prepared and then kept.
  Statement(const Database& db, std::string_view sql);
  // Prepared for this use alone.
  Statement(sqlite3* db, std::string_view sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::string_view text);
  Statement& Bind(int i, const char* text) { return Bind(i, std::string_view(text)); }
  Statement& Bind(int i, int64_t value);
  Statement& Bind(int i, int value) { return Bind(i, static_cast<int64_t>(value)); }
  Statement& Bind(int i, double value);
  Statement& BindBlob(int i, std::string_view bytes);
  Statement& BindNull(int i);
  // true while a row is there. Throws DatabaseError.
  bool Step();
  // Steps to the end (for statements without rows).
  void Run() {
    while (Step()) {
    }
  }
  void Reset();

  std::string Text(int column) const;
  std::string_view Blob(int column) const;
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  friend class Database;  // its transactions step kept statements, failing in its words
  [[noreturn]] void Fail() const;
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
  Database::Kept* kept_ = nullptr;  // where stmt_ goes back to
};

// A component's schema: step k (from 1) takes its tables from version k-1
// to k. Steps are only ever appended. A step is SQL, and may also run code
// after it in the same transaction (a fill that binds the program's own
// names rather than spelling them in SQL).
struct MigrationStep {
  constexpr MigrationStep(const char* sql) : sql(sql) {}  // implicit: most steps are SQL alone
  constexpr MigrationStep(std::string_view sql, void (*then)(Database&)) : sql(sql), then(then) {}
  std::string_view sql;
  void (*then)(Database&) = nullptr;
};

// Runs the steps `component` has not run yet, each in its own transaction
// with its version, and returns the version reached. A database whose
// version of the component is past the steps given (a newer clicker-ops
// wrote it) is refused with DatabaseError and left alone.
int64_t Migrate(Database& db, std::string_view component, std::span<const MigrationStep> steps);

// The component's version for a reader: refuses one newer than `known` like
// Migrate does. 0 when its tables were never made.
int64_t CheckReadableVersion(Database& db, std::string_view component, int64_t known);

// Copies the whole database into `target` with SQLite's online backup, safe
// while a server writes to it; `target` is replaced only once the copy is
// whole (written beside it, then renamed) and is user-only.
void BackupDatabase(const std::filesystem::path& source, const std::filesystem::path& target);

// Moves accounts.db and payouts.db of an older clicker-ops into ops.db, once:
// their rows are copied in one transaction, then each file (and its -wal,
// -shm) is renamed with ".imported" and a log line says so. Runs after the
// stores made their tables.
void ImportOlderFiles(Database& db, const std::filesystem::path& data_dir);
// The files of an older clicker-ops that ImportOlderFiles would take in
// from this folder (none once imported: they are renamed).
std::vector<std::filesystem::path> OlderFilesIn(const std::filesystem::path& data_dir);

}  // namespace clicker::ops
