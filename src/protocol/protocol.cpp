/*
 * Converts protocol enums to the words used in paths and fields and back, and builds and reads the
 * JSON error answer. Parsing compares against ToString, and text or JSON that does not fit gives
 * nullopt instead of an exception.
 */
#include <nlohmann/json.hpp>

#include "protocol/config_record.h"
#include "protocol/fields.h"
#include "protocol/routes.h"
#include "protocol/values.h"

namespace clicker::protocol {
namespace {

// Parse by the ToString of each value, so the two never disagree.
template <typename Enum, std::size_t N>
std::optional<Enum> ParseOf(const std::array<Enum, N>& all, std::string_view text) {
  // The match is exact, so "Paid" is not "paid", and a value absent from the list cannot be
  // parsed.
  for (Enum value : all)
    if (ToString(value) == text) return value;
  return std::nullopt;
}

}  // namespace

std::string_view ToString(Method method) { return method == Method::kGet ? "GET" : "POST"; }

// The enum's number is part of the path: value 2 gives "/ip/2", so renumbering changes the route.
std::string IpPath(IpShape shape) { return "/ip/" + std::to_string(static_cast<int>(shape)); }

std::string AccountSubpath(AccountKind kind, AccountAction action) {
  std::string path = "/";
  path += ToString(kind);
  path += '/';
  path += ToString(action);
  return path;
}

std::string AccountPath(AccountKind kind, AccountAction action) { return kAccountsPath + AccountSubpath(kind, action); }

nlohmann::json ErrorBody(std::string_view message) { return nlohmann::json{{kErrorField, message}}; }

std::optional<std::string> ErrorMessage(const nlohmann::json& body) {
  if (!body.is_object()) return std::nullopt;
  auto said = body.find(kErrorField);
  // get would throw on a value that is not a string.
  if (said == body.end() || !said->is_string()) return std::nullopt;
  return said->get<std::string>();
}

std::string_view ToString(PayoutStatus status) {
  switch (status) {
    case PayoutStatus::kNew: return "new";
    case PayoutStatus::kPaid: return "paid";
    case PayoutStatus::kRejected: return "rejected";
  }
  // Reached only by a number that matches no enumerator.
  return {};
}

std::optional<PayoutStatus> ParsePayoutStatus(std::string_view text) { return ParseOf(kPayoutStatuses, text); }

std::string_view ToString(ConfigVersionSource source) {
  switch (source) {
    case ConfigVersionSource::kFile: return "file";
    case ConfigVersionSource::kConsole: return "console";
    case ConfigVersionSource::kRestore: return "restore";
  }
  return {};
}

std::optional<ConfigVersionSource> ParseConfigVersionSource(std::string_view text) {
  // A new source must be added here as well as in ToString, or its text will not parse back.
  constexpr std::array all{ConfigVersionSource::kFile, ConfigVersionSource::kConsole, ConfigVersionSource::kRestore};
  return ParseOf(all, text);
}

}  // namespace clicker::protocol
