#include "scenes/online_services.h"

#include "online/app_remote_config.h"
#include "online/game_services.h"
#include "online/init_cloud.h"
#include "online/init_ip.h"
#include "platform/game_object.h"

namespace clicker {

OnlineServiceRefs BuildOnlineServices(Engine& e, const Settings& settings, const OnlineServiceViews& views) {
  OnlineServiceRefs refs;
  refs.initIP = &e.CreateObject("InitIP").AddComponent<InitIP>();
  refs.remoteConfig = &e.CreateObject("AppRemoteConfig").AddComponent<AppRemoteConfig>();
  refs.remoteConfig->UpdatePanel = views.updatePanel;
  refs.remoteConfig->CurrentVersion = views.currentVersion;
  refs.remoteConfig->CurrentVersionMenu = views.currentVersionMenu;
  refs.initCloud = &e.CreateObject("InitCloud").AddComponent<InitCloud>();
  refs.initCloud->UserID = views.userId;
  refs.gameServices = &e.CreateObject("GameServices").AddComponent<GameServices>();
  (void)settings;
  return refs;
}

}  // namespace clicker
