/*
 * Shows the simulated provider's advertisements as a banner strip and a full-screen card. Create
 * builds both once, hidden, and leaves pointers to the changing parts in the presenter. Update
 * then copies the provider's state into them on each call, while a press on the close button goes
 * back to the provider through Close. The card therefore disappears only when a later Update finds
 * nothing showing.
 */
#include "platform/ad_presenter.h"

#include <fmt/format.h>

#include <cmath>

#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/simulated_mediation.h"
#include "platform/ui/button.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "ui/text_table.h"

namespace clicker {

namespace {

constexpr Color kShade = Color::Rgb(6, 6, 12, 245);
constexpr Color kFrame = Color::Rgb(236, 236, 242);
constexpr Color kSponsor = Color::Rgb(64, 132, 220);
constexpr Color kInk = Color::Rgb(24, 24, 36);
constexpr Color kLight = Color::Rgb(250, 250, 255);

// Both anchors share one point, so the box keeps its own size and pos is the offset from that
// point. Y runs downward: anchor y 1 with pos y -250 lies 250 units above the parent's bottom
// edge.
GameObject& Box(Engine& e, const char* name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject& obj = e.CreateObject(name, parent);
  auto& t = obj.transform();
  t.anchorMin = t.anchorMax = anchor;
  t.localPosition = {pos.x, pos.y, 0};
  t.size = size;
  return obj;
}

// Anchors at opposite corners with zero extra size make the object fill its parent and follow its
// size.
GameObject& Stretch(Engine& e, const char* name, GameObject* parent) {
  GameObject& obj = e.CreateObject(name, parent);
  obj.transform().anchorMin = {0, 0};
  obj.transform().anchorMax = {1, 1};
  obj.transform().size = {0, 0};
  return obj;
}

Image& Paint(GameObject& obj, Color color, const char* sprite = "") {
  auto& image = obj.AddComponent<Image>();
  image.color = color;
  image.sprite = Sprite{sprite, 0};
  return image;
}

Text& Write(GameObject& obj, const std::string& text, float size, Color color, bool bold = false) {
  auto& label = obj.AddComponent<Text>();
  label.text = text;
  label.fontSize = size;
  label.color = color;
  label.bold = bold;
  return label;
}

}  // namespace

AdPresenter& AdPresenter::Create(Engine& e) {
  GameObject& root = Stretch(e, "AdOverlay", nullptr);
  // The presenter sits on the root, which is not switched off here; only the banner and card
  // beneath it are.
  auto& presenter = root.AddComponent<AdPresenter>();

  // The banner's height is the provider's; Update sets it. A card covers it.
  GameObject& banner = e.CreateObject("AdBanner", &root);
  banner.transform().anchorMin = {0, 1};
  banner.transform().anchorMax = {1, 1};
  banner.transform().pivot = {0.5f, 1};
  banner.transform().size = {0, SimulatedMediation::kSmartBannerHeight};
  Paint(banner, Color::Rgb(250, 246, 230));
  Write(Stretch(e, "Label", &banner), T(TextId::AdBannerText), 40, kInk, true);
  banner.SetActive(false);
  presenter.Banner = &banner;

  // The card covers the whole screen and takes every press.
  GameObject& card = Stretch(e, "AdCard", &root);
  // Created after the banner, so as the later sibling the card is drawn over it.
  Paint(card, kShade);
  GameObject& frame = Box(e, "Frame", &card, {0.5f, 0.5f}, {0, 0}, {960, 1500});
  Paint(frame, kFrame, "panel");
  Write(Box(e, "Title", &frame, {0.5f, 0}, {0, 90}, {880, 90}), T(TextId::AdCardTitle), 64, kInk, true);
  presenter.Kind = &Write(Box(e, "Kind", &frame, {0.5f, 0}, {0, 180}, {880, 60}), "", 38, kInk);
  GameObject& sponsor = Box(e, "Sponsor", &frame, {0.5f, 0.5f}, {0, -30}, {820, 820});
  Paint(sponsor, kSponsor, "panel");
  Write(Box(e, "Label", &sponsor, {0.5f, 0.5f}, {0, 0}, {760, 200}), T(TextId::AdCardSponsor), 60, kLight, true);
  presenter.Countdown = &Write(Box(e, "Countdown", &frame, {0.5f, 1}, {0, -250}, {880, 70}), "", 44, kInk, true);
  GameObject& close = Box(e, "Close", &frame, {0.5f, 1}, {0, -120}, {420, 130});
  Paint(close, Color::Rgb(40, 40, 56), "button");
  presenter.CloseButton = &close.AddComponent<Button>();
  // Stays locked until an Update finds that the provider allows closing.
  presenter.CloseButton->interactable = false;
  presenter.CloseButton->AddListener(presenter, &AdPresenter::Close);
  Write(Stretch(e, "Label", &close), T(TextId::AdCardClose), 48, kLight, true);
  card.SetActive(false);
  presenter.Card = &card;

  return presenter;
}

// Null when the engine runs another mediation; Update then hides both parts and Close does
// nothing.
SimulatedMediation* AdPresenter::Provider() const { return dynamic_cast<SimulatedMediation*>(&engine().mediation()); }

void AdPresenter::Update() {
  SimulatedMediation* ads = Provider();
  const bool showing = ads && ads->Showing() != AdShowing::None;
  // Raises the overlay above its siblings only at the moment a card appears, so this test must
  // precede the update of card_shown_.
  if (showing && !card_shown_) gameObject().SetAsLastSibling();
  card_shown_ = showing;
  if (Card) Card->SetActive(showing);
  if (showing) {
    const bool video = ads->Showing() == AdShowing::RewardedVideo;
    if (Kind) Kind->text = T(video ? TextId::AdCardRewardedVideo : TextId::AdCardInterstitial);
    if (Countdown) {
      // Rounded up, so 4.2 seconds left reads 5 and 0.3 still reads 1, not 0.
      const int seconds = static_cast<int>(std::ceil(ads->SecondsLeft()));
      // The pattern comes from the text table at run time, hence fmt::runtime; a malformed one
      // throws here instead of failing to compile.
      Countdown->text = ads->CloseAllowed()
                            ? T(TextId::AdCardCanClose)
                            : fmt::format(fmt::runtime(T(video ? TextId::AdCardRewardIn : TextId::AdCardCloseIn)),
                                          seconds);
    }
  }
  // With no provider, showing is false and ads is not dereferenced.
  if (CloseButton) CloseButton->interactable = showing && ads->CloseAllowed();
  const bool banner = ads && ads->BannerVisible();
  if (Banner) {
    Banner->SetActive(banner);
    if (banner) {
      const bool top = ads->BannerAt() == BannerPosition::Top;
      auto& t = Banner->transform();
      // Anchors and pivot must change together: at the top all three y values are 0 and the strip
      // grows downward from the edge, at the bottom they are 1 and it grows upward.
      t.anchorMin = {0, top ? 0.0f : 1.0f};
      t.anchorMax = {1, top ? 0.0f : 1.0f};
      t.pivot = {0.5f, top ? 0.0f : 1.0f};
      t.size = {0, static_cast<float>(ads->BannerHeight())};
    }
  }
}

void AdPresenter::Close() {
  if (SimulatedMediation* ads = Provider()) ads->Close();
}

}  // namespace clicker
