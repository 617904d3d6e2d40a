#include "scenes/gem_panel.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/animation.h"
#include "engine/ui/back_action.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "payout/promo_code.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "text/texts.h"
#include "ui/button_pair.h"
#include "ui/gem_back_sync.h"
#include "ui/localized_texts.h"
#include "ui/number_format.h"
#include "ui/ui_gem.h"

namespace clicker {

namespace {

using palette::kCard;
using palette::kGoButton;
using palette::kGold;
using palette::kInk;
using palette::kShade;

using palette::kField;
using palette::kFieldInk;
using palette::kGemBlue;
using palette::kQuietButton;

// 200000000 -> "200,000,000"
std::string Grouped(long long value) {
  std::string digits = std::to_string(value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

Button& AddButton(Engine& e, GameObject& parent, const std::string& name, const std::string& label, Vec2 pos, Vec2 size,
                  Color color, float font = 44) {
  return kit::HouseButton(e, name, parent, {0.5f, 0.5f}, pos, size, color, label, font).button;
}

InputField& AddField(Engine& e, GameObject& parent, const std::string& name, const std::string& hint, Vec2 pos,
                     Vec2 size, InputContent content = InputContent::Standard) {
  GameObject& obj = kit::Rect(e, name, &parent, {0.5f, 0.5f}, pos, size);
  kit::AddImage(obj, kField, SpriteName::Frame);
  kit::AddText(obj, "", 40, kFieldInk, TextAlign::Left);
  auto& field = obj.AddComponent<InputField>();
  field.placeholder = hint;
  field.content = content;
  field.characterLimit = 120;
  return field;
}

void AddCaption(Engine& e, GameObject& parent, const std::string& text, Vec2 pos) {
  kit::AddText(kit::Rect(e, "Caption", &parent, {0.5f, 0.5f}, pos, {760, 50}), text, 34, kGold, TextAlign::Left, true);
}

// A modal card over the gem panel: a shade that takes every press, the card,
// and a close button that Esc presses.
GameObject& Modal(Engine& e, GameObject& root, const std::string& name, const std::string& title, float height) {
  GameObject& shade = kit::CardOverShade(e, name, root, {0, 0}, {920, height}).shade;
  kit::AddText(kit::Rect(e, "Title", &shade, {0.5f, 0.5f}, {0, -height / 2 + 80}, {820, 80}), title, 58, kGold,
               TextAlign::Center, true);
  shade.SetActive(false);
  return shade;
}

Button& ModalClose(Engine& e, GameObject& modal, float height) {
  Button& close = AddButton(e, modal, "Close", texts::GemClose(), {200, height / 2 - 100}, {320, 110}, kQuietButton);
  modal.AddComponent<CloseOnBack>().button = &close;
  return close;
}

std::shared_ptr<AnimationClip> Clip(const std::string& name, float from, float to) {
  auto clip = std::make_shared<AnimationClip>();
  clip->name = name;
  clip->length = static_cast<float>(UIGem::kLockSeconds);
  const float grow = 0.35f;  // the rest of the lock the panel sits still
  clip->curves = {{AnimatedProperty::Scale, {{{0, from < to ? 0.85f : 1.0f}, {grow, from < to ? 1.0f : 0.85f}}}},
                  {AnimatedProperty::Alpha, {{{0, from}, {grow, to}}}}};
  if (from > to)  // shut: nothing of it is left to hit
    clip->curves[0].second.keys.push_back({grow + 0.01f, 0});
  return clip;
}

// The top bar's gem button, left of the settings button.
GameObject& BuildGemButton(Engine& e, GameObject& top_bar, GemPanelRefs& refs) {
  GameObject& open = kit::Rect(e, "GemButton", &top_bar, {1, 0.5f}, {-475, 0}, {110, 110});
  kit::AddImage(open, palette::kGemButton, SpriteName::Button);
  kit::AddImage(kit::Rect(e, "Icon", &open, {0.5f, 0.5f}, {0, 0}, {80, 80}), kGemBlue, SpriteName::Gem).raycastTarget =
      false;
  refs.gemButton = &open.AddComponent<Button>();
  return open;
}

// The panel's root with its backdrop, and the panel with its clips, shut.
Animation& BuildPanelShell(Engine& e, GemPanelRefs& refs, Image*& backdrop) {
  GameObject& root = kit::Fill(e, "Gem", nullptr);
  root.transform().size = {0, 0};
  refs.root = &root;
  GameObject& blur = kit::Fill(e, "Blur", &root);
  backdrop = &kit::AddImage(blur, kShade);
  backdrop->SetEnabled(false);

  GameObject& panel = kit::Rect(e, "Panel", &root, {0.5f, 0.5f}, {0, 60}, {960, 1360});
  kit::AddImage(panel, kCard, SpriteName::Panel);
  refs.panel = &panel;
  auto& clips = panel.AddComponent<Animation>();
  clips.clips = {Clip(texts::GemOpenClip(), 0, 1), Clip(texts::GemCloseClip(), 1, 0)};
  clips.ShowEnd(texts::GemCloseClip());  // the game starts with it shut
  return clips;
}

// The gem, the title, the intro and the line a qualified player reads.
void BuildHeader(Engine& e, GameObject& panel, PromoCode& promo) {
  kit::AddImage(kit::Rect(e, "Icon", &panel, {0.5f, 0}, {0, 110}, {150, 150}), kGemBlue, SpriteName::Gem);
  kit::AddText(kit::Rect(e, "Title", &panel, {0.5f, 0}, {0, 225}, {860, 80}), texts::GemTitle(), 72, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Intro", &panel, {0.5f, 0}, {0, 330}, {840, 130}), texts::GemIntro(), 36, kInk);
  GameObject& ready = kit::Rect(e, "Ready", &panel, {0.5f, 0}, {0, 430}, {840, 60});
  kit::AddText(ready, texts::GemReady(), 40, kGold, TextAlign::Center, true);
  ready.SetActive(false);
  promo.DolObj = {&ready};
}

// Each payout's row: its count, which follows the language, over its price.
using GemCounts = std::vector<std::pair<Text*, int>>;
GemCounts BuildPayoutRows(Engine& e, GameObject& panel, PromoCode& promo) {
  struct Size {
    const char* name;
    int gems;
    long long price;
    Button* PromoCode::*slot;
    void (PromoCode::*set)();
  };
  const Size sizes[] = {{"Gems_10", 10, PromoCode::kPrice10, &PromoCode::BtnGems_10, &PromoCode::SetData_10},
                        {"Gems_15", 15, PromoCode::kPrice15, &PromoCode::BtnGems_15, &PromoCode::SetData_15},
                        {"Gems_20", 20, PromoCode::kPrice20, &PromoCode::BtnGems_20, &PromoCode::SetData_20}};
  GemCounts counts;
  float y = -120;
  for (const Size& size : sizes) {
    GameObject& row = kit::Rect(e, size.name, &panel, {0.5f, 0.5f}, {0, y}, {840, 160});
    kit::AddImage(row, kGoButton, SpriteName::Button);
    auto& button = row.AddComponent<Button>();
    button.interactable = false;  // until the player qualifies
    button.AddListener(promo, size.set);
    button.AddListener(promo, &PromoCode::BtnBuyGems);
    promo.*size.slot = &button;
    kit::AddImage(kit::Rect(e, "Icon", &row, {0, 0.5f}, {80, 0}, {100, 100}), kGemBlue, SpriteName::Gem).raycastTarget =
        false;
    // The count over its price, each on a line of its own: "10 самоцветов"
    // beside a price of nine digits would wrap and shrink.
    Text& count = kit::AddText(kit::Rect(e, "Gems", &row, {0, 0.5f}, {475, -36}, {650, 74}), texts::GemCount(size.gems),
                               54, kInk, TextAlign::Left, true);
    counts.push_back({&count, size.gems});
    kit::AddImage(kit::Rect(e, "Coin", &row, {0, 0.5f}, {176, 32}, {52, 52}), kGold, SpriteName::Coin).raycastTarget =
        false;
    GameObject& price = kit::Rect(e, "Price", &row, {0, 0.5f}, {420, 32}, {400, 60});
    auto& grouped = price.AddComponent<NumberLabel>();
    grouped.Label = &kit::AddText(price, Grouped(size.price), 40, kGold, TextAlign::Left, true);
    grouped.Value = size.price;  // grouped again as the language writes it
    y += 190;
  }
  return counts;
}

// The details and promo-code buttons on one row, and the close button that
// Esc presses while the panel is open.
void BuildPanelButtons(Engine& e, GameObject& panel, PromoCode& promo, UIGem& opener) {
  Button& details = AddButton(e, panel, "DetailsButton", texts::GemDetailsButton(), {-215, 460}, {400, 120},
                              palette::kBlueButton, 40);
  details.AddListener(promo, &PromoCode::OpenDetails);
  promo.BtnDetails = &details.gameObject();
  promo.BtnDetails->SetActive(false);  // shown once the player qualifies
  Button& code =
      AddButton(e, panel, "CodeButton", texts::GemPromoButton(), {0, 460}, {400, 120}, palette::kOrangeButton, 40);
  code.AddListener(promo, &PromoCode::OpenCode);
  auto& pair = panel.AddComponent<ButtonPair>();
  pair.left = &details.gameObject();
  pair.right = &code.gameObject();
  pair.apart = 215;
  Button& close = AddButton(e, panel, "Close", texts::GemClose(), {0, 590}, {360, 110}, kQuietButton);
  close.AddListener(opener, &UIGem::Btn_OpenUIGem);
  auto& back = panel.AddComponent<CloseOnBack>();
  back.button = &close;
  back.SetEnabled(false);
  auto& sync = panel.AddComponent<GemBackSync>();
  sync.gem = &opener;
  sync.back = &back;
}

// The details panel, over the gem panel: e-mail, payment system, payment details.
Dropdown& BuildDetailsPanel(Engine& e, GameObject& root, PromoCode& promo) {
  constexpr float kDetailsHeight = 1180;
  GameObject& sheet = Modal(e, root, "Details", texts::DetailsTitle(), kDetailsHeight);
  promo.Details = &sheet;
  AddCaption(e, sheet, texts::DetailsEmail(), {0, -380});
  promo.tEmail = &AddField(e, sheet, "Email", texts::DetailsEmailHint(), {0, -310}, {780, 100}, InputContent::Email);
  AddCaption(e, sheet, texts::DetailsSystem(), {0, -200});
  GameObject& system = kit::Rect(e, "System", &sheet, {0.5f, 0.5f}, {0, -130}, {780, 100});
  kit::AddText(system, "", 40, kFieldInk, TextAlign::Left);
  auto& dropdown = system.AddComponent<Dropdown>();
  dropdown.options = {texts::PaySystemPlaceholder()};  // what PromoCode reads as nothing chosen
  std::stringstream names(texts::PaySystems());
  for (std::string name; std::getline(names, name, ',');) dropdown.options.push_back(name);
  promo.tPaySystem = &dropdown;
  promo.paySystemNames = dropdown.options;
  AddCaption(e, sheet, texts::DetailsPayment(), {0, -20});
  promo.tPayment = &AddField(e, sheet, "Payment", texts::DetailsPaymentHint(), {0, 50}, {780, 100});
  AddButton(e, sheet, "Save", texts::DetailsSave(), {-200, kDetailsHeight / 2 - 100}, {320, 110}, kGoButton)
      .AddListener(promo, &PromoCode::SaveP);
  ModalClose(e, sheet, kDetailsHeight).AddListener(promo, &PromoCode::OpenDetails);
  return dropdown;
}

void BuildCodePanel(Engine& e, GameObject& root, PromoCode& promo) {
  constexpr float kCodeHeight = 640;
  GameObject& codes = Modal(e, root, "Code", texts::CodeTitle(), kCodeHeight);
  promo.Code = &codes;
  kit::AddText(kit::Rect(e, "Intro", &codes, {0.5f, 0.5f}, {0, -110}, {800, 60}), texts::CodeIntro(), 36, kInk);
  promo.promocodeEnter = &AddField(e, codes, "Field", texts::CodeHint(), {0, 10}, {780, 110});
  AddButton(e, codes, "Confirm", texts::CodeConfirm(), {-200, kCodeHeight / 2 - 100}, {320, 110}, kGoButton)
      .AddListener(promo, &PromoCode::CheckCode);
  ModalClose(e, codes, kCodeHeight).AddListener(promo, &PromoCode::OpenCode);
}

// Every fixed text in the player's language, the counts and the payment
// list's names with it; the request keeps the English names.
void FollowTheLanguage(GameObject& root, GemCounts counts, Dropdown& dropdown, const PromoCode& promo) {
  auto& words = root.AddComponent<LocalizedTexts>();
  words.AddWords(root);
  words.OnChange.push_back([counts = std::move(counts), &dropdown, english = promo.paySystemNames] {
    for (const auto& [label, gems] : counts)
      label->text = LocalizedTexts::Number(texts::ScreenKeyGemCount, gems, texts::GemCount(gems));
    for (size_t i = 0; i < english.size() && i < dropdown.options.size(); ++i)
      dropdown.options[i] = LocalizedTexts::Word(english[i]);
  });
}

}  // namespace

GemPanelRefs BuildGemPanel(Engine& e, GameObject& top_bar, GameObject& systems, const GemPanelOptions& options) {
  GemPanelRefs refs;
  GameObject& open = BuildGemButton(e, top_bar, refs);
  Image* backdrop = nullptr;
  Animation& clips = BuildPanelShell(e, refs, backdrop);

  auto& opener = open.AddComponent<UIGem>();
  opener.PanelGem = &clips;
  opener.PanelGemBlur = backdrop;
  refs.gemButton->AddListener(opener, &UIGem::Btn_OpenUIGem);
  refs.opener = &opener;

  auto& promo = e.CreateObject("PromoCode", &systems).AddComponent<PromoCode>();
  promo.URL = options.url;
  promo.Password = options.password;
  refs.promoCode = &promo;

  BuildHeader(e, *refs.panel, promo);
  GemCounts counts = BuildPayoutRows(e, *refs.panel, promo);
  BuildPanelButtons(e, *refs.panel, promo, opener);
  Dropdown& dropdown = BuildDetailsPanel(e, *refs.root, promo);
  BuildCodePanel(e, *refs.root, promo);
  FollowTheLanguage(*refs.root, std::move(counts), dropdown, promo);
  return refs;
}

}  // namespace clicker
