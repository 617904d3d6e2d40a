/*
 * Fills the statistics labels and tap bars from the save. Open refreshes before it shows the
 * screen, so no old numbers appear, and Update repeats the same refresh on every 30th frame while
 * the screen is active. Labels and bars are written only when their value changes.
 */
#include "ui/stats_screen.h"

#include <algorithm>
#include <cmath>

#include "core/buff.h"
#include "engine/game_object.h"
#include "engine/ui/text.h"
#include "store/store.h"
#include "text/texts.h"
#include "ui/number_format.h"

namespace clicker {

namespace {
void SetText(Text* label, std::string text) {
  if (label && label->text != text) label->text = std::move(text);
}
}  // namespace

void StatsScreen::Update() {
  // The numbers move slowly: twice a second is plenty while it is open.
  if (Screen && Screen->activeInHierarchy() && ++frames_ % 30 == 0) Refresh();
}

void StatsScreen::Open() {
  if (!Screen) return;
  Refresh();
  Screen->SetActive(true);
}

void StatsScreen::Close() {
  if (Screen) Screen->SetActive(false);
}

void StatsScreen::Refresh() {
  Store& store = Prefs();
  int64_t watched = 0;
  for (int level = 0; level < 12; ++level)
    for (AdBuffKind kind : kAdBuffKinds) watched += store.GetInt(AdBuffNamesOf(kind).granted(level), 0);
  SetText(Ads, numbers::Fitted(watched, 7));
  SetText(Time, numbers::Duration(store.GetInt(texts::KeyTimePlayed(), 0)));
  SetText(Launches, numbers::Fitted(store.GetInt(texts::KeyLaunchCount(), 0), 7));
  SetText(Coins, numbers::Fitted(store.GetInt(texts::KeyCoins(), 0), 9));
  std::array<int64_t, kMines> taps{};
  int64_t most = 0;
  for (int i = 0; i < kMines; ++i) {
    // The mines use the even level indexes 0 to 10. A negative stored count reads as 0, so no bar
    // gets a negative width.
    taps[static_cast<size_t>(i)] = std::max(0, store.GetInt(texts::KeyLevelClicks(2 * i), 0));
    most = std::max(most, taps[static_cast<size_t>(i)]);
  }
  for (size_t i = 0; i < taps.size(); ++i) {
    SetText(TapValues[i], numbers::Fitted(taps[i], 7));
    if (GameObject* fill = TapFills[i]) {
      // With a top count of 200, a mine with 50 taps gets 460 * 50 / 200 = 115. Without taps
      // anywhere the width is 0, not a division by zero.
      const float w = most > 0 ? std::round(kBarWidth * static_cast<float>(taps[i]) / static_cast<float>(most)) : 0;
      if (fill->transform().size.x != w) fill->transform().size.x = w;
      if (fill->activeSelf() != (w >= 1)) fill->SetActive(w >= 1);
    }
  }
}

}  // namespace clicker
