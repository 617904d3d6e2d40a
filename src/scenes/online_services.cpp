/*
 * Gathers the four online services, creating each on its own object or taking the instance that
 * already runs, and loads the country table that InitIP works from. Settings and views are handed
 * over only to a service created in this call; one that was already running keeps the fields it
 * has. The four checks are independent, so a mix of old and new services is possible.
 */
#include "scenes/online_services.h"

#include <cstring>
#include <filesystem>

#include "base/files.h"
#include "base/log.h"
#include "engine/game_object.h"
#include "net/json_record.h"
#include "online/app_remote_config.h"
#include "online/game_services.h"
#include "online/init_cloud.h"
#include "online/init_ip.h"
#include "text/texts.h"

namespace clicker {

std::vector<AllCountry> LoadCountryTable(const std::string& assets_dir) {
  const std::string path = (std::filesystem::path(assets_dir) / texts::CountryTableFile()).string();
  int error = 0;
  std::optional<std::string> text = ReadWholeFile(path, error);
  if (!text) {
    // A failed read that left no error number is logged as a missing file.
    Log::Error(texts::CountryTableUnreadable(path, std::strerror(error == 0 ? ENOENT : error)));
    return {};
  }
  JsonResult<std::vector<AllCountry>> table = ReadJsonList<AllCountry>(*text);
  if (!table.ok()) {
    Log::Error(texts::CountryTableUnreadable(path, table.error));
    return {};
  }
  Log::Info(texts::CountryTableLoaded(static_cast<int64_t>(table.value.size()), path));
  // The explicit move is needed because `value` is a member of a local, which a plain return would
  // copy. The count is logged first, while the list is still full.
  return std::move(table.value);
}

OnlineServiceRefs BuildOnlineServices(Engine& e, const Settings& settings, const OnlineServiceViews& views) {
  // The services outlive their scene: when the start scene loads again they
  // run already and stay as they are. A second one would destroy itself in
  // its Awake, and outside a scene's build that frees it before AddComponent
  // returns it.
  OnlineServiceRefs refs;
  if (InitIP::Instance) {
    refs.initIP = InitIP::Instance;
  } else {
    refs.initIP = &e.CreateObject("InitIP").AddComponent<InitIP>();
    refs.initIP->DataCountry = LoadCountryTable(settings.assets_dir);
    refs.initIP->LookupUrls = {settings.ip_lookup_url_1, settings.ip_lookup_url_2, settings.ip_lookup_url_3};
  }
  if (AppRemoteConfig::Instance) {
    refs.remoteConfig = AppRemoteConfig::Instance;
  } else {
    refs.remoteConfig = &e.CreateObject("AppRemoteConfig").AddComponent<AppRemoteConfig>();
    refs.remoteConfig->UpdatePanel = views.updatePanel;
    refs.remoteConfig->CurrentVersion = views.currentVersion;
    refs.remoteConfig->CurrentVersionMenu = views.currentVersionMenu;
  }
  if (InitCloud::Instance) {
    refs.initCloud = InitCloud::Instance;
  } else {
    refs.initCloud = &e.CreateObject("InitCloud").AddComponent<InitCloud>();
    refs.initCloud->UserID = views.userId;
  }
  // The cast is unchecked, so whatever sits in Instance has to be a GameServices.
  refs.gameServices = GameServices::Instance ? static_cast<GameServices*>(GameServices::Instance)
                                             : &e.CreateObject("GameServices").AddComponent<GameServices>();
  return refs;
}

}  // namespace clicker
