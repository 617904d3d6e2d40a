#pragma once
// The scene's language selector: picks the first language when it is made,
// switches languages for the language buttons, keeps the choice in the
// stored Language, and, in the game scene, fills the menu's 27 texts (and
// the scene's other dictionary texts) in the current language.
#include <array>
#include <string>
#include <vector>

#include "engine/component.h"
#include "localization/language_selector.h"
#include "text/texts.h"

namespace clicker {

class Text;

class LocalizationSystem : public Component, public LanguageSelector {
 public:
  static constexpr int kMenuTexts = 27;

  // The menu's texts, in the order of MenuKeys(); entries past the 27th are
  // left alone.
  std::vector<Text*> TMenu;

  // The game scene's other texts that come from the dictionary, filled after
  // the menu's. A level title takes its level as {0}.
  struct SceneText {
    Text* text = nullptr;
    texts::PlainText key = nullptr;
    int level = -1;  // >= 0: the {0} of the key's text
  };
  std::vector<SceneText> SceneTexts;

  void Awake() override;

  void SetLang(const std::string& localization) override;
  // For the language buttons, each passing its own code.
  void SetNewLang(const std::string& localization);

  // TMenu's keys by entry: the menu's 21 keys with the repeats of the no-ads
  // heading, the no-ads button and the close buttons.
  static const std::array<texts::PlainText, kMenuTexts>& MenuKeys();

 private:
  void FillTexts();
};

}  // namespace clicker
