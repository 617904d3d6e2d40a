#pragma once
// Anonymous accounts of the backend and the game services: an id nobody can
// guess and a secret only the client keeps. The server stores a hash of the
// secret, never the secret.
//
// The store's logic is here; its rows live behind AccountRows: ops.db
// (SQLite, the default) or a PostgreSQL database (storage/accounts_postgres.*).
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/database.h"

namespace clicker::ops {

struct Account {
  std::string id;            // 28 letters and digits; games show the first nine
  std::string display_name;  // empty for an anonymous account unless the client named one
};

struct NewAccount {
  Account account;
  std::string secret;  // handed out once, at creation
};

// One player of the operator's list (see AccountStore::Players).
struct PlayerRow {
  std::string kind;
  std::string id;
  std::string display_name;
  int64_t created_at = 0;  // Unix seconds
  int64_t signed_in_at = 0;
  std::string last_address;
  std::string country;
  int64_t payout_requests = 0;
};

// The accounts table of one back end; same table and column names on each.
// Called under the store's lock, one call at a time. Throws DatabaseError.
class AccountRows {
 public:
  struct Stored {
    std::string secret_sha256;  // 32 bytes
    std::string display_name;
  };
  virtual ~AccountRows() = default;
  // False, and nothing written, when (kind, id) is taken.
  virtual bool Insert(std::string_view kind, std::string_view id, std::string_view secret_sha256,
                      std::string_view display_name, int64_t now) = 0;
  virtual std::optional<Stored> Find(std::string_view kind, std::string_view id) = 0;
  virtual void Touch(std::string_view kind, std::string_view id, int64_t now, std::string_view address,
                     std::string_view country) = 0;
  virtual void Remove(std::string_view kind, std::string_view id) = 0;
  virtual int64_t Count(std::string_view kind) = 0;
  // Newest sign-in first; payout_requests counts those from the last address.
  virtual std::vector<PlayerRow> Players(int64_t offset, int64_t limit) = 0;
  virtual int64_t CountAll() = 0;
};

// The SQLite back end: opens, or creates and migrates, its tables in the
// server's database file (see OpsDatabaseFile).
std::unique_ptr<AccountRows> SqliteAccountRows(const std::filesystem::path& database);

class AccountStore {
 public:
  // On SQLite, in the server's database file. Throws std::runtime_error
  // with a message an operator can act on.
  explicit AccountStore(const std::filesystem::path& database);
  explicit AccountStore(std::unique_ptr<AccountRows> rows);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // `kind` keeps the two services' accounts apart: an id signs in only
  // under the kind it was made for.
  NewAccount Create(std::string_view kind, std::string_view display_name);
  // Nothing when the id is unknown or the secret wrong (the caller cannot tell which).
  // A good sign-in also records when, from where and the country of that
  // address, for the operator's list of players.
  std::optional<Account> SignIn(std::string_view kind, std::string_view id, std::string_view secret,
                                std::string_view address = {}, std::string_view country = {});
  // False when the id is unknown or the secret wrong.
  bool Delete(std::string_view kind, std::string_view id, std::string_view secret);

  int Count(std::string_view kind);

  // The operator's view of the players: newest sign-in first, `limit` from
  // `offset`. The requests are those that came from the player's last
  // address (the payout form names no account).
  using Player = PlayerRow;
  std::vector<Player> Players(int64_t offset, int64_t limit);
  int64_t CountAll();

 private:
  std::optional<Account> Check(std::string_view kind, std::string_view id, std::string_view secret);

  std::mutex mutex_;
  std::unique_ptr<AccountRows> rows_;
};

}  // namespace clicker::ops
