/*
 * Writes the localized name of the creature an animator plays into a label, and does so again when
 * the current language differs from the one recorded.
 */
#include "ui/avatar_name.h"

#include "engine/ui/animation.h"
#include "engine/ui/text.h"
#include "localization/localization_manager.h"
#include "text/texts.h"
#include "ui/localized_texts.h"

namespace clicker {

std::string AvatarName::Shown(const std::string& name) {
  return LocalizedTexts::Or(texts::CreatureKeyPrefix() + name, name);
}

void AvatarName::Start() { Name(); }

void AvatarName::Update() {
  // Until a language has been read, language_ stays empty, so a non-empty current language brings
  // Name back every frame.
  if (LocalizationManager::NowLanguage.get() != language_) Name();
}

void AvatarName::Name() {
  // Named in English until the dictionary is in; then once per language.
  if (LocalizationManager::FirstReadLang) language_ = LocalizationManager::NowLanguage.get();
  if (!Label || !Source || !Source->controller) return;
  std::string shown = Shown(Source->controller->name);
  if (shown != Label->text) Label->text = std::move(shown);
}

}  // namespace clicker
