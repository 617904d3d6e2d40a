#pragma once
// Names of the form and JSON fields the game and clicker-ops exchange, and
// the shape of an error answer.
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace clicker::protocol {

// Accounts: the form fields posted and the JSON answered.
namespace account {
inline constexpr char kId[] = "id";
inline constexpr char kSecret[] = "secret";
inline constexpr char kDisplayName[] = "display_name";
}  // namespace account

// The IP lookup's answer, in its three shapes (IpShape).
namespace ip {
inline constexpr char kIp[] = "ip";
inline constexpr char kQuery[] = "query";  // the address, in shape 2
inline constexpr char kCountry[] = "country";
inline constexpr char kCountryName[] = "country_name";  // the country, in shape 1
}  // namespace ip

// The gem payout request's form fields.
namespace payout {
inline constexpr char kEmail[] = "email";
inline constexpr char kReport[] = "report";
inline constexpr char kPaymentSystem[] = "payment_system";
inline constexpr char kPaymentDetails[] = "payment_details";
inline constexpr char kId[] = "id";  // of the stored request, in the answer
}  // namespace payout

// The analytics batch, its events and the answer.
namespace analytics {
inline constexpr char kPlayer[] = "player";  // a backend account's id
inline constexpr char kSecret[] = "secret";
inline constexpr char kEvents[] = "events";
inline constexpr char kEventId[] = "id";
inline constexpr char kEventTime[] = "t";  // UTC microseconds
inline constexpr char kEventName[] = "event";
inline constexpr char kEventParams[] = "params";
inline constexpr char kStored[] = "stored";
inline constexpr char kDuplicates[] = "duplicates";
// In a refusal: the index of the event refused.
inline constexpr char kRefusedEvent[] = "event";
}  // namespace analytics

// Every error answer is a JSON object with the message for a person in
// "error" (and for analytics perhaps the refused event's index).
inline constexpr char kErrorField[] = "error";
nlohmann::json ErrorBody(std::string_view message);
// The message of an error answer, if the body has one.
std::optional<std::string> ErrorMessage(const nlohmann::json& body);

}  // namespace clicker::protocol
