/*
 * Creates, checks and deletes accounts: AccountStore holds the rules, and SqliteRows keeps the
 * rows in SQLite behind the AccountRows interface. A secret leaves in plain form once, in the
 * result of Create; from then on an offered secret is hashed and compared with the stored hash.
 * The public operations take mutex_ for their whole row work, which makes pairs such as
 * check-then-delete one step for other threads. Check itself takes no lock and relies on its
 * caller holding it, since the mutex cannot be locked twice by one thread.
 */
#include "ops/accounts.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <stdexcept>
#include <system_error>

#include "ops/crypto.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// ReadAnalyticsBatch accepts a player id of exactly this length only, so a change here must be
// made there too.
constexpr std::size_t kIdLength = 28;     // about 166 random bits
constexpr std::size_t kSecretBytes = 32;  // 256 random bits, so a plain hash is enough

// Only ever appended to: each step takes the tables one version on. The
// PostgreSQL steps (storage/accounts_postgres.cpp) follow them one for one.
constexpr MigrationStep kSteps[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " kind TEXT NOT NULL, id TEXT NOT NULL, secret_sha256 BLOB NOT NULL,"
    " display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL, signed_in_at INTEGER NOT NULL,"
    " PRIMARY KEY (kind, id)) WITHOUT ROWID",
    // Where the player last signed in from, for the operator's list.
    "ALTER TABLE accounts ADD COLUMN last_address TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN country TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX accounts_by_sign_in ON accounts (signed_in_at DESC, kind, id)",
};

int64_t NowSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A view into the digest, not a copy: the digest has to outlive it, so callers keep theirs in a
// named local.
std::string_view AsBytes(const Digest& digest) { return {reinterpret_cast<const char*>(digest.data()), digest.size()}; }

class SqliteRows final : public AccountRows {
 public:
  // The tables are brought up to date before any other method can prepare a statement against
  // them.
  explicit SqliteRows(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {
    Migrate(db_, texts::OpsComponentAccounts(), kSteps);
  }

  bool Insert(std::string_view kind, std::string_view id, std::string_view secret_sha256, std::string_view display_name,
              int64_t now) override {
    {
      // The braces end this lookup before the insert is prepared. Lookup and insert are two
      // statements, so it is the store's lock that keeps another of its threads from taking the id
      // in between.
      Statement taken(db_, "SELECT 1 FROM accounts WHERE kind = ?1 AND id = ?2");
      taken.Bind(1, kind).Bind(2, id);
      if (taken.Step()) return false;
    }
    Statement insert(db_,
                     "INSERT INTO accounts (kind, id, secret_sha256, display_name, created_at, signed_in_at)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, ?5)");
    // `now` fills both created_at and signed_in_at, so a new account stands at the top of the
    // operator's list before its first sign-in.
    insert.Bind(1, kind).Bind(2, id).BindBlob(3, secret_sha256).Bind(4, display_name).Bind(5, now);
    insert.Step();
    return true;
  }

  std::optional<Stored> Find(std::string_view kind, std::string_view id) override {
    Statement find(db_, "SELECT secret_sha256, display_name FROM accounts WHERE kind = ?1 AND id = ?2");
    find.Bind(1, kind).Bind(2, id);
    if (!find.Step()) return std::nullopt;
    // The hash is copied into a string of its own because the statement ends with this call.
    return Stored{std::string(find.Blob(0)), find.Text(1)};
  }

  void Touch(std::string_view kind, std::string_view id, int64_t now, std::string_view address,
             std::string_view country) override {
    // A row that already says so is left alone: no page to write and commit
    // (a sender signs in again with each batch, many a second).
    Statement touch(db_,
                    "UPDATE accounts SET signed_in_at = ?3, last_address = ?4, country = ?5"
                    " WHERE kind = ?1 AND id = ?2"
                    " AND (signed_in_at, last_address, country) IS NOT (?3, ?4, ?5)");
    // Times are whole seconds, so two sign-ins at second 1000 from one address write once: the
    // second matches no row. One at 1001, or from another address, writes again.
    touch.Bind(1, kind).Bind(2, id).Bind(3, now).Bind(4, address).Bind(5, country);
    touch.Step();
  }

  void Remove(std::string_view kind, std::string_view id) override {
    // Deleting a row that is not there is no error; the store has checked the account beforehand.
    Statement remove(db_, "DELETE FROM accounts WHERE kind = ?1 AND id = ?2");
    remove.Bind(1, kind).Bind(2, id);
    remove.Step();
  }

  int64_t Count(std::string_view kind) override {
    Statement count(db_, "SELECT COUNT(*) FROM accounts WHERE kind = ?1");
    count.Bind(1, kind);
    // COUNT(*) yields one row even when nothing matches, so the result of Step needs no test.
    count.Step();
    return count.Int(0);
  }

  std::vector<PlayerRow> Players(int64_t offset, int64_t limit) override {
    // Kind and id break ties between equal sign-in times, which keeps the order fixed from page to
    // page: limit 25 at offset 50 gives rows 51 to 75. An account without an address gets 0
    // requests, as the inner condition is then false. The payouts table is not made by kSteps and
    // must exist in the same database by the time this runs.
    Statement rows(db_,
                   "SELECT kind, id, display_name, created_at, signed_in_at, last_address, country,"
                   " (SELECT count(*) FROM payouts WHERE last_address <> '' AND payouts.caller = accounts.last_address)"
                   " FROM accounts ORDER BY signed_in_at DESC, kind, id LIMIT ?1 OFFSET ?2");
    rows.Bind(1, limit).Bind(2, offset);
    std::vector<PlayerRow> players;
    while (rows.Step()) {
      // Filled by position: the selected columns must stay in the order of PlayerRow's fields.
      players.push_back({rows.Text(0), rows.Text(1), rows.Text(2), rows.Int(3), rows.Int(4), rows.Text(5), rows.Text(6),
                         rows.Int(7)});
    }
    return players;
  }

  int64_t CountAll() override {
    Statement count(db_, "SELECT count(*) FROM accounts");
    count.Step();
    return count.Int(0);
  }

 private:
  Database db_;
};

}  // namespace

std::unique_ptr<AccountRows> SqliteAccountRows(const std::filesystem::path& database) {
  return std::make_unique<SqliteRows>(database);
}

AccountStore::AccountStore(const std::filesystem::path& database) : rows_(SqliteAccountRows(database)) {}

AccountStore::AccountStore(std::unique_ptr<AccountRows> rows) : rows_(std::move(rows)) {}

AccountStore::~AccountStore() = default;

// The secret is drawn and hashed before the lock is taken, to keep the locked part short. If
// Insert reports the id as taken, only the id is drawn again; the secret, its hash and the time
// stay.
NewAccount AccountStore::Create(std::string_view kind, std::string_view display_name) {
  NewAccount made;
  made.account.display_name = std::string(display_name);
  made.secret = Base64Url(RandomBytes(kSecretBytes));
  const Digest secret_hash = Sha256(made.secret);
  const int64_t now = NowSeconds();
  std::lock_guard lock(mutex_);
  // A clash of 166 random bits does not happen; the key still guards it.
  do {
    made.account.id = RandomAlphanumeric(kIdLength);
  } while (!rows_->Insert(kind, made.account.id, AsBytes(secret_hash), display_name, now));
  return made;
}

// Call with mutex_ held. An unknown id and a wrong secret both come back as nothing, so the
// callers cannot tell them apart either.
std::optional<Account> AccountStore::Check(std::string_view kind, std::string_view id, std::string_view secret) {
  std::optional<AccountRows::Stored> stored = rows_->Find(kind, id);
  // Hash even for an unknown id, so the answer takes as long either way.
  const Digest offered = Sha256(secret);
  if (!stored) return std::nullopt;
  if (!SameBytes(stored->secret_sha256, AsBytes(offered))) return std::nullopt;
  return Account{std::string(id), std::move(stored->display_name)};
}

std::optional<Account> AccountStore::SignIn(std::string_view kind, std::string_view id, std::string_view secret,
                                            std::string_view address, std::string_view country) {
  std::lock_guard lock(mutex_);
  std::optional<Account> account = Check(kind, id, secret);
  // Only a good sign-in is recorded, under the same lock as the check, so a Delete on another
  // thread cannot remove the row between the two.
  if (account) rows_->Touch(kind, id, NowSeconds(), address, country);
  return account;
}

// Needs the secret just as a sign-in does. A second call for the same account returns false, since
// Check no longer finds it.
bool AccountStore::Delete(std::string_view kind, std::string_view id, std::string_view secret) {
  std::lock_guard lock(mutex_);
  if (!Check(kind, id, secret)) return false;
  rows_->Remove(kind, id);
  return true;
}

int AccountStore::Count(std::string_view kind) {
  std::lock_guard lock(mutex_);
  return static_cast<int>(rows_->Count(kind));
}

std::vector<AccountStore::Player> AccountStore::Players(int64_t offset, int64_t limit) {
  std::lock_guard lock(mutex_);
  return rows_->Players(offset, limit);
}

int64_t AccountStore::CountAll() {
  std::lock_guard lock(mutex_);
  return rows_->CountAll();
}

}  // namespace clicker::ops
