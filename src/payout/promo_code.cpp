/*
 * Runs the payout screen, where coins buy a gem package by a request that carries an enciphered
 * statistics report, and where promo codes add coins. A press passes through BtnBuyGems and a
 * connection test to OnConnection, which checks the ads watched and builds the report; Post sends
 * it with the saved payment details, and on success DataClear takes the coins and resets the
 * progress. The steps meet in the Store behind Prefs() and in a few members: SetData_* sets the
 * package, FindCurrentPrice the pricing row, and encodedText carries the report to Post. Without a
 * pricing row, OnConnection sends nothing.
 */
#include "payout/promo_code.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>

#include "base/app_info.h"
#include "base/clock.h"
#include "base/date_time.h"
#include "base/log.h"
#include "core/enemy_ai.h"
#include "core/user_data.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/http.h"
#include "engine/single_instance.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "online/init_ip.h"
#include "online/internet_access.h"
#include "payout/base64.h"
#include "payout/report_cipher.h"
#include "protocol/fields.h"
#include "store/store.h"
#include "text/texts.h"
#include "text/utf8.h"
#include "ui/localized_texts.h"
#include "ui/number_format.h"
#include "ui/sys_notification.h"

namespace clicker {

namespace {

// The form's field names are the collection endpoint's (clicker-ops).
using protocol::payout::kEmail, protocol::payout::kReport;
using protocol::payout::kPaymentDetails, protocol::payout::kPaymentSystem;

constexpr int kLevels = 12;
// The levels whose clicks count: GetTotalClicked sums them, DataClear zeroes them, and GetData
// pairs them by index with its own table of six lines, so a change here needs one there.
constexpr int kGoldLevels[] = {0, 2, 4, 6, 8, 10};

// The five buffs' grant and request counters of a level.
constexpr texts::NumberedText kWatched[] = {texts::KeyAdWatchedPlusGold, texts::KeyAdWatchedPlusGoldAuto,
                                            texts::KeyAdWatchedMinusSec, texts::KeyAdWatchedPlusDamage,
                                            texts::KeyAdWatchedMinusHealth};
constexpr texts::NumberedText kRequests[] = {texts::KeyAdRequestsPlusGold, texts::KeyAdRequestsPlusGoldAuto,
                                             texts::KeyAdRequestsMinusSec, texts::KeyAdRequestsPlusDamage,
                                             texts::KeyAdRequestsMinusHealth};

// The sixty keys of a counter family, formatted once: the report reads them
// all, and formatting them was most of its cost.
std::vector<std::string> FamilyKeys(const texts::NumberedText (&family)[5]) {
  std::vector<std::string> keys;
  for (int level = 0; level < kLevels; ++level)
    for (auto key : family) keys.push_back(key(level));
  return keys;
}
// Built on the first call and kept. The sums and DataClear read the same lists, so what is counted
// is also what gets reset.
const std::vector<std::string>& WatchedKeys() {
  static const std::vector<std::string> keys = FamilyKeys(kWatched);
  return keys;
}
const std::vector<std::string>& RequestKeys() {
  static const std::vector<std::string> keys = FamilyKeys(kRequests);
  return keys;
}

int SumOver(const Store& store, const std::vector<std::string>& keys) {
  // Added in 64 bits: sixty counters at int's maximum come to about 129 billion, which the clamp
  // brings back to 2147483647.
  int64_t sum = 0;
  for (const std::string& key : keys) sum += store.GetInt(key, 0);
  // Counters saturate; so does their sum.
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// A single-precision number in its shortest exact form ("1.5", "-8.7421").
std::string Num(float value) { return fmt::format("{}", value); }

// A number in a fixed-point format text: "F<digits>" or a pattern such as
// "0.00", whose digits after the point give the decimals.
std::string FormatNumber(double value, std::string_view format) {
  // "F2" and "0.00" both give 2 decimals. A bare "F" or a pattern without a point leaves 0, and
  // "F20" is held to 15. A '#' counts like a '0', so 1.5 under "0.0#" becomes "1.50".
  int decimals = 0;
  if (!format.empty() && (format[0] == 'F' || format[0] == 'f')) {
    std::from_chars(format.data() + 1, format.data() + format.size(), decimals);
  } else if (size_t point = format.find('.'); point != std::string_view::npos) {
    for (char c : format.substr(point + 1))
      if (c == '0' || c == '#') ++decimals;
  }
  return fmt::format("{:.{}f}", value, std::clamp(decimals, 0, 15));
}

// Characters as the player sees them (UTF-8 code points).
size_t CharCount(std::string_view text) { return utf8::CountCodePoints(text); }

bool Contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

// Changes ASCII letters only, whatever the locale; the bytes of other UTF-8 characters stay as
// they are, so promo codes that differ in the case of such a letter remain different.
std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

void Notify(const std::string& text) {
  if (SysNotification::Instance) SysNotification::Instance->SetText(text);
}
// A message of a format: `english` for the log, the dictionary's words on screen.
template <typename... Args>
void Notify(const std::string& english, texts::PlainText key, const Args&... args) {
  if (SysNotification::Instance)
    SysNotification::Instance->SetShown(english, LocalizedTexts::Format(key, english, args...));
}

// Both marks must occur, in any place and order; the length is left to the callers, whose limits
// differ.
bool HasEmailMarks(std::string_view email) {
  return Contains(email, texts::EmailMarkA()) && Contains(email, texts::EmailMarkB());
}

}  // namespace

void PromoCode::Awake() { TakeInstance(*this, InstanceLife::Scene); }

void PromoCode::Start() {
  // Repeated because the answers change while the screen is open: coins come and go, and
  // FindCurrentPrice finds no rows until AppRemoteConfig exists.
  InvokeRepeating(&PromoCode::CheckButton, 0, kCheckButtonPeriod);
  InvokeRepeating(&PromoCode::FindCurrentPrice, 0, kFindPricePeriod);
}

void PromoCode::OnDestroy() { DropInstance(*this); }

// RC4 is its own inverse: the same call with the same password deciphers.
std::vector<uint8_t> PromoCode::Encrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data) {
  return payout::Rc4(pwd, data);
}

// 15 gems need one and a half times the ads, the half rounded down: a need_watch of 5 gives 5 + 2
// = 7. 20 gems need twice as many; any other package needs need_watch itself.
int PromoCode::NeedFor(int gems, int need_watch) {
  if (gems == 15) return need_watch + need_watch / 2;
  if (gems == 20) return 2 * need_watch;
  return need_watch;
}

// ---- The statistics report

int PromoCode::GetTotalAds() { return SumOver(Prefs(), WatchedKeys()); }
int PromoCode::GetTotalAdsClick() { return SumOver(Prefs(), RequestKeys()); }

// Not a plain getter: each call adds the chosen gems to the stored lifetime total, so it must run
// once per report. With 30 stored, a package of 10 and a revenue of 35.5, it stores 40 and returns
// -4.5.
float PromoCode::GetTotalP() {
  Store& store = Prefs();
  const float gems = store.GetFloat(texts::KeyPayoutGemsLifetime(), 0) + static_cast<float>(ButtonPrice);
  store.SetFloat(texts::KeyPayoutGemsLifetime(), gems);
  return store.GetFloat(texts::KeyAdRevenueLifetime(), 0) - gems;
}

// Works as GetTotalP does on a second pair of keys, and writes its total in the same way: once per
// report here too.
float PromoCode::GetTotalPSession() {
  Store& store = Prefs();
  const float gems = store.GetFloat(texts::KeyPayoutGemsSession(), 0) + static_cast<float>(ButtonPrice);
  store.SetFloat(texts::KeyPayoutGemsSession(), gems);
  return store.GetFloat(texts::KeyAdRevenueTotal(), 0) - gems;
}

std::string PromoCode::GetTotalRevenue() {
  return FormatNumber(Prefs().GetFloat(texts::KeyAdRevenueLifetime(), 0), texts::RevenueFormat());
}

std::string PromoCode::GetTotalRevenueSession() {
  return FormatNumber(Prefs().GetFloat(texts::KeyAdRevenueTotal(), 0), texts::RevenueFormat());
}

int PromoCode::GetTotalClicked() {
  int64_t sum = 0;
  for (int level : kGoldLevels) sum += Prefs().GetInt(texts::KeyLevelClicks(level), 0);
  return static_cast<int>(std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Builds the report line by line from the Store, where a missing text reads as empty and a missing
// number as 0. It also writes, through GetTotalP and GetTotalPSession, so it is not to be called
// just to look at the text.
std::string PromoCode::GetData() {
  Store& store = Prefs();
  auto text = [&](const std::string& key) { return store.GetString(key, {}); };
  auto number = [&](const std::string& key) -> int64_t { return store.GetInt(key, 0); };
  // Without a pricing row the dollar figures come out as zero, and without InitIP the live country
  // and address are empty; the report is built all the same.
  const float to_usd = pricecode ? pricecode->ToUSD : 0.0f;
  const clicker::UserLocation* live = InitIP::Instance ? &InitIP::Instance->UserLocation : nullptr;
  std::string report;
  report.reserve(1024);

  report += texts::ReportLine1(ButtonPrice, Num(static_cast<float>(ButtonPrice) * to_usd),
                               text(texts::KeyFirstCurrencyCode()), text(texts::KeyCurrentCurrencyCode()));
  // The order counts: each of the two adds the gems before it answers.
  const float total_p = GetTotalP();
  const float session_p = GetTotalPSession();
  report += texts::ReportLine2(Num(total_p), Num(session_p));
  report += texts::ReportLine3(GetTotalRevenue(), GetTotalRevenueSession());
  // Nothing changes the counters while the report is built: one sum serves both lines.
  const int watched = GetTotalAds();
  report += texts::ReportLine4(GetTotalRevenue(), GetTotalRevenueSession(), watched);
  report += texts::ReportLine6(GetTotalAdsClick(), watched, number(texts::KeyBannerLoadCount()));
  const int64_t played_total = number(texts::KeyTimePlayedTotal());
  const int64_t played = number(texts::KeyTimePlayed());
  // The cast comes before the division to keep the fraction: 5400 seconds give 1.5 hours, which
  // HoursFormat then rounds.
  report += texts::ReportLine7(number(texts::KeyLaunchCount()), number(texts::KeyLaunchCountSinceClear()), played_total,
                               played, FormatNumber(static_cast<float>(played_total) / 3600.0f, texts::HoursFormat()),
                               FormatNumber(static_cast<float>(played) / 3600.0f, texts::HoursFormat()));
  report += texts::ReportLine8(number(texts::KeyRequestSerial()) + 1, ButtonPriceValue, Num(to_usd),
                               text(texts::KeyPromoCodeUsed()), number(texts::KeyPromoCodeReward()));
  const int64_t coins = number(texts::KeyCoins());
  // The second figure is the balance that remains once DataClear has charged the package.
  report += texts::ReportLine9(coins, coins - ButtonPriceValue);
  const AppInfo& app = engine().appInfo();
  report += texts::ReportLine10(live ? live->Country : std::string(), text(texts::KeyCurrentCountry()), app.language,
                                app.version, AppRemoteConfig::GameBundleVersion);
  report += texts::ReportLine11(text(texts::KeyPlayerName()));
  report += texts::ReportLine12(live ? live->IP : std::string(), text(texts::KeyCurrentIp()));
  report += texts::ReportLine13(text(texts::KeyFirstLaunchDate()), text(texts::KeyLastPayoutDate()),
                                text(texts::KeyPreviousPayoutDate()));
  report += texts::ReportLine14(text(texts::KeyReportTextA()), text(texts::KeyReportTextB()));

  using TallyA = std::string (*)(int64_t, int64_t, int64_t, int64_t, int64_t, int64_t);
  using TallyB = std::string (*)(int64_t, int64_t, int64_t, int64_t);
  // Both tables are indexed by pair - 1, so pair 3 uses the third entry of each. Letters A to F
  // fill the first line of a pair, G to J the second; another pair needs an entry in both tables
  // and a higher loop bound.
  static constexpr TallyA kTallyA[] = {texts::ReportTallyLine1A, texts::ReportTallyLine2A, texts::ReportTallyLine3A,
                                       texts::ReportTallyLine4A, texts::ReportTallyLine5A, texts::ReportTallyLine6A};
  static constexpr TallyB kTallyB[] = {texts::ReportTallyLine1B, texts::ReportTallyLine2B, texts::ReportTallyLine3B,
                                       texts::ReportTallyLine4B, texts::ReportTallyLine5B, texts::ReportTallyLine6B};
  for (int pair = 1; pair <= 6; ++pair) {
    auto tally = [&](const char* letter) -> int64_t { return number(texts::KeyLevelTally(letter, pair)); };
    report += kTallyA[pair - 1](tally("A"), tally("B"), tally("C"), tally("D"), tally("E"), tally("F"));
    report += kTallyB[pair - 1](tally("G"), tally("H"), tally("I"), tally("J"));
  }
  using ClicksLine = std::string (*)(int64_t);
  // Must keep the order of kGoldLevels: index 3 is the line for level 6 here and the level 6
  // there.
  static constexpr ClicksLine kClicks[] = {texts::ReportClicksLine0, texts::ReportClicksLine2,
                                           texts::ReportClicksLine4, texts::ReportClicksLine6,
                                           texts::ReportClicksLine8, texts::ReportClicksLine10};
  for (int i = 0; i < 6; ++i) report += kClicks[i](number(texts::KeyLevelClicks(kGoldLevels[i])));
  return report;
}

// ---- The payout request

void PromoCode::CheckButton() {
  const Store& store = Prefs();
  // Payouts open only past level 10 and with the health stored for 11 used up. Until then the
  // method returns and leaves the buttons as they were.
  if (store.GetInt(texts::KeyCurrentLevel(), 0) <= 10 || store.GetInt(texts::KeyEnemyHealth(11), 0) > 0) return;
  const int coins = store.GetInt(texts::KeyCoins(), 0);
  // The same as coins >= kPrice10: having exactly the price is enough.
  if (coins > kPrice10 - 1) {
    // These objects are shown but not hidden again here: when the coins fall short later, only the
    // button goes dead.
    for (GameObject* shown : DolObj)
      if (shown) shown->SetActive(true);
    if (BtnDetails) BtnDetails->SetActive(true);
    if (BtnGems_10) BtnGems_10->interactable = true;
  } else if (BtnGems_10) {
    BtnGems_10->interactable = false;
  }
  if (BtnGems_15) BtnGems_15->interactable = coins > kPrice15 - 1;
  if (BtnGems_20) BtnGems_20->interactable = coins > kPrice20 - 1;
}

void PromoCode::FindCurrentPrice() {
  if (!AppRemoteConfig::Instance) return;
  const std::vector<RemoteCountry>& rows = AppRemoteConfig::Instance->PromoCountry;
  // Leaving early keeps the row found before, and back() below must not be called on an empty
  // list.
  if (rows.empty()) return;
  const std::string country = InitIP::Instance ? InitIP::Instance->UserLocation.Country : std::string();
  auto found = std::find_if(rows.begin(), rows.end(), [&](const RemoteCountry& row) { return row.Country == country; });
  // The last row serves as the default for countries without a row of their own and for a location
  // not known yet. Of two rows for one country the first wins.
  pricecode = found != rows.end() ? *found : rows.back();
}

// The two values belong together: ButtonPrice is the gems, which set the ads needed and enter the
// report, and ButtonPriceValue is the coins that DataClear takes. Set one without the other and
// the player is charged for a different package.
void PromoCode::SetData_10() {
  ButtonPrice = 10;
  ButtonPriceValue = kPrice10;
}
void PromoCode::SetData_15() {
  ButtonPrice = 15;
  ButtonPriceValue = kPrice15;
}
void PromoCode::SetData_20() {
  ButtonPrice = 20;
  ButtonPriceValue = kPrice20;
}

// Looser than SaveP's checks: details saved by an older version still pass.
bool PromoCode::DetailsComplete() const {
  const Store& store = Prefs();
  // Four characters of email and two of details pass here, where SaveP asks for at least five of
  // each. With nothing saved the email reads as empty and the answer is no.
  const std::string email = store.GetString(texts::KeyPayEmail(), {});
  return CharCount(email) >= 4 && HasEmailMarks(email) &&
         store.GetString(texts::KeyPaySystemName(), {}) != texts::PaySystemPlaceholder() &&
         CharCount(store.GetString(texts::KeyPayDetails(), {})) >= 2;
}

bool PromoCode::Waived() const {
  if (!AppRemoteConfig::Instance) return false;
  // CheckCode stores the name in lower case, so only the list's side is lowered below. The list is
  // read afresh each time: a code taken off it no longer waives anything.
  const std::string used = Prefs().GetString(texts::KeyPromoCodeUsed(), {});
  for (const RemoteCode& code : AppRemoteConfig::Instance->PromoCode)
    if (code.Type == texts::PromoPayoutType() && used == Lower(code.Name) && code.Ads == texts::PromoWaiver())
      return true;
  return false;
}

void PromoCode::BtnBuyGems() {
  if (PressButton) return;
  PressButton = true;
  // Nothing in this method switches the buttons on again; the repeated CheckButton does, by the
  // coins the player has.
  for (Button* button : {BtnGems_10, BtnGems_15, BtnGems_20})
    if (button) button->interactable = false;
  if (DetailsComplete()) {
    // The answer arrives through the callback, which holds a bare pointer to this object, so the
    // object has to live until then.
    if (InternetAccess::Instance)
      StartRoutine(InternetAccess::Instance->TestConnection([this](bool online) { OnConnection(online); }));
    else
      OnConnection(false);  // no gate, no addresses to test
  } else {
    OpenDetails();
    Notify(texts::PayFillDetails());
  }
  PressButton = false;
}

void PromoCode::OnConnection(bool online) {
  if (!online) {
    Notify(texts::PayNoInternet());
    PressButton = false;
    return;
  }
  // Without a pricing row or a looked-up location there is nothing to ask with.
  if (!pricecode || !InitIP::Instance) return;
  const clicker::UserLocation& location = InitIP::Instance->UserLocation;
  // Either the address or the country found by it is enough; only when both are empty does the
  // request stop.
  if (location.IP.empty() && location.CountryByIP.empty()) return;

  const float watched = static_cast<float>(GetTotalAds());
  // With a NeedWatch of 40, 15 gems need 60 ads: 45 watched are 15 short, 60 pass. A waiver lowers
  // the need to 0, which no ads at all already meet.
  int need = NeedFor(ButtonPrice, pricecode->NeedWatch);
  if (Waived()) need = 0;
  if (watched < static_cast<float>(need)) {
    const std::string count = Num(static_cast<float>(need) - watched);
    Notify(texts::PayMoreAds(count), texts::NoticeKeyMoreAds, count);
    return;
  }
  // Built before the dates below are moved, so the report shows the payout dates as they were
  // before this request. The enciphered bytes can have any value, so they become Base64 to travel
  // as a form field; Post picks them up from encodedText.
  const std::string report = GetData();
  S = payout::EncipherReport(report, Password);
  encodedText = payout::Base64Encode(S);

  Store& store = Prefs();
  // The last date moves to the previous one before it is overwritten. On the first request there
  // is none, and the previous date is left unset.
  if (store.HasKey(texts::KeyLastPayoutDate()))
    store.SetString(texts::KeyPreviousPayoutDate(), store.GetString(texts::KeyLastPayoutDate(), {}));
  const int64_t now_s = engine().wallClock().UtcUnixMicros() / 1'000'000;
  store.SetString(texts::KeyLastPayoutDate(), FormatUtc(now_s, texts::DateFormat()));
  StartRoutine(Post());
}

// Posts the report already in encodedText without building a new one, so the gem totals do not
// grow again.
void PromoCode::Send() { StartRoutine(Post()); }

Routine PromoCode::Post() {
  const Store& store = Prefs();
  // The payment details are read from the Store now and not when the report was built, so a
  // correction saved in between goes out with the request.
  HttpFields form{{kEmail, store.GetString(texts::KeyPayEmail(), {})},
                  {kReport, encodedText},
                  {kPaymentSystem, store.GetString(texts::KeyPaySystemName(), {})},
                  {kPaymentDetails, store.GetString(texts::KeyPayDetails(), {})}};
  const std::string url = URL;
  const HttpResponse response = co_await engine().http().PostForm(url, std::move(form));
  // The address and the outcome only: the form is the player's.
  const bool network_error = response.result == HttpResult::ConnectionError;
  // The network_error flag only picks the word in this log line; response.ok() decides what
  // happens next.
  Log::Info(texts::PayPosted(url, network_error ? texts::GateYes() : texts::GateNo()));
  if (response.ok()) {
    CheckButton();
    // The count, the notice and the log come before DataClear, which flushes the Store and then
    // loads another scene. When the post fails nothing is cleared, and the player keeps coins and
    // counters.
    AddSaturating(Prefs(), texts::KeyPayoutsSent());
    Notify(texts::PayAccepted());
    Log::Info(texts::PayDone());
    DataClear();
  } else {
    Log::Error(response.error);
    Notify(texts::PayFailed());
  }
}

void PromoCode::DataClear() {
  Store& store = Prefs();
  // Widened to 64 bits before the sign is turned, so the negation cannot overflow.
  AddSaturating(store, texts::KeyCoins(), -static_cast<int64_t>(ButtonPriceValue));
  if (auto* user = engine().FindObjectOfType<UserData>()) user->UpdateCurrency();
  // Ads count per payout: from here OnConnection finds zero watched, and the next request needs
  // its full number again.
  for (const std::string& key : WatchedKeys()) store.SetInt(key, 0);
  for (const std::string& key : RequestKeys()) store.SetInt(key, 0);
  // Enemies get their full health back, and the current level goes to 0 below. CheckButton
  // therefore returns early until the player has advanced past level 10 again.
  for (int i = 0; i < 6; ++i)
    store.SetInt(texts::KeyEnemyHealth(UserData::kEnemyLevels[i]), UserData::kEnemyFullHealth[i]);
  for (int level : kGoldLevels) store.SetInt(texts::KeyLevelClicks(level), 0);
  for (texts::PlainText key : {texts::KeyInterstitialCount, texts::KeyBannerLoadCount, texts::KeyTimePlayed,
                               texts::KeyLaunchCountSinceClear, texts::KeyCurrentLevel})
    store.SetInt(key(), 0);
  if (auto* roster = engine().FindObjectOfType<EnemyAI>()) roster->SetupEnemyId();
  // The coins are paid: a crash now must not give them back.
  store.Flush();
  engine().LoadScene(1);
}

// ---- The payout details

void PromoCode::OpenDetails() {
  if (!Details) return;
  // A toggle: opening first fills the fields from the Store, so edits that were never saved are
  // gone, and closing saves nothing.
  if (!Details->activeSelf()) {
    LoadP();
    Details->SetActive(true);
  } else {
    Details->SetActive(false);
  }
}

void PromoCode::LoadP() {
  const Store& store = Prefs();
  if (tEmail) tEmail->SetText(store.GetString(texts::KeyPayEmail(), {}));
  // Restored by index, while the request sends the name; SaveP writes the two together to keep
  // them in step.
  if (tPaySystem) tPaySystem->SetValue(store.GetInt(texts::KeyPaySystemIndex(), 0));
  if (tPayment) tPayment->SetText(store.GetString(texts::KeyPayDetails(), {}));
}

void PromoCode::SaveP() {
  const std::string email = tEmail ? tEmail->text() : std::string();
  const std::string details = tPayment ? tPayment->text() : std::string();
  const int index = tPaySystem ? tPaySystem->value() : 0;
  // No dropdown or no option counts as nothing chosen.
  const std::vector<std::string>* names = tPaySystem ? &tPaySystem->options : nullptr;
  // An index chosen in the dropdown fits paySystemNames only when both lists are equally long;
  // with 5 options and 4 names the options themselves are used.
  if (tPaySystem && paySystemNames.size() == tPaySystem->options.size()) names = &paySystemNames;
  // An index outside the list falls back to the placeholder, which the check below refuses, so it
  // cannot read past the end.
  const std::string system = names && index >= 0 && index < static_cast<int>(names->size())
                                 ? (*names)[static_cast<size_t>(index)]
                                 : texts::PaySystemPlaceholder();
  // The checks run in the order email, system, details; the first to fail shows its notice and
  // returns before anything is written.
  if (!HasEmailMarks(email) || CharCount(email) <= 4) {
    Notify(texts::PayInvalidEmail());
    return;
  }
  if (system == texts::PaySystemPlaceholder()) {
    Notify(texts::PayChooseSystem());
    return;
  }
  if (CharCount(details) <= 4) {
    Notify(texts::PayInvalidDetails());
    return;
  }
  Notify(texts::PaySaved());
  Store& store = Prefs();
  store.SetString(texts::KeyPayEmail(), email);
  store.SetInt(texts::KeyPaySystemIndex(), index);
  store.SetString(texts::KeyPaySystemName(), system);
  store.SetString(texts::KeyPayDetails(), details);
  // With the form open, the toggle closes it.
  OpenDetails();
}

// ---- Promo codes

void PromoCode::OpenCode() {
  if (Code) Code->SetActive(!Code->activeSelf());
}

void PromoCode::CheckCode() {
  if (!promocodeEnter) return;
  const std::string entered = promocodeEnter->text();
  if (entered.empty()) return;
  const std::string wanted = Lower(entered);
  // An empty list for the reference to bind to while there is no AppRemoteConfig; static, so it
  // outlives the call.
  static const std::vector<RemoteCode> kNone;
  const std::vector<RemoteCode>& codes = AppRemoteConfig::Instance ? AppRemoteConfig::Instance->PromoCode : kNone;
  Store& store = Prefs();
  for (size_t i = 0; i < codes.size(); ++i) {
    const RemoteCode& code = codes[i];
    const std::string name = Lower(code.Name);
    // Both sides are in lower case, so "Gift" and "GIFT" are the same code. Entries of another
    // type are passed over as if they were not listed.
    if (code.Type == texts::PromoPayoutType() && wanted == name) {
      // Asked before the redeemed flag, so that entering the same code again is told apart from
      // trying a second one. Once the flag is set no further code pays.
      if (store.GetString(texts::KeyPromoCodeUsed(), {}) == name) {
        Notify(texts::CodeAlreadyUsed(entered), texts::NoticeKeyCodeUsed, entered);
      } else if (store.GetInt(texts::KeyPromoCodeRedeemed(), 0) == 0) {
        // Stored in lower case, the form in which the check above and Waived compare it.
        store.SetString(texts::KeyPromoCodeUsed(), name);
        store.SetInt(texts::KeyPromoCodeReward(), code.Reward);
        AddSaturating(store, texts::KeyCoins(), code.Reward);
        store.SetInt(texts::KeyPromoCodeRedeemed(), 1);
        const std::string reward = numbers::Grouped(code.Reward);
        if (code.Ads == texts::PromoWaiver()) {
          store.SetInt(texts::KeyTesterMode(), 1);
          // "+0 coins added!" would hide what the code did.
          if (code.Reward == 0)
            Notify(texts::CodeTesterMode(entered), texts::NoticeKeyCodeTester, entered);
          else
            Notify(texts::CodeTesterModeCoins(entered, code.Reward), texts::NoticeKeyCodeTesterCoins, entered, reward);
        } else {
          Notify(texts::CodeRedeemed(entered, code.Reward), texts::NoticeKeyCodeRedeemed, entered, reward);
        }
        // The toggle closes the code panel after a success; the refusals leave it open for another
        // try.
        OpenCode();
      } else {
        Notify(texts::CodeOnlyOne());
      }
      break;
    }
    // A match has left the loop by now, so the last entry is reached here only if none fitted: of
    // three codes, the one at i = 2 sends the notice.
    if (i + 1 == codes.size()) Notify(texts::CodeNotFound(entered), texts::NoticeKeyCodeNotFound, entered);
  }
  promocodeEnter->SetText({});
}

}  // namespace clicker
