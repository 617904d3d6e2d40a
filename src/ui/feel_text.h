#pragma once
// The play-feel texts from the dictionary: a lookup that fails leaves the
// label empty rather than stopping the frame (the dictionary logs why).
#include <exception>
#include <string>

#include "localization/localization_manager.h"
#include "text/texts.h"

namespace clicker::feel {

template <class... Args>
std::string Tr(texts::PlainText key, const Args&... args) {
  try {
    if constexpr (sizeof...(Args) == 0)
      return LocalizationManager::Localize(key());
    else
      return LocalizationManager::Localize(key(), args...);
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace clicker::feel
