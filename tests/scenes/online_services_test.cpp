// The start scene's hook: the four service components, filled from the
// settings, one of each, surviving the change to the game scene.
#include "scenes/online_services.h"

#include "engine/ui/text.h"
#include "online/app_remote_config.h"
#include "online/game_services.h"
#include "online/init_cloud.h"
#include "online/init_ip.h"
#include "online/online_fixture.h"
#include "scenes/game_scene.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

TEST_F(OnlineTest, BuildsTheServicesFromTheSettingsAndTheyOutliveTheSceneChange) {
  // The second country has nothing but a name. It must still load, so a record without codes or
  // currency counts towards the two expected below.
  WriteFile(data / "countries.json", R"([{"Country": "Germany", "CountryCode": "DE", "Currency": "Euro",
                                          "CurrencyCode": "EUR"}, {"Country": "Japan"}])");
  Settings settings;
  settings.assets_dir = data.path.string();
  // Only the second address is set here and the first stays as Settings made it. The LookupUrls
  // checks below then show that each one lands in its own place, the first at index 0 and the
  // second at index 1.
  settings.ip_lookup_url_2 = "https://ip.example/second";
  services_options.accounts_url = "http://127.0.0.1:9/accounts";  // no sign-in today
  Launch();
  RegisterScenes(*engine);
  OnlineServiceViews views;
  views.updatePanel = &engine->CreateObject("UpdatePanel");
  views.userId = &engine->CreateObject("UserId").AddComponent<Text>();
  OnlineServiceRefs refs = BuildOnlineServices(*engine, settings, views);

  ASSERT_EQ(refs.initIP->DataCountry.size(), 2u);
  EXPECT_EQ(refs.initIP->DataCountry[0].CurrencyCode, "EUR");
  EXPECT_EQ(refs.initIP->LookupUrls[0], settings.ip_lookup_url_1);
  EXPECT_EQ(refs.initIP->LookupUrls[1], "https://ip.example/second");
  EXPECT_EQ(refs.remoteConfig->UpdatePanel, views.updatePanel);
  EXPECT_EQ(refs.initCloud->UserID, views.userId);
  // Instance has to be the very component the build returned, or code that goes through it would
  // reach a different object from the one filled here.
  EXPECT_EQ(InitIP::Instance, refs.initIP);
  EXPECT_EQ(AppRemoteConfig::Instance, refs.remoteConfig);
  EXPECT_EQ(InitCloud::Instance, refs.initCloud);
  EXPECT_EQ(GameServices::Instance, refs.gameServices);

  // A second build (the start scene loaded again) leaves the first ones.
  BuildOnlineServices(*engine, settings, views);
  engine->LoadScene(texts::SceneGame());
  Settle();
  // Comparing whole lists checks number and identity together: a component left over from the
  // second build would make the list two long, and a replacement would show as another pointer.
  EXPECT_EQ(engine->FindObjectsOfType<InitIP>(), std::vector<InitIP*>{refs.initIP});
  EXPECT_EQ(engine->FindObjectsOfType<AppRemoteConfig>(), std::vector<AppRemoteConfig*>{refs.remoteConfig});
  EXPECT_EQ(engine->FindObjectsOfType<InitCloud>(), std::vector<InitCloud*>{refs.initCloud});
  EXPECT_EQ(engine->FindObjectsOfType<GameServices>(), std::vector<GameServices*>{refs.gameServices});
}

TEST_F(OnlineTest, ACountryTableThatCannotBeReadIsLoggedAndLeftEmpty) {
  EXPECT_TRUE(LoadCountryTable(data / "missing").empty());
  EXPECT_TRUE(log.Contains("cannot be read"));
  // This is well-formed JSON, so it is the number in place of a name that makes the load fail. As
  // with the missing file, the caller gets an empty table and a log line.
  WriteFile(data / "countries.json", R"([{"Country": 1}])");
  EXPECT_TRUE(LoadCountryTable(data.path.string()).empty());
  EXPECT_TRUE(log.Contains("'Country'")) << "the line says what is wrong";
}

}  // namespace
}  // namespace clicker::testing_online
