// Typing and pasting into a focused field through the window's own event
// loop, with SDL events pushed as a player's keyboard would send them (on
// SDL's dummy video driver, so no display is needed).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>

#include "desktop/desktop.h"
#include "engine/engine.h"
#include "engine/ui/build_kit.h"
#include "engine/ui/input_field.h"

namespace clicker {
namespace {

class DesktopTextInput : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    GameObject& root = kit::Fill(engine, "Screen", nullptr);
    root.transform().size = {0, 0};
    kit::AddImage(root, {0.1f, 0.1f, 0.2f, 1});
    // Centred, so the window's middle is on it; another field above.
    GameObject& box = kit::Rect(engine, "Email", &root, {0.5f, 0.5f}, {0, 0}, {800, 140});
    kit::AddText(box, "", 40);
    field = &box.AddComponent<InputField>();
    GameObject& other_box = kit::Rect(engine, "Other", &root, {0.5f, 0.5f}, {0, -400}, {800, 140});
    kit::AddText(other_box, "", 40);
    other = &other_box.AddComponent<InputField>();
    std::string error;
    desktop = Desktop::Open(engine, DesktopOptions{}, error);
    ASSERT_TRUE(desktop) << error;
  }
  void TearDown() override {
    desktop.reset();
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("SDL_AUDIODRIVER");
  }
  // One frame of the window: its events, then the game's.
  void Frame() {
    ASSERT_TRUE(desktop->PumpEvents());
    engine.StepFrames(1, 0.02);
  }
  // A left click at a point of the 540x960 window.
  void Click(int x, int y) {
    for (Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
      SDL_Event e{};
      e.type = type;
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      SDL_PushEvent(&e);
      Frame();
    }
  }
  void Type(const std::string& text) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    SDL_strlcpy(e.text.text, text.c_str(), sizeof e.text.text);
    SDL_PushEvent(&e);
    Frame();
  }
  void Key(SDL_Keycode key, Uint16 mod = KMOD_NONE) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = key;
    e.key.keysym.mod = mod;
    SDL_PushEvent(&e);
    Frame();
  }

  Engine engine;
  InputField* field = nullptr;
  InputField* other = nullptr;
  std::unique_ptr<Desktop> desktop;
};

TEST_F(DesktopTextInput, TypedAndPastedTextGoesToTheFocusedFieldOnly) {
  Type("lost");  // nothing has the focus yet
  EXPECT_EQ(field->text(), "");
  EXPECT_FALSE(SDL_IsTextInputActive()) << "text input runs only while a field has the focus";

  Click(270, 480);
  ASSERT_TRUE(field->focused);
  Frame();
  EXPECT_TRUE(SDL_IsTextInputActive());
  Type("ana");
  Type("@");
  ASSERT_EQ(SDL_SetClipboardText("example.orgg"), 0) << SDL_GetError();
  Key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "ana@example.orgg");
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "ana@example.org");
  Key(SDLK_v);  // a plain v is typed text, not a paste
  EXPECT_EQ(field->text(), "ana@example.org");
  Type("ä");  // whole UTF-8 characters
  Key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "ana@example.org");
  EXPECT_EQ(other->text(), "");

  // Esc leaves the field first; then typing reaches nothing.
  Key(SDLK_ESCAPE);
  EXPECT_FALSE(field->focused);
  Frame();
  EXPECT_FALSE(SDL_IsTextInputActive());
  Type("x");
  Key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "ana@example.org");

  // A click on the other field moves the focus there, with the paste.
  Click(270, 480 - 200);
  ASSERT_TRUE(other->focused);
  EXPECT_FALSE(field->focused);
  Key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(other->text(), "example.orgg");
  EXPECT_EQ(field->text(), "ana@example.org");
}

}  // namespace
}  // namespace clicker
