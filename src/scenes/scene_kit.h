#pragma once
// The house widgets the scene builders share, drawn in the house colours
// (scenes/palette.h), on top of the plain helpers of engine/ui/build_kit.h.
#include <string>

#include "engine/ui/build_kit.h"
#include "engine/ui/button.h"
#include "scenes/palette.h"

namespace clicker::kit {

// A button: its sprite in `color`, and a bold label in ink filling it less
// `inset` on each side.
struct LabelledButton {
  Button& button;
  Text& label;
};
inline LabelledButton HouseButton(Engine& e, const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos,
                                  Vec2 size, Color color, const std::string& label, float font, float inset = 0) {
  GameObject& obj = Rect(e, name, &parent, anchor, pos, size);
  AddImage(obj, color, SpriteName::Button);
  auto& button = obj.AddComponent<Button>();
  Text& text = AddText(Fill(e, "Label", &obj, inset), label, font, palette::kInk, TextAlign::Center, true);
  return {button, text};
}

// A card over a shade that takes every press meant for what lies below.
struct ShadedCard {
  GameObject& shade;
  GameObject& card;
};
inline ShadedCard CardOverShade(Engine& e, const std::string& name, GameObject& parent, Vec2 pos, Vec2 size) {
  GameObject& shade = Fill(e, name, &parent);
  AddImage(shade, palette::kShade);
  GameObject& card = Rect(e, "Card", &shade, {0.5f, 0.5f}, pos, size);
  AddImage(card, palette::kCard, SpriteName::Panel);
  return {shade, card};
}

// A text on a rectangle of its own.
inline Text& Label(Engine& e, const std::string& name, GameObject& parent, Vec2 anchor, Vec2 pos, Vec2 size,
                   const std::string& text, float font, Color color, TextAlign align = TextAlign::Center,
                   bool bold = false) {
  return AddText(Rect(e, name, &parent, anchor, pos, size), text, font, color, align, bold);
}

}  // namespace clicker::kit
