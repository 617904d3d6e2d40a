// The connectivity gate on the virtual clock against real loopback servers:
// the connection test, the offline and retry states, the first success and
// the timeline of the change to the game scene.
#include "online/internet_access.h"

#include <algorithm>
#include <functional>

#include "engine/ui/animation.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "online/start_fixture.h"

namespace clicker::testing_start {
namespace {

// Starts one connection test on itself, as the payout does on its own component.
class Asker : public Component {
 public:
  std::vector<bool> reports;
};

enum class Address { Refused, Probe };

struct ConnectionCase {
  const char* name;
  std::vector<Address> addresses;
  bool probe_up;
  bool reported;
  int failures_logged;
  int probe_hits;
};
void PrintTo(const ConnectionCase& c, std::ostream* out) { *out << c.name; }

class TestConnection : public StartTest, public ::testing::WithParamInterface<ConnectionCase> {};

TEST_P(TestConnection, ReportsOnceAndLogsEachFailedAddress) {
  const ConnectionCase& c = GetParam();
  server.up = c.probe_up;
  MakeEngine();
  // A gate that never starts: only its test is used.
  auto& access = engine->CreateObject("Gate").AddComponent<InternetAccess>();
  access.SetEnabled(false);
  for (Address a : c.addresses) access.uris.push_back(a == Address::Probe ? server.Url() : RefusedUrl());
  auto& asker = engine->CreateObject("Asker").AddComponent<Asker>();

  asker.StartRoutine(access.TestConnection([&asker](bool online) { asker.reports.push_back(online); }));
  if (c.addresses.empty()) {
    EXPECT_EQ(asker.reports, std::vector<bool>{false}) << "without addresses it reports at once";
    EXPECT_EQ(http.InFlight(), 0u);
  }
  ASSERT_TRUE(RunUntil([&] { return !asker.reports.empty(); }));
  Advance(1);
  EXPECT_EQ(asker.reports, std::vector<bool>{c.reported});
  EXPECT_EQ(Count("failed: "), c.failures_logged);
  EXPECT_EQ(server.hits, c.probe_hits);
  if (c.failures_logged > 0) {
    EXPECT_EQ(Count(access.uris[0] + " failed: "), 1) << "the first address's error";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gate, TestConnection,
    ::testing::Values(
        ConnectionCase{"FirstRefusedSecondAnswers", {Address::Refused, Address::Probe}, true, true, 1, 1},
        ConnectionCase{"FirstAnswersTheSecondIsNeverAsked", {Address::Probe, Address::Refused}, true, true, 0, 1},
        ConnectionCase{"RefusedAndAnErrorStatusBothFail", {Address::Refused, Address::Probe}, false, false, 2, 1},
        ConnectionCase{"NoAddresses", {}, true, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Offline at start: the popup with its retry button, no check until the
// button is pressed, then one 3 s later; a failure brings the button back
// and stops the checks again; a success lets the player in.
TEST_F(StartTest, OfflineAtStartWaitsForRetryAndRetriesThreeSecondsAfterEachPress) {
  server.up = false;
  Launch({RefusedUrl(), server.Url()});
  EXPECT_FALSE(popupShown());
  EXPECT_TRUE(loadingShown());
  Frame();  // the gate starts and tests at once
  ASSERT_TRUE(RunUntil([&] { return popupShown(); }));
  EXPECT_NEAR(engine->time(), kFrame, 1e-6) << "the test takes no game time here";
  EXPECT_TRUE(retryShown());
  EXPECT_FALSE(InternetAccess::Internet);
  EXPECT_FALSE(gate().Init);
  EXPECT_TRUE(loadingShown());
  EXPECT_EQ(tests(), 2) << "both addresses";
  EXPECT_EQ(Count(texts::GateOffline()), 1);

  Advance(20);
  EXPECT_EQ(tests(), 2) << "the repeating check was cancelled";
  EXPECT_FALSE(inGame());

  for (int press = 0; press < 2; ++press) {
    ASSERT_TRUE(retry().Click());
    EXPECT_FALSE(retryShown());
    EXPECT_TRUE(popupShown()) << "the popup stays while the retry waits";
    const double pressed = engine->time();
    const int before = tests();
    Advance(3 - 2 * kFrame);
    EXPECT_EQ(tests(), before) << "nothing before 3 s";
    ASSERT_TRUE(RunUntil([&] { return retryShown(); }, 1));
    EXPECT_GE(engine->time() - pressed, 3 - 1e-6);
    EXPECT_LE(engine->time() - pressed, 3 + kFrame + 1e-6);
    EXPECT_EQ(tests(), before + 2);
    Advance(10);
    EXPECT_EQ(tests(), before + 2) << "cancelled again after the failed retry";
  }

  server.up = true;
  retry().Click();
  ASSERT_TRUE(RunUntil([&] { return !popupShown(); }, 3.5));
  EXPECT_TRUE(InternetAccess::Internet);
  EXPECT_TRUE(gate().Init);
  EXPECT_EQ(Count(texts::GateOffline()), 1) << "said once, not at each failed retry";
  EXPECT_EQ(Count(texts::GateOnlineAgain()), 1);
  EXPECT_EQ(Count(texts::GateStartingServices()), 1);
  EXPECT_TRUE(RunUntil([&] { return inGame(); }, 3));
}

// From the first success at T: the fade starts at T + 1.5 s, the game scene
// is loaded at about T + 2.0 s, the fade is over at about T + 2.5 s and the
// loading popup goes at T + 3.5 s of real time. The gate, its popups and the
// services stay; the start screen goes.
TEST_F(StartTest, TheFirstSuccessFadesIntoTheGameSceneOnTime) {
  Launch({server.Url()});
  const Text& status = *start->loadingPopup->Find("Card/Status")->GetComponent<Text>();
  EXPECT_EQ(status.text, texts::StartConnecting());
  ASSERT_TRUE(RunUntil([&] { return gate().Init; }, 1));
  const double t = engine->time();
  const double t_real = engine->realTimeUs() / 1e6;
  EXPECT_EQ(tests(), 1);
  EXPECT_EQ(Count(texts::GateStartingServices()), 1);
  GameObject& gate_root = gate().gameObject();
  Animator* creatures[] = {start->loadingPopup->GetChild(1)->GetComponent<Animator>(),
                           start->loadingPopup->GetChild(2)->GetComponent<Animator>()};
  ASSERT_TRUE(creatures[0] && creatures[1]);

  Frame();
  EXPECT_EQ(status.text, texts::StartLoading()) << "the card says what start-up does now";
  auto fade_canvas = [&]() -> GameObject* {
    for (auto& root : engine->roots())
      if (root->name() == "TransitionCanvas") return root.get();
    return nullptr;
  };
  std::vector<float> drawn;  // the overlay's alpha as each frame is drawn
  engine->SetDrawHook([&] {
    if (Transition::canvasObject && fade_canvas())
      if (GameObject* overlay = fade_canvas()->GetChild(0)) drawn.push_back(overlay->GetComponent<Image>()->color.a);
  });

  double fade_start = -1, loaded = -1, fade_end = -1, hidden_real = -1, last_shown_real = -1;
  bool drawn_on_top = false, covered_at_load = false;
  while (hidden_real < 0 && engine->time() < t + 10) {
    Frame();
    const double now = engine->time();
    if (fade_start < 0 && fade_canvas()) {
      fade_start = now;
      EXPECT_FALSE(creatures[0]->enabled() || creatures[1]->enabled()) << "the creatures stop as the fade starts";
    }
    if (fade_start < 0) {
      EXPECT_TRUE(creatures[0]->enabled() && creatures[1]->enabled());
    }
    if (loaded < 0 && inGame()) {
      loaded = now;
      covered_at_load = !drawn.empty() && drawn.back() == 1;
      const std::vector<GameObject*> order = RootsInDrawOrder(*engine);
      const auto at = [&](const GameObject* root) {
        return std::find(order.begin(), order.end(), root) - order.begin();
      };
      drawn_on_top =
          order.back() == fade_canvas() && at(&gate_root) < at(fade_canvas()) && at(game->canvas) < at(&gate_root);
    }
    if (fade_start >= 0 && fade_end < 0 && !fade_canvas()) {
      fade_end = now;
      // Game time runs twice as fast from here; the popup still waits for real time.
      engine->SetTimeScale(2);
    }
    if (loadingShown())
      last_shown_real = engine->realTimeUs() / 1e6;
    else
      hidden_real = engine->realTimeUs() / 1e6;
  }
  EXPECT_GE(fade_start, t + 1.5 - 1e-6);
  EXPECT_LE(fade_start, t + 1.5 + kFrame + 1e-6);
  EXPECT_NEAR(loaded, t + 2.0, 2 * kFrame);
  EXPECT_TRUE(covered_at_load) << "the screen is covered when the scene changes";
  EXPECT_TRUE(drawn_on_top) << "the fade over the gate's popups, the popups over the game";
  EXPECT_NEAR(fade_end, t + 2.5, 3 * kFrame);
  EXPECT_GE(hidden_real, t_real + 3.5 - 1e-6);
  EXPECT_LE(hidden_real, t_real + 3.5 + kFrame + 1e-6);
  EXPECT_LT(last_shown_real, t_real + 3.5);
  ASSERT_FALSE(drawn.empty());
  EXPECT_EQ(*std::max_element(drawn.begin(), drawn.end()), 1.0f);
  EXPECT_EQ(drawn.back(), 0.0f);
  const auto peak = std::find(drawn.begin(), drawn.end(), 1.0f);
  EXPECT_TRUE(std::is_sorted(drawn.begin(), peak)) << "it covers";
  EXPECT_TRUE(std::is_sorted(peak, drawn.end(), std::greater<float>())) << "then it uncovers";

  // What the start scene hands on.
  EXPECT_EQ(InternetAccess::Instance.get(), &gate());
  EXPECT_FALSE(popupShown());
  EXPECT_FALSE(start->loadingPopup->destroyRequested());
  for (auto& root : engine->roots()) EXPECT_NE(root->name(), "StartCanvas") << "the start screen went with its scene";
  EXPECT_EQ(Count(texts::GateStartingServices()), 1);
  engine->SetTimeScale(1);
  const int tested = tests();
  Advance(10);
  EXPECT_EQ(tests(), tested + 2) << "the check goes on in the game scene, every 5 s";
}

// connectivity_check_seconds sets the gate's period, in the game scene too.
TEST_F(StartTest, TheCheckComesAsOftenAsTheSettingsSay) {
  check_seconds = 1;
  Launch({server.Url()});
  ASSERT_TRUE(RunUntil([&] { return inGame() && !loadingShown(); }, 5));
  engine->SetTimeScale(1);
  const int tested = tests();
  Advance(10);
  EXPECT_NEAR(tests(), tested + 10, 1) << "a check a second";
}

// Online again after a failure in the game scene: the popup over the game
// goes, nothing starts a second time.
TEST_F(StartTest, ALaterSuccessOnlyHidesThePopup) {
  Launch({server.Url()});
  ASSERT_TRUE(RunUntil([&] { return inGame() && !loadingShown(); }, 5));
  GameObject* game_canvas = game->canvas;

  server.up = false;
  const double down = engine->time();
  ASSERT_TRUE(RunUntil([&] { return popupShown(); }, 6));
  EXPECT_LE(engine->time() - down, InternetAccess::kCheckPeriod + kFrame);
  EXPECT_FALSE(InternetAccess::Internet);
  // Over the game: a press in the middle of the screen lands on the popup.
  Layout layout;
  layout.Build(*engine);
  const LayoutNode* hit = &layout.nodes()[static_cast<size_t>(layout.Hit({540, 300}).node)];
  while (hit->parent >= 0) hit = &layout.nodes()[static_cast<size_t>(hit->parent)];
  EXPECT_EQ(hit->object, &gate().gameObject());

  server.up = true;
  retry().Click();
  ASSERT_TRUE(RunUntil([&] { return !popupShown(); }, 3.5));
  EXPECT_TRUE(InternetAccess::Internet);
  const int tested = tests();
  Advance(12);
  EXPECT_EQ(tests(), tested + 4) << "the check goes on at the retry's period, every 3 s";
  EXPECT_EQ(Count(texts::GateStartingServices()), 1);
  EXPECT_EQ(game->canvas, game_canvas) << "the game scene was not built again";
  EXPECT_TRUE(inGame());
  EXPECT_FALSE(popupShown());
}

// A start scene loaded again brings a second gate, which leaves at once with
// its popups; the first goes on alone.
TEST_F(StartTest, ASecondGateDestroysItsOwnObject) {
  Launch({RefusedUrl()});
  ASSERT_TRUE(RunUntil([&] { return popupShown(); }, 1));
  InternetAccess* first = &gate();
  GameObject* first_popup = start->noInternetPopup;
  const int tested = tests();

  engine->LoadScene(texts::SceneStart());
  InternetAccess* second = start->gate;
  ASSERT_NE(second, first);
  const uint64_t second_object = second->gameObject().id();
  Frame();
  Advance(12);
  EXPECT_EQ(engine->FindObject(second_object), nullptr);
  EXPECT_EQ(InternetAccess::Instance.get(), first);
  int gates = 0;
  for (auto& root : engine->roots()) gates += root->name() == "InternetAccess" ? 1 : 0;
  EXPECT_EQ(gates, 1);
  EXPECT_TRUE(first_popup->activeSelf()) << "the first gate's popup stays as it was";
  EXPECT_EQ(tests(), tested) << "the second gate tested nothing";
}

// NormalMode off: the start-up runs as the gate starts, nothing is tested.
TEST_F(StartTest, WithoutNormalModeTheGameStartsAtOnceUntested) {
  Launch({server.Url()}, /*normal_mode=*/false);
  bool popup_ever = false;
  ASSERT_TRUE(RunUntil(
      [&] {
        popup_ever = popup_ever || popupShown();
        return inGame();
      },
      5));
  EXPECT_NEAR(engine->time(), kFrame + 2.0, 2 * kFrame);
  EXPECT_EQ(Count(texts::GateStartingServices()), 1);
  Advance(12);
  EXPECT_EQ(tests(), 0);
  EXPECT_EQ(server.hits, 0);
  EXPECT_FALSE(popup_ever || popupShown());
  EXPECT_FALSE(gate().Init);
  EXPECT_FALSE(gate().IsInvoking(&InternetAccess::CheckInternet));
}

}  // namespace
}  // namespace clicker::testing_start
