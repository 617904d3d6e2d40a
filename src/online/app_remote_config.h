#pragma once
// Promo codes, payout pricing per country and the newest version number,
// fetched from the game services' remote configuration as the connectivity
// gate opens and then every 2 s; a newer version shows the update panel.
#include <string>
#include <vector>

#include "platform/component.h"
#include "platform/engine_static.h"

namespace clicker {

class GameObject;
class Text;

struct RemoteCode {
  std::string Name;
  int Reward = 0;
  std::string Type;
  std::string Ads;
};

struct RemoteCountry {
  std::string Country;
  int Min = 0;
  int Max = 0;
  float ToUSD = 0;
  int NeedWatch = 0;
};

class AppRemoteConfig : public Component {
 public:
  // Sent, empty, as the user and app attributes of every fetch.
  struct UserAtrib {};
  struct AppStrib {};

  static inline EngineStatic<AppRemoteConfig*> Instance;
  std::vector<RemoteCode> PromoCode;
  std::vector<RemoteCountry> PromoCountry;
  GameObject* UpdatePanel = nullptr;
  Text* CurrentVersion = nullptr;
  Text* CurrentVersionMenu = nullptr;
  int appVersionBuild = 0;
  int appVersionRemote = 0;
  static constexpr int GameBundleVersion = 15;

  void Awake() override;
  void OnDestroy() override;

  void FakeStart();
  void CheckVersion();
  void ApplyRemoteConfig();
  void OpenUrlStorePage();
};

}  // namespace clicker
