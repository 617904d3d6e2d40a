#pragma once
// Promo codes, payout pricing per country and the newest version number,
// fetched from the game services' remote configuration as the connectivity
// gate opens and then every 2 s; a newer version shows the update panel.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/component.h"
#include "engine/engine_static.h"
#include "net/json_record.h"

namespace clicker {

class GameObject;
class GameServicesProvider;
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

  // The build number of a version text: its digits once every separator is
  // removed ("1.0.15" gives 1015); nothing when that is not a number.
  static std::optional<int> BuildNumber(std::string_view version);

 private:
  // A list as last read, by its text: most polls bring the configuration
  // unchanged (a 304), and it is not parsed again for them.
  template <class T>
  struct ReadList {
    std::string text;
    JsonResult<std::vector<T>> read;
    bool held = false;
    const JsonResult<std::vector<T>>& From(std::string now) {
      if (!held || now != text) {
        read = ReadJsonList<T>(now);
        text = std::move(now);
        held = true;
      }
      return read;
    }
  };

  GameServicesProvider* services_ = nullptr;  // subscribed to, until destroyed
  uint64_t fetch_subscription_ = 0;
  ReadList<RemoteCode> codes_;
  ReadList<RemoteCountry> pricing_;
};

class JsonFields;
// The configuration's member names are the records' field names.
void ReadFields(JsonFields& read, RemoteCode& r);
void ReadFields(JsonFields& read, RemoteCountry& r);

}  // namespace clicker
