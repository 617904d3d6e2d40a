/*
 * Keeps the route tables and picks the route for a request. Both kinds of registration append to
 * one list, so slots number exact and pattern routes together. Find tries the exact table first
 * and scans the patterns only for a path not in it. The Route pointers it returns point into the
 * tables, so adding a route later can leave them dangling.
 */
#include "ops/http/router.h"

#include <algorithm>

namespace clicker::ops::http {

const Route* Router::Methods::For(const std::string& method) const {
  for (const auto& [name, route] : routes) {
    if (name == method) return &route;
  }
  // A HEAD route of its own has already won by here, wherever it stands in the list.
  if (method == "HEAD") {
    for (const auto& [name, route] : routes) {
      if (name == "GET") return &route;
    }
  }
  return nullptr;
}

std::string Router::Methods::Allow() const {
  std::string allow;
  for (const auto& [name, route] : routes) {
    if (!allow.empty()) allow += ", ";
    allow += name;
    if (name == "GET") allow += ", HEAD";
  }
  return allow;
}

void Router::Add(const std::string& method, const std::string& path, Route route) {
  route.slot = routes_.size();
  routes_.emplace_back(method, path);
  exact_[path].routes.emplace_back(method, std::move(route));
}

void Router::AddPattern(const std::string& method, const std::string& pattern, Route route) {
  route.slot = routes_.size();
  routes_.emplace_back(method, pattern);
  for (auto& [text, known] : patterns_) {
    if (text == pattern) {
      known.methods.routes.emplace_back(method, std::move(route));
      return;
    }
  }
  Pattern added{std::regex(pattern), {}};
  added.methods.routes.emplace_back(method, std::move(route));
  patterns_.emplace_back(pattern, std::move(added));
}

std::vector<std::pair<std::string, std::string>> Router::ExactRoutes() const {
  std::vector<std::pair<std::string, std::string>> all;
  for (const auto& [path, methods] : exact_) {
    for (const auto& route : methods.routes) all.emplace_back(route.first, path);
  }
  // The hash map's order is unspecified; this sorts by method, then path.
  std::sort(all.begin(), all.end());
  return all;
}

Router::Found Router::Find(Request& req) const {
  Found found;
  if (auto exact = exact_.find(req.path); exact != exact_.end()) {
    found.known_path = true;
    found.route = exact->second.For(req.method);
    if (!found.route) {
      found.status = 405;
      found.allow = exact->second.Allow();
    }
    return found;
  }
  std::smatch match;
  for (const auto& [text, pattern] : patterns_) {
    if (!std::regex_match(req.path, match, pattern.regex)) continue;
    found.route = pattern.methods.For(req.method);
    if (!found.route) {
      found.status = 405;
      found.allow = pattern.methods.Allow();
      // The first matching pattern decides: a later one that takes the method is not tried.
      return found;
    }
    req.matches.clear();
    // Group 0 is the whole path, so captures start at index 1; an unmatched group becomes an empty
    // string.
    for (const auto& group : match) req.matches.push_back(group.str());
    return found;
  }
  return found;
}

void Router::Error(Response& res, int status, std::size_t limit) const {
  // Stands even when no error answer is set.
  res.status = status;
  if (error_) error_(res, status, limit);
}

}  // namespace clicker::ops::http
