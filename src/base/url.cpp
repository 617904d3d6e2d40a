/*
 * Builds request addresses from parts and screens finished ones by scheme and characters, without
 * parsing them fully.
 */
#include "base/url.h"

#include <cctype>

#include "base/percent.h"

namespace clicker {

std::string JoinUrl(std::string_view base, std::string_view path) {
  while (!base.empty() && base.back() == '/') base.remove_suffix(1);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  // Slashes are trimmed from both sides first, so "a/" and "/b" give "a/b"; an empty path leaves a
  // trailing slash.
  std::string out(base);
  out.push_back('/');
  out.append(path);
  return out;
}

std::string WithQuery(std::string url, const std::vector<std::pair<std::string, std::string>>& params) {
  for (const auto& [name, value] : params) {
    // Searched anew for each pair: the first adds '?' unless the URL has one, and later ones then
    // find it and use '&'.
    url.push_back(url.find('?') == std::string::npos ? '?' : '&');
    url += PercentEncode(name);
    url.push_back('=');
    url += PercentEncode(value);
  }
  return url;
}

bool IsAcceptedUrl(std::string_view url) {
  auto starts = [&](std::string_view scheme) {
    // Equal length is refused too, since something must follow the scheme.
    if (url.size() <= scheme.size()) return false;
    for (size_t i = 0; i < scheme.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  if (!starts("http://") && !starts("https://") && !starts("file://")) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
  return true;
}

}  // namespace clicker
