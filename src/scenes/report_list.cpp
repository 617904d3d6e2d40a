/*
 * Keeps a copy of the reports last drawn and compares it with the source on each update, so the
 * cards are rebuilt only after a change. A rebuild removes the old cards, stacks new ones from the
 * top, and then sets the content's height and the count.
 */
#include "scenes/report_list.h"

#include <algorithm>

#include "engine/engine.h"
#include "payout/pay_enter.h"
#include "scenes/palette.h"
#include "scenes/scene_kit.h"
#include "text/texts.h"

namespace clicker {

void ReportList::Update() {
  if (!source || !content || source->Texts == shown_) return;
  shown_ = source->Texts;
  Engine& e = engine();
  // Runs backwards so that removing a child can't shift the ones still to come.
  for (int i = content->ChildCount() - 1; i >= 0; --i) e.Destroy(*content->GetChild(i));
  float y = 0;
  int shown = 0;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const std::string& report = shown_[i];
    // Numbers follow the list position: with an empty second entry the cards read 1 and 3, and the
    // count is 2.
    if (report.empty()) continue;  // what was left after a marked list
    const auto lines = static_cast<float>(std::count(report.begin(), report.end(), '\n') + 1);
    // One line gives a height of 144, so the next card starts 164 lower.
    const float height = 110 + lines * kLineHeight;
    GameObject& card =
        kit::Rect(e, "Report_" + std::to_string(i + 1), content, {0.5f, 0}, {0, y + height / 2}, {kWidth - 20, height});
    kit::AddImage(card, palette::kCard, SpriteName::Panel);
    kit::AddText(kit::Rect(e, "Header", &card, {0, 0}, {210, 45}, {360, 50}),
                 texts::DecoderReportHeader(static_cast<int64_t>(i + 1)), 36, palette::kGold, TextAlign::Left, true);
    kit::AddText(
        kit::Rect(e, "Text", &card, {0.5f, 0}, {0, 80 + lines * kLineHeight / 2}, {kWidth - 100, lines * kLineHeight}),
        report, 28, palette::kInk, TextAlign::Left);
    y += height + 20;
    ++shown;
  }
  if (shown == 0) {
    kit::AddText(kit::Rect(e, "Empty", content, {0.5f, 0}, {0, 60}, {kWidth, 60}), texts::DecoderNoReports(), 34,
                 Color::Rgb(190, 170, 220));
    y = 120;
  }
  content->transform().size = {0, y};
  if (count) count->text = texts::DecoderReportsTitle(shown);
}

}  // namespace clicker
