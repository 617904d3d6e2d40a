#pragma once
// The notification panel: the one place where the game tells the player
// something that needs acknowledging. Callers hand it finished English texts
// through Instance; the log keeps them so, and the panel shows a known one in
// the player's language (localization_keys::Notices). A message built from a
// format comes with its words already translated (SetShown). Once started it outlives
// scene loads; the panel of a later scene removes itself, and a message still
// up is raised over that scene.
#include <string>

#include "engine/component.h"
#include "engine/engine_static.h"

namespace clicker {

class GameObject;
class Text;
class Animation;

class SysNotification : public Component {
 public:
  GameObject* PaneNotification = nullptr;  // active while a message shows
  Text* tTitle = nullptr;
  Text* tMain = nullptr;
  Animation* AnimationPanel = nullptr;  // the opening and the closing clip
  static inline EngineStatic<SysNotification*> Instance;

  void Start() override;
  void OnDestroy() override;
  void RaiseOverScene();

  // Under the default title.
  void SetText(const std::string& Main);
  void SetText(const std::string& Title, const std::string& Main);
  // Under the default title: `Main` logged, `Shown` on the panel.
  void SetShown(const std::string& Main, const std::string& Shown);
  // The close control: plays the closing clip, hides the panel when it is over.
  void DisableUI();
  void DisablePanel();
  // A message is up, closing included.
  bool Showing() const;

  // The closing clip's length.
  static constexpr double kCloseSeconds = 0.375;

 private:
  void Show(const std::string& Title, const std::string& Main, const std::string& ShownTitle,
            const std::string& ShownMain);
};

}  // namespace clicker
