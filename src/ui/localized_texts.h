#pragma once
// Labels built with their English text that follow the player's language:
// each is looked up again whenever the current language changes, in any
// scene (the start screen's popups outlive it into the game). A key the
// dictionary lacks shows the text the label was built with. Others that
// write texts of their own (the advertisement card) hear of the change
// through OnChange.
#include <fmt/format.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/component.h"
#include "text/texts.h"

namespace clicker {

class GameObject;

class LocalizedTexts : public Component {
 public:
  struct Entry {
    std::string* target = nullptr;  // a label's text or a field's placeholder
    texts::PlainText key = nullptr;
    std::string built;  // what it was built with
  };
  std::vector<Entry> Entries;
  std::vector<std::function<void()>> OnChange;

  void Add(std::string& target, texts::PlainText key);
  // Every label and field placeholder under `root`, shown or not, whose
  // text is one of the screens' fixed English texts
  // (localization_keys::Screens) gets that text's key.
  void AddWords(GameObject& root);
  void Update() override;

  // The key's text in the current language, or `fallback` while the
  // dictionary has none for it.
  static std::string Or(texts::PlainText key, const std::string& fallback);
  static std::string Or(const std::string& key, const std::string& fallback);
  // One of the screens' fixed English texts in the current language; any
  // other text as it is.
  static std::string Word(const std::string& english);
  // A format of the dictionary ({0} the number) filled with `n`, or
  // `fallback` while there is none that reads.
  static std::string Number(texts::PlainText key, int64_t n, const std::string& fallback);
  // A format of the dictionary ({0}, {1}, ... the arguments in order) filled
  // in, or `fallback` while there is none that reads.
  template <typename... Args>
  static std::string Format(texts::PlainText key, const std::string& fallback, const Args&... args) {
    const std::string format = Or(key, std::string());
    if (format.empty()) return fallback;
    try {
      return fmt::format(fmt::runtime(format), args...);
    } catch (const fmt::format_error&) {
      return fallback;
    }
  }

 private:
  std::string language_;
};

}  // namespace clicker
