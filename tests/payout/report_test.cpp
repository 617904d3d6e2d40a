// The statistics report a payout request carries.
#include <string>

#include "payout/payout_fixture.h"
#include "text/text_table.h"

namespace clicker::testing_payout {
namespace {

class ReportTest : public PayoutScreenTest {
 protected:
  // Called after Launch: the values a launch writes are set over.
  void Price(float to_usd) {
    config->PromoCountry = {{"Germany", 1, 100, to_usd, 7}};
    promo->FindCurrentPrice();
  }
};

TEST_F(ReportTest, EveryLineCarriesItsValuesInOrder) {
  Launch();
  Price(0.25f);
  store.SetString(texts::KeyFirstCurrencyCode(), "EUR");
  store.SetString(texts::KeyCurrentCurrencyCode(), "CHF");
  store.SetFloat(texts::KeyAdRevenueLifetime(), 1.25f);
  store.SetFloat(texts::KeyAdRevenueTotal(), 0.5f);
  Set(texts::KeyAdWatchedPlusGold(0), 3);
  Set(texts::KeyAdWatchedMinusHealth(11), 4);
  Set(texts::KeyAdRequestsPlusGold(0), 5);
  Set(texts::KeyAdRequestsPlusDamage(3), 6);
  Set(texts::KeyBannerLoadCount(), 57);
  Set(texts::KeyLaunchCount(), 48);
  Set(texts::KeyLaunchCountSinceClear(), 12);
  Set(texts::KeyTimePlayedTotal(), 187'342);
  Set(texts::KeyTimePlayed(), 40'511);
  store.SetString(texts::KeyPromoCodeUsed(), "spring");
  Set(texts::KeyPromoCodeReward(), 50'000);
  Set(texts::KeyCoins(), 231'884'003);
  store.SetString(texts::KeyCurrentCountry(), "Austria");
  store.SetString(texts::KeyPlayerName(), "Player_123456");
  store.SetString(texts::KeyCurrentIp(), "198.51.100.2");
  store.SetString(texts::KeyFirstLaunchDate(), "2026-01-02 03:04:05");
  store.SetString(texts::KeyLastPayoutDate(), "2026-02-01 10:00:00");
  store.SetString(texts::KeyPreviousPayoutDate(), "2026-01-15 09:30:00");
  Set(texts::KeyLevelClicks(0), 3'000);
  Set(texts::KeyLevelClicks(10), 7'110);
  Set(texts::KeyLevelClicks(1), 999);  // an enemy level's taps are not reported

  promo->SetData_10();
  const std::string report = promo->GetData();

  EXPECT_EQ(report,
            "10 gems $2.5 EUR/CHF\n"
            "Net gain: -8.75 / -9.5\n"
            "Revenue: 1.2500 / 0.5000\n"
            "Ad pay: 1.2500 / 0.5000 for 7\n"
            "Ad 11/7 banner 57\n"
            "Runs 48/12 time 187342/40511s 52.04/11.25 h\n"
            "Req #1 200000000 @0.25 code spring 50000\n"
            "Coins 231884003->31884003\n"
            "At Germany/Austria lang pt v1.4.2 (15)\n"
            "Name Player_123456\n"
            "IP: 203.0.113.7 / 198.51.100.2\n"
            "Dates: 2026-01-02 03:04:05, 2026-02-01 10:00:00, 2026-01-15 09:30:00\n"
            "Notes |\n"
            "Lair 1 0 0 0 0 0 0\n  and 0 0 0 0\n"
            "Lair 3 0 0 0 0 0 0\n  and 0 0 0 0\n"
            "Lair 5 0 0 0 0 0 0\n  and 0 0 0 0\n"
            "Lair 7 0 0 0 0 0 0\n  and 0 0 0 0\n"
            "Lair 9 0 0 0 0 0 0\n  and 0 0 0 0\n"
            "Lair 11 0 0 0 0 0 0\n  and 0 0 0 0.\n"
            "Level 0, taps: 3000\n"
            "Level 2, taps: 0\n"
            "Level 4, taps: 0\n"
            "Level 6, taps: 0\n"
            "Level 8, taps: 0\n"
            "Level 10, taps: 7110\n");
  EXPECT_EQ(promo->GetTotalAds(), 7);
  EXPECT_EQ(promo->GetTotalAdsClick(), 11);
  EXPECT_EQ(promo->GetTotalClicked(), 10'110);
}

TEST_F(ReportTest, TwoReportsForOneRequestRaiseBothGemTotalsBy20AndTheSecondsLine2Is10Lower) {
  Launch();
  Price(0.25f);
  store.SetFloat(texts::KeyAdRevenueLifetime(), 3.5f);
  store.SetFloat(texts::KeyAdRevenueTotal(), 2.0f);
  promo->SetData_10();

  const std::string first = promo->GetData();
  const std::string second = promo->GetData();

  EXPECT_EQ(store.GetFloat(texts::KeyPayoutGemsLifetime(), 0), 20.0f);
  EXPECT_EQ(store.GetFloat(texts::KeyPayoutGemsSession(), 0), 20.0f);
  EXPECT_EQ(ReportLine(first, 2), "Net gain: -6.5 / -8");
  EXPECT_EQ(ReportLine(second, 2), "Net gain: -16.5 / -18");
}

TEST_F(ReportTest, AFreshInstallsFirstRequest) {
  Launch();
  Price(0.25f);
  promo->SetData_10();
  const std::string report = promo->GetData();

  EXPECT_EQ(ReportLine(report, 2), "Net gain: -10 / -10");
  // The first request; no promo code: an empty name and a 0 reward.
  EXPECT_EQ(ReportLine(report, 8), "Req #1 200000000 @0.25 code  0");
  // Only the first launch's date: no request came before.
  EXPECT_EQ(ReportLine(report, 13), "Dates: " + Text(texts::KeyFirstLaunchDate()) + ", , ");
  EXPECT_EQ(Text(texts::KeyFirstLaunchDate()), "2026-03-01 00:00:00");
  EXPECT_EQ(ReportLine(report, 7), "Runs 1/1 time 0/0s 0.00/0.00 h");
  // The tallies nothing writes.
  for (int line = 16; line <= 27; line += 2) {
    EXPECT_EQ(ReportLine(report, line), "Lair " + std::to_string(line - 15) + " 0 0 0 0 0 0") << line;
    EXPECT_EQ(ReportLine(report, line + 1), line == 26 ? "  and 0 0 0 0." : "  and 0 0 0 0") << line + 1;
  }
}

// The report's texts keep the lengths the operators' tools were made for
// (a format counted as stored, with positional placeholders).
TEST(ReportTexts, HaveTheirByteLengths) {
  const std::pair<TextId, size_t> lengths[] = {
      {TextId::ReportLine1, 24},
      {TextId::ReportLine2, 20},
      {TextId::ReportLine3, 19},
      {TextId::ReportLine4, 28},
      {TextId::ReportLine6, 28},
      {TextId::ReportLine7, 45},
      {TextId::ReportLine8, 37},
      {TextId::ReportLine9, 19},
      {TextId::ReportLine10, 33},
      {TextId::ReportLine11, 9},
      {TextId::ReportLine12, 14},
      {TextId::ReportLine13, 21},
      {TextId::ReportLine14, 14},
      {TextId::ReportTallyLine1A, 43},
      {TextId::ReportTallyLine1B, 30},
      {TextId::ReportTallyLine5A, 43},
      {TextId::ReportTallyLine5B, 30},
      {TextId::ReportTallyLine6A, 44},
      {TextId::ReportTallyLine6B, 31},
      {TextId::ReportClicksLine0, 21},
      {TextId::ReportClicksLine8, 21},
      {TextId::ReportClicksLine10, 22},
      {TextId::RevenueFormat, 2},
      {TextId::HoursFormat, 4},
      {TextId::PayInvalidEmail, 33},
      {TextId::PayChooseSystem, 43},
      {TextId::PayInvalidDetails, 43},
      {TextId::PaySaved, 10},
      {TextId::PayFillDetails, 37},
      {TextId::PayNoInternet, 45},
      {TextId::PayMoreAds, 55},
      {TextId::PayFailed, 18},
      {TextId::PayAccepted, 73},
      {TextId::PayDone, 4},
      {TextId::PayPosted, 24 + 3 + 16 + 3},
      {TextId::CodeNotFound, 23},
      {TextId::CodeAlreadyUsed, 27},
      {TextId::CodeRedeemed, 40},
      {TextId::CodeOnlyOne, 49},
      {TextId::PaySystemPlaceholder, 4},
      {TextId::PromoPayoutType, 4},
      {TextId::PromoWaiver, 2},
      {TextId::DateFormat, 19},
  };
  for (const auto& [id, bytes] : lengths)
    EXPECT_EQ(TextTable::Text(id).size(), bytes) << '"' << TextTable::Text(id) << '"';
}

}  // namespace
}  // namespace clicker::testing_payout
