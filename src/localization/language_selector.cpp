#include "localization/language_selector.h"

#include "platform/engine.h"
#include "platform/store.h"
#include "platform/texts.h"

namespace clicker {

void LanguageSelector::NullLang() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (auto* selector = engine->FindObjectOfType<LanguageSelector>())
    selector->SetLang(engine->store().GetString(texts::KeyLanguage()));
}

}  // namespace clicker
