#pragma once
// The scene's language selector as the dictionary sees it: when a lookup
// fails, the dictionary's recovery has the stored language applied again
// through it. The game scene's selector component implements it.
#include <string>

namespace clicker {

class LanguageSelector {
 public:
  virtual ~LanguageSelector() = default;
  // Makes `localization` the current language and refreshes the texts it
  // fills.
  virtual void SetLang(const std::string& localization) = 0;

  // The current scene's selector applies the stored Language again. Without
  // one in the scene nothing changes, and the recovery goes on in the
  // language it chose.
  static void NullLang();
};

}  // namespace clicker
