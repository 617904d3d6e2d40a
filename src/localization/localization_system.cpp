/*
 * Applies a language to the scene and writes its texts into the Text objects. Awake and the
 * language buttons both end in SetLang, which sets the current language in LocalizationManager,
 * makes the first dictionary load and, in the game scene, refreshes the texts. The stored Language
 * is the choice that lasts: it is written before SetLang runs.
 */
#include "localization/localization_system.h"

#include "base/log.h"
#include "engine/engine.h"
#include "engine/ui/text.h"
#include "localization/localization_manager.h"
#include "store/store.h"

namespace clicker {

using L = LocalizationManager;

const std::array<texts::PlainText, LocalizationSystem::kMenuTexts>& LocalizationSystem::MenuKeys() {
  static const std::array<texts::PlainText, kMenuTexts> keys = {
      texts::MenuKeyLanguage,        texts::MenuKeyTitle,           texts::MenuKeyMusic,
      texts::MenuKeyAbout,           texts::MenuKeyOfferHeader,     texts::MenuKeyOfferHeader,
      texts::MenuKeyOfferTitle,      texts::MenuKeyOfferIntro,      texts::MenuKeyOfferPerk1,
      texts::MenuKeyOfferPerk2,      texts::MenuKeyOfferPerk3,      texts::MenuKeyOfferTaken,
      texts::MenuKeyChooseLanguage,  texts::MenuKeyVersion,         texts::MenuKeyCredit,
      texts::MenuKeyThanks,          texts::MenuKeyLanguageEnglish, texts::MenuKeyLanguageRussian,
      texts::MenuKeyLanguageSpanish, texts::MenuKeyDisableAds,      texts::MenuKeyDisableAds,
      texts::MenuKeyDisableAds,      texts::MenuKeyClose,           texts::MenuKeyClose,
      texts::MenuKeyClose,           texts::MenuKeyClose,           texts::MenuKeyMusicHint,
  };
  return keys;
}

void LocalizationSystem::Awake() {
  // Must come first: it stores a language when there is none, and the next line reads it back.
  L::AutoLanguage();
  SetLang(engine().store().GetString(texts::KeyLanguage()));
}

void LocalizationSystem::SetLang(const std::string& localization) {
  Log::Info(texts::LocSetLangLog(localization));
  L::NowLanguage = localization;
  // The flag is set before the load, so a load that throws is not started again by the next
  // SetLang.
  if (!L::FirstReadLang) {
    L::FirstReadLang = true;
    L::LoadCurrentBDLocalization();
  }
  if (engine().activeScene() != texts::SceneGame()) return;
  try {
    FillTexts();
  } catch (const KeyNotFoundError& e) {
    // The game goes on with the texts it has: a damaged asset must not end it.
    Log::Error(texts::LocRefreshStopped(localization, e.what()));
  }
}

void LocalizationSystem::FillTexts() {
  // A lookup that fails throws and ends the refresh there: the texts before
  // it are in the new language, the rest keep theirs.
  const auto& keys = MenuKeys();
  for (size_t i = 0; i < keys.size() && i < TMenu.size(); ++i) {
    std::string text = L::Localize(keys[i]());
    // Entries 4 and 5 share one key and differ only by these prefixes.
    if (i == 4) text = texts::LocMenuPrefixA() + text;
    if (i == 5) text = texts::LocMenuPrefixB() + text;
    // A null entry is skipped only here: its key was still looked up, so a missing one ends the
    // refresh all the same.
    if (TMenu[i]) TMenu[i]->text = std::move(text);
  }
  for (const SceneText& entry : SceneTexts) {
    if (!entry.text || !entry.key) continue;
    // Level 0 counts as a level; -1 takes the text as it is, without formatting. With level 3,
    // "Level {0}" becomes "Level 3".
    entry.text->text = entry.level >= 0 ? L::Localize(entry.key(), entry.level) : L::Localize(entry.key());
  }
}

void LocalizationSystem::SetNewLang(const std::string& localization) {
  Store& store = engine().store();
  if (store.GetString(texts::KeyLanguage()) == localization) return;
  store.SetString(texts::KeyLanguage(), localization);
  SetLang(store.GetString(texts::KeyLanguage()));
  Log::Info(texts::LocSetNewLangLog(localization));
}

}  // namespace clicker
