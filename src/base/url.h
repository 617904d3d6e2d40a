#pragma once
// Small helpers for the addresses the providers build.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clicker {

// Percent-encodes everything but letters, digits and -._~ (RFC 3986's
// unreserved characters).
std::string UrlEscape(std::string_view text);

// `base` and `path` with exactly one '/' between them.
std::string JoinUrl(std::string_view base, std::string_view path);

// `url` with the escaped names and values added to its query.
std::string WithQuery(std::string url, const std::vector<std::pair<std::string, std::string>>& params);

// Whether `url` starts with http://, https:// or file:// (any case) and has
// more after that, with no spaces or control characters anywhere.
bool IsAcceptedUrl(std::string_view url);

}  // namespace clicker
