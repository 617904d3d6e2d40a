// What a payout request's report says to pay, and the flags a request is
// stored with: read from its own report, and from the requests before it.
#include <gtest/gtest.h>

#include "ops/console/payout_review.h"
#include "ops/database.h"
#include "ops/payout_facts.h"
#include "ops/payouts.h"
#include "ops_fixture.h"
#include "text/texts.h"

namespace clicker::ops::testing {
namespace {

// The lines the facts come from, as the game's formats write them.
std::string Report(const std::string& usd, const std::string& revenue, const std::string& code,
                   const std::string& live_country = "Germany") {
  return texts::ReportLine1(10, usd, "EUR", "EUR") + texts::ReportLine2("1.2", "0.4") +
         texts::ReportLine3(revenue, revenue) + texts::ReportLine8(1, 200000000, "0.01", code, 250000000) +
         texts::ReportLine10(live_country, "Austria", "English", "1.0.0", 100) + texts::ReportLine11("Mira");
}

TEST(PayoutFacts, TheReportStatesGemsDollarsToTheCentCountryCodeAndRevenue) {
  const ReportFacts facts = ReadReportFacts(Report("0.099999994", "0.0057", "tester-7q2k", "United States"));
  EXPECT_EQ(facts.gems, 10);
  EXPECT_EQ(facts.amount_usd, "0.10");
  EXPECT_EQ(facts.country, "United States");
  EXPECT_EQ(facts.code, "tester-7q2k");
  ASSERT_TRUE(facts.revenue);
  EXPECT_DOUBLE_EQ(*facts.revenue, 0.0057);
  // Without a live lookup the stored country; a report of other lines states nothing.
  EXPECT_EQ(ReadReportFacts(Report("2.5", "1", "", "")).country, "Austria");
  const ReportFacts none = ReadReportFacts("Player: Mira\nGems: 10\n");
  EXPECT_FALSE(none.gems);
  EXPECT_EQ(none.amount_usd, "");
  EXPECT_EQ(none.country, "");
  EXPECT_FALSE(none.revenue);
  for (const auto& [given, cents] : std::vector<std::pair<std::string, std::string>>{{"0.099999994", "0.10"},
                                                                                     {"2.5", "2.50"},
                                                                                     {"0.15000001", "0.15"},
                                                                                     {"12", "12.00"},
                                                                                     {"", ""},
                                                                                     {"abc", ""},
                                                                                     {"-1", ""},
                                                                                     {"1e999", ""},
                                                                                     {"0.1x", ""}})
    EXPECT_EQ(Cents(given), cents) << given;
}

TEST(PayoutFacts, OwnFlagsComeFromTheCodeTheRevenueAndTheDecoding) {
  const std::set<std::string> waivers = {"tester-7q2k"};
  const FlagRules rules{0.25, 3};
  auto flags = [&](const std::string& report) { return OwnFlags(true, ReadReportFacts(report), waivers, rules); };
  const auto waiver = static_cast<uint32_t>(PayoutFlag::kWaiverCode);
  const auto low = static_cast<uint32_t>(PayoutFlag::kLowRevenue);
  EXPECT_EQ(flags(Report("0.10", "0.0057", "TESTER-7Q2K")), waiver | low);  // codes compare in any case
  EXPECT_EQ(flags(Report("0.10", "0.025", "welcome")), 0u);                 // a quarter of the amount is enough
  EXPECT_EQ(flags(Report("0.10", "0.0249", "")), low);
  EXPECT_EQ(flags("Player: Mira\n"), 0u);  // nothing stated, nothing to hold against it
  EXPECT_EQ(OwnFlags(false, {}, waivers, rules), static_cast<uint32_t>(PayoutFlag::kNotDecodable));
}

// The flags that compare requests land on every request they concern, and
// the console filters and counts by them.
TEST(PayoutFlags, BusyAddressesAndSharedDetailsAreFlaggedOnEveryRequestConcerned) {
  TempFolder folder;
  const fs::path database = folder.path() / "ops.db";
  PayoutStore store(database, FlagRules{0.25, 2});
  constexpr int64_t kDay = 86'400'000;
  const int64_t noon = 20'000 * kDay + kDay / 2;
  auto add = [&](const std::string& caller, int64_t at, const std::string& details) {
    StoredPayout payout;
    payout.received_ms = at;
    payout.caller = caller;
    payout.form = {"mira@example.org", "", "Bank transfer", details};
    payout.decodable = true;
    return store.Add(payout);
  };
  const int64_t a1 = add("198.51.100.7", noon, "DE01");
  const int64_t a2 = add("198.51.100.7", noon + 1000, "DE02");
  const int64_t next_day = add("198.51.100.7", noon + kDay, "DE03");  // another UTC day
  const int64_t a3 = add("198.51.100.7", noon + 2000, "DE04");        // the third that day
  const int64_t shared = add("203.0.113.9", noon, "DE01");            // a1's details, elsewhere

  console::PayoutReview review(database);
  auto flags_of = [&](int64_t id) { return review.Get(id)->payout.flags; };
  const auto busy = static_cast<uint32_t>(PayoutFlag::kBusyAddress);
  const auto details = static_cast<uint32_t>(PayoutFlag::kSharedDetails);
  EXPECT_EQ(flags_of(a1), busy | details);
  EXPECT_EQ(flags_of(a2), busy);
  EXPECT_EQ(flags_of(a3), busy);
  EXPECT_EQ(flags_of(next_day), 0u);
  EXPECT_EQ(flags_of(shared), details);

  console::PayoutFilter filter;
  filter.flag = PayoutFlag::kSharedDetails;
  const console::PayoutListPage page = review.List(filter, 0, 0, 50);
  ASSERT_EQ(page.rows.size(), 2u);
  EXPECT_EQ(page.rows[0].payout.id, shared);
  EXPECT_EQ(page.rows[1].payout.id, a1);
  EXPECT_EQ(page.matching, 2);
  const std::map<PayoutFlag, int64_t> counts = review.FlagCounts();
  EXPECT_EQ(counts.at(PayoutFlag::kBusyAddress), 3);
  EXPECT_EQ(counts.at(PayoutFlag::kSharedDetails), 2);
  EXPECT_EQ(counts.at(PayoutFlag::kWaiverCode), 0);
}

}  // namespace
}  // namespace clicker::ops::testing
