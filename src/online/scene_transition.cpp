/*
 * Supplies the game scene as the default target and hands the component's current settings to
 * Transition.
 */
#include "online/scene_transition.h"

#include "online/transition.h"
#include "text/texts.h"

namespace clicker {

SceneTransition::SceneTransition() : scene(texts::SceneGame()) {}

void SceneTransition::PerformTransition() { Transition::LoadLevel(engine(), scene, duration, color); }

}  // namespace clicker
