// The localization assets: a comma-separated table with quoted spans. The
// input is one asset, or two where it holds a form feed (the second asset
// merges into the first, as the folder's files do).
#include "engine/engine.h"
#include "fuzz_kit.h"
#include "localization/localization_manager.h"
#include "settings/text_assets.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog quiet;
  Engine engine;  // the dictionary's state belongs to an engine
  const std::string_view text = fuzz::Text(data, size);
  std::vector<TextAsset> assets;
  const size_t split = text.find('\f');
  assets.push_back({"a.csv", std::string(text.substr(0, split))});
  if (split != std::string_view::npos) assets.push_back({"b.csv", std::string(text.substr(split + 1))});
  try {
    LocalizationManager::DecodeLoadLang(assets);
  } catch (const LocalizationLoadError&) {
  }
  return 0;
}
