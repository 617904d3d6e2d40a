/*
 * Manages one account on the backend: it signs in with stored credentials, makes a new account
 * when there are none or the server answers 401, and deletes the account on request. Load and Save
 * work on the credentials file; without one, memory_ holds them for the life of the object.
 * Requests finish in callbacks that hold weak references to the call and to self_, so an answer
 * arriving after either is gone is dropped. Local state changes once an answer has been accepted,
 * before the call completes, so whoever hears the result sees the new state.
 */
#include "services/ops_account.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/log.h"
#include "base/url.h"
#include "engine/engine.h"
#include "engine/http.h"
#include "net/json_record.h"
#include "protocol/fields.h"
#include "text/texts.h"

namespace clicker {

void ReadFields(JsonFields& read, OpsCredentials& c) {
  // These keys must match the ones Save writes. If they part, a stored account reads as damaged
  // and the next sign-in replaces it with a new one.
  read("id", c.id);
  read("secret", c.secret);
}

namespace {

// The server's answer to create and sign-in.
struct Answer {
  std::string id;
  // Required in the answer to create. Sign-in does not check it and goes on with the secret it
  // sent.
  std::string secret;
  std::string display_name;
};
void ReadFields(JsonFields& read, Answer& a) {
  read(protocol::account::kId, a.id);
  read(protocol::account::kSecret, a.secret);
  read(protocol::account::kDisplayName, a.display_name);
}

}  // namespace

// Prefers the server's own message, found in the body of an HTTP error, then the response's error
// text, then the bare status. A body that is not JSON does not throw.
std::string AnswerError(const HttpResponse& response) {
  if (response.result == HttpResult::ProtocolError) {
    const nlohmann::json body = nlohmann::json::parse(response.body, nullptr, false);
    if (std::optional<std::string> said = protocol::ErrorMessage(body)) {
      return texts::AccountServerSaid(response.status, *said);
    }
  }
  return response.error.empty() ? texts::HttpErrorStatus(response.status) : response.error;
}

// self_ holds a pointer to this object and serves as a sign of life: callbacks keep a weak_ptr to
// it, and locking that fails once the object is destroyed.
OpsAccount::OpsAccount(Engine& engine, OpsAccountOptions options)
    : engine_(engine), options_(std::move(options)), self_(std::make_shared<OpsAccount*>(this)) {}

OpsAccount::~OpsAccount() = default;

std::string OpsAccountUrl(std::string_view accounts_url, protocol::AccountKind kind, protocol::AccountAction action) {
  return JoinUrl(JoinUrl(accounts_url, protocol::ToString(kind)), protocol::ToString(action));
}

std::string OpsAccount::Url(protocol::AccountAction action) const {
  return OpsAccountUrl(options_.accounts_url, options_.kind.kind, action);
}

// Has three outcomes: credentials, nothing with an empty error, or nothing with an error. The last
// two must be kept apart, since SignIn makes a new account for the first of them, and doing so for
// a file that could not be read would overwrite an account that may still be good.
std::optional<OpsAccount::Credentials> OpsAccount::Load(std::string& error) const {
  error.clear();
  if (options_.credentials_file.empty()) return memory_;
  int code = 0;
  std::optional<std::string> text = ReadWholeFile(options_.credentials_file, code, 64 * 1024);
  if (code != 0) {
    error = texts::AccountCredentialsUnreadable(options_.credentials_file, std::strerror(code));
    return std::nullopt;
  }
  if (!text) return std::nullopt;
  JsonResult<Credentials> read = ReadJsonRecord<Credentials>(*text);
  if (!read.ok() || read.value.id.empty() || read.value.secret.empty()) {
    // Nothing to sign in with: a new account replaces it.
    Log::Warning(texts::AccountCredentialsDamaged(options_.credentials_file,
                                                  read.ok() ? texts::AccountCredentialsEmpty() : read.error));
    return std::nullopt;
  }
  return read.value;
}

// Returns an empty string on success. With no file named it stores nothing and still succeeds;
// being const, it leaves setting memory_ to Create.
std::string OpsAccount::Save(const Credentials& credentials) const {
  if (options_.credentials_file.empty()) return {};
  const std::string text = nlohmann::json{{"id", credentials.id}, {"secret", credentials.secret}}.dump();
  if (int code = WritePrivateFile(options_.credentials_file, text); code != 0) {
    return texts::AccountCredentialsUnwritable(options_.credentials_file, std::strerror(code));
  }
  return {};
}

// A missing or damaged file counts as readable, because Load leaves the error empty for both; a
// damaged one is also logged at each call.
bool OpsAccount::CredentialsReadable(std::string& error) const {
  Load(error);
  return error.empty();
}

Async<OpsAccountUser> OpsAccount::SignIn() {
  auto call = SignInCall::Make(engine_);
  std::string error;
  std::optional<Credentials> held = Load(error);
  if (!error.empty()) {
    // The caller does not have its Async yet, so this failure is put off rather than completed on
    // the spot.
    call->CompleteLater(AsyncResult<OpsAccountUser>::Fail(error));
  } else if (!held) {
    Create(call);
  } else {
    call->request =
        engine_.http().PostForm(Url(protocol::AccountAction::kSignIn),
                                {{protocol::account::kId, held->id}, {protocol::account::kSecret, held->secret}});
    // held is copied into the callback, as the local it comes from is gone by the time the answer
    // arrives.
    call->request.OnDone([weak = call->weak(), self = std::weak_ptr(self_), held = *held](const HttpResponse& r) {
      auto call = weak.lock();
      auto me = self.lock();
      if (!call || !me) return;
      OpsAccount& account = **me;
      // Other failures, such as a 500 or no connection, fall through to the next test and leave
      // the stored credentials alone, so an outage does not cost the user the account.
      if (r.result == HttpResult::ProtocolError && r.status == 401) {
        // The server lost or dropped the account (its data folder was
        // wiped): a new one, as on a first run.
        Log::Warning(texts::AccountForgotten(std::string(protocol::ToString(account.options_.kind.kind))));
        // Create takes over the same call, so the caller waits for one result. The old file stays
        // until Save replaces it; if creating fails, the next sign-in meets the 401 again and
        // retries.
        account.Create(call);
        return;
      }
      if (!r.ok()) {
        call->Complete(AsyncResult<OpsAccountUser>::Fail(AnswerError(r)));
        return;
      }
      JsonResult<Answer> answer = ReadJsonRecord<Answer>(r.body);
      if (!answer.ok() || answer.value.id.empty()) {
        call->Complete(AsyncResult<OpsAccountUser>::Fail(
            texts::AccountAnswerUnreadable(answer.ok() ? texts::AccountAnswerNoId() : answer.error)));
        return;
      }
      account.user_ = OpsAccountUser{answer.value.id, answer.value.display_name};
      // Keeps the credentials that were just accepted, not the ones in the answer, whose secret
      // may be empty.
      account.signed_in_ = held;
      call->Complete(AsyncResult<OpsAccountUser>::Done(*account.user_));
    });
  }
  return Async<OpsAccountUser>(std::move(call));
}

// Sends no fields: the server picks both id and secret, and an answer lacking either one fails the
// call.
void OpsAccount::Create(const std::shared_ptr<SignInCall>& call) {
  call->request = engine_.http().PostForm(Url(protocol::AccountAction::kCreate), {});
  call->request.OnDone([weak = call->weak(), self = std::weak_ptr(self_)](const HttpResponse& r) {
    auto call = weak.lock();
    auto me = self.lock();
    if (!call || !me) return;
    OpsAccount& account = **me;
    if (!r.ok()) {
      call->Complete(AsyncResult<OpsAccountUser>::Fail(AnswerError(r)));
      return;
    }
    JsonResult<Answer> answer = ReadJsonRecord<Answer>(r.body);
    if (!answer.ok() || answer.value.id.empty() || answer.value.secret.empty()) {
      call->Complete(AsyncResult<OpsAccountUser>::Fail(
          texts::AccountAnswerUnreadable(answer.ok() ? texts::AccountAnswerNoId() : answer.error)));
      return;
    }
    Credentials made{answer.value.id, answer.value.secret};
    // Without the secret kept, the next run could not be this user.
    if (std::string error = account.Save(made); !error.empty()) {
      // Leaves user_ and signed_in_ untouched, so an account that could not be stored is not used
      // for this run either.
      call->Complete(AsyncResult<OpsAccountUser>::Fail(error));
      return;
    }
    // Without a file this is where Load finds the account, so a later SignIn or Delete on this
    // object works with the same one.
    if (account.options_.credentials_file.empty()) account.memory_ = made;
    account.user_ = OpsAccountUser{answer.value.id, answer.value.display_name};
    account.signed_in_ = made;
    call->Complete(AsyncResult<OpsAccountUser>::Done(*account.user_));
  });
}

// Works from the stored credentials, so no sign-in is needed first. Unlike in SignIn, having no
// account is a failure here.
Async<AsyncDone> OpsAccount::Delete() {
  auto call = AsyncCall<AsyncDone>::Make(engine_);
  std::string error;
  std::optional<Credentials> held = Load(error);
  if (!error.empty() || !held) {
    call->CompleteLater(AsyncResult<AsyncDone>::Fail(error.empty() ? texts::AccountNone() : error));
    return Async<AsyncDone>(std::move(call));
  }
  call->request =
      engine_.http().PostForm(Url(protocol::AccountAction::kDelete),
                              {{protocol::account::kId, held->id}, {protocol::account::kSecret, held->secret}});
  call->request.OnDone([weak = call->weak(), self = std::weak_ptr(self_)](const HttpResponse& r) {
    auto call = weak.lock();
    auto me = self.lock();
    if (!call || !me) return;
    OpsAccount& account = **me;
    // On any failure the file and the state in memory stay, so the deletion can be tried again
    // with the same credentials.
    if (!r.ok()) {
      call->Complete(AsyncResult<AsyncDone>::Fail(AnswerError(r)));
      return;
    }
    account.user_.reset();
    account.signed_in_.reset();
    account.memory_.reset();
    // The file goes after the server has confirmed, since its secret is what authorises the
    // deletion. ENOENT is accepted because a file already gone is the wanted end state.
    if (!account.options_.credentials_file.empty() && ::unlink(account.options_.credentials_file.c_str()) != 0 &&
        errno != ENOENT) {
      // The account is gone on the server; a stale file only makes the next
      // sign-in find it unknown and make a new one.
      Log::Warning(texts::AccountCredentialsNotRemoved(account.options_.credentials_file, std::strerror(errno)));
    }
    // Reported as done even if the file could not be removed, as the account itself no longer
    // exists.
    call->Complete(AsyncResult<AsyncDone>::Done({}));
  });
  return Async<AsyncDone>(std::move(call));
}

}  // namespace clicker
