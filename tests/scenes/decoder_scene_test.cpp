// The decoder's list of reports: while it fits, no scroll bar; once it runs
// on below the view, a bar says so, and the wheel over the list scrolls it
// and moves the bar's thumb along.
#include "scenes/decoder_scene.h"

#include <gtest/gtest.h>

#include "engine/engine.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/pointer_input.h"
#include "engine/ui/scroll_view.h"
#include "payout/pay_enter.h"
#include "payout/report_cipher.h"
#include "text/texts.h"

namespace clicker {
namespace {

TEST(DecoderScene, ALongListShowsItsScrollBarAndScrollsUnderTheWheel) {
  Engine engine;
  const std::string password = "decoder test";
  const DecoderSceneRefs& refs = RegisterDecoderScene(engine, {.password = password});
  engine.LoadScene(texts::SceneDecoder());
  engine.StepFrames(2, 0.02);
  GameObject* reports = refs.list->parent();
  GameObject* bar = reports->Find("ScrollBar");
  ASSERT_TRUE(bar);
  auto paste = [&](int count) {
    std::string list;
    for (int n = 1; n <= count; ++n)
      list += payout::EncryptReport(texts::StageReport(n, 100), password) + payout::ReportEndMarker() + "\n";
    refs.decoder->EnterText->SetText(list);
    refs.decoder->LoadText();
    engine.StepFrames(2, 0.02);
  };
  paste(2);
  EXPECT_FALSE(bar->activeSelf()) << "two reports fit";

  paste(6);
  ASSERT_TRUE(bar->activeSelf()) << "six run on below";
  Layout layout;
  layout.Build(engine);
  GameObject* thumb = bar->Find("Thumb");
  const Rect before = layout.Find(*thumb)->rect;
  const Rect view = layout.Find(*reports)->rect;
  EXPECT_LT(before.h, view.h);
  PointerInput input(engine);
  input.Wheel(layout, {view.x + view.w / 2, view.y + view.h / 2}, -3);
  engine.StepFrames(1, 0.02);
  layout.Build(engine);
  auto* scroll = reports->GetComponent<ScrollView>();
  EXPECT_GT(scroll->offset, 0) << "the wheel scrolled the list";
  EXPECT_GT(layout.Find(*thumb)->rect.y, before.y) << "the thumb followed";

  // Down to the end: the thumb meets the track's lower end.
  scroll->ScrollBy(1e6f);
  engine.StepFrames(1, 0.02);
  layout.Build(engine);
  const Rect end = layout.Find(*thumb)->rect;
  EXPECT_NEAR(end.y + end.h, view.y + view.h, 1.5);
  engine.Shutdown();
}

}  // namespace
}  // namespace clicker
