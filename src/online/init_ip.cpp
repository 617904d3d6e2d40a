/*
 * Finds the player's address and country by asking web services in turn, then stores them in the
 * preferences. Lookup reads one answer and either saves it, starts the next variant or, after the
 * third, falls back to fixed values. An answer that cannot be read ends the chain with nothing
 * saved. LoadAndSaveUserData fills in code and currency from DataCountry before writing.
 */
#include "online/init_ip.h"

#include "base/log.h"
#include "engine/http.h"
#include "engine/single_instance.h"
#include "net/json_record.h"
#include "protocol/fields.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

// Only the services' four fields come from an answer; the game's six are
// filled by the lookup.
void ReadFields(JsonFields& read, UserLocation& r) {
  read(protocol::ip::kIp, r.ip);
  read(protocol::ip::kQuery, r.query);
  read(protocol::ip::kCountry, r.country);
  read(protocol::ip::kCountryName, r.country_name);
}

void ReadFields(JsonFields& read, AllCountry& r) {
  read("Country", r.Country);
  read("CountryCode", r.CountryCode);
  read("Currency", r.Currency);
  read("CurrencyCode", r.CurrencyCode);
}

void InitIP::Awake() { TakeInstance(*this, InstanceLife::SurvivesSceneLoads); }
void InitIP::OnDestroy() { DropInstance(*this); }

void InitIP::FakeStart() { StartRoutine(SetCountry()); }

Routine InitIP::SetCountry() { return Lookup(1); }
Routine InitIP::SetCountry2() { return Lookup(2); }
Routine InitIP::SetCountry3() { return Lookup(3); }

Routine InitIP::Lookup(int variant) {
  // Indexed by variant - 1, as LookupUrls is below, with no range check, so variant must be 1, 2
  // or 3.
  const texts::PlainText kLines[] = {texts::IpLookupFirst, texts::IpLookupSecond, texts::IpLookupThird};
  Log::Info(kLines[variant - 1]());
  const std::string url = LookupUrls[static_cast<size_t>(variant - 1)];
  // The request's own outcome plays no part: only whether its body reads.
  HttpResponse response = co_await engine().http().Get(url);
  JsonResult<clicker::UserLocation> answer = ReadJsonRecord<clicker::UserLocation>(response.body);
  if (!answer.ok()) {
    // A failed request has no body: its own error says more than the parser.
    const std::string& detail = response.body.empty() && !response.ok() ? response.error : answer.error;
    Log::Warning(texts::IpLookupUnreadable(url, detail));
    co_return;
  }
  // Replaces the whole record, so the game's own six fields are empty again until they are filled
  // below.
  UserLocation = std::move(answer.value);
  // The services name their fields differently: the first gives ip and country_name, the second
  // query and country, the third ip and country.
  const std::string& ip = variant == 2 ? UserLocation.query : UserLocation.ip;
  const std::string& country = variant == 1 ? UserLocation.country_name : UserLocation.country;
  // One of the two is enough: an address without a country is saved and the next service is not
  // asked.
  if (!ip.empty() || !country.empty()) {
    UserLocation.IP = ip;
    UserLocation.CountryByIP = country;
    LoadAndSaveUserData();
  } else if (variant == 1) {
    // The next variant runs as a routine of its own, and this one ends here.
    StartRoutine(SetCountry2());
  } else if (variant == 2) {
    StartRoutine(SetCountry3());
  } else {
    UserLocation.IP = texts::IpFallbackAddress();
    UserLocation.CountryByIP = texts::IpFallbackCountry();
    LoadAndSaveUserData();
  }
}

void InitIP::LoadAndSaveUserData() {
  // Names are compared exactly, case included. Without a match, Country, CountryCode, Currency and
  // CurrencyCode stay empty.
  for (const AllCountry& row : DataCountry) {
    // Every match is copied: the last one wins.
    if (row.Country == UserLocation.CountryByIP) {
      UserLocation.Country = row.Country;
      UserLocation.CountryCode = row.CountryCode;
      UserLocation.Currency = row.Currency;
      UserLocation.CurrencyCode = row.CurrencyCode;
    }
  }
  Store& store = Prefs();
  // The first-seen keys are written once, and only with a known value, so a failed match leaves
  // them open for a later run.
  if (!store.HasKey(texts::KeyFirstCountry()) && !UserLocation.Country.empty())
    store.SetString(texts::KeyFirstCountry(), UserLocation.Country);
  // Set once the currency is known, with its code.
  if (!store.HasKey(texts::KeyFirstCurrencyCode()) && !UserLocation.Currency.empty())
    store.SetString(texts::KeyFirstCurrencyCode(), UserLocation.CurrencyCode);
  if (!store.HasKey(texts::KeyFirstIpAddress()) && !UserLocation.IP.empty())
    store.SetString(texts::KeyFirstIpAddress(), UserLocation.IP);
  // The current keys are overwritten on every save, even with empty text: after a run without a
  // table match the current country is blank while the first one keeps its earlier value.
  store.SetString(texts::KeyCurrentCountry(), UserLocation.Country);
  store.SetString(texts::KeyCurrentCurrencyCode(), UserLocation.CurrencyCode);
  store.SetString(texts::KeyCurrentIp(), UserLocation.IP);
}

}  // namespace clicker
