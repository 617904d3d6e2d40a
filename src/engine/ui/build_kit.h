#pragma once
// Small helpers for building object trees in code (scenes, overlays).
#include <string>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/image.h"
#include "engine/ui/text.h"

namespace clicker::kit {

// A rectangle anchored at (ax, ay) of its parent (fractions), pivot in the centre.
inline GameObject& Rect(Engine& e, const std::string& name, GameObject* parent, Vec2 anchor, Vec2 pos, Vec2 size) {
  GameObject& obj = e.CreateObject(name, parent);
  auto& t = obj.transform();
  t.anchorMin = t.anchorMax = anchor;
  t.localPosition = {pos.x, pos.y, 0};
  t.size = size;
  return obj;
}

// A rectangle filling its parent, less an inset on each side.
inline GameObject& Fill(Engine& e, const std::string& name, GameObject* parent, float inset = 0) {
  GameObject& obj = e.CreateObject(name, parent);
  auto& t = obj.transform();
  t.anchorMin = {0, 0};
  t.anchorMax = {1, 1};
  t.size = {-2 * inset, -2 * inset};
  return obj;
}

inline Image& AddImage(GameObject& obj, Color color, SpriteName sprite = SpriteName::None, int variant = 0) {
  auto& img = obj.AddComponent<Image>();
  img.color = color;
  img.sprite = Sprite{sprite, variant};
  return img;
}

inline Text& AddText(GameObject& obj, const std::string& text, float size, Color color = {1, 1, 1, 1},
                     TextAlign align = TextAlign::Center, bool bold = false) {
  auto& label = obj.AddComponent<Text>();
  label.text = text;
  label.fontSize = size;
  label.color = color;
  label.align = align;
  label.bold = bold;
  return label;
}

}  // namespace clicker::kit
