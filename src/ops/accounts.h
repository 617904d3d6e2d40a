#pragma once
// Anonymous accounts of the backend and the game services: an id nobody can
// guess and a secret only the client keeps. The server stores a hash of the
// secret, never the secret.
#include <cstdint>
#include <filesystem>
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

class AccountStore {
 public:
  // Opens, or creates, its tables in the server's database file (see
  // OpsDatabaseFile). Throws std::runtime_error with a message an operator
  // can act on.
  explicit AccountStore(const std::filesystem::path& database);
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
  struct Player {
    std::string kind;
    std::string id;
    std::string display_name;
    int64_t created_at = 0;  // Unix seconds
    int64_t signed_in_at = 0;
    std::string last_address;
    std::string country;
    int64_t payout_requests = 0;
  };
  std::vector<Player> Players(int64_t offset, int64_t limit);
  int64_t CountAll();

  const std::filesystem::path& path() const { return db_.path(); }

 private:
  std::optional<Account> Check(std::string_view kind, std::string_view id, std::string_view secret);

  std::mutex mutex_;
  Database db_;
};

}  // namespace clicker::ops
