// The settings file: JSON, every field optional, checked field by field.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <type_traits>

#include <nlohmann/json.hpp>

#include "base/files.h"
#include "base/log.h"
#include "settings/settings.h"
#include "settings/settings_fields.h"
#include "text/texts.h"

namespace clicker {

using namespace settings_detail;

namespace {

template <typename T>
std::optional<T> FromJson(const nlohmann::json& j) {
  if constexpr (std::is_same_v<T, TextList>) {
    if (!j.is_array()) return std::nullopt;
    TextList list;
    for (const auto& item : j) {
      if (!item.is_string()) return std::nullopt;
      list.push_back(item.get<std::string>());
    }
    return list;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (j.is_string()) return j.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (j.is_boolean()) return j.get<bool>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (j.is_number()) return j.get<double>();
  } else if constexpr (std::is_same_v<T, int>) {
    // The JSON library stores a parsed non-negative integer as unsigned and a negative one as
    // signed, so each branch checks one end of the range. Comparing before the cast refuses
    // 3000000000 instead of wrapping it to a negative int. A number written as 2.0 is floating
    // point and matches neither branch.
    if (j.is_number_unsigned()) {
      auto v = j.get<uint64_t>();
      if (v <= static_cast<uint64_t>(std::numeric_limits<int>::max())) return static_cast<int>(v);
    } else if (j.is_number_integer()) {
      auto v = j.get<int64_t>();
      if (v >= std::numeric_limits<int>::min()) return static_cast<int>(v);
    }
  } else {
    if (j.is_number_unsigned()) return j.get<uint64_t>();
  }
  return std::nullopt;
}

// nlohmann's messages start with "[json.exception.parse_error.101] ".
std::string JsonErrorDetail(const nlohmann::json::exception& e) {
  // A view into the exception's own text, valid only while `e` lives, so the result is copied out
  // on return. From "[json.exception.parse_error.101] parse error" it leaves "parse error"; a
  // message without that prefix passes through whole.
  std::string_view what = e.what();
  size_t end = what.find("] ");
  if (!what.empty() && what.front() == '[' && end != std::string_view::npos) {
    what.remove_prefix(end + 2);
  }
  return std::string(what);
}

}  // namespace

// Returns "" on success, else the message to show. On an error neither `settings` nor `given` is
// touched. `given` may be null; otherwise the keys this file set are added to what it already
// holds, so that ParseSettings can later tell them from defaults.
std::string ApplySettingsFile(const std::string& path, Settings& settings, std::set<std::string>* given) {
  int error = 0;
  std::optional<std::string> text = ReadWholeFile(path, error);
  if (!text) {
    // No text and no error code counts as having no settings, so the caller's values stand.
    if (error == 0) return "";
    return texts::SettingsCannotRead(path, std::strerror(error));
  }
  // An empty file (or /dev/null) means no settings.
  if (text->find_first_not_of(" \t\r\n") == std::string::npos) return "";

  nlohmann::json root;
  try {
    root = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/true,
                                 /*ignore_comments=*/true);
  } catch (const nlohmann::json::exception& e) {
    return texts::SettingsNotJson(path, JsonErrorDetail(e));
  }
  if (!root.is_object()) {
    return texts::SettingsNotObject(path);
  }

  // Paths in the file are the file's own: relative to its folder.
  std::error_code ec;
  const std::filesystem::path folder = std::filesystem::absolute(path, ec).parent_path();
  // Applied to a copy so that a bad value leaves `settings` as it was.
  Settings result = settings;
  // Also the stop sign for the loop below: once it is filled, later fields are skipped, so the
  // first error in field order is the one reported.
  std::string problem;
  std::set<std::string> set_here;
  std::set<std::string, std::less<>> known;
  ForEachField([&](const auto& field) {
    using T = std::remove_cvref_t<decltype(result.*(field.member))>;
    if (field.key == nullptr) return;
    known.insert(field.key);
    auto it = root.find(field.key);
    if (it == root.end() || !problem.empty()) return;
    // An action can be asked for only by its flag; its key in the file is an error whatever the
    // value.
    if (field.action) {
      problem = texts::SettingsActionKey(path, field.key, field.flag);
      return;
    }
    std::optional<T> value = FromJson<T>(*it);
    if (!value || !Accept(field, *value, folder)) {
      problem = texts::SettingsWrongType(path, field.key, Expected(field), it->dump());
    } else {
      result.*(field.member) = std::move(*value);
      set_here.insert(field.key);
    }
  });
  if (!problem.empty()) return problem;
  // Has to wait until every field has been visited: before that, `set_here` could lack an address
  // the file gives itself, and that address would look underived.
  if (set_here.count("ops_url") > 0) DeriveAddresses(result, set_here);

  // An unknown key only earns a warning, and only once every known field has passed, so a refused
  // file reports its error alone.
  for (const auto& [key, value] : root.items()) {
    if (known.find(key) == known.end()) {
      Log::Warning(texts::SettingsUnknownKey(path, key));
    }
  }
  settings = std::move(result);
  if (given) given->insert(set_here.begin(), set_here.end());
  return "";
}

}  // namespace clicker
