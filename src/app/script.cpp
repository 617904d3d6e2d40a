/*
 * Turns script text into a list of actions and plays them against a running engine. Parsing goes
 * line by line and gives up at the first problem, keeping no actions. The runner converts waits
 * into offsets from its start; each BeforeFrame posts the steps that are due, and the posted calls
 * look up their object and act on its component. The first action that fails sets error_, which
 * turns later posted actions into no-ops and makes BeforeFrame return false. Posted calls hold
 * pointers to the runner and into its script, so both must stay in place until those calls have
 * run.
 */
#include "app/script.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/object_path.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker {

namespace {

constexpr double kLongestWait = 365 * 24 * 3600.0;  // as --seconds
constexpr int kMostPresses = 100'000;

// Lines are cut at '\n' alone, so counting '\r' as blank keeps a CRLF file's line ends off the
// last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The words of one line; a quoted word may hold blanks and '#'.
std::vector<std::string> Words(std::string_view line, std::string& error) {
  std::vector<std::string> words;
  size_t i = 0;
  for (;;) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // '#' is tested only where a word would start: a#b is one word, while a #b is the word a and a
    // comment.
    if (i == line.size() || line[i] == '#') return words;
    // Added before any character is read, so "" counts as an empty argument. The reference stays
    // good because the vector does not grow again until the next round.
    std::string& word = words.emplace_back();
    if (line[i] != '"') {
      while (i < line.size() && !IsBlank(line[i])) word += line[i++];
      continue;
    }
    ++i;
    bool closed = false;
    while (i < line.size()) {
      const char c = line[i++];
      if (c == '\\' && i < line.size() && (line[i] == '"' || line[i] == '\\')) {
        word += line[i++];
      } else if (c == '"') {
        closed = true;
        break;
      } else {
        word += c;
      }
    }
    if (!closed) {
      error = texts::ScriptOpenQuote();
      return words;
    }
    // A closing quote must end the word: "a"b is refused, not joined into ab.
    if (i < line.size() && !IsBlank(line[i])) {
      error = texts::ScriptAfterQuote();
      return words;
    }
  }
}

template <typename T>
bool Number(const std::string& text, T& value) {
  // The whole text has to be the number: 5x stops before the x and fails, as do an empty text, a
  // leading '+' and a value too large for T.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// One action from its words, or the problem.
std::string ParseAction(const std::vector<std::string>& words, ScriptAction& action) {
  const std::string& verb = words[0];
  const size_t args = words.size() - 1;
  if (verb == "wait") {
    double seconds = 0;
    if (args != 1) return texts::ScriptUsage(texts::ScriptUsageWait());
    // from_chars also accepts nan and inf, and nan would slip through both range comparisons,
    // hence the isfinite test.
    if (!Number(words[1], seconds) || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestWait)
      return texts::ScriptBadSeconds(kLongestWait, words[1]);
    action.verb = ScriptVerb::Wait;
    action.wait_us = std::llround(seconds * 1e6);
    return "";
  }
  if (verb == "press") {
    if (args != 1 && args != 2) return texts::ScriptUsage(texts::ScriptUsagePress());
    action.verb = ScriptVerb::Press;
    action.path = words[1];
    if (args == 2 && (!Number(words[2], action.times) || action.times < 1 || action.times > kMostPresses))
      return texts::ScriptBadTimes(kMostPresses, words[2]);
    return "";
  }
  if (verb == "type") {
    if (args != 2) return texts::ScriptUsage(texts::ScriptUsageType());
    action.verb = ScriptVerb::Type;
    action.path = words[1];
    action.text = words[2];
    return "";
  }
  if (verb == "clear") {
    if (args != 1) return texts::ScriptUsage(texts::ScriptUsageClear());
    action.verb = ScriptVerb::Clear;
    action.path = words[1];
    return "";
  }
  if (verb == "choose") {
    if (args != 2) return texts::ScriptUsage(texts::ScriptUsageChoose());
    action.verb = ScriptVerb::Choose;
    action.path = words[1];
    action.text = words[2];
    return "";
  }
  return texts::ScriptUnknownAction(verb);
}

std::string Joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& name : names) out += (out.empty() ? "" : ", ") + name;
  return out;
}

// Where a path breaks off, and what is there instead.
std::string Missing(const Engine& engine, const std::string& path, const GameObject* deepest) {
  std::vector<std::string> names;
  // No deepest object means not even the first name matched, so the scene's roots are listed
  // instead of children.
  if (deepest == nullptr) {
    for (const auto& root : engine.roots())
      if (!root->destroyRequested()) names.push_back(root->name());
    return texts::ScriptNoRoot(path, Joined(names));
  }
  for (int i = 0; i < deepest->ChildCount(); ++i)
    if (!deepest->GetChild(i)->destroyRequested()) names.push_back(deepest->GetChild(i)->name());
  if (names.empty()) return texts::ScriptNoChildren(path, ObjectPath(*deepest));
  return texts::ScriptNoChild(path, ObjectPath(*deepest), Joined(names));
}

// Code points one at a time, as keys arrive.
std::vector<std::string> Keystrokes(const std::string& text) {
  std::vector<std::string> keys;
  for (char c : text) {
    // A continuation byte joins the key before it: the three bytes of "aé" become two keys. The
    // empty test gives back() something to work on when the text begins with a continuation byte.
    if (!utf8::IsContinuation(c) || keys.empty()) keys.emplace_back();
    keys.back() += c;
  }
  return keys;
}

}  // namespace

ScriptParse ParseScript(std::string_view text, std::string source) {
  ScriptParse parsed;
  parsed.script.source = std::move(source);
  int number = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // Blank and comment lines are counted too, so messages give the line as an editor shows it.
    ++number;
    std::string problem;
    std::vector<std::string> words = Words(line, problem);
    if (problem.empty() && words.empty()) continue;
    ScriptAction action;
    action.line = number;
    if (problem.empty()) problem = ParseAction(words, action);
    if (!problem.empty()) {
      parsed.error = texts::ScriptLineProblem(parsed.script.source, number, problem);
      parsed.script.actions.clear();
      return parsed;
    }
    parsed.script.actions.push_back(std::move(action));
  }
  return parsed;
}

ScriptParse LoadScript(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  // With an empty file this sets the fail bit on `text`, not on `in`, so the result is an empty
  // script and not a read error.
  if (in) text << in.rdbuf();
  if (!in || in.bad()) {
    ScriptParse failed;
    failed.error = texts::ScriptCannotRead(path, std::strerror(errno));
    return failed;
  }
  return ParseScript(text.str(), path);
}

ScriptRunner::ScriptRunner(Engine& engine, Script script) : engine_(engine), script_(std::move(script)) {
  // Waits add up and the other actions take the sum so far: wait 1, press A, press B, wait 0.5
  // puts both presses at 1,000,000 and end_us_ at 1,500,000. Steps point into script_.actions,
  // which must therefore not change afterwards.
  int64_t at = 0;
  for (const ScriptAction& action : script_.actions) {
    if (action.verb == ScriptVerb::Wait) {
      at += action.wait_us;
      end_line_ = action.line;
    } else {
      steps_.push_back(Step{&action, at});
    }
  }
  end_us_ = at;
}

bool ScriptRunner::BeforeFrame() {
  if (failed() || finished_) return false;
  // Nothing is pressed before the scene has had its first frame, as on screen.
  if (engine_.frameCount() == 0) return true;
  if (!started_) {
    started_ = true;
    start_us_ = engine_.gameTimeUs();
  }
  const int64_t now = engine_.gameTimeUs() - start_us_;
  bool handed = false;
  // Offsets count from the start, so late frames do not add up. A frame that jumps from 0.9 s to
  // 1.2 s hands over the steps at 1.0 and 1.1 together, in order.
  for (; next_ < steps_.size() && steps_[next_].at_us <= now; ++next_) {
    const ScriptAction* action = steps_[next_].action;
    engine_.Post([this, action] { Run(*action); });
    handed = true;
  }
  // After handing steps over, the run goes on for at least one more frame even when end_us_ has
  // passed: returning false now would stop the loop before they run and before a failure could
  // show.
  if (handed || next_ < steps_.size() || now < end_us_) return true;
  finished_ = true;
  return false;
}

std::string ScriptRunner::Unfinished() const {
  // Names the first step not yet handed over, or the last wait once all have been.
  const int line = next_ < steps_.size() ? steps_[next_].action->line : end_line_;
  const int64_t now = started_ ? engine_.gameTimeUs() - start_us_ : 0;
  return texts::ScriptUnfinished(static_cast<double>(now) / 1e6, script_.source, line);
}

void ScriptRunner::Run(const ScriptAction& action) {
  // Several actions can be posted for one frame; after a failure the rest are skipped and the
  // first error is kept.
  if (failed()) return;
  if (std::string problem = Problem(action); !problem.empty())
    error_ = texts::ScriptStopped(script_.source, action.line, problem);
}

// Carries the action out; returns why it could not be.
std::string ScriptRunner::Problem(const ScriptAction& action) const {
  const std::string& path = action.path;
  // The path is resolved when the action runs, so it can reach an object that did not exist when
  // the script was loaded.
  const PathLookup found = FindObjectByPath(engine_, path);
  if (found.object == nullptr) return Missing(engine_, path, found.deepest);
  GameObject& object = *found.object;
  if (!object.activeInHierarchy()) return texts::ScriptInactive(path);
  switch (action.verb) {
    case ScriptVerb::Press: {
      Button* button = object.GetComponent<Button>();
      if (button == nullptr) return texts::ScriptNoButton(path);
      if (!button->enabled()) return texts::ScriptDisabled(path);
      if (!button->interactable) return texts::ScriptNotInteractable(path);
      // A refused click ends the series but earlier ones stand: if the third of 5 is refused, the
      // message gets 2 and 5.
      for (int i = 0; i < action.times; ++i)
        if (!button->Click()) return texts::ScriptPressesStopped(path, i, action.times);
      return "";
    }
    case ScriptVerb::Type:
    case ScriptVerb::Clear: {
      InputField* field = object.GetComponent<InputField>();
      if (field == nullptr) return texts::ScriptNoField(path);
      if (!field->enabled()) return texts::ScriptDisabled(path);
      if (action.verb == ScriptVerb::Clear) {
        field->SetText("");
        return "";
      }
      field->focused = true;
      for (const std::string& key : Keystrokes(action.text)) field->Append(key);
      field->EndEdit();
      return "";
    }
    case ScriptVerb::Choose: {
      Dropdown* dropdown = object.GetComponent<Dropdown>();
      if (dropdown == nullptr) return texts::ScriptNoDropdown(path);
      if (!dropdown->enabled()) return texts::ScriptDisabled(path);
      // The text must match exactly, and the first of several equal options wins.
      for (size_t i = 0; i < dropdown->options.size(); ++i)
        if (dropdown->options[i] == action.text) {
          dropdown->expanded = false;
          dropdown->SetValue(static_cast<int>(i));
          return "";
        }
      return texts::ScriptNoOption(path, action.text, Joined(dropdown->options));
    }
    // The constructor makes no step for a wait, so this case only completes the switch.
    case ScriptVerb::Wait: return "";
  }
  return "";
}

}  // namespace clicker
