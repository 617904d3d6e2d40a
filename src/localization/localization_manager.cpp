#include "localization/localization_manager.h"

#include <regex>
#include <string_view>
#include <vector>

#include "base/app_info.h"
#include "base/log.h"
#include "engine/engine.h"
#include "localization/language_selector.h"
#include "settings/text_assets.h"
#include "store/store.h"
#include "text/utf8.h"

namespace clicker {

namespace {

// Every occurrence of `from` replaced, left to right, none overlapping.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
    out.append(text, start, at - start).append(to);
    start = at + from.size();
  }
  out.append(text, start);
  return out;
}

void ReplaceIn(std::string& text, std::string_view from, std::string_view to) {
  if (text.find(from) != std::string::npos) text = ReplaceAll(text, from, to);
}

// Split at every separator, empty pieces kept.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
  std::vector<std::string_view> pieces;
  size_t start = 0;
  for (size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
    pieces.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

// Bytes of the white-space character at the start of `s` (0: none): ASCII
// white space and the Unicode space separators, line and paragraph breaks.
size_t SpaceAtStart(std::string_view s) {
  const std::optional<utf8::Decoded> one = utf8::DecodeAt(s, 0);
  if (!one) return 0;
  const char32_t c = one->code;
  const bool space = c == ' ' || (c >= '\t' && c <= '\r') || c == 0x85 || c == 0xA0 || c == 0x1680 ||
                     (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
                     c == 0x3000;
  return space ? one->length : 0;
}

// The same at the end: the last character of `s` is 1, 2 or 3 bytes long.
size_t SpaceAtEnd(std::string_view s) {
  for (size_t n = 1; n <= 3 && n <= s.size(); ++n)
    if (SpaceAtStart(s.substr(s.size() - n)) == n) return n;
  return 0;
}

std::string_view Trim(std::string_view s) {
  while (size_t n = SpaceAtStart(s)) s.remove_prefix(n);
  while (size_t n = SpaceAtEnd(s)) s.remove_suffix(n);
  return s;
}

// The lengths of the quoted spans, as the pattern will find them (from a
// quote to the next one). The pattern's engine walks a span recursively, a
// few stack frames a byte, so a span that long is refused before it runs.
void CheckQuotedSpans(const TextAsset& asset, std::string_view text) {
  const std::string& quote = texts::LocQuote();
  for (size_t open = text.find(quote); open != std::string_view::npos;) {
    const size_t close = text.find(quote, open + quote.size());
    const size_t end = close == std::string_view::npos ? text.size() : close;
    if (end - open > LocalizationManager::kMaxQuotedSpan)
      throw LocalizationLoadError(
          texts::LocSpanTooLong(asset.name, static_cast<int64_t>(LocalizationManager::kMaxQuotedSpan)));
    if (close == std::string_view::npos) break;
    open = text.find(quote, close + quote.size());
  }
}

const std::regex& QuotedSpan() {
  static const std::regex pattern(texts::LocQuotedSpan());
  return pattern;
}

const std::string* TextOf(const std::string& language, const std::string& key) {
  const auto texts = LocalizationManager::Dictionary.find(language);
  if (texts == LocalizationManager::Dictionary.end()) return nullptr;
  const auto text = texts->second.find(key);
  return text == texts->second.end() ? nullptr : &text->second;
}

// Applies the stored language again through the scene's selector. Its
// refresh is an operation of its own: when it fails, that is logged (as the
// engine logs a failed callback) and the recovery goes on.
void ApplyStoredLanguageAgain() {
  try {
    LanguageSelector::NullLang();
  } catch (const KeyNotFoundError& e) {
    Log::Error(e.what());
  }
}

}  // namespace

std::string LocalizationManager::ReplaceMarkers(std::string text) {
  return ReplaceAll(text, texts::LocMarker(), texts::LocLineSeparator());
}

void LocalizationManager::ReadDefault() {
  const std::vector<TextAsset> assets = LoadTextAssets(texts::LocFolder());
  Log::Info(texts::LocReadDefaultLog());
  DecodeLoadLang(assets);
}

void LocalizationManager::LoadCurrentBDLocalization() {
  Log::Info(texts::LocFirstLoadLog());
  ReadDefault();
}

void LocalizationManager::DecodeLoadLang(std::span<const TextAsset> textAssetss) {
  detail::BindToEngine(nullptr, dictionary_engine_, [] { Dictionary.clear(); });
  Dictionary.clear();
  for (const TextAsset& asset : textAssetss) DecodeAsset(asset);
}

void LocalizationManager::DecodeAsset(const TextAsset& asset) {
  const std::string& quote = texts::LocQuote();
  const std::string& comma = texts::LocCellSeparator();
  const std::string& line_break = texts::LocLineSeparator();
  const std::string& comma_placeholder = texts::LocCommaPlaceholder();
  const std::string& line_break_placeholder = texts::LocLineBreakPlaceholder();
  const std::string& quote_placeholder = texts::LocQuotePlaceholder();

  std::string text = ReplaceAll(ReplaceMarkers(asset.text), texts::LocEscapedQuote(), quote_placeholder);

  // Protect what a quoted span holds from the splitting. The spans are found
  // once; a span's replacement rewrites every copy of it, so a span that
  // comes again later is already done when its own turn comes.
  CheckQuotedSpans(asset, text);
  std::vector<std::string> spans;
  for (auto m = std::sregex_iterator(text.begin(), text.end(), QuotedSpan()); m != std::sregex_iterator(); ++m)
    spans.push_back(m->str());
  for (const std::string& span : spans) {
    const std::string kept = ReplaceAll(ReplaceAll(ReplaceAll(span, quote, ""), comma, comma_placeholder), line_break,
                                        line_break_placeholder);
    text = ReplaceAll(text, span, kept);
  }

  std::vector<std::string_view> lines = Split(text, line_break);
  std::erase_if(lines, [](std::string_view line) { return line.empty(); });
  if (lines.empty()) return;

  // The header's placeholders stay as they are: a language code has no
  // comma or line break to give back.
  struct Column {
    std::string language;
    Texts* texts;
  };
  std::vector<Column> columns;
  for (std::string_view cell : Split(lines[0], comma)) {
    std::string language(Trim(cell));
    Texts* texts = columns.empty() ? nullptr : &Dictionary[language];  // cell 0 heads the keys
    columns.push_back({std::move(language), texts});
  }

  std::vector<std::string> cells;
  for (size_t row = 1; row < lines.size(); ++row) {
    cells.clear();
    for (std::string_view cell : Split(lines[row], comma)) {
      std::string restored(Trim(cell));
      ReplaceIn(restored, comma_placeholder, comma);
      ReplaceIn(restored, line_break_placeholder, line_break);
      ReplaceIn(restored, quote_placeholder, quote);
      cells.push_back(std::move(restored));
    }
    const std::string& key = cells[0];
    if (key.empty()) continue;
    if (cells.size() < columns.size())
      throw LocalizationLoadError(texts::LocShortRow(asset.name, key, static_cast<int64_t>(cells.size()),
                                                     static_cast<int64_t>(columns.size())));
    for (size_t i = 1; i < columns.size(); ++i)
      if (!columns[i].texts->try_emplace(key, cells[i]).second)
        throw LocalizationLoadError(texts::LocDuplicateKey(asset.name, columns[i].language, key));
  }
}

void LocalizationManager::AutoLanguage() {
  Engine* engine = Engine::Current();
  std::string language = engine ? engine->store().GetString(texts::KeyLanguage()) : std::string();
  if (language.empty()) {
    const std::string system = engine ? engine->appInfo().language : std::string();
    const bool second = system == texts::LocSystemBelarusian() || system == texts::LocSystemRussian() ||
                        system == texts::LocSystemUkrainian();
    language = second ? texts::LocSecondLanguage() : texts::LocDefaultLanguage();
    if (engine) engine->store().SetString(texts::KeyLanguage(), language);
  }
  NowLanguage = language;
}

std::string LocalizationManager::Localize(const std::string& localizationKey) {
  if (const std::string* text = TextOf(NowLanguage, localizationKey); text && !text->empty()) return *text;
  return Recover(localizationKey);
}

std::string LocalizationManager::Recover(const std::string& key) {
  const bool loaded = Dictionary.contains(NowLanguage);
  const bool has_key = TextOf(NowLanguage, key) != nullptr;
  const auto warn_empty = [&] {
    Log::Warning(texts::LocEmptyTextWarning(NowLanguage.get()));
    Log::Warning(texts::LocEmptyTextKeyPrefix() + key);
  };

  // A lookup made by a recovery's own refresh: reading the same assets
  // again would not mend them, and would start this all over.
  if (recovering_) {
    if (has_key) {
      warn_empty();
      return {};
    }
    throw KeyNotFoundError(loaded ? texts::LocMissingKeyPrefix() + key
                                  : texts::LocMissingLanguagePrefix() + NowLanguage.get());
  }
  struct Recovering {
    Recovering() { recovering_ = true; }
    ~Recovering() { recovering_ = false; }
  } recovering;

  if (has_key) {
    NowLanguage = texts::LocDefaultLanguage();
    ReadDefault();
    ApplyStoredLanguageAgain();
    warn_empty();
    if (const std::string* text = TextOf(NowLanguage, key)) return *text;
    throw KeyNotFoundError(Dictionary.contains(NowLanguage) ? texts::LocMissingKeyPrefix() + key
                                                            : texts::LocMissingLanguagePrefix() + NowLanguage.get());
  }
  if (loaded) {
    NowLanguage = texts::LocDefaultLanguage();
    ReadDefault();
    ApplyStoredLanguageAgain();
    throw KeyNotFoundError(texts::LocMissingKeyPrefix() + key);
  }
  ReadDefault();
  ApplyStoredLanguageAgain();
  throw KeyNotFoundError(texts::LocMissingLanguagePrefix() + NowLanguage.get());
}

bool LocalizationManager::HasKey(const std::string& localizationKey) {
  const auto texts = Dictionary.find(NowLanguage);
  if (texts == Dictionary.end()) throw KeyNotFoundError(texts::LocMissingLanguagePrefix() + NowLanguage.get());
  return texts->second.contains(localizationKey);
}

}  // namespace clicker
