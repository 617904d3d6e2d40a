#include "ui/sys_notification.h"

#include "base/log.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/single_instance.h"
#include "engine/ui/animation.h"
#include "engine/ui/text.h"
#include "localization/localization_keys.h"
#include "text/texts.h"
#include "ui/localized_texts.h"

namespace clicker {

// The panel of a newly loaded scene starts once that scene's objects are all
// built: the kept panel goes over them if a message is still up (a payout's
// confirmation, shown just before the game scene came back).
void SysNotification::Start() {
  if (!TakeInstance(*this, InstanceLife::SurvivesSceneLoads) && Instance) Instance->RaiseOverScene();
}

bool SysNotification::Showing() const { return PaneNotification && PaneNotification->activeSelf(); }

void SysNotification::RaiseOverScene() {
  if (!Showing()) return;
  GameObject* root = PaneNotification;
  while (root->parent()) root = root->parent();
  root->SetAsLastSibling();
}

void SysNotification::OnDestroy() { DropInstance(*this); }

namespace {

// A text of the notices in the player's language; any other as it came.
std::string Shown(const std::string& english) {
  for (const localization_keys::Worded& w : localization_keys::Notices())
    if (english == w.built()) return LocalizedTexts::Or(w.key, english);
  return english;
}

}  // namespace

void SysNotification::SetText(const std::string& Main) { SetText(texts::NotificationDefaultTitle(), Main); }

void SysNotification::SetText(const std::string& Title, const std::string& Main) {
  Show(Title, Main, Shown(Title), Shown(Main));
}

void SysNotification::SetShown(const std::string& Main, const std::string& ShownMain) {
  const std::string& title = texts::NotificationDefaultTitle();
  Show(title, Main, Shown(title), ShownMain);
}

void SysNotification::Show(const std::string& Title, const std::string& Main, const std::string& ShownTitle,
                           const std::string& ShownMain) {
  Log::Info(texts::NotificationShown(Title, Main));
  if (tTitle) tTitle->text = ShownTitle;
  if (tMain) tMain->text = ShownMain;
  if (PaneNotification) {
    PaneNotification->SetActive(true);
    // Kept across scene loads, so a newer scene may have been drawn over it.
    RaiseOverScene();
  }
  if (AnimationPanel) AnimationPanel->Play(texts::NotificationOpenClip());
}

void SysNotification::DisableUI() {
  if (AnimationPanel) AnimationPanel->Play(texts::NotificationCloseClip());
  Invoke(&SysNotification::DisablePanel, kCloseSeconds);
}

void SysNotification::DisablePanel() {
  if (PaneNotification) PaneNotification->SetActive(false);
}

}  // namespace clicker
