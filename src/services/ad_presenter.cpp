/*
 * Draws the simulated provider's advertisements from two children of one overlay object: a strip
 * for the banner and a full-screen card. Create builds both hidden and hands their parts to the
 * presenter, and Update then copies the provider's state onto them every frame. Control runs the
 * other way only through the close button, which asks the provider to close; the card disappears
 * when a later Update sees that nothing is showing any more.
 */
#include "services/ad_presenter.h"

#include <utility>

#include <fmt/format.h>

#include <cmath>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/back_action.h"
#include "engine/ui/bottom_bar.h"
#include "engine/ui/build_kit.h"
#include "engine/ui/button.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"
#include "services/simulated_mediation.h"
#include "text/texts.h"

namespace clicker {

namespace {

constexpr Color kShade = Color::Rgb(6, 6, 12, 245);
constexpr Color kFrame = Color::Rgb(236, 236, 242);
constexpr Color kSponsor = Color::Rgb(64, 132, 220);
constexpr Color kInk = Color::Rgb(24, 24, 36);
constexpr Color kLight = Color::Rgb(250, 250, 255);

}  // namespace

AdPresenter& AdPresenter::Create(Engine& e) {
  GameObject& root = kit::Fill(e, "AdOverlay", nullptr);
  auto& presenter = root.AddComponent<AdPresenter>();

  // The banner's height is the provider's; Update sets it. A card covers it.
  GameObject& banner = e.CreateObject("AdBanner", &root);
  // y runs downwards, so 1 is the bottom edge. The anchors span the full width, which is why the
  // size below has a width of 0: it adds nothing to the span.
  banner.transform().anchorMin = {0, 1};
  banner.transform().anchorMax = {1, 1};
  banner.transform().pivot = {0.5f, 1};
  banner.transform().size = {0, SimulatedMediation::kSmartBannerHeight};
  kit::AddImage(banner, Color::Rgb(250, 246, 230));
  banner.AddComponent<BottomBar>();  // the game scrolls above it, not under it
  kit::AddText(kit::Fill(e, "Label", &banner), texts::AdBannerText(), 40, kInk, TextAlign::Center, true);
  banner.SetActive(false);
  presenter.Banner = &banner;

  // The card covers the whole screen and takes every press.
  GameObject& card = kit::Fill(e, "AdCard", &root);
  kit::AddImage(card, kShade);
  GameObject& frame = kit::Rect(e, "Frame", &card, {0.5f, 0.5f}, {0, 0}, {960, 1500});
  kit::AddImage(frame, kFrame, SpriteName::Panel);
  kit::AddText(kit::Rect(e, "Title", &frame, {0.5f, 0}, {0, 90}, {880, 90}), texts::AdCardTitle(), 64, kInk,
               TextAlign::Center, true);
  presenter.Kind = &kit::AddText(kit::Rect(e, "Kind", &frame, {0.5f, 0}, {0, 180}, {880, 60}), "", 38, kInk);
  GameObject& sponsor = kit::Rect(e, "Sponsor", &frame, {0.5f, 0.5f}, {0, -30}, {820, 820});
  kit::AddImage(sponsor, kSponsor, SpriteName::Panel);
  kit::AddText(kit::Rect(e, "Label", &sponsor, {0.5f, 0.5f}, {0, 0}, {760, 200}), texts::AdCardSponsor(), 60, kLight,
               TextAlign::Center, true);
  // Negative offsets count up from the frame's bottom edge to the middle of the rectangle. This
  // line covers 215 to 285 and the button below 55 to 185, which leaves a gap of 30 between them.
  presenter.Countdown = &kit::AddText(kit::Rect(e, "Countdown", &frame, {0.5f, 1}, {0, -250}, {880, 70}), "", 44, kInk,
                                      TextAlign::Center, true);
  GameObject& close = kit::Rect(e, "Close", &frame, {0.5f, 1}, {0, -120}, {420, 130});
  kit::AddImage(close, Color::Rgb(40, 40, 56), SpriteName::Button);
  presenter.CloseButton = &close.AddComponent<Button>();
  // Update opens the button once the provider allows closing.
  presenter.CloseButton->interactable = false;
  presenter.CloseButton->AddListener(presenter, &AdPresenter::Close);
  kit::AddText(kit::Fill(e, "Label", &close), texts::AdCardClose(), 48, kLight, TextAlign::Center, true);
  // Esc closes the card once the close button works, never before.
  card.AddComponent<CloseOnBack>().button = presenter.CloseButton;
  // Only the children are hidden. The presenter sits on the root, which stays active, so Update
  // keeps running and can show them again.
  card.SetActive(false);
  presenter.Card = &card;

  return presenter;
}

// Null when the engine runs with another provider, so callers check it before use.
SimulatedMediation* AdPresenter::Provider() const { return dynamic_cast<SimulatedMediation*>(&engine().mediation()); }

void AdPresenter::Update() {
  SimulatedMediation* ads = Provider();
  const bool showing = ads && ads->Showing() != AdShowing::None;
  // Done only on the frame where the card appears, to lift the overlay over roots that were added
  // or raised since the last one.
  if (showing && !card_shown_) gameObject().SetAsLastSibling();
  card_shown_ = showing;
  if (Card) Card->SetActive(showing);
  if (showing) {
    const bool video = ads->Showing() == AdShowing::RewardedVideo;
    // Returns a copy, with the English text standing in for a word the game has not set.
    auto said = [](const std::string& word, const std::string& english) { return word.empty() ? english : word; };
    if (Kind)
      Kind->text =
          video ? said(Say.video, texts::AdCardRewardedVideo()) : said(Say.interstitial, texts::AdCardInterstitial());
    if (Countdown) {
      // Rounded up, so 4.2 s reads as 5 and the last fraction of a second as 1, not 0.
      const int seconds = static_cast<int>(std::ceil(ads->SecondsLeft()));
      const std::string& format = video ? Say.rewardIn : Say.closeIn;
      std::string counted;
      if (!ads->CloseAllowed() && !format.empty()) {
        // The format is text handed in at run time, so a bad one, such as one with an unclosed
        // brace, shows up only here, as an exception. Catching it keeps a faulty translation from
        // stopping the frame.
        try {
          counted = fmt::format(fmt::runtime(format), seconds);
        } catch (const fmt::format_error&) {
          counted.clear();  // said in English instead
        }
      }
      // Empty when there is no translation or its format failed. It is also empty once closing is
      // allowed, but then the next line does not use it.
      if (counted.empty()) counted = video ? texts::AdCardRewardIn(seconds) : texts::AdCardCloseIn(seconds);
      Countdown->text = ads->CloseAllowed() ? said(Say.canClose, texts::AdCardCanClose()) : counted;
    }
  }
  // Kept outside the block above so that the button is shut again when the card goes. `showing` is
  // false without a provider, so `ads` is not touched then.
  if (CloseButton) CloseButton->interactable = showing && ads->CloseAllowed();
  const bool banner = ads && ads->BannerVisible();
  if (Banner) {
    Banner->SetActive(banner);
    if (banner) {
      const bool top = ads->BannerAt() == BannerPosition::Top;
      // Worked out on a copy, read through the const transform(), so that looking at the old place
      // does not count as a write.
      Transform t = std::as_const(*Banner).transform();
      t.anchorMin = {0, top ? 0.0f : 1.0f};
      t.anchorMax = {1, top ? 0.0f : 1.0f};
      // The pivot lies on the same edge as the anchors, so the height grows into the screen: down
      // from the top, or up from the bottom.
      t.pivot = {0.5f, top ? 0.0f : 1.0f};
      t.size = {0, static_cast<float>(ads->BannerHeight())};
      // Written only when it moves: a write moves the layout.
      if (t != std::as_const(*Banner).transform()) Banner->transform() = t;
      if (!banner_bar_) banner_bar_ = Banner->GetComponent<BottomBar>();
      // A banner at the top must not hold room free at the bottom, so the bar counts only while
      // the strip is down there.
      if (banner_bar_) banner_bar_->SetEnabled(!top);
    }
  }
}

void AdPresenter::Close() {
  if (SimulatedMediation* ads = Provider()) ads->Close();
}

}  // namespace clicker
