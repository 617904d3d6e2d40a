#pragma once
// The mobile backend served by clicker-ops: anonymous accounts under
// <accounts>/backend/, the credentials kept user-only in the data folder.
#include <string>

#include "engine/backend.h"
#include "services/ops_account.h"

namespace clicker {

class Engine;
struct Settings;

struct OpsBackendOptions {
  std::string accounts_url;      // ".../accounts"
  std::string credentials_file;  // "" keeps the account in memory only

  // The loopback clicker-ops, credentials in memory.
  static OpsBackendOptions Defaults();
  // The settings' accounts address, credentials in the data folder.
  static OpsBackendOptions FromSettings(const Settings& settings);
};

class OpsBackend : public Backend {
 public:
  // Requests go through the engine's HTTP; the engine must outlive this.
  OpsBackend(Engine& engine, OpsBackendOptions options);

  // Available when the accounts address is one HTTP can ask and the
  // credentials file can be read (or is not there yet).
  Async<DependencyStatus> CheckAndFixDependencies() override;
  Async<BackendUser> SignInAnonymously() override;
  const BackendUser* CurrentUser() const override { return user_.UserId.empty() ? nullptr : &user_; }
  Async<AsyncDone> DeleteUser(const BackendUser& user) override;
  const BackendDatabase& DefaultDatabase() const override { return database_; }
  Analytics& analytics() override;
  // The signed-in account's id and secret; null before a sign-in.
  const OpsCredentials* credentials() const { return account_.credentials(); }

 private:
  Engine& engine_;
  OpsBackendOptions options_;
  OpsAccount account_;
  BackendUser user_;
  BackendDatabase database_;
  std::shared_ptr<OpsBackend*> self_;  // handlers still queued find it gone through this
};

}  // namespace clicker
