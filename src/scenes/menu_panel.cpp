/*
 * Builds the menu card, the offer window and the settings button, then puts the components that
 * run them on one separate object. The two card builders create their labels empty and store them
 * in fixed slots of a shared text array, which goes to LocalizationSystem at the end, so a slot
 * number ties a label to its text. Buttons come back through MenuRefs and the music icon through
 * an out parameter. The cards therefore have to be built before the wiring that reads these
 * pointers.
 */
#include "scenes/menu_panel.h"

#include <array>
#include <string>

#include "ads/ad_show.h"
#include "base/app_info.h"
#include "engine/ui/audio_source.h"
#include "engine/ui/back_action.h"
#include "localization/localization_system.h"
#include "scenes/game_scene.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/language_mark.h"
#include "ui/no_ads_view.h"
#include "ui/offer.h"
#include "ui/setting.h"
#include "ui/sys_notification.h"

namespace clicker {

namespace {

using palette::kGold;
using palette::kInk;

using palette::kNoAdsButton;
constexpr Color kMenuButton = palette::kQuietButton;
constexpr Color kLanguageButton = palette::kBlueButton;

Text& Label(Engine& e, const char* name, GameObject& parent, float y, Vec2 size, float font, Color color,
            bool bold = false) {
  return kit::Label(e, name, parent, {0.5f, 0.5f}, {0, y}, size, "", font, color, TextAlign::Center, bold);
}

// A button with a label; returns the button, `label` gets its text.
Button& LabelledButton(Engine& e, const char* name, GameObject& parent, Vec2 pos, Vec2 size, Color color, float font,
                       Text*& label) {
  auto made = kit::HouseButton(e, name, parent, {0.5f, 0.5f}, pos, size, color, "", font, 8);
  label = &made.label;
  return made.button;
}

// The scene's own texts from the dictionary, found where the game scene puts them.
void BindSceneTexts(const GameSceneRefs& scene, LocalizationSystem& loc) {
  // A missing root, path or Text component is skipped without a word, so an object renamed in the
  // game scene merely drops out of the dictionary's list. `level` stays -1 for texts that carry no
  // level number.
  auto bind = [&loc](GameObject* root, const char* path, texts::PlainText key, int level = -1) {
    GameObject* obj = root ? root->Find(path) : nullptr;
    if (Text* text = obj ? obj->GetComponent<Text>() : nullptr) loc.SceneTexts.push_back({text, key, level});
  };
  // Levels are counted from 1 on the screen; the stored numbers start at 0.
  for (int level = 0; level < kLevelCount; ++level) {
    GameObject* panel = scene.panels[level];
    // Odd stored levels are enemy panels and even ones gold panels, with different object paths.
    // Level 3, for example, takes the enemy paths, and its title is bound with 4.
    if (level % 2 == 1) {
      bind(panel, "Picture/Title", texts::SceneKeyEnemyTitle, level + 1);
      bind(panel, "Info/Goal", texts::SceneKeyEnemyGoal);
      bind(panel, "Buttons/PlusDamage/Label", texts::SceneKeyPlusDamage);
      bind(panel, "Buttons/MinusHealth/Label", texts::SceneKeyMinusHealth);
      bind(panel, "NextCover/Label", texts::SceneKeyCoverNext);
      bind(panel, "LockCover/Label", texts::SceneKeyCoverLocked);
    } else {
      bind(panel, "Info/Title", texts::SceneKeyGoldTitle, level + 1);
      bind(panel, "Picture/Hint", texts::SceneKeyTapHint);
      bind(panel, "Buttons/PlusGold/Label", texts::SceneKeyPlusGold);
      bind(panel, "Buttons/PlusGoldAuto/Label", texts::SceneKeyPlusGoldAuto);
      bind(panel, "Buttons/MinusSec/Label", texts::SceneKeyMinusSec);
      bind(panel, "ClosedCover/Label", texts::SceneKeyCoverClosed);
    }
  }
  bind(scene.autoClicker, "Title", texts::SceneKeyAutoClicker);
  GameObject* support = scene.supportPanel;
  const texts::PlainText offers[] = {texts::SceneKeySupportOffer0, texts::SceneKeySupportOffer1,
                                     texts::SceneKeySupportOffer2};
  const texts::PlainText thanks[] = {texts::SceneKeySupportThanks0, texts::SceneKeySupportThanks1,
                                     texts::SceneKeySupportThanks2};
  for (int i = 0; i < 3; ++i) {
    bind(support, ("Offers/Offer_" + std::to_string(i) + "/Label").c_str(), offers[i]);
    bind(support, ("Offers/Thanks_" + std::to_string(i) + "/Label").c_str(), thanks[i]);
  }
  bind(support, "Title", texts::SceneKeySupportTitle);
  bind(support, "Body", texts::SceneKeySupportBody);
  bind(support, "Close/Label", texts::SceneKeySupportClose);
  // `bind` copes with a null root, but the notification is a component, so it has to be checked
  // before its gameObject() is asked for.
  if (scene.notification)
    bind(&scene.notification->gameObject(), "PaneNotification/Card/Close/Label", texts::SceneKeyNotificationClose);
}

using MenuTexts = std::array<Text*, LocalizationSystem::kMenuTexts>;

// The order is a contract: entry i belongs to language button i, both for the mark and for the
// click handler that BuildMenu adds.
std::array<std::string, 3> LanguageCodes() {
  return {texts::LocDefaultLanguage(), texts::LocSecondLanguage(), texts::LocThirdLanguage()};
}

// A button per language; the chosen one is marked.
void BuildLanguageRow(Engine& e, GameObject& card, MenuRefs& refs, MenuTexts& t) {
  t[0] = &Label(e, "LanguageTitle", card, -610, {880, 60}, 46, kGold, true);
  t[12] = &Label(e, "LanguageHint", card, -550, {880, 50}, 34, kInk);
  const std::array<std::string, 3> codes = LanguageCodes();
  const char* languageNames[] = {"English", "Russian", "Spanish"};
  auto& mark = card.AddComponent<LanguageMark>();
  mark.chosen = palette::kChosenButton;
  mark.other = kLanguageButton;
  for (int i = 0; i < 3; ++i) {
    // Centres at x -300, 0 and 300 with a width of 280 leave gaps of 20. The labels take slots 16
    // to 18.
    refs.languageButtons[i] = &LabelledButton(e, languageNames[i], card, {-300.0f + 300 * i, -450}, {280, 100},
                                              kLanguageButton, 38, t[16 + i]);
    mark.buttons[i] = refs.languageButtons[i]->gameObject().GetComponent<Image>();
    mark.codes[i] = codes[i];
  }
}

// The menu: a card over the whole game, closed at first. `musicIcon` gets
// the toggle's icon, which the settings switch.
GameObject& BuildMenuCard(Engine& e, GameObject& canvas, ADShow& pacing, MenuRefs& refs, MenuTexts& t,
                          Image*& musicIcon) {
  auto [menu, card] = kit::CardOverShade(e, "Menu", canvas, {0, -20}, {960, 1580});  // clear of the banner
  refs.menu = &menu;
  t[1] = &Label(e, "Title", card, -720, {440, 90}, 64, kGold, true);
  Button& closeTop = LabelledButton(e, "CloseTop", card, {340, -720}, {220, 84}, kMenuButton, 34, t[22]);
  BuildLanguageRow(e, card, refs, t);

  t[2] = &Label(e, "MusicTitle", card, -320, {880, 60}, 46, kGold, true);
  // Put together by hand because it carries an icon instead of a label. The icon ignores raycasts
  // so that it doesn't take the taps meant for the button under it.
  GameObject& toggle = kit::Rect(e, "MusicToggle", &card, {0.5f, 0.5f}, {0, -220}, {130, 130});
  kit::AddImage(toggle, kMenuButton, SpriteName::Button);
  refs.musicButton = &toggle.AddComponent<Button>();
  musicIcon = &kit::AddImage(kit::Fill(e, "Icon", &toggle, 22), kInk, SpriteName::Note);
  musicIcon->raycastTarget = false;
  t[26] = &Label(e, "MusicHint", card, -120, {880, 90}, 32, kInk);

  t[4] = &Label(e, "NoAdsTitle", card, -10, {880, 60}, 44, kGold, true);
  // The button and the Taken label share one place in this row, so only one of them should show at
  // a time. NoAdsView gets both, and the label starts hidden.
  GameObject& noAds = kit::Rect(e, "NoAds", &card, {0.5f, 0.5f}, {0, 90}, {880, 110});
  Button& menuNoAds = LabelledButton(e, "DisableAds", noAds, {0, 0}, {440, 100}, kNoAdsButton, 38, t[20]);
  menuNoAds.AddListener(pacing, &ADShow::DisableAds);
  t[11] = &Label(e, "Taken", noAds, 0, {880, 100}, 32, kInk);
  auto& noAdsView = noAds.AddComponent<NoAdsView>();
  noAdsView.button = &menuNoAds.gameObject();
  noAdsView.taken = &t[11]->gameObject();
  noAdsView.taken->SetActive(false);

  t[3] = &Label(e, "AboutTitle", card, 220, {880, 60}, 46, kGold, true);
  // The caption is right-aligned and ends at x 80 (-120 + 200); the number starts at x 100 (200 -
  // 100), so they read as one line whatever the caption's length. Only the caption needs a slot,
  // as the number is not translated.
  t[13] = &kit::AddText(kit::Rect(e, "VersionTitle", &card, {0.5f, 0.5f}, {-120, 290}, {400, 50}), "", 34, kInk,
                        TextAlign::Right);
  kit::AddText(kit::Rect(e, "Version", &card, {0.5f, 0.5f}, {200, 290}, {200, 50}), e.appInfo().version, 34, kGold,
               TextAlign::Left);
  t[14] = &Label(e, "Credit", card, 350, {880, 50}, 34, kInk);
  t[15] = &Label(e, "Thanks", card, 410, {880, 50}, 34, kInk);
  Button& closeMenu = LabelledButton(e, "Close", card, {0, 640}, {380, 120}, kMenuButton, 46, t[23]);
  // Both buttons only hide the menu. Its objects stay alive, which keeps the pointers in `refs`
  // and in the text array valid.
  for (Button* close : {&closeTop, &closeMenu}) close->AddListener([&menu] { menu.SetActive(false); });
  menu.AddComponent<CloseOnBack>().button = &closeMenu;
  menu.SetActive(false);
  return menu;
}

// Carries the window's pieces from BuildOfferWindow to WireOffer without owning them. The close
// buttons are passed on unwired because they call Offer, which exists only once WireOffer has
// added it.
struct OfferWindowParts {
  GameObject* window;
  GameObject* offer0;
  Button* closeTop;
  Button* close;
};

// The offer window's objects: the no-ads offer, opened at start-up by Offer.
OfferWindowParts BuildOfferWindow(Engine& e, GameObject& canvas, ADShow& pacing, MenuTexts& t) {
  auto [window, offerCard] = kit::CardOverShade(e, "OfferWindow", canvas, {0, 0}, {940, 1180});
  t[5] = &Label(e, "Title", offerCard, -430, {860, 70}, 44, kGold, true);
  Button& closeTop = LabelledButton(e, "CloseTop", offerCard, {330, -520}, {220, 84}, kMenuButton, 34, t[24]);
  GameObject& offer0 = kit::Rect(e, "Offer_0", &offerCard, {0.5f, 0.5f}, {0, 40}, {880, 740});
  kit::AddImage(offer0, Color::Rgb(255, 255, 255, 20), SpriteName::Panel);
  t[6] = &Label(e, "Header", offer0, -290, {840, 80}, 58, kGold, true);
  t[7] = &Label(e, "Intro", offer0, -190, {840, 100}, 38, kInk);
  // Rows 0, 1 and 2 become Perk_1 to Perk_3 in slots 8 to 10, at y -80, 20 and 120; a height of 90
  // leaves 10 between them.
  for (int i = 0; i < 3; ++i)
    t[8 + i] = &Label(e, ("Perk_" + std::to_string(i + 1)).c_str(), offer0, -80.0f + 100 * i, {820, 90}, 34, kInk);
  GameObject& offerNoAds = kit::Rect(e, "NoAds", &offer0, {0.5f, 0.5f}, {0, 270}, {840, 120});
  Button& windowNoAds = LabelledButton(e, "DisableAds", offerNoAds, {0, 0}, {480, 120}, kNoAdsButton, 44, t[21]);
  windowNoAds.AddListener(pacing, &ADShow::DisableAds);
  offer0.SetActive(false);
  Button& close = LabelledButton(e, "Close", offerCard, {0, 510}, {380, 120}, kMenuButton, 46, t[25]);
  return {&window, &offer0, &closeTop, &close};
}

// Offer, on the menu's systems, opens and closes the window.
void WireOffer(GameObject& systems, const OfferWindowParts& parts, MenuRefs& refs) {
  refs.offerWindow = parts.window;
  refs.offer = &systems.AddComponent<Offer>();
  refs.offer->MainPane = parts.window;
  refs.offer->Offer_0 = parts.offer0;
  for (Button* close : {parts.closeTop, parts.close}) close->AddListener(*refs.offer, &Offer::Btn_CloseUI);
  parts.window->AddComponent<CloseOnBack>().button = parts.close;
  parts.window->SetActive(false);
}

// The settings button, in the top bar left of the no-ads button: opens and closes the menu.
void AddSettingsButton(Engine& e, GameObject& topBar, GameObject& menu, MenuRefs& refs) {
  // Anchored to the bar's right edge: with its centre 340 to the left and a width of 120, the
  // button covers 280 to 400 from that edge, which the bar's other buttons must leave free.
  GameObject& gear = kit::Rect(e, "Settings", &topBar, {1, 0.5f}, {-340, 0}, {120, 120});
  kit::AddImage(gear, kMenuButton, SpriteName::Button);
  refs.settingsButton = &gear.AddComponent<Button>();
  kit::AddImage(kit::Fill(e, "Icon", &gear, 18), kInk, SpriteName::Gear).raycastTarget = false;
  refs.settingsButton->AddListener([&menu] { menu.SetActive(!menu.activeSelf()); });
}

}  // namespace

MenuRefs BuildMenu(Engine& e, const GameSceneRefs& scene, GameObject& topBar, Text& topBarNoAds, ADShow& pacing,
                   AudioSource& music) {
  MenuRefs refs;
  // All slots start null. The builders and the top bar label below fill 0 to 26 without a gap, so
  // kMenuTexts must be at least 27, and a new label needs a slot of its own.
  MenuTexts t{};
  Image* musicIcon = nullptr;
  GameObject& menu = BuildMenuCard(e, *scene.canvas, pacing, refs, t, musicIcon);
  const OfferWindowParts offer = BuildOfferWindow(e, *scene.canvas, pacing, t);
  // The components live on an object apart from the menu and the window, so hiding either card
  // doesn't switch them off.
  auto& systems = e.CreateObject("MenuSystems");
  WireOffer(systems, offer, refs);
  AddSettingsButton(e, topBar, menu, refs);
  t[19] = &topBarNoAds;

  // ---- The music toggle and the selector, which fills every text above.
  refs.setting = &systems.AddComponent<Setting>();
  refs.setting->Audio = &music;
  refs.setting->Music = musicIcon;
  refs.setting->MusicOn = Sprite{SpriteName::Note};
  refs.setting->MusicOff = Sprite{SpriteName::NoteCrossed};
  refs.musicButton->AddListener(*refs.setting, &Setting::Btn_Music);

  auto& loc = systems.AddComponent<LocalizationSystem>();
  // Copies the pointers, so a slot filled after this line would not reach the selector.
  loc.TMenu.assign(t.begin(), t.end());
  BindSceneTexts(scene, loc);
  const std::array<std::string, 3> codes = LanguageCodes();
  // Each handler keeps its own copy of the code, since `codes` is gone once this function returns;
  // `loc` refers to the component itself, which stays.
  for (int i = 0; i < 3; ++i) refs.languageButtons[i]->AddListener([&loc, code = codes[i]] { loc.SetNewLang(code); });
  refs.localization = &loc;
  return refs;
}

}  // namespace clicker
