#pragma once
// Scripted headless play: `clicker --headless [--fast] --script FILE` feeds
// the running game timed actions, one a line, so testers and end-to-end
// tests drive the real game without a window.
//
//   # a comment; so is the rest of a line from a word that starts with #
//   wait SECONDS          let SECONDS of game time pass
//   press PATH [TIMES]    press the button at PATH (TIMES presses in a row)
//   type PATH TEXT        type TEXT at the end of the text field at PATH, then leave it
//   clear PATH            empty the text field at PATH
//   choose PATH OPTION    choose the option whose text is OPTION in the dropdown at PATH
//
// PATH names an object by its names from the top of the scene, as the
// window's --layout lists them (engine/object_path.h). A word holding
// spaces or a '#' is written in double quotes, with \" and \\ inside.
// Actions between two waits run in order, in one frame's event phase, where
// the window's input would arrive: the first frame that starts once their
// wait is over (the script's time starts after the scene's first frame).
// Pressing goes through the button (its interactable flag and its
// listeners), typing through the text field, choosing through the dropdown.
// An action on an object that is not there or does not take it stops the
// script.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace clicker {

class Engine;

enum class ScriptVerb { Press, Type, Clear, Choose, Wait };

struct ScriptAction {
  ScriptVerb verb = ScriptVerb::Wait;
  int line = 0;         // in the script, for messages
  std::string path;     // the object
  std::string text;     // what to type, or the option to choose
  int times = 1;        // presses
  int64_t wait_us = 0;  // game time
};

struct Script {
  std::string source;  // the file, for messages
  std::vector<ScriptAction> actions;
};

struct ScriptParse {
  Script script;
  std::string error;  // "FILE:LINE: what is wrong", or empty
  bool ok() const { return error.empty(); }
};

ScriptParse ParseScript(std::string_view text, std::string source);
ScriptParse LoadScript(const std::string& path);

class ScriptRunner {
 public:
  // `engine` outlives the runner.
  ScriptRunner(Engine& engine, Script script);
  ScriptRunner(const ScriptRunner&) = delete;
  ScriptRunner& operator=(const ScriptRunner&) = delete;

  // Call before each frame (LoopOptions::before_frame): hands the actions
  // that are due to the engine for that frame. False once the script is
  // over: played to its end, or stopped by an action.
  bool BeforeFrame();

  bool finished() const { return finished_; }  // to the end of its last wait
  bool failed() const { return !error_.empty(); }
  // Why it stopped, naming the script's line.
  const std::string& error() const { return error_; }
  // For a run that ended first: how far the script got.
  std::string Unfinished() const;

 private:
  struct Step {
    const ScriptAction* action;
    int64_t at_us;  // after the start
  };
  void Run(const ScriptAction& action);
  std::string Problem(const ScriptAction& action) const;

  Engine& engine_;
  Script script_;
  std::vector<Step> steps_;
  int64_t end_us_ = 0;
  int end_line_ = 0;
  size_t next_ = 0;
  bool started_ = false;
  int64_t start_us_ = 0;
  bool finished_ = false;
  std::string error_;
};

}  // namespace clicker
