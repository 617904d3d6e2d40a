#pragma once
// The window's own command-line flags, kept out of --help: they exist for
// the screenshot test and for looking at the game from scripts.
//   --screenshot FILE  run a fixed number of frames on a virtual clock, save
//                      the window as PNG and quit
//   --frames N         how many frames before the screenshot (default 60)
//   --click X,Y        press and release at X,Y (reference pixels of the
//                      1080x1920 layout); repeatable
//   --key K            press a key: escape, ctrl+q or ctrl+w; repeatable
//   --layout FILE      with --screenshot: write every drawn rectangle
//   --window WxH       window size in pixels (default 540x960)
//   --input-frame N    the frame of the first scripted input (default 10)
//   --resize-to WxH    with --screenshot: from the first input frame, grow the
//                      window to WxH in 24 steps, one a frame (from then on
//                      the run keeps to 60 frames a second of real time, as
//                      sizes settle on it)
//   --frame-times FILE with --screenshot: each frame's wall time, a line each:
//                      the scripted frame and the us (frames drawn while
//                      the network is waited for share a number)
//   --full-redraw FILE with --screenshot: also save the last frame's state
//                      painted whole, to compare with the partly repainted one
//   --first-frame FILE write the wall clock (us since 1970) of the first
//                      picture sent to the screen (the start-up benchmark)
// The scripted input goes one every 10 frames from that frame: the clicks
// in their order, then the keys in theirs.
#include <string>
#include <vector>

#include "base/math.h"
#include "settings/settings.h"

namespace clicker {

enum class ScriptedKey { Escape, CtrlQ, CtrlW };

struct DesktopOptions {
  std::string screenshot;
  int frames = 60;
  std::vector<Vec2> clicks;
  std::vector<ScriptedKey> keys;
  std::string layout_file;
  int first_input_frame = 10;
  int width = 540;
  int height = 960;
  std::string full_redraw_file;
  Vec2 resize_to{};
  std::string frame_times_file;
  std::string first_frame_file;
  bool gpu = false;  // the gpu setting: an accelerated renderer, painted whole each frame
};

// The flags above, for the settings parser; each fills `out`, which must
// outlive the parse.
std::vector<ExtraFlag> DesktopFlags(DesktopOptions& out);

}  // namespace clicker
