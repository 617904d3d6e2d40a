// Scripted headless play: the script's lines, and the actions played on a
// small scene through the fast loop.
#include "app/script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/game_loop.h"
#include "base/clock.h"
#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"

namespace clicker {
namespace {

TEST(ScriptParse, ReadsEveryActionWithQuotesAndComments) {
  // The script mixes comments, a blank line, indentation and a Windows line end with the actions,
  // which are checked by index below. A line inserted in the middle shifts the indexes and line
  // numbers after it.
  const ScriptParse parsed = ParseScript(
      "# taps, then the details\n"
      "\n"
      "  wait 1.5   # let the scene settle\n"
      "press Canvas/Levels/Content/Level_0/Picture/TapArea 25\n"
      "press \"Menu/Save and quit\"\r\n"
      "type Panel/Email \"ana #1 \\\"x\\\" \\\\ \"\n"
      "type Panel/Email a#b\n"
      "clear Panel/Email\n"
      "choose Panel/System \"Bank transfer\"\n"
      "wait 0\n",
      "play.script");
  ASSERT_TRUE(parsed.ok()) << parsed.error;
  const auto& a = parsed.script.actions;
  ASSERT_EQ(a.size(), 8u);
  EXPECT_EQ(a[0].verb, ScriptVerb::Wait);
  EXPECT_EQ(a[0].wait_us, 1'500'000);
  EXPECT_EQ(a[0].line, 3);
  EXPECT_EQ(a[1].verb, ScriptVerb::Press);
  EXPECT_EQ(a[1].path, "Canvas/Levels/Content/Level_0/Picture/TapArea");
  EXPECT_EQ(a[1].times, 25);
  // Quotes let a path hold spaces, and the carriage return that ends this script line is not part
  // of the path.
  EXPECT_EQ(a[2].path, "Menu/Save and quit");
  EXPECT_EQ(a[2].times, 1);
  EXPECT_EQ(a[3].verb, ScriptVerb::Type);
  // Inside quotes # is an ordinary character, a backslash escapes a quote or another backslash,
  // and the space before the closing quote is kept.
  EXPECT_EQ(a[3].text, "ana #1 \"x\" \\ ");
  EXPECT_EQ(a[4].text, "a#b") << "only a word that starts with # begins a comment";
  EXPECT_EQ(a[5].verb, ScriptVerb::Clear);
  EXPECT_EQ(a[6].verb, ScriptVerb::Choose);
  EXPECT_EQ(a[6].text, "Bank transfer");
  EXPECT_EQ(a[7].line, 10);
  EXPECT_EQ(parsed.script.source, "play.script");
}

// One refused line: name becomes the test's suffix, and says is a piece the error must contain.
struct BadLine {
  const char* name;
  const char* line;
  const char* says;
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// raw bytes.
void PrintTo(const BadLine& c, std::ostream* os) { *os << c.name; }

class ScriptParseRefuses : public testing::TestWithParam<BadLine> {};

// The whole script is refused, naming the file, the line and the fault.
TEST_P(ScriptParseRefuses, NamingTheLine) {
  // The bad line comes third, after a valid wait and a comment, so an empty action list shows that
  // the valid wait is dropped too.
  const ScriptParse parsed = ParseScript(std::string("wait 1\n# fine so far\n") + GetParam().line + "\n", "t.script");
  EXPECT_FALSE(parsed.ok());
  EXPECT_TRUE(parsed.script.actions.empty());
  // rfind with position 0 can match only at the very start, which makes this a prefix check.
  EXPECT_EQ(parsed.error.rfind("t.script:3: ", 0), 0u) << parsed.error;
  EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
}

// A number must fill its whole word and be in range: 2s is refused for its tail, and -1 although
// wait 0 is valid. A missing or extra word is answered with the action's usage. The last argument
// turns each name into a test suffix, so names must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Script, ScriptParseRefuses,
                         testing::Values(BadLine{"UnknownAction", "tap Canvas/Button", "\"tap\" is not an action"},
                                         BadLine{"WaitWithoutSeconds", "wait", "wait SECONDS"},
                                         BadLine{"WaitNegative", "wait -1", "\"-1\""},
                                         BadLine{"WaitNotANumber", "wait 2s", "\"2s\""},
                                         BadLine{"WaitForever", "wait inf", "\"inf\""},
                                         BadLine{"PressWithoutPath", "press", "press PATH [TIMES]"},
                                         BadLine{"PressZeroTimes", "press A/B 0", "\"0\""},
                                         BadLine{"PressTooMany", "press A/B 2 3", "press PATH [TIMES]"},
                                         BadLine{"TypeWithoutText", "type A/Field", "type PATH TEXT"},
                                         BadLine{"ChooseWithoutOption", "choose A/List", "choose PATH OPTION"},
                                         BadLine{"ClearWithText", "clear A/Field x", "clear PATH"},
                                         BadLine{"OpenQuote", "type A/Field \"abc", "not closed"},
                                         BadLine{"GlueAfterQuote", "type A/Field \"abc\"def", "closing quote"}),
                         [](const testing::TestParamInfo<BadLine>& info) { return std::string(info.param.name); });

// A file that cannot be read is reported through the same error field as a bad line.
TEST(ScriptParse, AnUnreadableFileIsNamed) {
  const ScriptParse parsed = LoadScript("/nonexistent/play.script");
  EXPECT_FALSE(parsed.ok());
  EXPECT_NE(parsed.error.find("/nonexistent/play.script"), std::string::npos) << parsed.error;
}

// Root/Panel/{Ok, Off, Field, List}, Root/Hidden/Ok, two Root/Twin of which
// only the second is active, each with a button.
class ScriptRun : public testing::Test {
 protected:
  ScriptRun() {
    GameObject& root = engine.CreateObject("Root");
    GameObject& panel = engine.CreateObject("Panel", &root);
    ok = &engine.CreateObject("Ok", &panel).AddComponent<Button>();
    // Storing the time rather than a count lets tests see both how many presses came and whether
    // they shared a frame.
    ok->AddListener([this] { presses.push_back(engine.gameTimeUs()); });
    off = &engine.CreateObject("Off", &panel).AddComponent<Button>();
    off->interactable = false;
    field = &engine.CreateObject("Field", &panel).AddComponent<InputField>();
    field->onValueChanged.push_back([this](const std::string& text) { changes.push_back(text); });
    field->onEndEdit.push_back([this](const std::string& text) { ended.push_back(text); });
    list = &engine.CreateObject("List", &panel).AddComponent<Dropdown>();
    // The prompt is option 0, which puts Bank transfer at index 2, the value the choosing test
    // expects.
    list->options = {"Choose...", "Card", "Bank transfer"};
    list->onValueChanged.push_back([this](int value) { chosen.push_back(value); });
    GameObject& hidden = engine.CreateObject("Hidden", &root);
    // Hidden has a button, so a press on it is refused for being inactive and not for lacking one.
    hidden.AddComponent<Button>();
    hidden.SetActive(false);
    for (int i = 0; i < 2; ++i) {
      GameObject& twin = engine.CreateObject("Twin", &root);
      twin.AddComponent<Button>().AddListener([this, i] { twin_pressed.push_back(i); });
      // The first twin is off and the second on, so a lookup that took the first match by name
      // would hit the inactive one.
      twin.SetActive(i == 1);
    }
  }

  // Plays the script on the fast loop; `seconds` bounds the run as --seconds does.
  ScriptRunner& Play(const std::string& text, double seconds = 0) {
    ScriptParse parsed = ParseScript(text, "t.script");
    // EXPECT, since ASSERT returns without a value and would not compile in a function that
    // returns a reference.
    EXPECT_TRUE(parsed.ok()) << parsed.error;
    // The fixture keeps the runner so that the returned reference outlives Play; a second Play in
    // one test replaces it and ends the earlier reference.
    runner = std::make_unique<ScriptRunner>(engine, std::move(parsed.script));
    // Frames of 1/60 s; a run without a limit that never ends is a fault.
    RunGameLoop(engine, clock, {.seconds = seconds > 0 ? seconds : 600, .fast = true, .before_frame = [this] {
                                  // The loop calls this before each frame after the first and
                                  // stops on false, so the runner both plays the due actions here
                                  // and ends the run.
                                  return runner->BeforeFrame();
                                }});
    return *runner;
  }

  SystemWallClock clock;
  Engine engine;
  Button* ok = nullptr;
  Button* off = nullptr;
  InputField* field = nullptr;
  Dropdown* list = nullptr;
  std::vector<int64_t> presses;
  std::vector<std::string> changes;
  std::vector<std::string> ended;
  std::vector<int> chosen;
  std::vector<int> twin_pressed;
  // Declared after engine and so destroyed before it, as the runner is constructed with that
  // engine.
  std::unique_ptr<ScriptRunner> runner;
};

// Integer division gives 16,666 µs, the exact value the first press is compared with.
constexpr int64_t kFrameUs = 1'000'000 / 60;

TEST_F(ScriptRun, ActionsRunWhenTheirWaitIsOverAndTheRunEndsWithTheScript) {
  ScriptRunner& run = Play("press Root/Panel/Ok\nwait 1\npress Root/Panel/Ok 2\nwait 0.5\n");
  EXPECT_TRUE(run.finished());
  EXPECT_FALSE(run.failed());
  ASSERT_EQ(presses.size(), 3u);
  // The first in the frame after the scene's first; the next in the first
  // frame that starts at or past its time.
  EXPECT_EQ(presses[0], kFrameUs);
  // A wait is never cut short, only rounded up to a frame. At a steady 16,666 µs, 60 frames make
  // 999,960 µs, just too few, so the press comes after 61 frames, at 1,016,626 µs, still under the
  // upper bound of 1,016,666.
  EXPECT_GE(presses[1] - presses[0], 1'000'000);
  EXPECT_LT(presses[1] - presses[0], 1'000'000 + kFrameUs);
  EXPECT_EQ(presses[2], presses[1]) << "presses in a row land in one frame";
  // The last wait has no action after it but still holds the run open.
  EXPECT_GE(engine.gameTimeUs(), 1'500'000);
  EXPECT_LT(engine.gameTimeUs(), 1'500'000 + 2 * kFrameUs) << "the run stops at the script's end";
}

TEST_F(ScriptRun, TypingGoesThroughTheFieldKeyByKeyAndChoosingThroughTheDropdown) {
  // Set without notifying, so that changes holds only what the script causes; the typing then
  // appends to this text.
  field->SetTextWithoutNotify("old ");
  ScriptRunner& run = Play(
      "type Root/Panel/Field \"Zoë\"\n"
      "clear Root/Panel/Field\n"
      "type Root/Panel/Field ab\n"
      "choose Root/Panel/List \"Bank transfer\"\n"
      "press Root/Twin\n");
  ASSERT_TRUE(run.finished()) << run.error();
  // Typing goes by character, not byte: ë takes two bytes in UTF-8 but makes one step from "old
  // Zo" to "old Zoë". Clearing is a single change to empty text. The extra parentheses keep the
  // commas in the braces from splitting the macro's arguments.
  EXPECT_EQ((std::vector<std::string>{"old Z", "old Zo", "old Zoë", "", "a", "ab"}), changes);
  // Two entries for two type actions: clear changes the text but does not report an end of
  // editing.
  EXPECT_EQ((std::vector<std::string>{"old Zoë", "ab"}), ended) << "each typing leaves the field";
  EXPECT_FALSE(field->focused);
  EXPECT_EQ(field->text(), "ab");
  EXPECT_EQ(list->value(), 2);
  EXPECT_EQ(chosen, std::vector<int>{2});
  EXPECT_FALSE(list->expanded);
  EXPECT_EQ(twin_pressed, std::vector<int>{1}) << "the active one of two of a name";
}

// One action that must stop the run; all the pieces in says must appear in the error.
struct Failure {
  const char* name;
  const char* action;  // played at line 3, after a press at line 1
  std::vector<std::string> says;
};

void PrintTo(const Failure& c, std::ostream* os) { *os << c.name; }

// ScriptRun is already a testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would add a second Test base.
class ScriptRunStops : public ScriptRun, public testing::WithParamInterface<Failure> {};

// The run stops in the frame of the failing action; nothing after it is played.
TEST_P(ScriptRunStops, AtAnActionTheObjectDoesNotTake) {
  const Failure& f = GetParam();
  // The press and the 5 s wait after the failing action are probes: one recorded press and a game
  // time under 1,033,332 µs show that neither was played.
  ScriptRunner& run = Play(std::string("press Root/Panel/Ok\nwait 1\n") + f.action + "\npress Root/Panel/Ok\nwait 5\n");
  EXPECT_FALSE(run.finished());
  ASSERT_TRUE(run.failed());
  EXPECT_EQ(run.error().rfind("The script stopped the run at t.script:3: ", 0), 0u) << run.error();
  for (const std::string& part : f.says) EXPECT_NE(run.error().find(part), std::string::npos) << run.error();
  EXPECT_EQ(presses.size(), 1u);
  EXPECT_LT(engine.gameTimeUs(), 1'000'000 + 2 * kFrameUs);
}

// A path error gives the part that was found and the names available there, so Root/Panel/Cancel
// stops at Root/Panel and lists its four children. The other cases reach an object that exists but
// cannot take the action.
INSTANTIATE_TEST_SUITE_P(
    Script, ScriptRunStops,
    testing::Values(
        Failure{"NoSuchRoot", "press Menu/Ok", {"there is no object Menu/Ok", "at the top of the scene are: Root"}},
        Failure{"NoSuchChild",
                "press Root/Panel/Cancel",
                {"the path stops at Root/Panel", "which holds: Ok, Off, Field, List"}},
        Failure{"PathPastALeaf", "press Root/Panel/Ok/Label", {"the path stops at Root/Panel/Ok, which holds nothing"}},
        Failure{"NotInteractable", "press Root/Panel/Off", {"the button Root/Panel/Off is not interactable"}},
        Failure{"Inactive", "press Root/Hidden", {"Root/Hidden is not active"}},
        Failure{"NoButton", "press Root/Panel", {"Root/Panel has no button"}},
        Failure{"TypeIntoAButton", "type Root/Panel/Ok hello", {"Root/Panel/Ok has no text field"}},
        Failure{"ChooseFromAField", "choose Root/Panel/Field Card", {"has no dropdown"}},
        Failure{"NoSuchOption",
                "choose Root/Panel/List Cash",
                {"has no option \"Cash\"", "its options are: Choose..., Card, Bank transfer"}}),
    [](const testing::TestParamInfo<Failure>& info) { return std::string(info.param.name); });

TEST_F(ScriptRun, PressesStopWhenTheButtonStopsTakingThem) {
  // This relies on the constructor's recording listener running first: after press 1 the size is 1
  // and the button stays on, after press 2 it is 2 and the button goes off, so press 3 of 5 is
  // refused.
  ok->AddListener([this] { ok->interactable = presses.size() < 2; });
  ScriptRunner& run = Play("press Root/Panel/Ok 5\n");
  ASSERT_TRUE(run.failed());
  EXPECT_NE(run.error().find("stopped taking presses after 2 of 5"), std::string::npos) << run.error();
  EXPECT_EQ(presses.size(), 2u);
}

TEST_F(ScriptRun, TypedTextNeverReachesAMessage) {
  // Ok has no text field, so the action fails, and the error must not quote the text; an unknown
  // dropdown option, by contrast, is quoted.
  ScriptRunner& run = Play("type Root/Panel/Ok ana@example.org\n");
  ASSERT_TRUE(run.failed());
  EXPECT_EQ(run.error().find("ana@example.org"), std::string::npos) << run.error();
}

TEST_F(ScriptRun, ARunThatEndsFirstSaysHowFarTheScriptGot) {
  ScriptRunner& run = Play("press Root/Panel/Ok\nwait 2\npress Root/Panel/Ok\nwait 3\n", /*seconds=*/1);
  EXPECT_FALSE(run.finished());
  EXPECT_FALSE(run.failed());
  EXPECT_NE(run.Unfinished().find("t.script:3"), std::string::npos) << run.Unfinished();
  EXPECT_NE(run.Unfinished().find("1.00 s"), std::string::npos) << run.Unfinished();
  EXPECT_EQ(presses.size(), 1u);
}

}  // namespace
}  // namespace clicker
