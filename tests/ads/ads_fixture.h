#pragma once
// The game scene with a simulated provider that always fills, and helpers to
// play its advertisements through the real buttons.
#include <functional>
#include <vector>

#include "ads/ad_initialize.h"
#include "ads/ad_show.h"
#include "core/game_fixture.h"
#include "engine/ui/button.h"
#include "services/ad_presenter.h"
#include "services/simulated_mediation.h"

namespace clicker::testing_game {

class AdsTest : public GameTest {
 protected:
  AdsTest() {
    adOptions.load_delay = 1;
    adOptions.fill_rate = 1;
    adOptions.video_seconds = 5;
    adOptions.interstitial_close_seconds = 3;
  }

  bool AllAdButtons(bool interactable) {
    for (int level = 0; level < kLevelCount; ++level) {
      GameObject* group = part(level, panel::kButtons);
      for (int i = 0; i < group->ChildCount(); ++i)
        if (group->GetChild(i)->GetComponent<Button>()->interactable != interactable) return false;
    }
    return true;
  }
  bool Gate() const { return scene.adShow->CheckLoadAds; }
  GameObject& Offers() { return *scene.supportPanel->GetChild(0); }
  Button& Offer(int index) { return *Offers().GetChild(index)->GetComponent<Button>(); }
  Button& SupportClose() { return *scene.supportPanel->GetChild(3)->GetComponent<Button>(); }
  // The two ways a grant starts: a paced interstitial's offer pressed, and a
  // rewarded video shown.
  struct GrantStart {
    const char* name;
    std::function<void()> start;
  };
  std::vector<GrantStart> GrantStarts() {
    return {{"paced interstitial",
             [this] {
               scene.adShow->Show_Interstitial();
               engine->Advance(1.0, 0.02);
               ASSERT_TRUE(Offer(scene.adShow->CurrentIDButton).Click());
             }},
            {"rewarded video", [this] { scene.adInitialize->ShowAdsReward(); }}};
  }
  int GrantsOnAnyLevel() {
    int sum = 0;
    for (int level = 0; level < kLevelCount; ++level)
      for (AdBuffKind kind : kAdBuffKinds) sum += Get(AdBuffNamesOf(kind).granted(level));
    return sum;
  }

  // Frames of one fixed step until `done`; false if `seconds` pass first.
  bool StepUntil(const std::function<bool()>& done, double seconds) {
    for (int i = 0; i < static_cast<int>(seconds / 0.02 + 0.5); ++i) {
      if (done()) return true;
      Step(1);
    }
    return done();
  }
  // Waits for the advertisement on screen to allow closing, presses the
  // presenter's close button, and lets the close arrive.
  void WatchAndClose() {
    ASSERT_NE(ads->Showing(), AdShowing::None);
    ASSERT_TRUE(StepUntil([&] { return scene.adPresenter->CloseButton->interactable; }, 10));
    ASSERT_TRUE(scene.adPresenter->CloseButton->Click());
    Step(1);
    EXPECT_EQ(ads->Showing(), AdShowing::None);
  }
};

}  // namespace clicker::testing_game
