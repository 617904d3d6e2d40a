#pragma once
// The localization dictionary: the texts of every language, read from the
// text assets of assets/l10n/, and the language the game speaks now.
// Class-level, as the game design has it, and used on the main thread only,
// but for the subscription of LocalizationChanged.
//
// The asset format: a comma-separated table, line 0 the header (cell 0 heads
// the keys, cells 1..n are language codes), then one row per key with its
// text in each language. Cells are trimmed; empty lines and rows with an
// empty key are skipped; cells past the header's are ignored. A quoted span
// ("...", across lines too) keeps its commas and line breaks and loses its
// quotes; "" anywhere is one quote, <newline> anywhere a line break (outside
// a quoted span that ends the row). Every asset of the folder is read, by
// file name; they merge, and a key given twice in a language stops the load.
//
// The dictionary, the current language and FirstReadLang belong to the
// engine they were set under: when it ends they go back to their start (an
// empty dictionary, the default language, false), so the next engine loads
// afresh.
#include <fmt/format.h>

#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "engine/engine_static.h"
#include "localization/change_event.h"
#include "text/texts.h"

namespace clicker {

struct TextAsset;

// No text for the key: the current language lacks it or is not loaded.
class KeyNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An asset stopped the load: a row shorter than its header, a key that its
// language already holds, a quoted span with no end in sight. What was added
// before that row stays.
class LocalizationLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LocalizationManager {
 public:
  using Texts = std::unordered_map<std::string, std::string>;  // key -> text

  // Language code -> its texts. Emptied and filled again by each load.
  static inline std::unordered_map<std::string, Texts> Dictionary;
  static inline EngineStatic<std::string> NowLanguage{texts::LocDefaultLanguage()};
  // Set by the language selector when it first applies a language, which
  // makes the first load.
  static inline EngineStatic<bool> FirstReadLang;
  // Subscribers of language changes (nothing raises it yet).
  static inline ChangeEvent LocalizationChanged;

  // Reads every text asset of the localization folder into the dictionary.
  static void ReadDefault();
  // Builds the dictionary from these assets, in this order. Throws
  // LocalizationLoadError.
  static void DecodeLoadLang(std::span<const TextAsset> textAssetss);
  // The first load: logs it, then ReadDefault.
  static void LoadCurrentBDLocalization();
  // The first language: the stored Language, else the one the system
  // language calls for (Belarusian, Russian, Ukrainian: the second
  // language; any other: the default), which is stored.
  static void AutoLanguage();

  // The key's text in the current language. When there is none, the
  // dictionary is read again and the stored language applied again through
  // the scene's language selector; then an empty text is returned as it
  // now is (with warnings), and a missing key or language throws
  // KeyNotFoundError. The selector's own refresh, which looks the keys up
  // again, does not start a second recovery: a lookup that fails inside a
  // recovery returns its empty text or throws at once.
  static std::string Localize(const std::string& localizationKey);
  // The text as a format with numbered placeholders ({0}, {1}, ...) filled
  // with args.
  template <class Arg, class... Args>
  static std::string Localize(const std::string& localizationKey, const Arg& arg, const Args&... args) {
    return fmt::format(fmt::runtime(Localize(localizationKey)), arg, args...);
  }
  // Whether the current language has the key; throws KeyNotFoundError when
  // that language is not loaded.
  static bool HasKey(const std::string& localizationKey);

  // A quoted span longer than this stops the load: it is most likely a
  // missing quote swallowing the rows below it.
  static constexpr size_t kMaxQuotedSpan = 16 * 1024;

 private:
  static std::string ReplaceMarkers(std::string text);
  static void DecodeAsset(const TextAsset& asset);
  static std::string Recover(const std::string& localizationKey);

  static inline bool recovering_ = false;
  static inline uint64_t dictionary_engine_ = 0;
};

}  // namespace clicker
