#include "scenes/game_scene.h"

#include <fmt/format.h>

#include <memory>
#include <sstream>
#include <string>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "core/buff.h"
#include "core/cheats.h"
#include "core/enemy_ai.h"
#include "core/engine_clicker.h"
#include "core/level_panel.h"
#include "core/level_system.h"
#include "core/user_data.h"
#include "engine/ui/animation.h"
#include "engine/ui/audio_source.h"
#include "engine/ui/back_action.h"
#include "engine/ui/scroll_view.h"
#include "scenes/click_sounds.h"
#include "scenes/gem_panel.h"
#include "scenes/menu_panel.h"
#include "scenes/music_loop.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "scenes/screen_stage.h"
#include "services/ad_presenter.h"
#include "text/texts.h"
#include "ui/avatar_name.h"
#include "ui/localized_texts.h"
#include "ui/offset_animation.h"
#include "ui/set_fps.h"
#include "ui/sys_notification.h"

namespace clicker {

namespace {

using palette::kBackground;
using palette::kCover;
using palette::kEnemyPanel;
using palette::kEnemyWell;
using palette::kGold;
using palette::kGoldPanel;
using palette::kGoldWell;
using palette::kInk;

std::vector<EnemyData> BuildRoster() {
  std::vector<EnemyData> roster;
  std::stringstream names(texts::RosterNames());
  std::string name;
  int index = 0;
  while (std::getline(names, name, ',')) {
    EnemyData e;
    e.Name = name;
    e.Icon = Sprite{SpriteName::Creature, index};
    auto controller = std::make_shared<AnimatorController>();
    controller->name = name;
    controller->avatar = index;
    e.Avatar = controller;
    e.Health = e.HealthMax = static_cast<float>(1000 * (index + 1));
    e.Armor = index % 3 == 0;
    e.Double = index % 5 == 0;
    roster.push_back(std::move(e));
    ++index;
  }
  return roster;
}

Button& AddAdButton(Engine& e, GameObject& group, const std::string& name, const std::string& label, float x) {
  // One line in every language, clear of the button's edges and above its
  // countdown.
  auto [button, text] =
      kit::HouseButton(e, name, group, {0.5f, 0.5f}, {x, 0}, {300, 110}, palette::kGoButton, label, 30, 12);
  text.gameObject().transform().localPosition = {0, -6, 0};
  return button;
}

// Child order matters: the game finds the parts of a panel by position, under
// the names of core/level_panel.h, which this order has to match.
GameObject& BuildPanel(Engine& e, GameObject& content, int level) {
  const bool enemy = level % 2 == 1;
  GameObject& panel =
      kit::Rect(e, fmt::format("Level_{}", level), &content, {0.5f, 0},
                {0, kPanelGap / 2 + kPanelHeight / 2 + level * (kPanelHeight + kPanelGap)}, {1000, kPanelHeight});
  kit::AddImage(panel, enemy ? kEnemyPanel : kGoldPanel, SpriteName::Panel);

  // panel::kPicture: the creature's two layers first
  GameObject& picture = kit::Rect(e, "Picture", &panel, {0.5f, 0}, {0, 235}, {940, 290});
  kit::AddImage(picture, enemy ? kEnemyWell : kGoldWell, SpriteName::Frame);
  for (const char* layer : {"LayerBack", "LayerFront"}) {
    GameObject& obj = kit::Rect(e, layer, &picture, {0.5f, 0.5f}, {0, -8}, {260, 260});
    kit::AddImage(obj, {1, 1, 1, 1},
                  layer == std::string("LayerBack") ? SpriteName::CreatureBack : SpriteName::CreatureFront);
    obj.AddComponent<Animator>();
  }
  // The creatures come to life one panel after another.
  picture.AddComponent<OffsetAnimation>().startDelay = 0.3f + 0.15f * level;
  if (enemy) {
    // kCreatureName and kLairTitle stay when the enemy is beaten; kHealth and
    // kHealthIcon go.
    Text& name = kit::AddText(kit::Rect(e, "Name", &picture, {0, 0}, {210, 38}, {380, 50}), "", 34, kInk);
    auto& shows = picture.AddComponent<AvatarName>();
    shows.Source = panel::Part(&panel, panel::kLayerFront)->GetComponent<Animator>();
    shows.Label = &name;
    kit::AddText(kit::Rect(e, "Title", &picture, {0.5f, 0}, {0, -45}, {960, 50}), texts::LevelTitleEnemy(level + 1), 38,
                 kGold, TextAlign::Center, true);
    GameObject& health = kit::Rect(e, "Health", &picture, {1, 1}, {-190, -38}, {340, 56});
    kit::AddImage(health, Color::Rgb(0, 0, 0, 140), SpriteName::Pill);
    kit::AddText(health, "0", 40, kInk, TextAlign::Center, true);
    kit::AddImage(kit::Rect(e, "HealthIcon", &picture, {1, 1}, {-322, -38}, {48, 48}), palette::kHeart,
                  SpriteName::Heart);
  } else {
    GameObject& tap = kit::Fill(e, "TapArea", &picture);
    kit::AddImage(tap, {1, 1, 1, 0});
    tap.AddComponent<Button>();
    kit::Rect(e, "SpawnCoin", &picture, {0.5f, 0.5f}, {0, 10}, {10, 10});
    kit::AddText(kit::Rect(e, "Hint", &picture, {0, 1}, {130, -38}, {220, 50}), texts::TapHint(), 36, kGold);
    kit::AddImage(kit::Rect(e, "CoinBadge", &picture, {1, 0}, {-50, 50}, {64, 64}), kGold, SpriteName::Coin);
  }

  // panel::kButtons, in the order of BindAdButtons
  GameObject& buttons = kit::Rect(e, "Buttons", &panel, {0.5f, 1}, {0, -70}, {960, 120});
  if (enemy) {
    AddAdButton(e, buttons, "PlusDamage", texts::ButtonPlusDamage(), -160);
    AddAdButton(e, buttons, "MinusHealth", texts::ButtonMinusHealth(), 160);
  } else {
    AddAdButton(e, buttons, "PlusGold", texts::ButtonPlusGold(), -320);
    AddAdButton(e, buttons, "PlusGoldAuto", texts::ButtonPlusGoldAuto(), 0);
    AddAdButton(e, buttons, "MinusSec", texts::ButtonMinusSec(), 320);
  }

  // panel::kInfo
  GameObject& info = kit::Rect(e, "Info", &panel, {0.5f, 0}, {0, 450}, {960, 120});
  if (enemy) {
    kit::AddText(kit::Rect(e, "Goal", &info, {0.5f, 0}, {0, 10}, {960, 40}), texts::EnemyGoalHint(), 30, kGold);
    kit::AddText(kit::Rect(e, "Damage", &info, {0.5f, 0}, {0, 55}, {960, 44}), "", 34, kInk);
    kit::AddText(kit::Rect(e, "Note", &info, {0.5f, 0}, {0, 100}, {960, 40}), "", 30, kInk);
  } else {
    kit::AddText(kit::Rect(e, "GoldPerTap", &info, {0, 0}, {170, 30}, {320, 44}), "", 32, kInk);
    kit::AddText(kit::Rect(e, "IdleGold", &info, {0.5f, 0}, {0, 30}, {320, 44}), "", 32, kInk);
    kit::AddText(kit::Rect(e, "Interval", &info, {1, 0}, {-170, 30}, {320, 44}), "", 32, kInk);
    kit::AddText(kit::Rect(e, "WatchCount", &info, {0.5f, 0}, {0, 80}, {600, 44}), "", 32, kGold);
    kit::AddText(kit::Rect(e, "Title", &info, {0.5f, 0}, {0, -345}, {960, 50}), texts::LevelTitleGold(level + 1), 38,
                 kGold, TextAlign::Center, true);
  }

  // panel::kClosedCover, or kNextCover and kLockCover; the scene starts
  // every level but 0 closed.
  // The sprite variant picks the cover's icon: 0 closed, 1 next, 2 locked.
  auto cover = [&](const char* name, const std::string& label, Color color, int icon) -> GameObject& {
    GameObject& obj = kit::Fill(e, name, &panel);
    kit::AddImage(obj, color, SpriteName::Cover, icon);
    kit::AddText(kit::Fill(e, "Label", &obj), label, 56, kInk, TextAlign::Center, true);
    return obj;
  };
  if (enemy) {
    cover("NextCover", texts::CoverNext(), Color::Rgb(30, 40, 70, 232), 1).SetActive(false);
    cover("LockCover", texts::CoverLocked(), kCover, 2);
  } else {
    cover("ClosedCover", texts::CoverClosed(), kCover, 0).SetActive(level != 0);
  }
  return panel;
}

// The flying coin: its body (panel::kCoinBody) rises and fades over its 1 s
// clip, and panel::kCoinAmount shows the amount. It stays inside its
// picture, clear of the panel above and of the top bar.
GameObject& BuildCoinTemplate(Engine& e) {
  GameObject& coin = e.CreatePrefab("CoinFly");
  coin.transform().size = {120, 120};
  GameObject& body = e.CreateObject("Coin", &coin);
  body.transform().size = {120, 120};
  auto clip = std::make_shared<AnimationClip>();
  clip->name = "Fly";
  clip->length = 1;
  clip->curves = {{AnimatedProperty::OffsetY, {{{0, 0}, {1, -110}}}},
                  {AnimatedProperty::Alpha, {{{0, 1}, {0.6f, 1}, {1, 0}}}}};
  body.AddComponent<Animation>().clips.push_back(clip);
  // Flying coins must not catch the taps meant for the tap area below them.
  kit::AddImage(kit::Rect(e, "Icon", &body, {0.5f, 0.5f}, {-60, 0}, {64, 64}), kGold, SpriteName::Coin).raycastTarget =
      false;
  kit::AddText(kit::Rect(e, "Amount", &body, {0.5f, 0.5f}, {40, 0}, {160, 64}), "", 48, kGold, TextAlign::Left, true);
  return coin;
}

// Auto-clicker indicator (the game does not offer the auto-clicker, so it
// stays hidden): panel::kClickerRate shows the rate.
GameObject& BuildAutoClickerIndicator(Engine& e, GameObject& top) {
  GameObject& obj = kit::Rect(e, "AutoClicker", &top, {1, 0.5f}, {-200, 0}, {320, 110});
  kit::AddImage(kit::Rect(e, "Icon", &obj, {0, 0.5f}, {40, 0}, {64, 64}), kGold, SpriteName::Cursor);
  kit::AddText(kit::Rect(e, "Title", &obj, {0.5f, 0}, {30, 30}, {240, 44}), texts::AutoClickerTitle(), 32, kInk);
  kit::AddText(kit::Rect(e, "Rate", &obj, {0.5f, 1}, {30, -30}, {240, 44}), "", 32, kGold);
  obj.SetActive(false);
  return obj;
}

// The support panel: a card over the game offering one interstitial. The
// pacing finds its parts by position: child 0 holds exactly the three
// offer buttons and then the three thank-you views.
GameObject& BuildSupportPanel(Engine& e, GameObject& canvas, ADShow& pacing) {
  GameObject& panel = kit::Fill(e, "SupportPanel", &canvas);
  kit::AddImage(panel, Color::Rgb(8, 6, 14, 190));  // takes the presses meant for the game below

  GameObject& offers = kit::Rect(e, "Offers", &panel, {0.5f, 0.5f}, {0, 0}, {900, 820});
  kit::AddImage(offers, Color::Rgb(64, 44, 96), SpriteName::Panel);
  const texts::PlainText offer_texts[] = {texts::SupportOffer0, texts::SupportOffer1, texts::SupportOffer2};
  const Color offer_colors[] = {palette::kGoButton, palette::kBlueButton, palette::kOrangeButton};
  for (int i = 0; i < ADShow::kOfferCount; ++i) {
    kit::HouseButton(e, fmt::format("Offer_{}", i), offers, {0.5f, 0.5f}, {0, 60}, {740, 190}, offer_colors[i],
                     offer_texts[i](), 46, 20)
        .button.AddListener(pacing, &ADShow::WaitWatchAds);
  }
  const texts::PlainText thanks_texts[] = {texts::SupportThanks0, texts::SupportThanks1, texts::SupportThanks2};
  for (int i = 0; i < ADShow::kOfferCount; ++i) {
    GameObject& thanks = kit::Rect(e, fmt::format("Thanks_{}", i), &offers, {0.5f, 0.5f}, {0, 60}, {760, 220});
    kit::AddImage(thanks, Color::Rgb(255, 255, 255, 24), SpriteName::Panel);
    kit::AddText(kit::Fill(e, "Label", &thanks, 20), thanks_texts[i](), 52, kGold, TextAlign::Center, true);
  }

  kit::AddText(kit::Rect(e, "Title", &panel, {0.5f, 0.5f}, {0, -320}, {840, 90}), texts::SupportTitle(), 64, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Body", &panel, {0.5f, 0.5f}, {0, -200}, {800, 120}), texts::SupportBody(), 36, kInk);
  Button& close = kit::HouseButton(e, "Close", panel, {0.5f, 0.5f}, {0, 300}, {380, 120}, palette::kQuietButton,
                                   texts::SupportClose(), 48)
                      .button;
  close.AddListener(pacing, &ADShow::OffEndPanel);
  panel.AddComponent<CloseOnBack>().button = &close;
  panel.SetActive(false);
  return panel;
}

// The notification panel, a root of its own: it is kept when another scene
// loads. The card opens growing and fading in, and closes the reverse way
// over the time the panel waits before it hides.
SysNotification& BuildNotification(Engine& e) {
  GameObject& root = kit::Fill(e, "SystemUI", nullptr);
  root.transform().size = {0, 0};
  auto& notification = root.AddComponent<SysNotification>();

  GameObject& pane = kit::Fill(e, "PaneNotification", &root);
  kit::AddImage(pane, Color::Rgb(8, 6, 14, 170));
  GameObject& card = kit::Rect(e, "Card", &pane, {0.5f, 0.5f}, {0, 0}, {880, 600});
  kit::AddImage(card, palette::kCard, SpriteName::Panel);
  auto open = std::make_shared<AnimationClip>();
  open->name = texts::NotificationOpenClip();
  open->length = 0.25f;
  open->curves = {{AnimatedProperty::Scale, {{{0, 0.8f}, {0.25f, 1}}}},
                  {AnimatedProperty::Alpha, {{{0, 0}, {0.2f, 1}}}}};
  auto close = std::make_shared<AnimationClip>();
  close->name = texts::NotificationCloseClip();
  close->length = static_cast<float>(SysNotification::kCloseSeconds);
  close->curves = {{AnimatedProperty::Scale, {{{0, 1}, {close->length, 0.8f}}}},
                   {AnimatedProperty::Alpha, {{{0, 1}, {close->length, 0}}}}};
  auto& animation = card.AddComponent<Animation>();
  animation.clips = {open, close};

  notification.PaneNotification = &pane;
  notification.tTitle = &kit::AddText(kit::Rect(e, "Title", &card, {0.5f, 0}, {0, 80}, {800, 80}),
                                      texts::NotificationDefaultTitle(), 56, kGold, TextAlign::Center, true);
  notification.tMain = &kit::AddText(kit::Rect(e, "Main", &card, {0.5f, 0.5f}, {0, -10}, {800, 260}), "", 44, kInk);
  Button& ok = kit::HouseButton(e, "Close", card, {0.5f, 1}, {0, -90}, {320, 110}, palette::kGoButton,
                                texts::NotificationClose(), 48)
                   .button;
  ok.AddListener(notification, &SysNotification::DisableUI);
  pane.AddComponent<CloseOnBack>().button = &ok;
  notification.AnimationPanel = &animation;
  pane.SetActive(false);
  return notification;
}

void BindAdButtons(GameObject& panel, Buff& buff) {
  struct Binding {
    panel::ChildPath slot;
    void (Buff::*op)();
  };
  static const std::vector<Binding> gold = {{panel::kPlusGold, &Buff::ShowAdsBtnF_PlusGold},
                                            {panel::kPlusGoldAuto, &Buff::ShowAdsBtnF_PlusGoldAuto},
                                            {panel::kMinusSec, &Buff::ShowAdsBtnF_MinusSec}};
  static const std::vector<Binding> enemy = {{panel::kPlusDamage, &Buff::ShowAdsBtnT_PlusDamage},
                                             {panel::kMinusHealth, &Buff::ShowAdsBtnT_MinusHealth}};
  for (const Binding& b : buff.Pair ? enemy : gold)
    if (GameObject* obj = panel::Part(&panel, b.slot))
      if (auto* button = obj->GetComponent<Button>()) button->AddListener(buff, b.op);
}

// The scrolling levels under the top bar: one panel a level.
void BuildLevels(Engine& e, GameObject& canvas, GameSceneRefs& refs) {
  GameObject& levels = kit::Fill(e, "Levels", &canvas);
  levels.transform().anchorMin = {0, 0};
  levels.transform().size = {0, -kTopBarHeight};
  levels.transform().localPosition = {0, kTopBarHeight / 2, 0};
  GameObject& content = e.CreateObject("Content", &levels);
  content.transform().anchorMin = {0, 0};
  content.transform().anchorMax = {1, 0};
  content.transform().pivot = {0.5f, 0};
  content.transform().size = {0, kLevelCount * (kPanelHeight + kPanelGap)};
  refs.content = &content;
  levels.AddComponent<ScrollView>().content = &content;
  for (int level = 0; level < kLevelCount; ++level) refs.panels[level] = &BuildPanel(e, content, level);
}

// The top bar: the coins and the no-ads button (the gem and settings buttons
// join it later). Returns the no-ads button's label, which the menu fills.
Text& BuildTopBar(Engine& e, GameObject& canvas, GameSceneRefs& refs, GameObject*& bar) {
  GameObject& top = kit::Rect(e, "TopBar", &canvas, {0.5f, 0}, {0, kTopBarHeight / 2}, {kScreenWidth, kTopBarHeight});
  top.transform().anchorMin = {0, 0};
  top.transform().anchorMax = {1, 0};
  top.transform().size = {0, kTopBarHeight};
  kit::AddImage(top, palette::kTopBar);
  kit::AddImage(kit::Rect(e, "CoinIcon", &top, {0, 0.5f}, {90, 0}, {96, 96}), kGold, SpriteName::Coin);
  refs.coinLabel = &kit::AddText(kit::Rect(e, "Coins", &top, {0, 0.5f}, {350, 0}, {400, 110}), "0", 72, kGold,
                                 TextAlign::Left, true);
  // Sized for "Без рекламы" and "Sin anuncios" on one line.
  auto noAds = kit::HouseButton(e, "DisableAds", top, {1, 0.5f}, {-150, 0}, {240, 100}, palette::kNoAdsButton,
                                texts::ButtonDisableAds(), 28, 6);
  refs.disableAdsButton = &noAds.button;
  bar = &top;
  return noAds.label;
}

// The roster, the player's data and the level logic.
UserData& BuildPlay(GameObject& systems, GameSceneRefs& refs, const GameSceneOptions& options) {
  systems.AddComponent<Orvanel::Core::SetFps>().fps = options.fps;
  auto& roster = systems.AddComponent<EnemyAI>();
  roster.Enemy = BuildRoster();
  roster.EnemyDuplicate = BuildRoster();
  roster.Enemies.assign(refs.panels.begin(), refs.panels.end());
  refs.enemyAI = &roster;

  auto& user = systems.AddComponent<UserData>();
  user.TCoin = refs.coinLabel;
  user.EnemyAI = &roster;
  refs.userData = &user;

  // The level logic is created after UserData: Awake runs in creation order,
  // and the panels read the first-run values in theirs.
  auto& levelSystem = systems.AddComponent<LevelSystem>();
  levelSystem.Levels.assign(refs.panels.begin(), refs.panels.end());
  refs.levelSystem = &levelSystem;
  return user;
}

// Each level's buffs, each mine's tapping (its sounds and flying coins), and
// the advertisement buttons bound to the buffs.
void BuildTapping(Engine& e, GameObject& systems, GameObject& top, GameSceneRefs& refs, UserData& user) {
  auto& clickAudio = e.CreateObject("ClickSound", &systems).AddComponent<AudioSource>();
  clickAudio.volume = 0.5f;
  refs.clickAudio = &clickAudio;
  const std::vector<MusicData> clicks = MakeClickSounds();
  refs.coinTemplate = &BuildCoinTemplate(e);
  refs.autoClicker = &BuildAutoClickerIndicator(e, top);

  for (int level = 0; level < kLevelCount; ++level) {
    auto& buff = refs.panels[level]->AddComponent<Buff>();
    buff.CurrentLevel = level;
    buff.Pair = level % 2 == 1;
    buff.UserData = &user;
    refs.buffs[level] = &buff;
  }
  for (int level = 0; level < kLevelCount; level += 2) {
    GameObject& panel = *refs.panels[level];
    Buff& buff = *refs.buffs[level];
    if (level + 1 < kLevelCount) buff.LinkBuff_Down = refs.buffs[level + 1];
    if (GameObject* watch = panel::Part(&panel, panel::kWatchCount)) buff.WatchCount = watch->GetComponent<Text>();

    auto& clicker = panel.AddComponent<EngineClicker>();
    clicker.UserData = &user;
    clicker.PrefCoinFly = refs.coinTemplate;
    clicker.SpawnCoin = panel::Part(&panel, panel::kSpawnCoin);
    clicker.Audio = &clickAudio;
    clicker.Clicks = clicks;
    clicker.Obj_Clicker = refs.autoClicker;
    if (GameObject* tap = panel::Part(&panel, panel::kTapArea))
      if (auto* button = tap->GetComponent<Button>()) button->AddListener(clicker, &EngineClicker::AttackEnemy);
    refs.clickers[level] = &clicker;
  }

  for (int level = 0; level < kLevelCount; ++level) BindAdButtons(*refs.panels[level], *refs.buffs[level]);
}

// The mediation, the pacing of interstitials with its support panel over the
// levels and the top bar, and the testers' cheats.
ADShow& BuildAdvertising(Engine& e, GameObject& systems, GameObject& canvas, GameSceneRefs& refs,
                         const GameSceneOptions& options) {
  auto& ads = e.CreateObject("ADInitialize", &systems).AddComponent<ADInitialize>();
  ads.AppKey = options.mediationAppKey;
  refs.adInitialize = &ads;
  // On an object of its own: a second pacing destroys its own object.
  auto& pacing = e.CreateObject("ADShow", &systems).AddComponent<ADShow>();
  pacing.Enemies.assign(refs.panels.begin(), refs.panels.end());
  pacing.DisableAdsButton = refs.disableAdsButton;
  refs.disableAdsButton->AddListener(pacing, &ADShow::DisableAds);
  refs.adShow = &pacing;
  auto& cheats = e.CreateObject("Cheats", &systems).AddComponent<Cheats>();
  cheats.Enemies.assign(refs.panels.begin(), refs.panels.end());
  refs.cheats = &cheats;
  refs.supportPanel = &BuildSupportPanel(e, canvas, pacing);
  pacing.PanelSupportGame = refs.supportPanel;
  return pacing;
}

AudioSource& BuildMusic(Engine& e, GameObject& systems, const GameSceneOptions& options) {
  auto& music = e.CreateObject("Music", &systems).AddComponent<AudioSource>();
  if (options.music) music.makeClip = MakeMusicLoop;
  music.loop = music.playOnAwake = true;
  music.volume = 0.3f;
  return music;
}

// The advertisement card and banner, their words in the player's language.
AdPresenter& BuildAdPresenter(Engine& e) {
  AdPresenter& ads = AdPresenter::Create(e);
  auto& words = ads.gameObject().AddComponent<LocalizedTexts>();
  words.AddWords(ads.gameObject());
  words.OnChange.push_back([&ads] {
    using W = LocalizedTexts;
    ads.Say = {W::Or(texts::ScreenKeyAdVideo, texts::AdCardRewardedVideo()),
               W::Or(texts::ScreenKeyAdInterstitial, texts::AdCardInterstitial()),
               W::Or(texts::ScreenKeyAdCanClose, texts::AdCardCanClose()), W::Or(texts::ScreenKeyAdRewardIn, ""),
               W::Or(texts::ScreenKeyAdCloseIn, "")};
  });
  return ads;
}

void AddScreenStage(Engine& e, GameObject& systems, const GameSceneRefs& refs, StageName name) {
  auto& stage = e.CreateObject("ScreenStage", &systems).AddComponent<ScreenStage>();
  stage.stage = name;
  stage.level0 = refs.buffs[0];
  stage.gem = refs.gem;
  stage.stats = refs.feel.stats;
}

}  // namespace

GameSceneRefs BuildGameScene(Engine& e, const GameSceneOptions& options) {
  GameSceneRefs refs;
  GameObject& canvas = kit::Fill(e, "Canvas", nullptr);
  canvas.transform().size = {0, 0};
  kit::AddImage(canvas, kBackground);
  refs.canvas = &canvas;
  BuildLevels(e, canvas, refs);
  GameObject* top = nullptr;
  Text& noAdsLabel = BuildTopBar(e, canvas, refs, top);

  GameObject& systems = e.CreateObject("GameSystems");
  UserData& user = BuildPlay(systems, refs, options);
  BuildTapping(e, systems, *top, refs, user);
  ADShow& pacing = BuildAdvertising(e, systems, canvas, refs, options);
  // The payout screen: its gem button in the top bar, its panels over the game.
  refs.gem = BuildGemPanel(e, *top, systems, GemPanelOptions{options.payoutUrl, options.reportPassword});
  AudioSource& music = BuildMusic(e, systems, options);

  // Drawn last, over the whole game: the notification, then advertisements.
  refs.notification = &BuildNotification(e);
  refs.adPresenter = &BuildAdPresenter(e);
  // The menu and the offer window go on the canvas, under the notification;
  // built last, as they take the texts of everything above.
  refs.menu = BuildMenu(e, refs, *top, noAdsLabel, pacing, music);
  refs.feel = BuildFeelViews(e, refs, *top);
  if (options.stage != StageName::kNone) AddScreenStage(e, systems, refs, options.stage);
  return refs;
}

const GameSceneRefs& RegisterGameScene(Engine& engine, GameSceneOptions options) {
  // Held by the registered builder, so it lives as long as the engine.
  auto built = std::make_shared<GameSceneRefs>();
  engine.RegisterScene(texts::SceneGame(), 1, [options, built](Engine& e) { *built = BuildGameScene(e, options); });
  return *built;
}

const GameSceneRefs& RegisterScenes(Engine& engine, GameSceneOptions options, StartSceneOptions start) {
  RegisterStartScene(engine, std::move(start));
  return RegisterGameScene(engine, std::move(options));
}

}  // namespace clicker
