#include "ui/sys_notification.h"

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/log.h"
#include "platform/ui/animation.h"
#include "platform/ui/text.h"
#include "platform/texts.h"
#include "platform/single_instance.h"

namespace clicker {

void SysNotification::Start() { TakeInstance(*this, InstanceLife::SurvivesSceneLoads); }

void SysNotification::OnDestroy() { DropInstance(*this); }

void SysNotification::SetText(const std::string& Main) { SetText(texts::NotificationDefaultTitle(), Main); }

void SysNotification::SetText(const std::string& Title, const std::string& Main) {
  Log::Info(texts::NotificationShown(Title, Main));
  if (tTitle) tTitle->text = Title;
  if (tMain) tMain->text = Main;
  if (PaneNotification) {
    PaneNotification->SetActive(true);
    // Kept across scene loads, so a newer scene may have been drawn over it.
    GameObject* root = PaneNotification;
    while (root->parent()) root = root->parent();
    root->SetAsLastSibling();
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
