/*
 * Passes the language held in the current engine's store to the selector it finds; without an
 * engine it does nothing.
 */
#include "localization/language_selector.h"

#include "engine/engine.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void LanguageSelector::NullLang() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  if (auto* selector = engine->FindObjectOfType<LanguageSelector>())
    selector->SetLang(engine->store().GetString(texts::KeyLanguage()));
}

}  // namespace clicker
