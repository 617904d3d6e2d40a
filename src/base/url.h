#pragma once
// Small helpers for the addresses the providers build.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clicker {

// `base` and `path` with exactly one '/' between them.
std::string JoinUrl(std::string_view base, std::string_view path);

// `url` with the names and values added to its query, percent-encoded
// (base/percent.h).
std::string WithQuery(std::string url, const std::vector<std::pair<std::string, std::string>>& params);

// Whether `url` starts with http://, https:// or file:// (any case) and has
// more after that, with no spaces or control characters anywhere.
bool IsAcceptedUrl(std::string_view url);

}  // namespace clicker
