#pragma once
// What an operator pays and what looks wrong about a payout request, read
// when it is stored: the gems, the dollar amount and the country as the
// decoded report states them, and the flags that ask for a closer look.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace clicker::ops {

struct ConfigDocument;

// Read from the report's own lines; each empty (or absent) when its line
// is missing or does not read.
struct ReportFacts {
  std::optional<int64_t> gems;
  std::string amount_usd;         // two decimals, "0.10" for the game's "0.099999994"
  std::string country;            // the live lookup's, else the stored one
  std::string code;               // the promo code the player redeemed
  std::optional<double> revenue;  // lifetime advertisement revenue, dollars
};
ReportFacts ReadReportFacts(std::string_view report);

// A dollar amount as the game writes it, to cents; "" when it is no number.
std::string Cents(std::string_view amount);

// Each flag is a bit of the stored `flags` column and a row of payout_flags.
enum class PayoutFlag : uint32_t {
  kWaiverCode = 1,      // the redeemed code waives advertisements (tester mode)
  kLowRevenue = 2,      // revenue far below the amount asked
  kBusyAddress = 4,     // more requests from the caller's address that UTC day than allowed
  kNotDecodable = 8,    // the report does not decode
  kSharedDetails = 16,  // the same payment details came from another address
};
inline constexpr PayoutFlag kPayoutFlags[] = {PayoutFlag::kWaiverCode, PayoutFlag::kLowRevenue,
                                              PayoutFlag::kBusyAddress, PayoutFlag::kNotDecodable,
                                              PayoutFlag::kSharedDetails};
// The flag's name in a console address and its CSS class.
std::string_view FlagKey(PayoutFlag flag);
std::optional<PayoutFlag> ParseFlagKey(std::string_view key);
inline bool HasFlag(uint32_t flags, PayoutFlag flag) { return (flags & static_cast<uint32_t>(flag)) != 0; }

// The operator's thresholds (--flag-revenue-ratio, --flag-requests-per-day).
struct FlagRules {
  double revenue_ratio = 0.25;   // flagged when revenue < ratio x amount
  int64_t requests_per_day = 3;  // flagged past this many from one address
};

// The flags a request's own contents raise (the waiver code, revenue, a
// report that does not decode); those that compare it with other requests
// are the store's.
uint32_t OwnFlags(bool decodable, const ReportFacts& facts, const std::set<std::string>& waiver_codes,
                  const FlagRules& rules);

// The promo codes of the configuration that waive advertisements, in lower
// case (the game compares them so).
std::set<std::string> WaiverCodes(const ConfigDocument& config);

}  // namespace clicker::ops
