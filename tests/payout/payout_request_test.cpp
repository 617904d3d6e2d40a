// The payout request: who may ask, the details, the checks, the POST and
// the payout clear.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <string>

#include "core/payout_hooks.h"
#include "engine/ui/canvas.h"
#include "ops/payouts.h"
#include "ops/server.h"
#include "payout/payout_fixture.h"
#include "payout/report_cipher.h"
#include "ui/offer.h"
#include "ui/sys_notification.h"

namespace clicker::testing_payout {
namespace {

// An address nothing listens on: a port the kernel handed out and took back.
std::string ClosedUrl(const std::string& path) {
  // The socket is bound but never set to listen, and it is closed before the URL is used, so a
  // connection to that port is refused.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // Value initialisation leaves sin_port at zero, which asks bind for any free port; getsockname
  // then fills in the port that was given.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // getsockname reads this as the room available and writes the used length back, so it has to
  // hold the full size beforehand.
  socklen_t size = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  ::close(fd);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + path;
}

// Reads the twelve stored enemy ids as one array, so two moments can be compared with a single
// expectation. A slot with no stored id reads as -1.
std::array<int, 12> Roster(const Store& store) {
  std::array<int, 12> ids{};
  for (int slot = 0; slot < 12; ++slot) ids[static_cast<size_t>(slot)] = store.GetInt(texts::KeyEnemyId(slot), -1);
  return ids;
}

// ---- Who may ask

struct ButtonCase {
  const char* name;
  int level;
  // Stored health of the enemy on level 11; zero means it has fallen, and any payout button needs
  // that as well as the level.
  int health11;
  int coins;
  bool before;  // every gem button's state before the check
  // In the order 10, 15 and 20 gems.
  std::array<bool, 3> after;
  bool shown;  // DolObj and the details button
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const ButtonCase& c, std::ostream* os) { *os << c.name; }

class ButtonTest : public PayoutScreenTest, public testing::WithParamInterface<ButtonCase> {};

// Writes the level, the health and the coins straight into the store after the launch and calls
// the check by hand, so the outcome does not hang on the timer that also runs it.
TEST_P(ButtonTest, CheckButtonEnablesWhatTheCoinsPay) {
  const ButtonCase& c = GetParam();
  Launch();
  Set(texts::KeyCurrentLevel(), c.level);
  Set(texts::KeyEnemyHealth(11), c.health11);
  Set(texts::KeyCoins(), c.coins);
  // The start state is forced on all three buttons, because a button that merely kept its initial
  // state could otherwise pass for one the check had set.
  for (Button* b : {promo->BtnGems_10, promo->BtnGems_15, promo->BtnGems_20}) b->interactable = c.before;

  promo->CheckButton();

  EXPECT_EQ(promo->BtnGems_10->interactable, c.after[0]);
  EXPECT_EQ(promo->BtnGems_15->interactable, c.after[1]);
  EXPECT_EQ(promo->BtnGems_20->interactable, c.after[2]);
  EXPECT_EQ(promo->BtnDetails->activeSelf(), c.shown);
  for (GameObject* o : promo->DolObj) EXPECT_EQ(o->activeSelf(), c.shown);
}

// The prices are 200, 350 and 500 million coins, and a balance equal to the price is enough:
// 499'999'999 enables the 10 and 15 gem buttons and leaves 20 locked, one coin more enables it
// too. The last two rows cover a player who does not qualify. One starts enabled and would expose
// a check that locks; the other starts disabled, with coins for every size, and would expose a
// check that unlocks.
const ButtonCase kButtonCases[] = {
    {"OneCoinShortOfTheSmallest", 11, 0, 199'999'999, false, {false, false, false}, false},
    {"TheSmallestPrice", 11, 0, 200'000'000, false, {true, false, false}, true},
    {"TheMiddlePrice", 11, 0, 350'000'000, false, {true, true, false}, true},
    {"OneCoinShortOfTheLargest", 11, 0, 499'999'999, false, {true, true, false}, true},
    {"TheLargestPrice", 11, 0, 500'000'000, false, {true, true, true}, true},
    {"TooFewCoinsLockEveryButton", 11, 0, 100, true, {false, false, false}, false},
    {"BelowTheLastLevelNothingChanges", 10, 0, 500'000'000, true, {true, true, true}, false},
    {"WhileTheLastEnemyLivesNothingChanges", 11, 1, 500'000'000, false, {false, false, false}, false},
};
// The generator makes the case name part of the test name, so names must be unique and hold
// nothing but letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Thresholds, ButtonTest, testing::ValuesIn(kButtonCases),
                         [](const testing::TestParamInfo<ButtonCase>& info) { return std::string(info.param.name); });

TEST_F(PayoutScreenTest, TheButtonsAreCheckedEverySevenSecondsAndWhenTheLastEnemyFalls) {
  Launch();
  // A lookup by the PayoutAvailability type has to find the very object whose buttons are watched
  // below.
  EXPECT_EQ(engine->FindObjectOfType<PayoutAvailability>(), promo);
  Qualify(200'000'000);
  // The timer runs from the launch: 6.9 seconds stop just short of the seven-second check, and the
  // next 0.2 carry the clock past it to 7.1.
  engine->Advance(6.9, 0.02);
  EXPECT_FALSE(promo->BtnGems_10->interactable);
  engine->Advance(0.2, 0.02);
  EXPECT_TRUE(promo->BtnGems_10->interactable);

  // The enemy of level 11 falls to its next hit: the check does not wait for the timer.
  Set(texts::KeyEnemyHealth(11), 1);
  // A second launch starts with a locked button and a fresh timer. The enemy still has one health
  // point, so the player does not qualify yet.
  Launch();
  ASSERT_FALSE(promo->BtnGems_10->interactable);
  // At 1.5 seconds the seven-second check is still far off, so a button enabled here was enabled
  // by the enemy's fall.
  engine->Advance(1.5, 0.02);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(11)), 0);
  EXPECT_TRUE(promo->BtnGems_10->interactable);
}

// ---- The details

struct DetailsCase {
  const char* name;
  std::string email;
  // Index into PaySystems(); 0 is the entry that counts as no choice.
  int system;
  std::string details;
  // Also decides the rest of the expectations: PaySaved means stored and closed, any other message
  // means nothing stored and the panel still open.
  TextId message;
};

void PrintTo(const DetailsCase& c, std::ostream* os) { *os << c.name; }

class SaveDetailsTest : public PayoutScreenTest, public testing::WithParamInterface<DetailsCase> {};

// Fills the panel as a player would, saves, and then looks at the message, the panel and the
// store. The keys start out unset, so after a refusal they must still read as empty text and index
// 0; a partial save would show there.
TEST_P(SaveDetailsTest, SavePChecksInOrder) {
  const DetailsCase& c = GetParam();
  Launch();
  promo->OpenDetails();
  ASSERT_TRUE(promo->Details->activeSelf());
  promo->tEmail->SetText(c.email);
  promo->tPaySystem->SetValue(c.system);
  promo->tPayment->SetText(c.details);

  promo->SaveP();

  EXPECT_EQ(Message(), TextTable::Text(c.message));
  const bool saved = c.message == TextId::PaySaved;
  EXPECT_EQ(promo->Details->activeSelf(), !saved);
  EXPECT_EQ(Text(texts::KeyPayEmail()), saved ? c.email : "");
  EXPECT_EQ(Text(texts::KeyPaySystemName()), saved ? PaySystems()[static_cast<size_t>(c.system)] : "");
  EXPECT_EQ(Get(texts::KeyPaySystemIndex()), saved ? c.system : 0);
  EXPECT_EQ(Text(texts::KeyPayDetails()), saved ? c.details : "");
  if (!saved) return;
  // Opened again, the panel shows what was saved.
  promo->tEmail->SetText("x");
  // The e-mail and the choice are overwritten first, so finding the right values after OpenDetails
  // proves that they were read from the store and were not just left in the fields.
  promo->tPaySystem->SetValue(0);
  promo->OpenDetails();
  EXPECT_EQ(promo->tEmail->text(), c.email);
  EXPECT_EQ(promo->tPaySystem->value(), c.system);
  EXPECT_EQ(promo->tPayment->text(), c.details);
}

const DetailsCase kDetailsCases[] = {
    {"EmailWithoutAtSign", "ana.example.org", 1, "DE89 3704", TextId::PayInvalidEmail},
    {"EmailWithoutDot", "ana@example", 1, "DE89 3704", TextId::PayInvalidEmail},
    {"EmailOfFourCharacters", "a@b.", 1, "DE89 3704", TextId::PayInvalidEmail},
    {"NoPaymentSystemChosen", "ana@example.org", 0, "DE89 3704", TextId::PayChooseSystem},
    {"DetailsOfFourCharacters", "ana@example.org", 2, "1234", TextId::PayInvalidDetails},
    {"AllValid", "ana@example.org", 2, "12345", TextId::PaySaved},
    {"FiveCharacterEmailIsEnough", "a@b.c", 1, "DE89 3704", TextId::PaySaved},
};
INSTANTIATE_TEST_SUITE_P(Details, SaveDetailsTest, testing::ValuesIn(kDetailsCases),
                         [](const testing::TestParamInfo<DetailsCase>& info) { return std::string(info.param.name); });

// The two checks differ in strictness: a request accepts stored details that SaveP would turn
// down. SaveDetails puts them in the store without going through SaveP, which is the only way this
// test can have a four-character e-mail and two-character payment details on record.
TEST_F(PayoutScreenTest, AFourCharacterEmailPassesTheRequestsCheckButNotSaveP) {
  Launch();
  Qualify(200'000'000);
  Watched(7);
  SaveDetails("a@b.", 1, "12");
  promo->SetData_10();
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(FormCount(), 1u);

  // The accepted request has reloaded the scene, so a new launch comes before the panel is used
  // again. The stored e-mail has survived the clear and is refused once SaveP sees it.
  Launch();
  promo->OpenDetails();
  EXPECT_EQ(promo->tEmail->text(), "a@b.");
  promo->SaveP();
  EXPECT_EQ(Message(), texts::PayInvalidEmail());
}

// ---- The advertisement check

TEST_F(PayoutScreenTest, EachSizeNeedsItsShareOfNeedWatch) {
  // The need grows with the size, in tenths of NeedWatch, and a fraction is dropped: 15 gems at 7
  // would be 10.5 and become 10, 20 gems become 14.
  EXPECT_EQ(PromoCode::NeedFor(10, 7), 7);
  EXPECT_EQ(PromoCode::NeedFor(15, 7), 10);
  EXPECT_EQ(PromoCode::NeedFor(20, 7), 14);

  Launch();  // Germany's row: NeedWatch 7
  Qualify(500'000'000);
  SaveDetails();
  // Thirteen is one short of the 14 that 20 gems need, so the message asks for 1 more, yet it
  // covers the 10 for 15 gems.
  Watched(13);
  promo->SetData_20();
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(Message(), texts::PayMoreAds("1"));
  promo->SetData_15();
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(Message(), texts::PayAccepted());
  // One form for two requests: the refused one sent nothing and took nothing that the second one
  // needed.
  EXPECT_EQ(FormCount(), 1u);
}

TEST_F(PayoutScreenTest, ARedeemedWaiverCodeLetsEverySizeThroughWithoutAdvertisements) {
  Launch();
  // The two codes have the same reward and type. They differ in name and in the last field, where
  // "no" marks a code that waives the advertisements.
  config->PromoCode = {{"Plain", 10, "coin", ""}, {"Tester", 10, "coin", "no"}};
  Qualify(500'000'000);
  SaveDetails();
  // The used code is stored in lower case while the list spells it "Plain". No advertisement was
  // watched, so without a waiver the full 14 are missing.
  store.SetString(texts::KeyPromoCodeUsed(), "plain");
  promo->SetData_20();
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(Message(), texts::PayMoreAds("14"));
  EXPECT_EQ(FormCount(), 0u);

  // Nothing but the stored code changes before the same request is repeated, so the waiver alone
  // explains the acceptance.
  store.SetString(texts::KeyPromoCodeUsed(), "tester");
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(Message(), texts::PayAccepted());
  EXPECT_EQ(FormCount(), 1u);
}

// ---- Posting

TEST_F(PayoutScreenTest, AFailedPostStillMovesTheDatesAndTheNextReportShowsThem) {
  payout_status = 500;
  Launch();
  Qualify(200'000'000);
  Watched(7);
  SaveDetails();
  // An earlier payout date is planted so that the shift can be seen: the last date moves to the
  // previous one, and the current time becomes the last.
  store.SetString(texts::KeyLastPayoutDate(), "2026-02-01 10:00:00");
  promo->SetData_10();
  promo->BtnBuyGems();
  Settle();

  EXPECT_EQ(Message(), texts::PayFailed());
  EXPECT_EQ(Text(texts::KeyPreviousPayoutDate()), "2026-02-01 10:00:00");
  EXPECT_EQ(Text(texts::KeyLastPayoutDate()), "2026-03-01 00:00:00");
  // The gem totals count the request although the endpoint answered 500, while the coins and the
  // advertisement counters stay. The player can therefore ask again without earning anything anew,
  // as the second half does.
  EXPECT_EQ(store.GetFloat(texts::KeyPayoutGemsLifetime(), 0), 10.0f);
  EXPECT_EQ(store.GetFloat(texts::KeyPayoutGemsSession(), 0), 10.0f);
  EXPECT_EQ(Get(texts::KeyCoins()), 200'000'000);
  EXPECT_EQ(Get(texts::KeyAdWatchedPlusGold(0)), 1);
  EXPECT_TRUE(log.Contains("500"));

  // One day in microseconds, 86'400 seconds times a million, which turns 2026-03-01 into
  // 2026-03-02.
  clock.Advance(86'400'000'000);
  // The size is not chosen again; the screen still holds the 10 gems from the first request.
  promo->BtnBuyGems();
  Settle();
  ASSERT_EQ(FormCount(), 2u);
  const payout::DecryptedReport second = payout::DecryptReport(LastForm()[1].second, promo->Password);
  ASSERT_TRUE(second.ok()) << second.error;
  // The report is written before the dates shift again. It still shows 2026-03-01 as the last and
  // 2026-02-01 as the previous date, while the store has moved on to 2026-03-02 and 2026-03-01 by
  // the time the request is over.
  EXPECT_EQ(ReportLine(second.text, 13), "Dates: 2026-03-01 00:00:00, 2026-03-01 00:00:00, 2026-02-01 10:00:00");
  EXPECT_EQ(Text(texts::KeyLastPayoutDate()), "2026-03-02 00:00:00");
  EXPECT_EQ(Text(texts::KeyPreviousPayoutDate()), "2026-03-01 00:00:00");
}

// Follows one accepted request from the click to the restarted scene: message, form, cleared keys,
// kept keys, flush and new launch. The keys checked for clearing are given values beforehand,
// since a zero that was there from the start would prove nothing.
TEST_F(PayoutScreenTest, AnAcceptedRequestPaysClearsThePlayAndRestartsTheGameScene) {
  Launch();
  config->PromoCode = {{"Spring", 5'000, "coin", ""}};
  store.SetString(texts::KeyPromoCodeUsed(), "spring");
  Set(texts::KeyPromoCodeRedeemed(), 1);
  Qualify(350'000'000);
  // Ten advertisements are exactly the need for 15 gems at NeedWatch 7, and 350 million coins are
  // exactly its price.
  Watched(10);
  SaveDetails("ana@example.org", 2, "ana.wallet.77");
  for (int level : {0, 2, 10}) Set(texts::KeyLevelClicks(level), 40 + level);
  Set(texts::KeyAdRequestsMinusSec(4), 9);
  Set(texts::KeyEnemyHealth(3), 17);
  Set(texts::KeyInterstitialCount(), 3);
  Set(texts::KeyBannerLoadCount(), 4);
  Set(texts::KeyTimePlayed(), 100);
  Set(texts::KeyTimePlayedTotal(), 900);
  store.SetFloat(texts::KeyAdRevenueTotal(), 2.5f);
  // The launch count, the name and the roster are copied before the click, because the clear and
  // the restart change what the store holds.
  const int launches = Get(texts::KeyLaunchCount());
  const std::string name = Text(texts::KeyPlayerName());
  const std::array<int, 12> roster = Roster(store);

  Set(texts::KeyOfferArmed(), 1);  // the reloaded scene would offer "no ads"

  // The button has to be enabled before it can be clicked. The click goes through the button's own
  // handler, where other tests call SetData and BtnBuyGems directly.
  promo->CheckButton();
  ASSERT_TRUE(promo->BtnGems_15->Click());
  Settle();

  EXPECT_EQ(Message(), texts::PayAccepted());
  // The confirmation stays up over the reloaded scene, and the offer window waits for it.
  SysNotification* notice = SysNotification::Instance;
  ASSERT_TRUE(notice && notice->Showing());
  // Roots later in the draw order are painted on top, so the last one is what the player sees.
  EXPECT_EQ(RootsInDrawOrder(*engine).back(), &notice->gameObject()) << "drawn over the new game scene";
  GameObject* offer_window = built->menu.offer->MainPane;
  Settle();
  EXPECT_FALSE(offer_window->activeSelf());
  notice->DisableUI();
  // Closing the message and opening the window that waited for it may take several frames, so
  // forty are run before either is checked.
  for (int i = 0; i < 40; ++i) Frame();
  EXPECT_FALSE(notice->Showing());
  EXPECT_TRUE(offer_window->activeSelf()) << "once the message is closed";
  // The form, its four fields in order; the report reads back.
  ASSERT_EQ(FormCount(), 1u);
  const Form form = LastForm();
  ASSERT_EQ(form.size(), 4u);
  EXPECT_EQ(form[0], (std::pair<std::string, std::string>{"email", "ana@example.org"}));
  EXPECT_EQ(form[1].first, "report");
  EXPECT_EQ(form[2], (std::pair<std::string, std::string>{"payment_system", PaySystems()[2]}));
  EXPECT_EQ(form[3], (std::pair<std::string, std::string>{"payment_details", "ana.wallet.77"}));
  const payout::DecryptedReport report = payout::DecryptReport(form[1].second, DefaultReportPassword());
  ASSERT_TRUE(report.ok()) << report.error;
  EXPECT_EQ(ReportLine(report.text, 1), "15 gems $2.25 /");
  // The report names the balance before and after the price is taken: 350'000'000 less the
  // 350'000'000 for 15 gems. It is written before the clear, so the 0 is computed and not read
  // back.
  EXPECT_EQ(ReportLine(report.text, 9), "Coins 350000000->0");
  EXPECT_EQ(ReportLine(report.text, 11), "Name " + name);

  // The clear.
  EXPECT_EQ(Get(texts::KeyCoins()), 0);
  EXPECT_EQ(Get(texts::KeyCurrentLevel()), 0);
  EXPECT_EQ(Get(texts::KeyPayoutsSent()), 1);
  // Health returns to the full value of each level and not to zero, which would count as a fallen
  // enemy; level 3 goes from the planted 17 back to 500'000.
  EXPECT_EQ(Get(texts::KeyEnemyHealth(3)), 500'000);
  EXPECT_EQ(Get(texts::KeyEnemyHealth(11)), 3'000'000);
  for (int level = 0; level < 12; ++level) {
    EXPECT_EQ(Get(texts::KeyAdWatchedPlusGold(level)) + Get(texts::KeyAdWatchedPlusDamage(level)), 0) << level;
    EXPECT_EQ(Get(texts::KeyAdRequestsMinusSec(level)), 0) << level;
    EXPECT_EQ(Get(texts::KeyLevelClicks(level)), 0) << level;
  }
  // The list holds the key functions themselves, and each is called inside the loop for the key
  // and again for the failure text.
  for (texts::PlainText key : {texts::KeyInterstitialCount, texts::KeyBannerLoadCount, texts::KeyTimePlayed})
    EXPECT_EQ(Get(key()), 0) << key();
  // The rosters are compared as a whole, so a single changed slot among the twelve is enough to
  // pass.
  EXPECT_NE(Roster(store), roster);
  // Kept.
  EXPECT_EQ(Get(texts::KeyTimePlayedTotal()), 900);
  EXPECT_EQ(store.GetFloat(texts::KeyAdRevenueTotal(), 0), 2.5f);
  EXPECT_EQ(store.GetFloat(texts::KeyPayoutGemsLifetime(), 0), 15.0f);
  // The used code outlives the clear, which is what keeps a player from redeeming another one
  // after a payout.
  EXPECT_EQ(Text(texts::KeyPromoCodeUsed()), "spring");
  EXPECT_EQ(Text(texts::KeyPayEmail()), "ana@example.org");
  EXPECT_EQ(Text(texts::KeyLastPayoutDate()), "2026-03-01 00:00:00");
  // Flushed with the clear, before the scene came back.
  ASSERT_FALSE(store.flushed.empty());
  // The last flushed snapshot must hold both the emptied balance and the new roster. Its first
  // enemy must equal the stored one, so a restart from disk would meet the same enemies.
  EXPECT_EQ(std::get<int32_t>(store.flushed.back().at(texts::KeyCoins())), 0);
  EXPECT_EQ(std::get<int32_t>(store.flushed.back().at(texts::KeyEnemyId(0))), Roster(store)[0]);
  // The game scene started again: a new launch since the clear, with a payout screen of its own.
  EXPECT_EQ(Get(texts::KeyLaunchCountSinceClear()), 1);
  EXPECT_EQ(Get(texts::KeyLaunchCount()), launches + 1);
  EXPECT_EQ(PromoCode::Instance.get(), built->gem.promoCode);

  // The player no longer qualifies: a check changes no button.
  AttachScreen();
  // One button is set on and one off, so a check that locked or unlocked anything would be caught
  // either way.
  promo->BtnGems_10->interactable = true;
  promo->BtnGems_15->interactable = false;
  promo->CheckButton();
  EXPECT_TRUE(promo->BtnGems_10->interactable);
  EXPECT_FALSE(promo->BtnGems_15->interactable);
}

// ---- Every outcome of a request

class OutcomeTest;
// The case and the fixture need each other: arrange takes an OutcomeTest, and OutcomeTest is
// parameterised by OutcomeCase. The forward declaration above breaks the circle, as a reference
// parameter does not need the complete class.
struct OutcomeCase {
  const char* name;
  std::function<void(OutcomeTest&)> arrange;  // on a qualified player with saved details
  std::string message;                        // "" for none
  size_t forms;                               // received by the endpoint
  bool dated;                                 // LastPayoutDate written
  int coins;                                  // after
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// The arrange functions in the table are plain lambdas outside the class, so what they change is
// offered through public members.
class OutcomeTest : public PayoutScreenTest, public testing::WithParamInterface<OutcomeCase> {
 public:
  PromoCode& Promo() { return *promo; }
  InternetAccess& Gate() { return *gate; }
  InitIP& Ip() { return *ip; }
  AppRemoteConfig& Config() { return *config; }
  void Status(int status) { payout_status = status; }
  void Details(const std::string& email, int system) { SaveDetails(email, system); }
  // The test body has already recorded seven advertisements. Both counters of all twelve levels
  // are zeroed first, so the total is the given count whatever was there before.
  void WatchedOnly(int count) {
    for (int level = 0; level < 12; ++level) {
      Set(texts::KeyAdWatchedPlusGold(level), 0);
      Set(texts::KeyAdWatchedPlusDamage(level), 0);
    }
    Watched(count);
  }
};

// Starts from a request that would be accepted, lets the case disturb one part of it, and then
// checks the outcome in full: message, forms, date and coins.
TEST_P(OutcomeTest, ShowsItsMessageAndLeavesItsState) {
  const OutcomeCase& c = GetParam();
  Launch();
  Qualify(200'000'000);
  Watched(7);
  SaveDetails();
  c.arrange(*this);
  // Text left over from the setup must not pass for the outcome, which matters most in the rows
  // that expect no message.
  ClearMessage();

  promo->SetData_10();
  promo->BtnBuyGems();
  Settle();

  EXPECT_EQ(Message(), c.message);
  EXPECT_EQ(FormCount(), c.forms);
  EXPECT_EQ(!Text(texts::KeyLastPayoutDate()).empty(), c.dated);
  EXPECT_EQ(Get(texts::KeyCoins()), c.coins);
  // The pending state has to be gone after success, refusal and failure alike.
  if (PromoCode::Instance) {
    // The scene's own: an accepted request reloads the scene, and `promo` with it.
    EXPECT_FALSE(built->gem.promoCode->PressButton);
  }
}

// The columns show how far each request got. A refused check leaves no form and no date.
// NetworkFailure has no form but a date, since the date is written whether or not the post
// arrives; NoConnection stops at the gate, before that. Coins are taken in the accepted row and in
// no other.
const OutcomeCase kOutcomes[] = {
    {"DetailsIncomplete", [](OutcomeTest& t) { t.Details("ana@example.org", 0); }, texts::PayFillDetails(), 0, false,
     200'000'000},
    {"NoConnection", [](OutcomeTest& t) { t.Gate().uris = {ClosedUrl("/health")}; }, texts::PayNoInternet(), 0, false,
     200'000'000},
    {"NoGate", [](OutcomeTest&) { InternetAccess::Instance = nullptr; }, texts::PayNoInternet(), 0, false, 200'000'000},
    {"TooFewAdvertisements", [](OutcomeTest& t) { t.WatchedOnly(4); }, texts::PayMoreAds("3"), 0, false, 200'000'000},
    {"EndpointError", [](OutcomeTest& t) { t.Status(503); }, texts::PayFailed(), 1, true, 200'000'000},
    {"NetworkFailure", [](OutcomeTest& t) { t.Promo().URL = ClosedUrl("/payout"); }, texts::PayFailed(), 0, true,
     200'000'000},
    {"Accepted", [](OutcomeTest&) {}, texts::PayAccepted(), 1, true, 0},
    {"NoPricingRowYet",
     [](OutcomeTest& t) {
       // The row the screen holds and the list in the configuration are both emptied, so neither
       // can supply a price.
       t.Promo().pricecode.reset();
       t.Config().PromoCountry.clear();
     },
     "", 0, false, 200'000'000},
    {"NoLocationYet", [](OutcomeTest& t) { t.Ip().UserLocation = {}; }, "", 0, false, 200'000'000},
};
INSTANTIATE_TEST_SUITE_P(Outcomes, OutcomeTest, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.name); });

TEST_F(PayoutScreenTest, TheDetailsOpenWhenIncompleteAndTheButtonsWaitForTheCheck) {
  Launch();
  Qualify(500'000'000);
  promo->CheckButton();
  ASSERT_TRUE(promo->BtnGems_20->interactable);
  // No details were saved, so the click ends in the details panel and not in a request, and it
  // locks all three buttons on the way.
  ASSERT_TRUE(promo->BtnGems_20->Click());
  EXPECT_EQ(Message(), texts::PayFillDetails());
  EXPECT_TRUE(promo->Details->activeSelf());
  for (Button* b : {promo->BtnGems_10, promo->BtnGems_15, promo->BtnGems_20}) EXPECT_FALSE(b->interactable);
  // The coins are untouched, so the next seven-second check unlocks the button again.
  engine->Advance(7.1, 0.02);
  EXPECT_TRUE(promo->BtnGems_20->interactable);
}

TEST_F(PayoutScreenTest, NothingPersonalReachesTheLogOrTheAnalytics) {
  const std::string email = "private.person@example.org";
  const std::string details = "IBAN-SECRET-0099";
  // Runs twice, first against an endpoint that fails and then against one that accepts, so that
  // the log lines and events of both paths are searched.
  auto request = [&] {
    Qualify(200'000'000);
    Watched(7);
    SaveDetails(email, 1, details);
    promo->SetData_10();
    promo->BtnBuyGems();
    Settle();
  };
  Launch();
  payout_status = 500;
  request();
  payout_status = 200;
  request();
  // Two received forms prove that the private values really were in use; without them the searches
  // below could pass on requests that never left.
  ASSERT_EQ(FormCount(), 2u);
  const std::string report = LastForm()[1].second;

  EXPECT_TRUE(log.Contains(texts::PayPosted(server.Url("/payout"), texts::GateNo())));
  for (const auto& line : log.Lines()) {
    // The first 16 characters of the report are searched for as well, because a shortened report
    // in the log would escape a search for the whole.
    for (const std::string& secret : {email, details, report, report.substr(0, 16)})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
  }
  for (const auto& event : analytics.Events()) {
    for (const auto& [param, value] : event.params) {
      // Event parameters are variants, and those that hold no text are passed over.
      const std::string* text = std::get_if<std::string>(&value);
      if (!text) continue;
      for (const std::string& secret : {email, details, report})
        EXPECT_EQ(text->find(secret), std::string::npos) << event.name;
    }
  }
}

}  // namespace
}  // namespace clicker::testing_payout

namespace clicker::testing_payout {
namespace {

// The operator's own server takes the form and keeps the request.
TEST_F(PayoutScreenTest, TheOperatorServerKeepsTheRequestItAccepted) {
  testing_online::TempDir folder;
  ops::OpsOptions options;
  // Port 0 lets the system choose a free port; ops.port() gives the chosen one once the server has
  // started.
  options.port = 0;
  options.data_dir = folder.path / "data";
  options.config_file = folder.path / "config.json";
  options.threads = 2;
  options.console_port = 0;
  ops::OpsServer ops(options);
  ops.Start();
  const std::string base = "http://127.0.0.1:" + std::to_string(ops.port());

  Launch();
  // The gate is asked before the post, so it must point at this server too.
  gate->uris = {base + "/health"};
  promo->URL = base + "/payout";
  Qualify(200'000'000);
  Watched(7);
  SaveDetails("ana@example.org", 1, "DE89 3704 0044");
  promo->SetData_10();
  promo->BtnBuyGems();
  Settle();
  EXPECT_EQ(Message(), texts::PayAccepted());
  // Stopped before the folder is read, so the test does not read while the server is still at
  // work.
  ops.Stop();

  const ops::PayoutsRead stored = ops::ReadPayouts(options.data_dir);
  ASSERT_EQ(stored.payouts.size(), 1u);
  const ops::StoredPayout& request = stored.payouts[0];
  EXPECT_EQ(request.form.email, "ana@example.org");
  // The form carries the payment system by name, so the stored request can be read without the
  // game's index.
  EXPECT_EQ(request.form.payment_system, PaySystems()[1]);
  EXPECT_EQ(request.form.payment_details, "DE89 3704 0044");
  EXPECT_TRUE(request.decodable);
  // Decrypting the kept field shows that the report came through the form and the storage intact.
  const payout::DecryptedReport report = payout::DecryptReport(request.form.report, DefaultReportPassword());
  EXPECT_EQ(ReportLine(report.text, 11), "Name " + Text(texts::KeyPlayerName()));
}

}  // namespace
}  // namespace clicker::testing_payout
