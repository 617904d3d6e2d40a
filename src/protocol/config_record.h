#pragma once
// The remote configuration's document: its keys and the fields of its rows,
// as clicker-ops checks them, the console edits them and the game reads them.
namespace clicker::protocol::config {

inline constexpr char kPromoCodes[] = "PromoCodeConfig";
inline constexpr char kCountryPricing[] = "CountryPriceConfig";
inline constexpr char kNewestVersion[] = "LatestAppVersionCode";

// A row of kPromoCodes.
inline constexpr char kName[] = "Name";
inline constexpr char kReward[] = "Reward";
inline constexpr char kType[] = "Type";
inline constexpr char kAds[] = "Ads";

// A row of kCountryPricing; the last row is kOtherCountries.
inline constexpr char kCountry[] = "Country";
inline constexpr char kMin[] = "Min";
inline constexpr char kMax[] = "Max";
inline constexpr char kToUsd[] = "ToUSD";
inline constexpr char kNeedWatch[] = "NeedWatch";
inline constexpr char kOtherCountries[] = "Other countries";

}  // namespace clicker::protocol::config
