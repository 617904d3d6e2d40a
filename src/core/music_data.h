#pragma once
// One click sound of a gold level, with the pitch and volume it leaves on the
// audio source.
#include <memory>

#include "engine/ui/audio_source.h"

namespace clicker {

struct MusicData {
  std::shared_ptr<const AudioClip> Audio;
  float Pitch = 1.0f;
  float Volume = 0.5f;
};

}  // namespace clicker
