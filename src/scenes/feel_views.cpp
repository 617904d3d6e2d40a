/*
 * Builds a second layer of views over a game scene that already stands: readable bars, captions
 * and notices take the place of labels the game goes on writing. The old panel labels are hidden
 * rather than removed, because the game finds the parts of a panel by position. BuildFeelViews
 * makes the toast before the panels, since each level's view keeps a pointer to it, and the
 * statistics screen after them. Fixed captions are registered with the localization system by key,
 * while changing values start empty for the view components to fill.
 */
#include "scenes/feel_views.h"

#include <fmt/format.h>

#include <memory>
#include <string>

#include "core/buff.h"
#include "core/level_panel.h"
#include "engine/ui/animation.h"
#include "engine/ui/back_action.h"
#include "localization/localization_system.h"
#include "scenes/game_scene.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "text/texts.h"
#include "ui/ad_gate_notice.h"
#include "ui/balance_view.h"
#include "ui/feel_text.h"
#include "ui/level_panel_view.h"
#include "ui/stats_screen.h"
#include "ui/sys_notification.h"
#include "ui/toast.h"

namespace clicker {

namespace {

using palette::kGold;
using palette::kInk;

constexpr Color kCaption = Color::Rgb(226, 212, 188);
constexpr Color kTrack = Color::Rgb(0, 0, 0, 120);
// Deep enough for the white caption to read on it, as it does on the track.
constexpr Color kQuotaFill = Color::Rgb(160, 98, 16);
constexpr Color kHealthFill = Color::Rgb(214, 64, 72);

Text& Label(Engine& e, const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size, float font,
            Color color, bool bold = false, TextAlign align = TextAlign::Center) {
  return kit::Label(e, name, parent, anchor, pos, size, "", font, color, align, bold);
}

// A bar: its track, a fill growing from the left and a caption over both.
struct Bar {
  GameObject* track;
  GameObject* fill;
  Text* caption;
};
// The fill hangs from the track's left edge with its pivot there and starts at width 0, so a view
// only has to set its width for it to grow to the right. The caption is added after the fill, and
// neither image takes taps.
Bar BuildBar(Engine& e, const std::string& name, GameObject& parent, Vec2 pos, Vec2 size, Color fill_color,
             float font) {
  GameObject& track = kit::Rect(e, name, &parent, {0.5f, 0}, pos, size);
  kit::AddImage(track, kTrack, SpriteName::Pill).raycastTarget = false;
  GameObject& fill = kit::Rect(e, "Fill", &track, {0, 0.5f}, {0, 0}, {0, size.y});
  fill.transform().pivot = {0, 0.5f};
  kit::AddImage(fill, fill_color, SpriteName::Pill).raycastTarget = false;
  Text& caption = kit::AddText(kit::Fill(e, "Caption", &track), "", font, kInk, TextAlign::Center, true);
  return {&track, &fill, &caption};
}

std::shared_ptr<AnimationClip> Clip(const std::string& name, float length,
                                    std::vector<std::pair<AnimatedProperty, AnimationCurve>> curves) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->length = length;
  clip->curves = std::move(curves);
  return clip;
}

// The grant's card rises a little, holds, and fades.
void BuildGrant(Engine& e, GameObject& picture, LevelPanelView& view) {
  GameObject& grant = kit::Rect(e, "Grant", &picture, {0.5f, 1}, {0, -70}, {780, 124});
  kit::AddImage(grant, Color::Rgb(16, 10, 28, 200), SpriteName::Pill).raycastTarget = false;
  view.GrantWhat = &Label(e, "What", grant, {0.5f, 0.5f}, {0, -24}, {740, 56}, 42, kGold, true);
  view.GrantChange = &Label(e, "Change", grant, {0.5f, 0.5f}, {0, 30}, {740, 44}, 32, kInk);
  const float t = static_cast<float>(LevelPanelView::kGrantSeconds);
  auto& animation = grant.AddComponent<Animation>();
  // The card starts 30 lower and transparent, overshoots to 1.05 of its size at 0.2 s and settles
  // at 0.3 s. The fade takes the last 0.4 s, so kGrantSeconds has to stay above 0.55 to keep the
  // alpha keys at 0.15 and t - 0.4 in order.
  animation.clips.push_back(Clip("Grant", t,
                                 {{AnimatedProperty::OffsetY, {{{0, 30}, {0.25f, 0}, {t, -24}}}},
                                  {AnimatedProperty::Scale, {{{0, 0.85f}, {0.2f, 1.05f}, {0.3f, 1}}}},
                                  {AnimatedProperty::Alpha, {{{0, 0}, {0.15f, 1}, {t - 0.4f, 1}, {t, 0}}}}}));
  view.Grant = &grant;
  view.GrantAnimation = &animation;
  grant.SetActive(false);
}

// "Defeated" over the darkened creature, a pointer to what it opened, and a
// burst of confetti when it falls while the player looks.
void BuildDefeated(Engine& e, GameObject& picture, LevelPanelView& view) {
  GameObject& defeated = kit::Fill(e, "Defeated", &picture);
  // BuildPanelView finds this label by the name Word to register its translation, so the two have
  // to change together.
  Label(e, "Word", defeated, {0.5f, 0.5f}, {0, -10}, {900, 100}, 80, kGold, true);
  // Room for two lines: the last lair's line is long.
  view.DefeatedPointer = &Label(e, "Pointer", defeated, {0.5f, 1}, {0, 130}, {940, 110}, 40, kInk, true);
  GameObject& confetti = kit::Fill(e, "Confetti", &defeated);
  const Color colours[] = {kGold, Color::Rgb(90, 200, 120), Color::Rgb(90, 160, 240), Color::Rgb(240, 110, 150), kInk};
  const float t = static_cast<float>(LevelPanelView::kCelebrationSeconds);
  for (int i = 0; i < 18; ++i) {
    // Spread evenly round the word, each piece on its own arc.
    const float angle = 6.2832f * static_cast<float>(i) / 18.0f;
    // The reach goes 240, 300, 360 by turns, and its vertical part is halved, which flattens the
    // burst. Piece 0, at angle 0, ends 240 to the right, having risen 50 by 45% of the time and
    // dropped to 40 below its start.
    const float reach = 240.0f + 60.0f * static_cast<float>(i % 3);
    const float dx = std::cos(angle) * reach, dy = std::sin(angle) * reach * 0.5f;
    GameObject& piece = kit::Rect(e, fmt::format("Piece_{}", i), &confetti, {0.5f, 0.5f}, {0, -10}, {18, 18});
    kit::AddImage(piece, colours[i % 5], i % 2 ? SpriteName::Pill : SpriteName::None).raycastTarget = false;
    piece.AddComponent<Animation>().clips.push_back(
        Clip("Burst", t,
             {{AnimatedProperty::OffsetX, {{{0, 0}, {t, dx}}}},
              {AnimatedProperty::OffsetY, {{{0, 0}, {t * 0.45f, dy - 50}, {t, dy + 40}}}},
              {AnimatedProperty::Alpha, {{{0, 1}, {t * 0.7f, 1}, {t, 0}}}}}));
  }
  confetti.SetActive(false);
  view.Defeated = &defeated;
  view.Confetti = &confetti;
  defeated.SetActive(false);
}

void Hide(GameObject* obj) {
  if (obj) obj->SetActive(false);
}

// Adds one panel's view and hands it the parts it works on. Odd levels are lairs with a health
// bar, even ones are mines with figures and a quota bar, the same split as Buff::Pair; fields for
// the other kind are left as they were. The picture, info and buttons parts have to exist already.
LevelPanelView& BuildPanelView(Engine& e, GameObject& panel, Buff& buff, int level, Toast& toast,
                               LocalizationSystem& loc) {
  auto& view = panel.AddComponent<LevelPanelView>();
  view.Buff = &buff;
  view.Level = level;
  view.Toast = &toast;
  GameObject& picture = *panel::Part(&panel, panel::kPicture);
  GameObject& info = *panel::Part(&panel, panel::kInfo);
  const bool enemy = level % 2 == 1;

  if (enemy) {
    // The game's health pill and its labels stay as it writes them, unseen.
    Hide(panel::Part(&panel, panel::kHealth));
    Hide(panel::Part(&panel, panel::kHealthIcon));
    // Children 0 to 2 are the goal, damage and note lines from BuildPanel. The new parts are
    // appended after them, so the positions the game looks up do not shift.
    for (int i = 0; i < 3; ++i) Hide(info.GetChild(i));
    // Shifted 24 to the right to make room for the heart, whose 52 wide picture ends 10 short of
    // the bar's left edge: -36 + 26 = -10.
    Bar health = BuildBar(e, "HealthBar", info, {24, 26}, {LevelPanelView::kBarWidth, 40}, kHealthFill, 26);
    kit::AddImage(kit::Rect(e, "Heart", health.track, {0, 0.5f}, {-36, 0}, {52, 52}), palette::kHeart,
                  SpriteName::Heart)
        .raycastTarget = false;
    view.HealthFill = health.fill;
    view.HealthText = health.caption;
    view.Rate = &Label(e, "Rate", info, {0.5f, 0}, {0, 68}, {900, 32}, 28, kInk);
    view.Estimate = &Label(e, "Estimate", info, {0.5f, 0}, {0, 102}, {900, 34}, 28, kGold, true);
    BuildDefeated(e, picture, view);
    loc.SceneTexts.push_back({view.Defeated->Find("Word")->GetComponent<Text>(), texts::FeelKeyLairDefeated});
  } else {
    for (panel::ChildPath raw : {panel::kGoldPerTap, panel::kIdleGold, panel::kInterval, panel::kWatchCount})
      Hide(panel::Part(&panel, raw));
    GameObject& stats = kit::Rect(e, "Stats", &info, {0.5f, 0}, {0, 36}, {960, 72});
    const texts::PlainText captions[] = {texts::FeelKeyStatPerTap, texts::FeelKeyStatIdle, texts::FeelKeyStatPeriod};
    const char* names[] = {"PerTap", "Idle", "Period"};
    // names, captions and StatValues share the index: 0 per tap, 1 idle, 2 period. Columns 300
    // wide at -320, 0 and 320 leave gaps of 20.
    for (int i = 0; i < 3; ++i) {
      const float x = -320.0f + 320.0f * static_cast<float>(i);
      GameObject& column = kit::Rect(e, names[i], &stats, {0.5f, 0}, {x, 36}, {300, 72});
      view.StatValues[static_cast<size_t>(i)] =
          &Label(e, "Value", column, {0.5f, 0}, {0, 18}, {300, 40}, 36, kInk, true);
      Text& caption = Label(e, "Caption", column, {0.5f, 0}, {0, 54}, {300, 30}, 24, kCaption);
      loc.SceneTexts.push_back({&caption, captions[i]});
    }
    Bar quota = BuildBar(e, "Quota", info, {0, 100}, {LevelPanelView::kBarWidth, 34}, kQuotaFill, 24);
    view.QuotaBar = quota.track;
    view.QuotaFill = quota.fill;
    view.QuotaCaption = quota.caption;
  }
  BuildGrant(e, picture, view);

  // The seconds the advertisement buttons still rest, inside each button's
  // lower edge: below it they would stick out of the panel and its cover.
  GameObject& buttons = *panel::Part(&panel, panel::kButtons);
  for (int i = 0; i < buttons.ChildCount(); ++i) {
    GameObject& obj = *buttons.GetChild(i);
    auto* button = obj.GetComponent<Button>();
    // A child without a button is skipped in all three lists at once, so entry n of WaitTexts,
    // WaitPills and AdButtons belongs to the same button.
    if (!button) continue;
    GameObject& pill = kit::Rect(e, "Wait", &obj, {0.5f, 1}, {0, -24}, {124, 36});
    kit::AddImage(pill, Color::Rgb(20, 14, 32, 230), SpriteName::Pill).raycastTarget = false;
    view.WaitTexts.push_back(&kit::AddText(kit::Fill(e, "Seconds", &pill), "", 24, kGold, TextAlign::Center, true));
    view.WaitPills.push_back(&pill);
    view.AdButtons.push_back(button);
    pill.SetActive(false);
  }

  // The covers hide what is under them and say what opens them.
  const panel::ChildPath covers[] = {enemy ? panel::kNextCover : panel::kClosedCover, panel::kLockCover};
  // A lair has two covers, next and locked, and a mine has one. For a mine the second entry of
  // covers is not used, and its second hint is left as it was.
  for (int i = 0; i < (enemy ? 2 : 1); ++i) {
    GameObject* cover = panel::Part(&panel, covers[i]);
    if (!cover) continue;
    // The next cover, for one, is built with alpha 232 of 255, which would let the panel show
    // faintly behind the hint.
    if (auto* image = cover->GetComponent<Image>()) image->color.a = 1;
    view.CoverHints[static_cast<size_t>(i)] = &Label(e, "Hint", *cover, {0.5f, 0.5f}, {0, 104}, {860, 96}, 34, kGold);
  }
  return view;
}

Toast& BuildToast(Engine& e, GameObject& topBar) {
  // Kept with the top bar (under the menus), low on the screen above the banner.
  GameObject& pane = kit::Rect(e, "Toast", &topBar, {0.5f, 0}, {0, 1560}, {940, 110});
  kit::AddImage(pane, Color::Rgb(16, 10, 28, 235), SpriteName::Pill).raycastTarget = false;
  auto& toast = pane.AddComponent<Toast>();
  toast.Pane = &pane;
  toast.Line = &kit::AddText(kit::Fill(e, "Line", &pane, 14), "", 32, kInk, TextAlign::Center, true);
  const float t = static_cast<float>(Toast::kSeconds);
  auto& fade = pane.AddComponent<Animation>();
  // In over 0.2 s while rising 24, out over the last 0.4 s. The clip lasts Toast::kSeconds, so the
  // fade follows that constant, which has to be above 0.6 for the alpha keys to stay in order.
  fade.clips.push_back(Clip("Toast", t,
                            {{AnimatedProperty::OffsetY, {{{0, 24}, {0.2f, 0}}}},
                             {AnimatedProperty::Alpha, {{{0, 0}, {0.2f, 1}, {t - 0.4f, 1}, {t, 0}}}}}));
  toast.Fade = &fade;
  pane.SetActive(false);
  return toast;
}

GameObject& BuildAdStatus(Engine& e, GameObject& topBar, Buff* anyBuff, LocalizationSystem& loc) {
  // Just under the top bar, over the top of the levels.
  GameObject& line = kit::Rect(e, "AdStatus", &topBar, {0.5f, 1}, {0, 44}, {1080, 88});
  kit::AddImage(line, Color::Rgb(58, 30, 42)).raycastTarget = false;  // opaque: a plain fill, no blending
  Text& text =
      kit::AddText(kit::Fill(e, "Line", &line, 8), "", 28, kInk, TextAlign::Center, true);  // wraps onto two lines
  loc.SceneTexts.push_back({&text, texts::FeelKeyGateNoAd});
  // The notice sits on the bar and not on the line, so that hiding the line does not switch off
  // the component that holds it.
  auto& notice = topBar.AddComponent<AdGateNotice>();
  notice.Line = &line;
  notice.AnyBuff = anyBuff;
  line.SetActive(false);
  return line;
}

StatsScreen& BuildStats(Engine& e, GameObject& canvas, LocalizationSystem& loc) {
  auto [screen, card] = kit::CardOverShade(e, "Statistics", canvas, {0, -30}, {960, 1440});
  auto& stats = screen.AddComponent<StatsScreen>();
  stats.Screen = &screen;
  loc.SceneTexts.push_back(
      {&Label(e, "Title", card, {0.5f, 0.5f}, {0, -630}, {880, 90}, 60, kGold, true), texts::FeelKeyStatsTitle});

  // Four tiles: a big number over what it counts.
  struct Tile {
    const char* name;
    texts::PlainText caption;
    Text** value;
  };
  const Tile tiles[] = {{"Ads", texts::FeelKeyStatsAds, &stats.Ads},
                        {"Time", texts::FeelKeyStatsTime, &stats.Time},
                        {"Launches", texts::FeelKeyStatsLaunches, &stats.Launches},
                        {"Coins", texts::FeelKeyStatsCoins, &stats.Coins}};
  for (int i = 0; i < 4; ++i) {
    // Odd tiles go right and the first two on top: tile 2, the launches, lands at (-222, -190).
    const float x = i % 2 ? 222 : -222, y = i < 2 ? -440 : -190;
    GameObject& tile = kit::Rect(e, tiles[i].name, &card, {0.5f, 0.5f}, {x, y}, {424, 224});
    kit::AddImage(tile, Color::Rgb(255, 255, 255, 22), SpriteName::Panel);
    *tiles[i].value = &Label(e, "Value", tile, {0.5f, 0.5f}, {0, -28}, {400, 84}, 60, kGold, true);
    loc.SceneTexts.push_back(
        {&Label(e, "Caption", tile, {0.5f, 0.5f}, {0, 62}, {400, 44}, 30, kInk), tiles[i].caption});
  }

  // Taps per mine as bars, each against the busiest mine.
  loc.SceneTexts.push_back(
      {&Label(e, "TapsTitle", card, {0.5f, 0.5f}, {0, -12}, {880, 64}, 44, kGold, true), texts::FeelKeyStatsTaps});
  for (int i = 0; i < StatsScreen::kMines; ++i) {
    const float y = 78.0f + 82.0f * static_cast<float>(i);
    GameObject& row = kit::Rect(e, fmt::format("Mine_{}", i), &card, {0.5f, 0.5f}, {0, y}, {880, 64});
    // The number passed with the key is the mine's level counted from 1: mines are the even levels
    // 0, 2, 4, so rows 0, 1, 2 give 1, 3, 5.
    loc.SceneTexts.push_back({&Label(e, "Name", row, {0, 0.5f}, {90, 0}, {180, 56}, 30, kInk, false, TextAlign::Left),
                              texts::FeelKeyStatsMine, 2 * i + 1});
    // The track is placed by its centre, so half of kBarWidth is added to keep its left edge 200
    // from the row's, clear of the name, which ends at 180.
    GameObject& track =
        kit::Rect(e, "Track", &row, {0, 0.5f}, {200 + StatsScreen::kBarWidth / 2, 0}, {StatsScreen::kBarWidth, 40});
    kit::AddImage(track, kTrack, SpriteName::Pill).raycastTarget = false;
    GameObject& fill = kit::Rect(e, "Fill", &track, {0, 0.5f}, {0, 0}, {0, 40});
    fill.transform().pivot = {0, 0.5f};
    kit::AddImage(fill, kQuotaFill, SpriteName::Pill).raycastTarget = false;
    stats.TapFills[static_cast<size_t>(i)] = &fill;
    stats.TapValues[static_cast<size_t>(i)] =
        &Label(e, "Taps", row, {1, 0.5f}, {-100, 0}, {190, 56}, 32, kGold, true, TextAlign::Right);
  }

  auto close = kit::HouseButton(e, "Close", card, {0.5f, 0.5f}, {0, 610}, {380, 120}, palette::kQuietButton, "", 46);
  close.button.AddListener(stats, &StatsScreen::Close);
  loc.SceneTexts.push_back({&close.label, texts::MenuKeyClose});
  // Back is tied to the same button, so both ways out end in StatsScreen::Close.
  screen.AddComponent<CloseOnBack>().button = &close.button;
  screen.SetActive(false);
  return stats;
}

// The readable balance over the game's own label, which keeps plain digits.
Text& BuildBalance(Engine& e, GameObject& topBar, Text* coinLabel) {
  GameObject* own = coinLabel ? &coinLabel->gameObject() : nullptr;
  GameObject& shown = kit::Rect(e, "Balance", &topBar, {0, 0.5f}, {350, 0}, {400, 110});
  // Both labels hang from the top bar, so the copied transform puts the new text exactly where the
  // old one was. The position above serves only when there is no label.
  if (own) shown.transform() = own->transform();
  Text& text = kit::AddText(shown, "", coinLabel ? coinLabel->fontSize : 72, kGold, TextAlign::Left, true);
  topBar.AddComponent<BalanceView>().Balance = &text;
  // UserData::TCoin points at this label, so it is hidden and not destroyed.
  Hide(own);
  return text;
}

}  // namespace

// Needs the menu, panels and buffs in place, which is why BuildGameScene calls it after BuildMenu.
// FeelRefs::views has 12 entries, so kLevelCount may not exceed that. statsButton stays null when
// the menu has no card.
FeelRefs BuildFeelViews(Engine& e, const GameSceneRefs& scene, GameObject& topBar) {
  FeelRefs refs;
  LocalizationSystem& loc = *scene.menu.localization;
  refs.adStatus = &BuildAdStatus(e, topBar, scene.buffs[0], loc);
  refs.toast = &BuildToast(e, topBar);
  refs.balance = &BuildBalance(e, topBar, scene.coinLabel);
  for (int level = 0; level < kLevelCount; ++level)
    refs.views[static_cast<size_t>(level)] =
        &BuildPanelView(e, *scene.panels[static_cast<size_t>(level)], *scene.buffs[static_cast<size_t>(level)], level,
                        *refs.toast, loc);

  // "No ads" says what it did and what stays; the button greys once taken,
  // so this shows once.
  auto confirm = [] {
    if (SysNotification* notice = SysNotification::Instance)
      notice->SetText(texts::NoAdsNoticeTitle(), texts::NoAdsNoticeBody());
  };
  if (scene.disableAdsButton) scene.disableAdsButton->AddListener(confirm);
  // These paths follow the names the menu and offer window give their objects. A path that finds
  // nothing is passed over, so after a rename the path has to change too.
  for (const char* path : {"Menu/Card/NoAds/DisableAds", "OfferWindow/Card/Offer_0/NoAds/DisableAds"})
    if (GameObject* obj = scene.canvas->Find(path))
      if (auto* button = obj->GetComponent<Button>()) button->AddListener(confirm);

  refs.stats = &BuildStats(e, *scene.canvas, loc);
  if (GameObject* card = scene.canvas->Find("Menu/Card")) {
    auto open =
        kit::HouseButton(e, "Statistics", *card, {0.5f, 0.5f}, {0, 505}, {440, 90}, palette::kQuietButton, "", 38, 8);
    refs.statsButton = &open.button;
    loc.SceneTexts.push_back({&open.label, texts::FeelKeyStatsButton});
    // Plain pointers are copied into the listener because refs is a local and is gone by the time
    // the button is pressed.
    GameObject* menu = scene.menu.menu;
    StatsScreen* stats = refs.stats;
    refs.statsButton->AddListener([menu, stats] {
      if (menu) menu->SetActive(false);
      stats->Open();
    });
  }
  return refs;
}

}  // namespace clicker
