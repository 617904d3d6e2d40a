#pragma once
// The operator console at /console: plain server-drawn pages for the payout
// requests, the remote configuration, the players and the analytics, behind
// operator sign-in.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace clicker::ops::http {
class Router;
}  // namespace clicker::ops::http

namespace clicker::ops {
class AccountStore;
class AnalyticsStore;
class ConfigSource;
class RateLimiter;
}  // namespace clicker::ops

namespace clicker::ops::console {

class PayoutReview;

struct ConsoleServices {
  std::filesystem::path database;  // ops.db
  AccountStore* accounts = nullptr;
  ConfigSource* config = nullptr;
  AnalyticsStore* analytics = nullptr;
  std::string report_password;
  // The brake on guessing passwords: a failed sign-in keeps the token it
  // took. Required; the server owns it.
  RateLimiter* sign_ins = nullptr;
  // A postgresql:// URL: the console's own tables (operators, sessions,
  // audit, configuration versions) live there, shared by every server of it.
  std::string database_url;
  // The payout requests' review, the server's when they are not in ops.db;
  // none: one on `database`.
  PayoutReview* payout_review = nullptr;
};

class Console {
 public:
  // Opens the console's tables and takes over the served configuration
  // from its saved versions (see ConfigPages). Throws std::runtime_error.
  explicit Console(ConsoleServices services);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Adds every /console route.
  void Register(http::Router& router);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace clicker::ops::console
