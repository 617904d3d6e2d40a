/*
 * Keeps the accounts in a PostgreSQL table behind the AccountRows interface.
 * MigratePostgresAccounts runs the steps of kSteps that a database still lacks, and a PostgresRows
 * cannot be made until all of them have run, so the migration comes before the first server. Its
 * methods share the one connection opened by the constructor, and a failed statement reaches the
 * caller as a DatabaseError. An account is found by kind and id together, the primary key.
 */
#include "ops/storage/accounts_postgres.h"

#include "ops/storage/postgres.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// Step k means what step k of the SQLite list (accounts.cpp) means.
constexpr PgMigrationStep kSteps[] = {
    "CREATE TABLE IF NOT EXISTS accounts ("
    " kind TEXT NOT NULL, id TEXT NOT NULL, secret_sha256 BYTEA NOT NULL,"
    " display_name TEXT NOT NULL DEFAULT '', created_at BIGINT NOT NULL, signed_in_at BIGINT NOT NULL,"
    " PRIMARY KEY (kind, id))",
    "ALTER TABLE accounts ADD COLUMN last_address TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE accounts ADD COLUMN country TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX accounts_by_sign_in ON accounts (signed_in_at DESC, kind, id)",
};

class PostgresRows final : public AccountRows {
 public:
  explicit PostgresRows(const std::string& url) : db_(url) {
    // With two steps in the list, a database at version 1 is refused as behind and one at version
    // 3 as ahead.
    PgRequireVersion(db_, texts::OpsComponentAccounts(), std::size(kSteps));
  }

  // False means the pair of kind and id was taken: the conflict inserts nothing, so no row is
  // affected and the stored secret stays. A new account gets `now` as both of its times.
  bool Insert(std::string_view kind, std::string_view id, std::string_view secret_sha256, std::string_view display_name,
              int64_t now) override {
    // One statement: another server may make the same id at the same time.
    return db_.Exec(
                  "INSERT INTO accounts (kind, id, secret_sha256, display_name, created_at, signed_in_at)"
                  " VALUES ($1, $2, $3, $4, $5, $5) ON CONFLICT (kind, id) DO NOTHING",
                  {kind, id, PgParam::Bytes(secret_sha256), display_name, now})
               .Affected() == 1;
  }

  std::optional<Stored> Find(std::string_view kind, std::string_view id) override {
    PgResult row = db_.Exec("SELECT secret_sha256, display_name FROM accounts WHERE kind = $1 AND id = $2", {kind, id});
    if (row.Rows() == 0) return std::nullopt;
    return Stored{row.Bytes(0, 0), row.Text(0, 1)};
  }

  void Touch(std::string_view kind, std::string_view id, int64_t now, std::string_view address,
             std::string_view country) override {
    db_.Exec("UPDATE accounts SET signed_in_at = $3, last_address = $4, country = $5 WHERE kind = $1 AND id = $2",
             {kind, id, now, address, country});
  }

  void Remove(std::string_view kind, std::string_view id) override {
    db_.Exec("DELETE FROM accounts WHERE kind = $1 AND id = $2", {kind, id});
  }

  int64_t Count(std::string_view kind) override {
    return db_.Exec("SELECT count(*) FROM accounts WHERE kind = $1", {kind}).Int(0, 0);
  }

  std::vector<PlayerRow> Players(int64_t offset, int64_t limit) override {
    // Until the payouts move to PostgreSQL too there is no table to count in.
    const bool payouts = db_.Exec("SELECT to_regclass('public.payouts') IS NOT NULL").Text(0, 0) == "t";
    // PostgreSQL rejects a whole statement that names a missing table, so payouts is named only
    // when it exists; the plain 0 keeps column 7 in place.
    const std::string requests =
        payouts ? "(SELECT count(*) FROM payouts WHERE last_address <> '' AND payouts.caller = accounts.last_address)"
                : "0";
    // kind and id break ties between equal sign-in times, so pages of an unchanged table neither
    // overlap nor skip a row. The order is that of the index accounts_by_sign_in.
    PgResult rows = db_.Exec("SELECT kind, id, display_name, created_at, signed_in_at, last_address, country, " +
                                 requests + " FROM accounts ORDER BY signed_in_at DESC, kind, id LIMIT $1 OFFSET $2",
                             {limit, offset});
    std::vector<PlayerRow> players;
    for (int r = 0; r < rows.Rows(); ++r) {
      players.push_back({rows.Text(r, 0), rows.Text(r, 1), rows.Text(r, 2), rows.Int(r, 3), rows.Int(r, 4),
                         rows.Text(r, 5), rows.Text(r, 6), rows.Int(r, 7)});
    }
    return players;
  }

  int64_t CountAll() override { return db_.Exec("SELECT count(*) FROM accounts").Int(0, 0); }

 private:
  PgConnection db_;
};

}  // namespace

int64_t MigratePostgresAccounts(PgConnection& db) { return PgMigrate(db, texts::OpsComponentAccounts(), kSteps); }

std::unique_ptr<AccountRows> PostgresAccountRows(const std::string& url) { return std::make_unique<PostgresRows>(url); }

}  // namespace clicker::ops
