#pragma once
// Values clicker-ops stores and shows by name: a payout request's review
// status and where a configuration version came from.
#include <array>
#include <optional>
#include <string_view>

namespace clicker::protocol {

enum class PayoutStatus { kNew, kPaid, kRejected };
inline constexpr std::array kPayoutStatuses{PayoutStatus::kNew, PayoutStatus::kPaid, PayoutStatus::kRejected};
std::string_view ToString(PayoutStatus status);
std::optional<PayoutStatus> ParsePayoutStatus(std::string_view text);

// file: the operator's configuration file; console: saved in the console;
// restore: an older version put back in the console.
enum class ConfigVersionSource { kFile, kConsole, kRestore };
std::string_view ToString(ConfigVersionSource source);
std::optional<ConfigVersionSource> ParseConfigVersionSource(std::string_view text);

}  // namespace clicker::protocol
