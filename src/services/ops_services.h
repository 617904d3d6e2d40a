#pragma once
// The game services served by clicker-ops: anonymous accounts under
// <accounts>/services/ (credentials kept user-only in the data folder) and
// the remote configuration at <config>, asked with If-None-Match so an
// unchanged configuration costs a 304.
#include <map>
#include <string>

#include "engine/game_services_provider.h"
#include "engine/http.h"
#include "services/ops_account.h"

namespace clicker {

class Engine;
struct Settings;

struct OpsServicesOptions {
  std::string accounts_url;      // ".../accounts"
  std::string config_url;        // ".../config"
  std::string credentials_file;  // "" keeps the account in memory only

  // The loopback clicker-ops, credentials in memory.
  static OpsServicesOptions Defaults();
  // The settings' addresses, credentials in the data folder.
  static OpsServicesOptions FromSettings(const Settings& settings);
};

class OpsServices : public GameServicesProvider {
 public:
  // Requests go through the engine's HTTP; the engine must outlive this.
  OpsServices(Engine& engine, OpsServicesOptions options);
  ~OpsServices() override;

  // Checks the addresses and that the credentials file can be read.
  Async<AsyncDone> Initialize() override;
  Async<AsyncDone> SignInAnonymously() override;
  const std::string& PlayerId() const override { return player_id_; }

  // The configuration's answer is a JSON object. A key's JSON text is a
  // string, or an array or object (given back as its text); an integer is
  // a whole JSON number. A 304 or a failed fetch keeps what is held.
  void FetchConfigs(const ConfigAttributes& user, const ConfigAttributes& app) override;
  std::string GetJson(std::string_view key, std::string_view fallback) const override;
  int GetInt(std::string_view key, int fallback) const override;

  // The ETag of the configuration held ("" before the first one).
  const std::string& etag() const { return etag_; }

 private:
  void FetchDone(const HttpResponse& response);
  // Replaces what is held with the answer's; "" or why it cannot.
  std::string TakeConfig(const std::string& body);

  Engine& engine_;
  OpsServicesOptions options_;
  OpsAccount account_;
  bool initialized_ = false;
  std::string player_id_;
  HttpRequest fetch_;
  std::string etag_;
  std::map<std::string, std::string, std::less<>> json_values_;
  std::map<std::string, int, std::less<>> int_values_;
  bool held_ = false;                   // a configuration came once
  std::string last_fetch_error_;        // logged once per run of failures
  std::shared_ptr<OpsServices*> self_;  // handlers still queued find it gone through this
};

}  // namespace clicker
