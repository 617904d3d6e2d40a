#pragma once
// The language the system is set to, as a language code.
#include <functional>
#include <string>

namespace clicker {

// The first non-empty of LC_ALL, LC_MESSAGES and LANG, up to its territory,
// codeset or modifier, in lower case ("uk" for "uk_UA.UTF-8"); "" when none
// is set or the locale is C or POSIX.
std::string SystemLanguageCode(const std::function<const char*(const char*)>& getenv);
// The same for this process's environment.
std::string SystemLanguageCode();

}  // namespace clicker
