#include "core/cheats.h"

#include "core/buff.h"
#include "core/level_panel.h"
#include "engine/game_object.h"
#include "engine/ui/button.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void Cheats::Start() { InvokeRepeating(&Cheats::SetHack, 0, kCheckSeconds); }

void Cheats::SetHack() {
  if (Prefs().GetInt(texts::KeyTesterMode(), 0) == 1) BCheats = true;
}

void Cheats::Update() {
  if (!BCheats) return;
  BCheats = false;
  for (GameObject* panel : Enemies) {
    Buff* buff = panel ? panel->GetComponent<Buff>() : nullptr;
    if (!buff || buff->Cheats) continue;
    buff->Cheats = true;
    // The buttons wait for an advertisement until the gate opens; a tester
    // needs none, so they work from now on.
    GameObject* group = panel::Part(panel, panel::kButtons);
    for (int i = 0; group && i < group->ChildCount(); ++i)
      if (auto* button = group->GetChild(i)->GetComponent<Button>()) button->interactable = true;
  }
}

}  // namespace clicker
