/*
 * Looks up texts in the current language's dictionary column and keeps registered labels in step
 * with it. Add and AddWords record entries that point at the strings to rewrite; Update rewrites
 * them after a language change and then runs the OnChange callbacks. The static lookups work
 * without an instance and all go through Or, which returns the fallback when it finds nothing.
 */
#include "ui/localized_texts.h"

#include <fmt/format.h>

#include "engine/game_object.h"
#include "engine/ui/input_field.h"
#include "engine/ui/text.h"
#include "localization/localization_keys.h"
#include "localization/localization_manager.h"

namespace clicker {

using L = LocalizationManager;

std::string LocalizedTexts::Or(texts::PlainText key, const std::string& fallback) { return Or(key(), fallback); }

std::string LocalizedTexts::Or(const std::string& key, const std::string& fallback) {
  // Asked only of a loaded language: a lookup that misses would read the
  // assets again, every frame.
  if (!L::FirstReadLang) return fallback;
  const auto language = L::Dictionary.find(L::NowLanguage.get());
  if (language == L::Dictionary.end()) return fallback;
  const auto it = language->second.find(key);
  // An empty translation counts as missing.
  return it == language->second.end() || it->second.empty() ? fallback : it->second;
}

std::string LocalizedTexts::Word(const std::string& english) {
  for (const localization_keys::Worded& w : localization_keys::Screens())
    if (english == w.built()) return Or(w.key, english);
  return english;
}

std::string LocalizedTexts::Number(texts::PlainText key, int64_t n, const std::string& fallback) {
  const std::string format = Or(key, std::string());
  // The empty fallback given to Or is how a missing key is recognised here.
  if (format.empty()) return fallback;
  try {
    return fmt::format(fmt::runtime(format), n);
  } catch (const fmt::format_error&) {
    return fallback;  // a translator's slip must not stop the frame
  }
}

void LocalizedTexts::Add(std::string& target, texts::PlainText key) {
  // The entry keeps a pointer, so the string must stay in place as long as the entry; its present
  // text is copied as the fallback.
  if (key) Entries.push_back({&target, key, target});
}

void LocalizedTexts::AddWords(GameObject& root) {
  // Matching is against the English text, so this must run before the labels are translated.
  auto match = [this](std::string& target) {
    for (const localization_keys::Worded& w : localization_keys::Screens())
      if (target == w.built()) return Add(target, w.key);
  };
  for (Text* text : root.GetComponentsInChildren<Text>(true)) match(text->text);
  for (InputField* field : root.GetComponentsInChildren<InputField>(true)) match(field->placeholder);
}

void LocalizedTexts::Update() {
  const std::string& language = L::NowLanguage;
  // language_ is left alone while the dictionary lacks this language, so the update is tried again
  // each frame until it is there.
  if (language == language_ || !L::FirstReadLang || !L::Dictionary.contains(language)) return;
  language_ = language;
  for (const Entry& entry : Entries) {
    std::string text = Or(entry.key, entry.built);
    if (text != *entry.target) *entry.target = std::move(text);
  }
  for (const auto& tell : OnChange) tell();
}

}  // namespace clicker
