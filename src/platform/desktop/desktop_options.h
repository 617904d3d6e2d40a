#pragma once
// The window's own command-line flags, kept out of --help: they exist for
// the screenshot test and for looking at the game from scripts.
//   --screenshot FILE  run a fixed number of frames on a virtual clock, save
//                      the window as PNG and quit
//   --frames N         how many frames before the screenshot (default 60)
//   --click X,Y        press and release at X,Y (reference pixels of the
//                      1080x1920 layout); repeatable, one every 10 frames
//   --layout FILE      with --screenshot: write every drawn rectangle
//   --window WxH       window size in pixels (default 540x960)
#include <string>
#include <vector>

#include "platform/math.h"

namespace clicker {

struct DesktopOptions {
  std::string screenshot;
  int frames = 60;
  std::vector<Vec2> clicks;
  std::string layout_file;
  int width = 540;
  int height = 960;
};

// Takes the flags above out of `args` (args[0] is the program); returns an
// error text, or "" when they were fine.
std::string TakeDesktopOptions(std::vector<std::string>& args, DesktopOptions& out);

}  // namespace clicker
