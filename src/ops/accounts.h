#pragma once
// Anonymous accounts of the backend and the game services: an id nobody can
// guess and a secret only the client keeps. The server stores a hash of the
// secret, never the secret.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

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
  // Opens, or creates, accounts.db in `data_dir` (created user-only).
  // Throws std::runtime_error with a message an operator can act on.
  explicit AccountStore(const std::filesystem::path& data_dir);
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // `kind` keeps the two services' accounts apart: an id signs in only
  // under the kind it was made for.
  NewAccount Create(std::string_view kind, std::string_view display_name);
  // Nothing when the id is unknown or the secret wrong (the caller cannot tell which).
  std::optional<Account> SignIn(std::string_view kind, std::string_view id, std::string_view secret);
  // False when the id is unknown or the secret wrong.
  bool Delete(std::string_view kind, std::string_view id, std::string_view secret);

  int Count(std::string_view kind);

  const std::filesystem::path& path() const { return path_; }

 private:
  std::optional<Account> Check(std::string_view kind, std::string_view id, std::string_view secret);
  void Exec(const char* sql);

  std::filesystem::path path_;
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

}  // namespace clicker::ops
