#include "core/level_system.h"

#include "base/log.h"
#include "core/buff.h"
#include "core/level_panel.h"
#include "engine/game_object.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

// A panel's kind is told by its children: gold levels have a closed cover,
// enemy levels a next cover and a lock cover.
using panel::kEnemyChildCount;
using panel::kGoldChildCount;

void LevelSystem::Start() { CheckOpenedLevels(); }

void LevelSystem::OpenLevel() {
  Store& store = Prefs();
  const int current = store.GetInt(texts::KeyCurrentLevel(), 0);
  if (current >= kLastLevel) {
    Log::Info(texts::LastLevelLog());
    return;
  }
  const int level = current + 1;
  store.SetInt(texts::KeyCurrentLevel(), level);
  GameObject* panel = LevelAt(level);
  SetLook(panel, Look::Open);
  if (panel && panel->ChildCount() == kGoldChildCount)
    if (auto* buff = panel->GetComponent<Buff>()) buff->Activate = true;
  if (level < kLastLevel && IsEnemyLevel(LevelAt(level + 1))) SetLook(LevelAt(level + 1), Look::Next);
}

void LevelSystem::CheckOpenedLevels() {
  const int current = Prefs().GetInt(texts::KeyCurrentLevel(), 0);
  for (int i = 0; i < static_cast<int>(Levels.size()) && i <= current; ++i) {
    SetLook(Levels[static_cast<size_t>(i)], Look::Open);
    if (i < kLastLevel && IsEnemyLevel(LevelAt(i + 1))) SetLook(LevelAt(i + 1), Look::Next);
  }
}

void LevelSystem::CloseLevels() {
  for (int i = 1; i < static_cast<int>(Levels.size()); ++i) SetLook(Levels[static_cast<size_t>(i)], Look::Closed);
  SetLook(LevelAt(1), Look::Next);
}

void LevelSystem::SkipLevel() {
  Store& store = Prefs();
  AddSaturating(store, texts::KeySkipLevelCount());
  OpenLevel();
  // Also when the opening was refused: the last enemy gets one more hit timer.
  if (GameObject* panel = LevelAt(store.GetInt(texts::KeyCurrentLevel(), 0)))
    if (auto* buff = panel->GetComponent<Buff>()) buff->StartHitTimer();
}

// Out of range (a damaged save, a short list) is no panel rather than a crash.
GameObject* LevelSystem::LevelAt(int index) const {
  if (index < 0 || index >= static_cast<int>(Levels.size())) return nullptr;
  return Levels[static_cast<size_t>(index)];
}

void LevelSystem::SetLook(GameObject* panel, Look look) {
  if (!panel) return;
  auto show = [panel](panel::ChildPath cover, bool on) {
    if (GameObject* obj = panel::Part(panel, cover)) obj->SetActive(on);
  };
  switch (panel->ChildCount()) {
    case kGoldChildCount:
      if (look != Look::Next) show(panel::kClosedCover, look == Look::Closed);
      break;
    case kEnemyChildCount:
      show(panel::kNextCover, look == Look::Next);
      show(panel::kLockCover, look == Look::Closed);
      break;
    default: break;  // not a level panel: keeps its look
  }
}

bool LevelSystem::IsEnemyLevel(const GameObject* panel) { return panel && panel->ChildCount() == kEnemyChildCount; }

}  // namespace clicker
