#pragma once
// The payout screen of the game scene: the gem button of the top bar, the
// gem panel it opens (the three payouts with their coin prices), and the
// details and promo-code panels over it, wired to PromoCode.
#include <string>

#include "engine/engine.h"

namespace clicker {

class Button;
class Dropdown;
class GameObject;
class InputField;
class PromoCode;
class UIGem;

struct GemPanelOptions {
  std::string url;       // the collection endpoint
  std::string password;  // the report cipher's
};

struct GemPanelRefs {
  Button* gemButton = nullptr;  // in the top bar
  UIGem* opener = nullptr;
  PromoCode* promoCode = nullptr;
  GameObject* root = nullptr;   // "Gem", drawn over the game
  GameObject* panel = nullptr;  // the gem panel
};

// The gem button goes into `top_bar`; the panels into a root of their own,
// made now, so build it after the game's canvas and before what must stay
// over it (the notification). PromoCode goes on an object under `systems`.
GemPanelRefs BuildGemPanel(Engine& engine, GameObject& top_bar, GameObject& systems, const GemPanelOptions& options);

}  // namespace clicker
