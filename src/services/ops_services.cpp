/*
 * Serves the game's sign-in and remote configuration over HTTP. Initialize has to complete before
 * SignInAnonymously reaches the account; fetching and reading configuration do not depend on it. A
 * fetch runs from FetchConfigs through FetchDone to TakeConfig, which fills two maps that GetJson
 * and GetInt read, and FetchCompleted then tells the outcome. The ETag, the maps and held_
 * describe the same accepted configuration, so a failed or rejected answer leaves them unchanged.
 */
#include "services/ops_services.h"

#include <filesystem>
#include <limits>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "base/url.h"
#include "engine/engine.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {

OpsServicesOptions OpsServicesOptions::Defaults() {
  const Settings defaults;
  return OpsServicesOptions{defaults.accounts_url, defaults.remote_config_url, ""};
}

OpsServicesOptions OpsServicesOptions::FromSettings(const Settings& settings) {
  return OpsServicesOptions{settings.accounts_url, settings.remote_config_url,
                            (std::filesystem::path(settings.data_dir) / texts::ServicesCredentialsFile()).string()};
}

// As options is moved into options_, the account is built from the member, which must stay
// declared ahead of account_.
OpsServices::OpsServices(Engine& engine, OpsServicesOptions options)
    : engine_(engine),
      options_(std::move(options)),
      account_(engine,
               OpsAccountOptions{options_.accounts_url, protocol::AccountKind::kServices, options_.credentials_file}),
      self_(std::make_shared<OpsServices*>(this)) {}

OpsServices::~OpsServices() = default;

// The first address or file problem found becomes the error. initialized_ is set when the result
// is delivered, not when this returns, so a sign-in called straight afterwards in the same frame
// still fails as not initialized.
Async<AsyncDone> OpsServices::Initialize() {
  for (const std::string* url : {&options_.accounts_url, &options_.config_url}) {
    if (!IsAcceptedUrl(*url)) return FailLater<AsyncDone>(engine_, texts::ServicesBadAddress(*url));
  }
  std::string error;
  if (!account_.CredentialsReadable(error)) return FailLater<AsyncDone>(engine_, error);
  auto call = AsyncCall<AsyncDone>::Make(engine_);
  // Known at once, told in the next frame like every outcome.
  call->CompleteLater(AsyncResult<AsyncDone>::Done({}));
  return MapAsync<AsyncDone>(engine_, Async<AsyncDone>(std::move(call)),
                             [self = std::weak_ptr(self_)](const AsyncResult<AsyncDone>& r) {
                               if (auto me = self.lock(); me && r.completed()) (*me)->initialized_ = true;
                               return r;
                             });
}

Async<AsyncDone> OpsServices::SignInAnonymously() {
  // The uninitialized case takes the same route as a real sign-in, so it too raises SignInFailed
  // in addition to failing the returned call.
  Async<OpsAccountUser> inner =
      initialized_ ? account_.SignIn() : FailLater<OpsAccountUser>(engine_, texts::ServicesNotInitialized());
  return MapAsync<AsyncDone>(
      engine_, std::move(inner), [self = std::weak_ptr(self_)](const AsyncResult<OpsAccountUser>& r) {
        AsyncResult<AsyncDone> out{r.status, r.error, {}};
        auto me = self.lock();
        // With the provider gone there are no events to raise, but the waiting caller still gets
        // its result.
        if (!me) return out;
        OpsServices& services = **me;
        if (r.completed()) {
          // Stored before the event, so a SignedIn handler that asks PlayerId() gets the new id.
          services.player_id_ = r.value.id;
          services.SignedIn.Raise(services.player_id_);
        } else {
          services.SignInFailed.Raise(r.status == AsyncStatus::Cancelled ? texts::ServicesSignInCancelled() : r.error);
        }
        return out;
      });
}

void OpsServices::FetchConfigs(const ConfigAttributes& user, const ConfigAttributes& app) {
  if (fetch_.active()) return;  // this one's answer serves both
  // User and app attributes get their names from different text functions, so the same name in
  // both groups is passed on as two entries, user ones first.
  ConfigAttributes query;
  for (const auto& [name, value] : user) query.emplace_back(texts::ServicesUserAttribute(name), value);
  for (const auto& [name, value] : app) query.emplace_back(texts::ServicesAppAttribute(name), value);
  HttpHeaders headers;
  // Empty until a configuration has been accepted, so the first request is unconditional and asks
  // for the full body.
  if (!etag_.empty()) headers.emplace_back("If-None-Match", etag_);
  fetch_ = engine_.http().Get(WithQuery(options_.config_url, query), std::move(headers));
  // The request is a member: gone with this provider, and its handler too.
  fetch_.OnDone([this](const HttpResponse& response) { FetchDone(response); });
}

void OpsServices::FetchDone(const HttpResponse& response) {
  ConfigFetchResponse told;
  // Worked out before TakeConfig sets held_: a first answer that is rejected reports None, while a
  // later failure reports Cached because the old values still serve.
  told.origin = held_ ? ConfigFetchResponse::Origin::Cached : ConfigFetchResponse::Origin::None;
  if (response.ok() && response.status == 304) {
    told.status = ConfigFetchResponse::Status::Success;
  } else if (response.ok()) {
    told.error = TakeConfig(response.body);
    if (told.error.empty()) {
      told.status = ConfigFetchResponse::Status::Success;
      told.origin = ConfigFetchResponse::Origin::Remote;
      // Stored only once the body was accepted. Keeping the tag of a rejected body would let a
      // later 304 confirm a configuration that was not taken.
      etag_ = std::string(response.Header("ETag"));
    }
  } else {
    told.error = AnswerError(response);
  }
  if (told.status == ConfigFetchResponse::Status::Success) {
    // Forgetting the error on success means the same failure is logged again if it returns after a
    // good fetch.
    last_fetch_error_.clear();
  } else if (told.error != last_fetch_error_) {
    // Asked every two seconds: one line when it starts failing (or fails
    // differently), not one a fetch.
    Log::Warning(texts::ServicesFetchFailed(told.error));
    last_fetch_error_ = told.error;
  }
  FetchCompleted.Raise(told);
}

// Both maps are built aside and moved in at the end, so a body that is not a JSON object changes
// nothing. An accepted one replaces everything: a key it no longer has goes back to the caller's
// fallback.
std::string OpsServices::TakeConfig(const std::string& body) {
  nlohmann::json document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return texts::ServicesConfigNotJson();
  if (!document.is_object()) return texts::ServicesConfigNotObject();
  std::map<std::string, std::string, std::less<>> json_values;
  std::map<std::string, int, std::less<>> int_values;
  for (const auto& [key, value] : document.items()) {
    if (value.is_string()) {
      // Stored without the JSON quotes, whereas an array or object below is kept as compact JSON
      // text.
      json_values[key] = value.get<std::string>();
    } else if (value.is_array() || value.is_object()) {
      json_values[key] = value.dump();
    } else if (value.is_number_unsigned()) {
      // The parser marks whole numbers from zero up as unsigned. 2147483647 still fits a 32-bit
      // int; 2147483648 is logged and left out, not wrapped.
      if (value.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int>::max())) {
        int_values[key] = static_cast<int>(value.get<uint64_t>());
      } else {
        Log::Warning(texts::ServicesConfigUnusable(key, value.dump()));
      }
    } else if (value.is_number_integer() && value.get<int64_t>() >= std::numeric_limits<int>::min()) {
      // Only negative numbers get this far, so the lower bound is the only one to test. A
      // fraction, and also 5.0, counts as a float and falls through to the warning, as do true,
      // false and null.
      int_values[key] = static_cast<int>(value.get<int64_t>());
    } else {
      // Read as absent: the game takes its default for it.
      Log::Warning(texts::ServicesConfigUnusable(key, value.dump()));
    }
  }
  json_values_ = std::move(json_values);
  int_values_ = std::move(int_values);
  held_ = true;
  return {};
}

// A key whose value was a number is not in this map, so it yields the fallback; GetInt does the
// same for text.
std::string OpsServices::GetJson(std::string_view key, std::string_view fallback) const {
  auto it = json_values_.find(key);
  return it == json_values_.end() ? std::string(fallback) : it->second;
}

int OpsServices::GetInt(std::string_view key, int fallback) const {
  auto it = int_values_.find(key);
  return it == int_values_.end() ? fallback : it->second;
}

}  // namespace clicker
