#pragma once
// The addresses of clicker-ops, spelled once for both programs: the server
// registers these and the game builds its addresses from them, so a path
// changed on one side is changed on the other (or fails to compile).
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace clicker::protocol {

enum class Method { kGet, kPost };
std::string_view ToString(Method method);

// Paths under the server's base address.
inline constexpr char kHealthPath[] = "/health";        // GET, 204: the connectivity probe
inline constexpr char kConfigPath[] = "/config";        // GET: the remote configuration (ETag)
inline constexpr char kAccountsPath[] = "/accounts";    // POST under it: /{kind}/{action}
inline constexpr char kPayoutPath[] = "/payout";        // POST: a gem payout request (a form)
inline constexpr char kAnalyticsPath[] = "/analytics";  // POST: a batch of analytics events (JSON)
// The game's store page sits under the same base but is opened in a
// browser; clicker-ops does not serve it.
inline constexpr char kStorePagePath[] = "/store";

// The IP lookup's three answer shapes, those of the public services the
// game also knows: /ip/1 {country_name, ip}, /ip/2 {country, query},
// /ip/3 {country, ip}.
enum class IpShape { kCountryName = 1, kQuery = 2, kCountry = 3 };
inline constexpr std::array kIpShapes{IpShape::kCountryName, IpShape::kQuery, IpShape::kCountry};
std::string IpPath(IpShape shape);

// The two kinds of anonymous account and what a caller does with one.
enum class AccountKind { kBackend, kServices };
enum class AccountAction { kCreate, kSignIn, kDelete };
inline constexpr std::array kAccountKinds{AccountKind::kBackend, AccountKind::kServices};
inline constexpr std::array kAccountActions{AccountAction::kCreate, AccountAction::kSignIn, AccountAction::kDelete};
constexpr std::string_view ToString(AccountKind kind) {
  switch (kind) {
    case AccountKind::kBackend: return "backend";
    case AccountKind::kServices: return "services";
  }
  return {};
}
constexpr std::string_view ToString(AccountAction action) {
  switch (action) {
    case AccountAction::kCreate: return "create";
    case AccountAction::kSignIn: return "sign-in";
    case AccountAction::kDelete: return "delete";
  }
  return {};
}
constexpr std::optional<AccountKind> ParseAccountKind(std::string_view text) {
  for (AccountKind kind : kAccountKinds)
    if (ToString(kind) == text) return kind;
  return std::nullopt;
}
constexpr std::optional<AccountAction> ParseAccountAction(std::string_view text) {
  for (AccountAction action : kAccountActions)
    if (ToString(action) == text) return action;
  return std::nullopt;
}

// An account kind in code: the value, or its name as a literal, which is
// checked as it compiles (a misspelt name does not build).
struct AccountKindName {
  AccountKind kind;
  constexpr AccountKindName(AccountKind value) : kind(value) {}
  consteval AccountKindName(const char* name) : kind(ParseAccountKind(name).value()) {}
};
// "/backend/sign-in": what follows kAccountsPath (the game's accounts
// address may be set on its own).
std::string AccountSubpath(AccountKind kind, AccountAction action);
// "/accounts/backend/sign-in".
std::string AccountPath(AccountKind kind, AccountAction action);

}  // namespace clicker::protocol
