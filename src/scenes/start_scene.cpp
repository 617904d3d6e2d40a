#include "scenes/start_scene.h"

#include <memory>

#include "engine/ui/animation.h"
#include "engine/ui/back_action.h"
#include "engine/ui/canvas.h"
#include "localization/localization_system.h"
#include "online/app_remote_config.h"
#include "online/internet_access.h"
#include "online/scene_transition.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "text/texts.h"
#include "ui/loading_status.h"
#include "ui/localized_texts.h"

namespace clicker {

namespace {

using namespace palette;

constexpr Color kFaint = Color::Rgb(255, 246, 224, 150);
constexpr Color kBarOff = Color::Rgb(255, 255, 255, 40);
constexpr Color kBarOn = palette::kHeart;

// The creatures of the loading card keep their own beat: children 1 and 2
// of the popup, whose animators the gate stops before the fade.
GameObject& AddCreature(Engine& e, GameObject& popup, const char* name, float x, int avatar) {
  GameObject& obj = kit::Rect(e, name, &popup, {0.5f, 0.5f}, {x, -60}, {260, 260});
  kit::AddImage(obj, {1, 1, 1, 1}, SpriteName::Creature, avatar).raycastTarget = false;
  auto controller = std::make_shared<AnimatorController>();
  controller->avatar = avatar;
  controller->framesPerSecond = 5;
  obj.AddComponent<Animator>().controller = controller;
  return obj;
}

// Child order matters: children 1 and 2 are the animated creatures.
GameObject& BuildLoadingPopup(Engine& e, GameObject& gate, OnlineServiceViews& views) {
  GameObject& popup = kit::Fill(e, "PoppupLoading", &gate);
  GameObject& card = kit::Rect(e, "Card", &popup, {0.5f, 0.5f}, {0, 80}, {900, 700});
  kit::AddImage(card, kGoldPanel, SpriteName::Panel);
  kit::AddImage(kit::Rect(e, "Well", &card, {0.5f, 0}, {0, 210}, {820, 320}), kGoldWell, SpriteName::Frame);
  auto& status = card.AddComponent<LoadingStatus>();
  status.Status = &kit::AddText(kit::Rect(e, "Status", &card, {0.5f, 1}, {0, -200}, {820, 80}),
                                texts::StartConnecting(), 60, kInk, TextAlign::Center, true);
  status.Hint = &kit::AddText(kit::Rect(e, "Hint", &card, {0.5f, 1}, {0, -115}, {820, 60}),
                              texts::StartConnectingHint(), 38, kGold);
  AddCreature(e, popup, "CreatureLeft", -170, 0);
  AddCreature(e, popup, "CreatureRight", 170, 7);

  // Written by the services, maybe after the game scene shows: they live
  // here, with the gate, and leave the screen with the popup.
  GameObject& footer = kit::Rect(e, "Footer", &popup, {0.5f, 1}, {0, -130}, {1000, 140});
  views.currentVersion =
      &kit::AddText(kit::Rect(e, "Version", &footer, {0.5f, 0}, {0, 35}, {1000, 50}), "", 32, kFaint);
  views.userId = &kit::AddText(kit::Rect(e, "UserId", &footer, {0.5f, 0}, {0, 100}, {1000, 50}), "", 32, kFaint);
  return popup;
}

// A modal card over a shade that takes every press meant for what lies below.
GameObject& Modal(Engine& e, GameObject& gate, const char* name, float height, GameObject*& card) {
  auto made = kit::CardOverShade(e, name, gate, {0, 0}, {900, height});
  // Esc closes nothing under it either.
  made.shade.AddComponent<CloseOnBack>();
  card = &made.card;
  made.shade.SetActive(false);
  return made.shade;
}

GameObject& GoButton(Engine& e, GameObject& card, const char* name, const std::string& label, float from_bottom) {
  return kit::HouseButton(e, name, card, {0.5f, 1}, {0, -from_bottom}, {460, 140}, kGoButton, label, 52)
      .button.gameObject();
}

GameObject& BuildUpdatePanel(Engine& e, GameObject& gate, OnlineServiceViews& views, Button*& button) {
  GameObject* card = nullptr;
  GameObject& panel = Modal(e, gate, "UpdatePanel", 860, card);
  kit::AddText(kit::Rect(e, "Title", card, {0.5f, 0}, {0, 110}, {820, 90}), texts::UpdateTitle(), 60, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Body", card, {0.5f, 0}, {0, 270}, {800, 170}), texts::UpdateBody(), 40, kInk);
  kit::AddText(kit::Rect(e, "Installed", card, {0.5f, 0}, {0, 430}, {800, 50}), texts::UpdateInstalled(), 34, kFaint);
  views.currentVersionMenu = &kit::AddText(kit::Rect(e, "VersionMenu", card, {0.5f, 0}, {0, 490}, {800, 60}), "", 44,
                                           kGold, TextAlign::Center, true);
  button = GoButton(e, *card, "Update", texts::UpdateButton(), 130).GetComponent<Button>();
  button->AddListener([] {
    if (AppRemoteConfig* config = AppRemoteConfig::Instance) config->OpenUrlStorePage();
  });
  views.updatePanel = &panel;
  return panel;
}

// Four signal bars, only the first lit.
void AddSignalIcon(Engine& e, GameObject& card) {
  GameObject& icon = kit::Rect(e, "Signal", &card, {0.5f, 0}, {0, 140}, {260, 180});
  for (int i = 0; i < 4; ++i) {
    const float h = 60 + 40.0f * i;
    GameObject& bar = kit::Rect(e, "Bar", &icon, {0, 1}, {25 + 70.0f * i, -h / 2}, {46, h});
    kit::AddImage(bar, i == 0 ? kBarOn : kBarOff).cornerRadius = 12;
  }
}

GameObject& BuildNoInternetPopup(Engine& e, GameObject& gate, InternetAccess& access, GameObject*& retry) {
  GameObject* card = nullptr;
  GameObject& popup = Modal(e, gate, "PopupNoInternet", 800, card);
  AddSignalIcon(e, *card);
  kit::AddText(kit::Rect(e, "Title", card, {0.5f, 0}, {0, 300}, {820, 90}), texts::NoInternetTitle(), 60, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Body", card, {0.5f, 0}, {0, 440}, {800, 170}), texts::NoInternetBody(), 40, kInk);
  // Under the button, so it shows while the button is hidden and the retry waits.
  kit::AddText(kit::Rect(e, "Retrying", card, {0.5f, 1}, {0, -110}, {460, 140}), texts::NoInternetRetrying(), 44, kGold,
               TextAlign::Center, true);
  GameObject& button = GoButton(e, *card, "Retry", texts::NoInternetRetry(), 110);
  button.GetComponent<Button>()->AddListener(access, &InternetAccess::LoadSceneAgain);
  retry = &button;
  return popup;
}

}  // namespace

StartSceneRefs BuildStartScene(Engine& e, const StartSceneOptions& options) {
  StartSceneRefs refs;
  GameObject& canvas = kit::Fill(e, "StartCanvas", nullptr);
  canvas.transform().size = {0, 0};
  kit::AddImage(canvas, kBackground);
  refs.canvas = &canvas;
  // The language is chosen here, before the first word is read: the start
  // screen speaks the player's language too (its selector fills no menu).
  canvas.AddComponent<LocalizationSystem>();
  for (int i = -1; i <= 1; ++i) {
    const float size = i == 0 ? 120 : 84;
    kit::AddImage(kit::Rect(e, "Coin", &canvas, {0.5f, 0}, {150.0f * i, i == 0 ? 220.0f : 236.0f}, {size, size}), kGold,
                  SpriteName::Coin);
  }
  kit::AddText(kit::Rect(e, "Title", &canvas, {0.5f, 0}, {0, 390}, {1000, 150}), texts::GameTitle(), 124, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Tagline", &canvas, {0.5f, 0}, {0, 500}, {960, 60}), texts::GameTagline(), 44, kInk);

  // The gate and its popups: one root that survives the scene change and
  // draws over every scene.
  GameObject& gate = kit::Fill(e, "InternetAccess", nullptr);
  gate.transform().size = {0, 0};
  gate.AddComponent<Canvas>().sortingOrder = kGateSortingOrder;
  auto& access = gate.AddComponent<InternetAccess>();
  access.uris = options.settings.connectivity_uris;
  access.checkPeriod = options.settings.connectivity_check_seconds;
  access.retryPeriod = options.settings.connectivity_retry_seconds;
  access.NormalMode = options.normalMode;
  auto& transition = gate.AddComponent<SceneTransition>();
  transition.scene = texts::SceneGame();
  transition.color = kNight;
  refs.gate = &access;
  refs.transition = &transition;

  refs.loadingPopup = &BuildLoadingPopup(e, gate, refs.views);
  refs.updatePanel = &BuildUpdatePanel(e, gate, refs.views, refs.updateButton);
  refs.noInternetPopup = &BuildNoInternetPopup(e, gate, access, refs.retryButton);
  access.PoppupLoading = refs.loadingPopup;
  access.PopupNoInternet = refs.noInternetPopup;
  access.Button = refs.retryButton;

  // The popups go on into the game scene with the gate, and follow a
  // language chosen there.
  canvas.AddComponent<LocalizedTexts>().AddWords(canvas);
  gate.AddComponent<LocalizedTexts>().AddWords(gate);

  refs.services = BuildOnlineServices(e, options.settings, refs.views);
  return refs;
}

const StartSceneRefs& RegisterStartScene(Engine& engine, StartSceneOptions options) {
  auto built = std::make_shared<StartSceneRefs>();
  engine.RegisterScene(texts::SceneStart(), 0, [options, built](Engine& e) { *built = BuildStartScene(e, options); });
  return *built;
}

}  // namespace clicker
