#pragma once
// What the game knows about the application and the device it runs on: the
// version text of this build and the system language.
#include <functional>
#include <string>

namespace clicker {

// The build's version text, from the CMake project version ("1.0.0").
const std::string& BuildVersion();

// The language code of the system's locale: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, up to its territory, codeset or modifier ("uk" for
// "uk_UA.UTF-8"), in lower case. "" when none is set or it is C or POSIX.
std::string SystemLanguage(const std::function<const char*(const char*)>& getenv);

struct AppInfo {
  std::string version;
  std::string language;

  // This build's version and the process environment's language.
  static AppInfo FromSystem();
};

}  // namespace clicker
