/*
 * Gives each of twelve slots a roster entry and shows it by setting the animator controller on
 * both picture layers of the slot's panel. SetupEnemyId draws and stores the ids, then LoadEnemyID
 * reads them back from the store, so drawn and saved choices take the same path.
 */
#include "core/enemy_ai.h"

#include <fmt/format.h>

#include "base/log.h"
#include "base/random.h"
#include "core/level_panel.h"
#include "engine/game_object.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

void EnemyAI::LoadEnemyID() {
  for (int slot = 0; slot < static_cast<int>(Enemies.size()); ++slot) {
    int id = Prefs().GetInt(texts::KeyEnemyId(slot), 0);
    GameObject* panel = Enemies[static_cast<size_t>(slot)];
    if (!panel) continue;
    // A damaged save must not take the game down: the slot keeps its look.
    if (id < 0 || id >= static_cast<int>(Enemy.size())) {
      Log::Warning(texts::RosterBadEnemyId(slot, id));
      continue;
    }
    for (panel::ChildPath layer : {panel::kLayerBack, panel::kLayerFront})
      if (GameObject* obj = panel::Part(panel, layer))
        if (auto* animator = obj->GetComponent<Animator>()) {
          animator->controller = Enemy[static_cast<size_t>(id)].Avatar;
          animator->Rebind();
        }
  }
}

void EnemyAI::SetupEnemyId() {
  const int count = static_cast<int>(EnemyDuplicate.size());
  for (int slot = 0; slot < 12; ++slot) {
    for (int attempt = 0; attempt < kDrawTries; ++attempt) {
      // The upper bound is exclusive, so ten entries give draws of 0 to 8.
      int index = random().Range(0, count - 1);
      if (index < 0 || index >= count) break;
      if (EnemyDuplicate[static_cast<size_t>(index)].HealthMax > 0) {
        Prefs().SetInt(texts::KeyEnemyId(slot), index);
        // Marks the entry as drawn, in the copy alone. Without it two slots could share an enemy.
        EnemyDuplicate[static_cast<size_t>(index)].HealthMax = 0;
        break;
      }
    }
  }
  LoadEnemyID();
}

}  // namespace clicker
