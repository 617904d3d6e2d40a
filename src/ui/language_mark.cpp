/*
 * Recolours the language buttons every frame by comparing each one's code with the current
 * language, skipping null buttons.
 */
#include "ui/language_mark.h"

#include "engine/ui/image.h"
#include "localization/localization_manager.h"

namespace clicker {

void LanguageMark::Update() {
  const std::string& now = LocalizationManager::NowLanguage;
  for (size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i]) buttons[i]->color = now == codes[i] ? chosen : other;
}

}  // namespace clicker
