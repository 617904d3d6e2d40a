// Promo codes from the remote configuration: one per installation.
#include <string>
#include <vector>

#include "payout/payout_fixture.h"

namespace clicker::testing_payout {
namespace {

class PromoTest : public PayoutScreenTest {
 protected:
  // Types into the entry field and submits, without opening the panel first, so later calls in a
  // test also work after a redeemed code has closed it.
  void Enter(const std::string& text) {
    promo->promocodeEnter->SetText(text);
    promo->CheckCode();
  }
};

TEST_F(PromoTest, CodesMatchInAnyCaseAndTheMessagesRepeatTheTypedText) {
  Launch();
  config->PromoCode = {{"Spring", 5'000, "coin", ""}, {"Summer", 7'000, "coin", ""}};
  Set(texts::KeyCoins(), 100);
  promo->OpenCode();
  ASSERT_TRUE(promo->Code->activeSelf());

  Enter("sPRinG");
  // Grouped on screen as other numbers are; the log keeps the fixed text.
  EXPECT_EQ(Message(), "Code 'sPRinG' redeemed: +5,000 coins added!");
  EXPECT_TRUE(log.Contains("Code 'sPRinG' redeemed: +5000 coins added!"));
  // The reward is added to the 100 coins already there.
  EXPECT_EQ(Get(texts::KeyCoins()), 5'100);
  // Stored in lower case whatever was typed, while the messages quote the typed spelling.
  EXPECT_EQ(Text(texts::KeyPromoCodeUsed()), "spring");
  EXPECT_EQ(Get(texts::KeyPromoCodeReward()), 5'000);
  EXPECT_EQ(Get(texts::KeyPromoCodeRedeemed()), 1);
  EXPECT_EQ(Get(texts::KeyTesterMode()), 0);
  EXPECT_FALSE(promo->Code->activeSelf());
  EXPECT_EQ(promo->promocodeEnter->text(), "");

  // With one code already used, the three answers differ: the same code was used before, another
  // listed code meets the limit of one, and an unlisted code is reported as unknown. The limit
  // therefore does not hide a mistyped code.
  Enter("SPRING");
  EXPECT_EQ(Message(), "You have used 'SPRING' before.");
  EXPECT_EQ(Get(texts::KeyCoins()), 5'100);
  Enter("summer");
  EXPECT_EQ(Message(), texts::CodeOnlyOne());
  Enter("Autumn");
  EXPECT_EQ(Message(), "No code 'Autumn' is known.");
  EXPECT_EQ(Get(texts::KeyCoins()), 5'100);
  EXPECT_EQ(promo->promocodeEnter->text(), "");
}

// A code of another type never matches, wherever it stands in the list.
class OtherTypeTest : public PromoTest, public testing::WithParamInterface<size_t> {};

TEST_P(OtherTypeTest, IsNotFound) {
  Launch();
  std::vector<RemoteCode> codes{{"Spring", 5'000, "coin", ""}, {"Summer", 7'000, "coin", ""}};
  // Inserting at 0, 1 or 2 puts the entry before, between or after the two coin codes. It carries
  // the "no" of a waiver as well, so tester mode must stay off along with the coins.
  codes.insert(codes.begin() + static_cast<std::ptrdiff_t>(GetParam()), RemoteCode{"Winter", 9'000, "gems", "no"});
  config->PromoCode = codes;
  Enter("WINTER");
  EXPECT_EQ(Message(), "No code 'WINTER' is known.");
  EXPECT_EQ(Get(texts::KeyCoins()), 0);
  EXPECT_EQ(Get(texts::KeyPromoCodeRedeemed()), 0);
  EXPECT_EQ(Get(texts::KeyTesterMode()), 0);
}
INSTANTIATE_TEST_SUITE_P(Positions, OtherTypeTest, testing::Values(0u, 1u, 2u), [](const auto& info) {
  return std::string(info.param == 0 ? "First" : info.param == 1 ? "Middle" : "Last");
});

// Two separate causes give the same silence: nothing typed with a code on offer, then a real code
// with an empty list. The second also empties the entry field.
TEST_F(PromoTest, EmptyTextOrAnEmptyListShowNothing) {
  Launch();
  config->PromoCode = {{"Spring", 5'000, "coin", ""}};
  Enter("");
  EXPECT_EQ(Message(), "");
  config->PromoCode.clear();
  Enter("Spring");
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(promo->promocodeEnter->text(), "");
  EXPECT_EQ(Get(texts::KeyCoins()), 0);
}

TEST_F(PromoTest, TheWaiverCodeTurnsOnTesterMode) {
  Launch();
  // A reward of 0 keeps the coins out of the message; the next test has the same code with coins
  // and expects both parts.
  config->PromoCode = {{"Tester", 0, "coin", "no"}};
  Enter("tester");
  EXPECT_EQ(Get(texts::KeyTesterMode()), 1);
  EXPECT_EQ(Message(), "Code 'tester' redeemed: tester mode is on, buffs and payouts need no advertisements.");
}

TEST_F(PromoTest, AWaiverCodeWithCoinsSaysBoth) {
  Launch();
  config->PromoCode = {{"Tester", 12'000, "coin", "no"}};
  Enter("Tester");
  EXPECT_EQ(Get(texts::KeyTesterMode()), 1);
  EXPECT_EQ(Get(texts::KeyCoins()), 12'000);
  EXPECT_EQ(Message(),
            "Code 'Tester' redeemed: +12,000 coins added, and tester mode is on: buffs and payouts need no "
            "advertisements.");
}

TEST_F(PromoTest, OneCodePerInstallationThroughAPayoutClear) {
  Launch();
  config->PromoCode = {{"Spring", 5'000, "coin", ""}, {"Summer", 7'000, "coin", ""}};
  Enter("Spring");
  Qualify(200'000'000);
  promo->SetData_10();
  // Calls the clear directly, without a request or a post, after a size has been chosen. The coins
  // go, but the used code and the redeemed mark stay.
  promo->DataClear();
  Settle();
  ASSERT_EQ(Get(texts::KeyCoins()), 0);

  AttachScreen();
  // The scene was reloaded by the clear, and the limit still holds because it rests on the kept
  // keys.
  Enter("Summer");
  EXPECT_EQ(Message(), texts::CodeOnlyOne());
  EXPECT_EQ(Get(texts::KeyCoins()), 0);
  EXPECT_EQ(Text(texts::KeyPromoCodeUsed()), "spring");
  EXPECT_EQ(Get(texts::KeyPromoCodeRedeemed()), 1);
}

}  // namespace
}  // namespace clicker::testing_payout
