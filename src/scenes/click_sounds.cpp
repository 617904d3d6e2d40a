#include "scenes/click_sounds.h"

#include <fmt/format.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "text/texts.h"

namespace clicker {

namespace {

constexpr int kSampleRate = 44100;
constexpr double kLengthSeconds = 0.07;
constexpr double kDecaySeconds = 0.015;
constexpr double kAttackSeconds = 0.002;  // avoids a pop at the start

std::shared_ptr<const AudioClip> Blip(int index, double frequency) {
  auto clip = std::make_shared<AudioClip>();
  clip->name = texts::ClickSoundName(index);
  clip->sampleRate = kSampleRate;
  const int count = static_cast<int>(kLengthSeconds * kSampleRate);
  std::vector<float> wave_samples(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const double t = static_cast<double>(i) / kSampleRate;
    const double envelope = std::min(1.0, t / kAttackSeconds) * std::exp(-t / kDecaySeconds);
    // A touch of the octave makes it read as a click rather than a beep.
    const double wave =
        std::sin(2 * std::numbers::pi * frequency * t) + 0.3 * std::sin(4 * std::numbers::pi * frequency * t);
    wave_samples[static_cast<size_t>(i)] = static_cast<float>(0.6 * envelope * wave / 1.3);
  }
  clip->SetSamples(wave_samples);
  return clip;
}

}  // namespace

std::vector<MusicData> MakeClickSounds() {
  struct Voice {
    double frequency;
    float pitch, volume;
  };
  // A, C and E: any of them sounds fine next to the others.
  constexpr Voice kVoices[] = {{880.0, 1.0f, 0.5f}, {1046.5, 1.06f, 0.45f}, {1318.5, 0.94f, 0.55f}};
  std::vector<MusicData> clicks;
  int index = 0;
  for (const Voice& v : kVoices) clicks.push_back(MusicData{Blip(index++, v.frequency), v.pitch, v.volume});
  return clicks;
}

}  // namespace clicker
