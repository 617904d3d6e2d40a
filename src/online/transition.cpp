#include "online/transition.h"

#include <algorithm>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/ui/build_kit.h"
#include "engine/ui/canvas.h"
#include "engine/ui/image.h"

namespace clicker {

void Transition::LoadLevel(Engine& engine, const std::string& level, float duration, Color color) {
  GameObject& obj = engine.CreateObject("Transition");
  auto& fade = obj.AddComponent<Transition>();  // its Awake makes the canvas
  GameObject* canvas = canvasObject;
  fade.StartFade(level, duration, color);
  obj.SetParent(canvas);
  obj.SetAsLastSibling();
}

void Transition::Awake() {
  GameObject& canvas = kit::Fill(engine(), "TransitionCanvas", nullptr);
  canvas.transform().size = {0, 0};
  canvas.AddComponent<Canvas>().sortingOrder = kSortingOrder;
  canvas.DontDestroyOnLoad();
  canvasObject = &canvas;
}

void Transition::StartFade(const std::string& level, float duration, Color color) {
  StartRoutine(RunFade(level, duration, color));
}

void Transition::SetAlpha(float alpha) {
  if (!m_overlay) return;
  if (auto* image = m_overlay->GetComponent<Image>()) image->color.a = color_.a * std::clamp(alpha, 0.0f, 1.0f);
}

Routine Transition::RunFade(std::string level, float duration, Color color) {
  Engine& e = engine();
  // The canvas of this fade, even if a later one has replaced the static.
  GameObject* canvas = canvasObject;
  color_ = color;
  // The first child of a canvas this fade has just made.
  GameObject& overlay = kit::Fill(e, "Overlay", canvas);
  Image& image = kit::AddImage(overlay, color);
  image.raycastTarget = false;  // the fade never takes a press
  m_overlay = &overlay;
  SetAlpha(0);

  const float half = duration * 0.5f;
  float t = 0;
  while (t < half) {
    t += e.deltaTime();
    SetAlpha(t / half);
    co_await WaitForEndOfFrame{};
  }
  SetAlpha(1);
  co_await WaitForEndOfFrame{};
  e.LoadScene(level);  // the canvas and this fade survive it

  t = 0;
  while (t < half) {
    t += e.deltaTime();
    SetAlpha(1 - t / half);
    co_await WaitForEndOfFrame{};
  }
  SetAlpha(0);
  co_await WaitForEndOfFrame{};
  if (!canvas) co_return;
  if (canvasObject == canvas) canvasObject = nullptr;
  e.Destroy(*canvas);  // the overlay and this fade go with it
}

}  // namespace clicker
