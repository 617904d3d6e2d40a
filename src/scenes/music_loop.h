#pragma once
// The game's background music, made in code: a light eight-bar loop.
#include <memory>

#include "engine/ui/audio_source.h"

namespace clicker {

std::shared_ptr<const AudioClip> MakeMusicLoop();

}  // namespace clicker
