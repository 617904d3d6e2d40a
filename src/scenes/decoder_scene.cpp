/*
 * Lays out a screen that turns pasted text into a scrolling list of reports, and registers it with
 * the engine. PayEnter, on the canvas, holds the input field and receives the presses of the three
 * buttons. ReportList takes it as its source and is handed the scroll content, the view and the
 * count label to work on. Everything is wired by pointer while the scene is built, so the objects
 * must exist before the components that point at them.
 */
#include "scenes/decoder_scene.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/input_field.h"
#include "engine/ui/scroll_view.h"
#include "payout/pay_enter.h"
#include "payout/report_cipher.h"
#include "scenes/palette.h"
#include "scenes/report_list.h"
#include "scenes/scene_kit.h"
#include "scenes/screen_stage.h"
#include "text/texts.h"
#include "ui/scroll_bar.h"

namespace clicker {

namespace {

using palette::kBackground;
using palette::kCard;
using palette::kGoButton;
using palette::kGold;
using palette::kInk;

constexpr float kListWidth = ReportList::kWidth;

// x counts from the middle of the screen: buttons 320 wide at -340, 0 and 340 leave gaps of 20.
Button& AddButton(Engine& e, GameObject& parent, const std::string& name, const std::string& label, float x,
                  Color color) {
  return kit::HouseButton(e, name, parent, {0.5f, 0}, {x, 920}, {320, 110}, color, label, 42).button;
}

}  // namespace

DecoderSceneRefs BuildDecoderScene(Engine& e, const DecoderSceneOptions& options) {
  DecoderSceneRefs refs;
  GameObject& canvas = kit::Fill(e, "DecoderCanvas", nullptr);
  canvas.transform().size = {0, 0};
  kit::AddImage(canvas, kBackground);

  kit::AddText(kit::Rect(e, "Title", &canvas, {0.5f, 0}, {0, 90}, {1000, 90}), texts::DecoderTitle(), 72, kGold,
               TextAlign::Center, true);
  kit::AddText(kit::Rect(e, "Intro", &canvas, {0.5f, 0}, {0, 180}, {1000, 60}),
               texts::DecoderIntro(payout::ReportEndMarker()), 32, kInk);

  GameObject& box = kit::Rect(e, "Input", &canvas, {0.5f, 0}, {0, 530}, {kListWidth, 580});
  kit::AddImage(box, palette::kField, SpriteName::Frame);
  kit::AddText(box, "", 26, palette::kFieldInk, TextAlign::Left);
  auto& input = box.AddComponent<InputField>();
  input.placeholder = texts::DecoderInputHint();
  input.multiLine = true;

  auto& decoder = canvas.AddComponent<PayEnter>(options.password);
  decoder.EnterText = &input;
  refs.decoder = &decoder;
  AddButton(e, canvas, "Decode", texts::DecoderDecodeOne(), -340, kGoButton)
      .AddListener(decoder, &PayEnter::Btn_Decrpt);
  AddButton(e, canvas, "DecodeList", texts::DecoderDecodeList(), 0, palette::kBlueButton)
      .AddListener(decoder, &PayEnter::LoadText);
  AddButton(e, canvas, "Clear", texts::DecoderClear(), 340, palette::kQuietButton)
      .AddListener(decoder, &PayEnter::clear);

  Text& count = kit::AddText(kit::Rect(e, "Count", &canvas, {0.5f, 0}, {0, 1030}, {kListWidth, 60}), "", 40, kGold,
                             TextAlign::Left, true);
  // The centre is given, so half the height is added: 1070 + 410 = 1480 puts the top edge at 1070,
  // just under the count line, which ends at 1060.
  GameObject& reports = kit::Rect(e, "Reports", &canvas, {0.5f, 0}, {0, 1070 + 820 / 2}, {kListWidth, 820});
  GameObject& content = e.CreateObject("Content", &reports);
  // Anchored to the view's top edge from side to side with the pivot on top, so the content keeps
  // the view's width and grows downwards from a height of zero.
  content.transform().anchorMin = {0, 0};
  content.transform().anchorMax = {1, 0};
  content.transform().pivot = {0.5f, 0};
  content.transform().size = {0, 0};
  auto& view = reports.AddComponent<ScrollView>();
  view.content = &content;
  // In the margin right of the cards, over the view: it stays where it is.
  GameObject& track = kit::Rect(e, "ScrollBar", &reports, {1, 0}, {-5, 820 / 2}, {8, 820});
  kit::AddImage(track, Color::Rgb(255, 255, 255, 30), SpriteName::Pill).raycastTarget = false;
  // Half the smallest height as the centre puts the thumb's top edge level with the track's,
  // whatever kMinThumb is.
  GameObject& thumb =
      kit::Rect(e, "Thumb", &track, {0.5f, 0}, {0, ScrollBar::kMinThumb / 2}, {8, ScrollBar::kMinThumb});
  kit::AddImage(thumb, kGold, SpriteName::Pill).raycastTarget = false;
  auto& bar = reports.AddComponent<ScrollBar>();
  bar.view = &view;
  bar.track = &track;
  bar.thumb = &thumb;
  track.SetActive(false);
  refs.list = &content;
  auto& list = canvas.AddComponent<ReportList>();
  list.source = &decoder;
  list.content = &content;
  list.view = &view;
  list.count = &count;

  if (options.stage != StageName::kNone) {
    auto& stage = e.CreateObject("ScreenStage").AddComponent<ScreenStage>();
    stage.stage = options.stage;
    stage.decoder = &decoder;
    stage.password = options.password;
  }
  return refs;
}

const DecoderSceneRefs& RegisterDecoderScene(Engine& engine, DecoderSceneOptions options) {
  auto built = std::make_shared<DecoderSceneRefs>();
  // The builder keeps a shared hold on built and overwrites it each time it runs, so the reference
  // returned below stays usable after this function ends. Until the scene is built its pointers
  // are null.
  engine.RegisterScene(texts::SceneDecoder(), 2,
                       [options, built](Engine& e) { *built = BuildDecoderScene(e, options); });
  return *built;
}

}  // namespace clicker
