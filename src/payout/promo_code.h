#pragma once
// The payout screen's logic: it unlocks the gem buttons once the last enemy
// is beaten and the coins are there, keeps the payout details, checks the
// watched advertisements, builds the statistics report, enciphers it, posts
// the request and, once the endpoint accepts, clears the play and restarts
// the game scene. It also redeems promo codes (one per installation).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/payout_hooks.h"
#include "engine/component.h"
#include "engine/engine_static.h"
#include "engine/routine.h"
#include "online/app_remote_config.h"
#include "settings/settings.h"

namespace clicker {

class Button;
class Dropdown;
class GameObject;
class InputField;

class PromoCode : public Component, public PayoutAvailability {
 public:
  static inline EngineStatic<PromoCode*> Instance;
  // The collection endpoint (set with the scene, from the settings).
  std::string URL = OpsAddress(DefaultOpsUrl(), OpsRoute::Payout);
  // The report cipher's password (set with the scene, from the settings).
  std::string Password = DefaultReportPassword();

  int ButtonPrice = 0;       // gems of the pending request: 10, 15 or 20
  int ButtonPriceValue = 0;  // its coin price
  bool PressButton = false;
  std::optional<RemoteCountry> pricecode;  // none until a pricing row is chosen
  std::vector<uint8_t> S;                  // the enciphered report of the latest request
  std::string encodedText;                 // S in Base64: the report as sent

  Button* BtnGems_10 = nullptr;
  Button* BtnGems_15 = nullptr;
  Button* BtnGems_20 = nullptr;
  std::vector<GameObject*> DolObj;  // shown once the player qualifies
  GameObject* BtnDetails = nullptr;
  GameObject* Details = nullptr;  // the details panel
  GameObject* Code = nullptr;     // the promo-code panel
  InputField* tEmail = nullptr;
  Dropdown* tPaySystem = nullptr;  // option 0 is the placeholder
  // The English name of each option, stored and sent whatever language the
  // list shows; without them the option's text is.
  std::vector<std::string> paySystemNames;
  InputField* tPayment = nullptr;
  InputField* promocodeEnter = nullptr;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;

  // The statistics report.
  std::string GetData();
  int GetTotalAds();
  int GetTotalAdsClick();
  float GetTotalP();
  float GetTotalPSession();
  std::string GetTotalRevenue();
  std::string GetTotalRevenueSession();
  int GetTotalClicked();

  // The payout request.
  void CheckButton() override;
  void FindCurrentPrice();
  void SetData_10();
  void SetData_15();
  void SetData_20();
  void BtnBuyGems();
  void OpenDetails();
  void SaveP();
  void LoadP();
  void Send();
  Routine Post();
  void DataClear();

  // Promo codes.
  void OpenCode();
  void CheckCode();

  // The report cipher (RC4; deciphering is the same call).
  static std::vector<uint8_t> Encrypt(std::span<const uint8_t> pwd, std::span<const uint8_t> data);

  // Gem sizes and their coin prices; a size needs NeedWatch, one and a half
  // times it (rounded down) or twice it watched advertisements.
  static constexpr int kPrice10 = 200'000'000;
  static constexpr int kPrice15 = 350'000'000;
  static constexpr int kPrice20 = 500'000'000;
  static int NeedFor(int gems, int need_watch);
  static constexpr double kCheckButtonPeriod = 7;
  static constexpr double kFindPricePeriod = 4;

 private:
  void OnConnection(bool online);
  bool DetailsComplete() const;
  // A redeemed code of the payout type carries the waiver.
  bool Waived() const;
};

}  // namespace clicker
