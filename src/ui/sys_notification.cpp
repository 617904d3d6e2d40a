#include "ui/sys_notification.h"

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/animation.h"
#include "platform/ui/text.h"
#include "platform/texts.h"
#include "platform/single_instance.h"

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

void SysNotification::SetText(const std::string& Main) { SetText(texts::NotificationDefaultTitle(), Main); }

void SysNotification::SetText(const std::string& Title, const std::string& Main) {
  Log::Info(texts::NotificationShown(Title, Main));
  if (tTitle) tTitle->text = Title;
  if (tMain) tMain->text = Main;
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
