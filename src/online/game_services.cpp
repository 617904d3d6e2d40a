/*
 * Brings up the game services in one routine: initialise, then sign in anonymously, with a log
 * line if either does not complete. SignInAnonymously adds a pair of log handlers on each call,
 * and their ids are collected so that OnDestroy can remove them all.
 */
#include "online/game_services.h"

#include "base/log.h"
#include "engine/game_services_provider.h"
#include "engine/single_instance.h"
#include "text/texts.h"

namespace clicker {

namespace {
// Meant for results that did not complete: a cancelled one gets a fixed text, any other its own
// error.
const std::string& Reason(const AsyncResult<AsyncDone>& result) {
  return result.status == AsyncStatus::Cancelled ? texts::ServicesCancelled() : result.error;
}
}  // namespace

void GameServices::Awake() {
  if (!TakeInstance(*this, InstanceLife::SurvivesSceneLoads)) return;
  StartRoutine(StartUp());
}

void GameServices::OnDestroy() {
  // Set only by SignInAnonymously, so it is null if initialisation failed.
  if (services_) {
    for (uint64_t id : signed_in_subscriptions_) services_->SignedIn.Unsubscribe(id);
    for (uint64_t id : failed_subscriptions_) services_->SignInFailed.Unsubscribe(id);
  }
  services_ = nullptr;
  DropInstance(*this);
}

Routine GameServices::StartUp() {
  AsyncResult<AsyncDone> initialized = co_await engine().gameServices().Initialize();
  if (!initialized.completed()) {
    Log::Error(texts::ServicesInitFailedLine(Reason(initialized)));
    co_return;
  }
  AsyncResult<AsyncDone> signed_in = co_await SignInAnonymously();
  if (!signed_in.completed()) Log::Error(texts::ServicesSignInEndedLine(Reason(signed_in)));
}

Async<AsyncDone> GameServices::SignInAnonymously() {
  services_ = &engine().gameServices();
  if (!signed_in_) {
    signed_in_ = [](const std::string& player_id) { Log::Info(texts::ServicesSignedInLabel() + player_id); };
    sign_in_failed_ = [](const std::string& failure) { Log::Error(failure); };
  }
  // Subscribed before the sign-in starts, so that its outcome reaches the log handlers.
  signed_in_subscriptions_.push_back(services_->SignedIn.Subscribe(signed_in_));
  failed_subscriptions_.push_back(services_->SignInFailed.Subscribe(sign_in_failed_));
  return services_->SignInAnonymously();
}

}  // namespace clicker
