/*
 * Supplies the build's version text and a language code cut from the locale variables, which are
 * read through a function the caller passes in.
 */
#include "base/app_info.h"

#include <cctype>
#include <cstdlib>

#ifndef CLICKER_VERSION
#error "CLICKER_VERSION comes from the CMake project version"
#endif

namespace clicker {

const std::string& BuildVersion() {
  static const std::string version = CLICKER_VERSION;
  return version;
}

std::string SystemLanguage(const std::function<const char*(const char*)>& getenv) {
  std::string locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = getenv(name);
    if (value != nullptr && value[0] != '\0') {
      locale = value;
      break;
    }
  }
  // The first non-empty variable decides alone: LC_ALL=C gives "" even when LANG is uk_UA.UTF-8.
  if (locale == "C" || locale == "POSIX" || locale.starts_with("C.")) return "";
  std::string code;
  for (char c : locale) {
    if (c == '_' || c == '.' || c == '@' || c == '-') break;
    // tolower is undefined for negative values, which a plain char may hold.
    code.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return code;
}

AppInfo AppInfo::FromSystem() {
  return AppInfo{BuildVersion(), SystemLanguage([](const char* name) { return std::getenv(name); })};
}

}  // namespace clicker
