#pragma once
// The player's public IP address and country, looked up once per start-up:
// up to three lookup services asked in order, each only when the one before
// named neither an address nor a country; the country's code and currency
// come from the country table. Started by the connectivity gate.
#include <array>
#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/engine_static.h"
#include "engine/routine.h"

namespace clicker {

// One row of the country table.
struct AllCountry {
  std::string Country;  // as the lookup services name it
  std::string CountryCode;
  std::string Currency;
  std::string CurrencyCode;
};

// The lookup result, and the shape each service's answer is read into (the
// lower-case fields are the services' own JSON names).
struct UserLocation {
  std::string IP;
  std::string CountryByIP;
  std::string Country;
  std::string CountryCode;
  std::string Currency;
  std::string CurrencyCode;
  std::string ip;
  std::string query;
  std::string country;
  std::string country_name;
};

class InitIP : public Component {
 public:
  static inline EngineStatic<InitIP*> Instance;
  std::vector<AllCountry> DataCountry;
  clicker::UserLocation UserLocation;
  // The three lookup addresses, in the order they are asked (set with the scene).
  std::array<std::string, 3> LookupUrls;

  void Awake() override;
  void OnDestroy() override;

  Routine SetCountry();
  Routine SetCountry2();
  Routine SetCountry3();
  void LoadAndSaveUserData();
  void FakeStart();

 private:
  // One variant (1 to 3): its address, its two fields, and what follows
  // when both are empty.
  Routine Lookup(int variant);
};

class JsonFields;
// The names of the services' answers and of the country table's file.
void ReadFields(JsonFields& read, UserLocation& r);
void ReadFields(JsonFields& read, AllCountry& r);

}  // namespace clicker
