#pragma once
// The dictionary under an engine of its own per test (its state goes with
// the engine), with the log recorded and, when a test needs one, a folder
// of assets of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/app_info.h"
#include "base/log.h"
#include "engine/engine.h"
#include "localization/language_selector.h"
#include "localization/localization_manager.h"
#include "settings/text_assets.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker::testing_l10n {

using L = LocalizationManager;

// A stand-in for the game scene's menu: applies a language and fills its
// texts from these keys, as the menu does; a failed lookup ends the refresh.
struct MenuStub : Component, LanguageSelector {
  std::vector<std::string> keys;
  std::vector<std::string> shown;
  std::vector<std::string> applied;  // every SetLang, in order
  void SetLang(const std::string& localization) override {
    applied.push_back(localization);
    L::NowLanguage = localization;
    shown.resize(keys.size());
    for (size_t i = 0; i < keys.size(); ++i) shown[i] = L::Localize(keys[i]);
  }
};

class LocalizationTest : public ::testing::Test {
 protected:
  void TearDown() override {
    engine.reset();
    SetAssetsDir("");
    if (!assets_root.empty()) std::filesystem::remove_all(assets_root);
  }

  Store& store() { return engine->store(); }

  // The text under a key in a language, nullopt when there is none.
  static std::optional<std::string> Text(const std::string& language, const std::string& key) {
    auto texts = L::Dictionary.find(language);
    if (texts == L::Dictionary.end()) return std::nullopt;
    auto text = texts->second.find(key);
    if (text == texts->second.end()) return std::nullopt;
    return text->second;
  }
  static size_t KeyCount(const std::string& language) {
    auto texts = L::Dictionary.find(language);
    return texts == L::Dictionary.end() ? 0 : texts->second.size();
  }

  // Makes these files the localization folder that ReadDefault reads.
  void UseAssets(const std::vector<TextAsset>& files) {
    if (assets_root.empty()) {
      std::string pattern = (std::filesystem::temp_directory_path() / "clicker-l10n-XXXXXX").string();
      assets_root = ::mkdtemp(pattern.data());
    }
    const std::filesystem::path folder = assets_root / texts::LocFolder();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    for (const TextAsset& file : files) std::ofstream(folder / file.name, std::ios::binary) << file.text;
    SetAssetsDir(assets_root.string());
  }

  // The loads so far: ReadDefault logs one line each.
  int Loads() const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text == texts::LocReadDefaultLog();
    return n;
  }
  bool Logged(LogLevel level, const std::string& text) const {
    for (const auto& line : log.Lines())
      if (line.level == level && line.text == text) return true;
    return false;
  }

  MenuStub& AddMenu(std::vector<std::string> keys) {
    auto& menu = engine->CreateObject("Menu").AddComponent<MenuStub>();
    menu.keys = std::move(keys);
    return menu;
  }

  static EngineServices With(const AppInfo& app) {
    EngineServices services;
    services.app_info = &app;
    return services;
  }

  RecordingLogSink log;
  ScopedLogSink scoped_log{log};
  AppInfo app{"1.0.0", "en"};  // the version and the system's language
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(With(app));
  std::filesystem::path assets_root;
};

}  // namespace clicker::testing_l10n
