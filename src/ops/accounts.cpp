#include "ops/accounts.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "ops/crypto.h"
#include "platform/texts.h"

namespace clicker::ops {
namespace {

constexpr int kSchemaVersion = 1;
constexpr std::size_t kIdLength = 28;     // about 166 random bits
constexpr std::size_t kSecretBytes = 32;  // 256 random bits, so a plain hash is enough

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// One prepared statement, finalized on every path out.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail();
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement& Bind(int i, std::string_view text) {
    if (sqlite3_bind_text(stmt_, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT) != SQLITE_OK) Fail();
    return *this;
  }
  Statement& BindBlob(int i, const Digest& blob) {
    if (sqlite3_bind_blob(stmt_, i, blob.data(), static_cast<int>(blob.size()), SQLITE_TRANSIENT) != SQLITE_OK) Fail();
    return *this;
  }
  Statement& Bind(int i, int64_t value) {
    if (sqlite3_bind_int64(stmt_, i, value) != SQLITE_OK) Fail();
    return *this;
  }
  bool Step() {  // true while a row is there
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail();
    return false;
  }
  std::string Text(int column) const {
    const unsigned char* text = sqlite3_column_text(stmt_, column);
    return text ? std::string(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt_, column)) : "";
  }
  std::string_view Blob(int column) const {
    const void* blob = sqlite3_column_blob(stmt_, column);
    return blob ? std::string_view(static_cast<const char*>(blob), sqlite3_column_bytes(stmt_, column))
                : std::string_view();
  }
  int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }

 private:
  [[noreturn]] void Fail() { throw std::runtime_error(texts::OpsAccountsFailed(sqlite3_errmsg(db_))); }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

std::string_view AsBytes(const Digest& digest) { return {reinterpret_cast<const char*>(digest.data()), digest.size()}; }

}  // namespace

AccountStore::AccountStore(const std::filesystem::path& data_dir) : path_(data_dir / texts::OpsAccountsFile()) {
  std::error_code ec;
  std::filesystem::create_directories(data_dir, ec);
  if (ec) throw std::runtime_error(texts::OpsDataDirFailed(data_dir.string(), ec.message()));
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, ec);
  if (sqlite3_open_v2(path_.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                      nullptr) != SQLITE_OK) {
    std::string reason = db_ ? sqlite3_errmsg(db_) : texts::OpsOutOfMemory();
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error(texts::OpsAccountsOpenFailed(path_.string(), reason));
  }
  // The WAL and shared-memory files take the database's permissions.
  ::chmod(path_.c_str(), S_IRUSR | S_IWUSR);
  sqlite3_busy_timeout(db_, 5000);
  try {
    int64_t found = 0;
    {
      Statement version(db_, "PRAGMA user_version");
      version.Step();
      found = version.Int(0);
    }
    if (found > kSchemaVersion) {
      throw std::runtime_error(texts::OpsAccountsNewer(path_.string(), found));
    }
    Exec("PRAGMA journal_mode=WAL");
    Exec(
        "CREATE TABLE IF NOT EXISTS accounts ("
        " kind TEXT NOT NULL, id TEXT NOT NULL, secret_sha256 BLOB NOT NULL,"
        " display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL, signed_in_at INTEGER NOT NULL,"
        " PRIMARY KEY (kind, id)) WITHOUT ROWID");
    Exec("PRAGMA user_version=1");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

AccountStore::~AccountStore() { sqlite3_close(db_); }

void AccountStore::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw std::runtime_error(texts::OpsAccountsFailed(reason));
  }
}

NewAccount AccountStore::Create(std::string_view kind, std::string_view display_name) {
  NewAccount made;
  made.account.display_name = std::string(display_name);
  made.secret = Base64Url(RandomBytes(kSecretBytes));
  std::lock_guard lock(mutex_);
  // A clash of 166 random bits does not happen; the key still guards it.
  for (;;) {
    made.account.id = RandomAlphanumeric(kIdLength);
    Statement taken(db_, "SELECT 1 FROM accounts WHERE kind = ?1 AND id = ?2");
    taken.Bind(1, kind).Bind(2, made.account.id);
    if (!taken.Step()) break;
  }
  const int64_t now = NowSeconds();
  Statement insert(db_,
                   "INSERT INTO accounts (kind, id, secret_sha256, display_name, created_at, signed_in_at)"
                   " VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
  insert.Bind(1, kind).Bind(2, made.account.id).BindBlob(3, Sha256(made.secret)).Bind(4, display_name).Bind(5, now);
  insert.Step();
  return made;
}

std::optional<Account> AccountStore::Check(std::string_view kind, std::string_view id, std::string_view secret) {
  Statement find(db_, "SELECT secret_sha256, display_name FROM accounts WHERE kind = ?1 AND id = ?2");
  find.Bind(1, kind).Bind(2, id);
  // Hash even for an unknown id, so the answer takes as long either way.
  const Digest offered = Sha256(secret);
  if (!find.Step()) return std::nullopt;
  if (!SameBytes(find.Blob(0), AsBytes(offered))) return std::nullopt;
  return Account{std::string(id), find.Text(1)};
}

std::optional<Account> AccountStore::SignIn(std::string_view kind, std::string_view id, std::string_view secret) {
  std::lock_guard lock(mutex_);
  std::optional<Account> account = Check(kind, id, secret);
  if (account) {
    Statement touch(db_, "UPDATE accounts SET signed_in_at = ?3 WHERE kind = ?1 AND id = ?2");
    touch.Bind(1, kind).Bind(2, id).Bind(3, NowSeconds());
    touch.Step();
  }
  return account;
}

bool AccountStore::Delete(std::string_view kind, std::string_view id, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (!Check(kind, id, secret)) return false;
  Statement remove(db_, "DELETE FROM accounts WHERE kind = ?1 AND id = ?2");
  remove.Bind(1, kind).Bind(2, id);
  remove.Step();
  return true;
}

int AccountStore::Count(std::string_view kind) {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT COUNT(*) FROM accounts WHERE kind = ?1");
  count.Bind(1, kind);
  count.Step();
  return static_cast<int>(count.Int(0));
}

}  // namespace clicker::ops
