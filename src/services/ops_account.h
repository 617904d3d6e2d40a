#pragma once
// An anonymous account with clicker-ops, for the backend and the game
// services alike: POST <accounts>/<kind>/create, sign-in and delete. The
// id and secret the server hands out are kept in a user-only file (0600),
// so the next run signs in as the same user.
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/async.h"
#include "protocol/routes.h"

namespace clicker {

class Engine;
struct HttpResponse;

struct OpsAccountOptions {
  std::string accounts_url;  // ".../accounts"
  protocol::AccountKindName kind = protocol::AccountKind::kBackend;
  std::string credentials_file;  // "" keeps the account in memory only (tests, tools)
};

// What the client keeps: the id and the secret only this client knows.
struct OpsCredentials {
  std::string id;
  std::string secret;
};

// <accounts>/<kind>/<action>: the address the client posts to.
std::string OpsAccountUrl(std::string_view accounts_url, protocol::AccountKind kind, protocol::AccountAction action);

class JsonFields;
void ReadFields(JsonFields& read, OpsCredentials& c);

struct OpsAccountUser {
  std::string id;
  std::string display_name;
};

class OpsAccount {
 public:
  OpsAccount(Engine& engine, OpsAccountOptions options);
  ~OpsAccount();
  OpsAccount(const OpsAccount&) = delete;
  OpsAccount& operator=(const OpsAccount&) = delete;

  // Whether the credentials file can be read (or is not there yet). Fills
  // `error` when it cannot.
  bool CredentialsReadable(std::string& error) const;

  // Signs in with the kept credentials; makes a new account when there are
  // none or the server no longer knows them.
  Async<OpsAccountUser> SignIn();
  // Deletes the kept account and forgets its credentials.
  Async<AsyncDone> Delete();

  // The signed-in user, null until a sign-in completed.
  const OpsAccountUser* user() const { return user_ ? &*user_ : nullptr; }
  // The signed-in user's id and secret (the analytics upload signs with
  // them); null until a sign-in completed and after a deletion.
  const OpsCredentials* credentials() const { return signed_in_ ? &*signed_in_ : nullptr; }
  const OpsAccountOptions& options() const { return options_; }

 private:
  using Credentials = OpsCredentials;
  using SignInCall = AsyncCall<OpsAccountUser>;
  std::optional<Credentials> Load(std::string& error) const;
  std::string Save(const Credentials& credentials) const;
  void Create(const std::shared_ptr<SignInCall>& call);
  std::string Url(protocol::AccountAction action) const;

  Engine& engine_;
  OpsAccountOptions options_;
  std::optional<Credentials> memory_;  // without a file
  std::optional<OpsAccountUser> user_;
  std::optional<Credentials> signed_in_;
  // Handlers still queued when this goes find it gone through this.
  std::shared_ptr<OpsAccount*> self_;
};

// The text to report for a failed answer: the server's "error" field when
// it sent one, else the transfer's own error.
std::string AnswerError(const HttpResponse& response);

}  // namespace clicker
