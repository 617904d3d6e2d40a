#pragma once
// What the window shows at a frame when its size may have changed. A new
// size is painted only once the sprites it lacks are painted (on worker
// threads); until then, and while sizes keep coming, the last picture is
// scaled into the window. So no frame waits for the painting, and the
// picture at rest is always the exact one.

namespace clicker {

enum class WindowPicture {
  Paint,       // the picture at the window's size, as usual
  AskSprites,  // first find the sprites this size lacks, then decide again
  Scaled,      // the kept picture, scaled into the window
};

struct WindowState {
  bool kept = false;      // a picture is kept that can be scaled
  bool new_size = false;  // the kept picture is of another size
  bool resizing = false;  // sizes came a moment ago
  bool asked = false;     // this size's missing sprites were queued
  bool painting = false;  // sprites are still painting
};

inline WindowPicture PictureFor(const WindowState& s) {
  if (!s.kept || !s.new_size) return WindowPicture::Paint;
  if (s.resizing) return WindowPicture::Scaled;
  if (!s.asked) return WindowPicture::AskSprites;
  return s.painting ? WindowPicture::Scaled : WindowPicture::Paint;
}

}  // namespace clicker
