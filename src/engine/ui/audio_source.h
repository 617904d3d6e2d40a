#pragma once
// Audio sources: one-shot sounds and a looping clip, with pitch, volume and mute.
// Plays are recorded; the front end's mixer takes the pending ones each frame.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/component.h"

namespace clicker {

struct AudioClip {
  std::string name;
  int sampleRate = 44100;
  // Mono, 16-bit as the device plays them: half the memory of floats (the
  // music loop is 17 s long).
  std::vector<int16_t> samples;

  // The samples from values in -1..1 (clipped), rounded to the nearest step.
  void SetSamples(std::span<const float> values) {
    samples.resize(values.size());
    for (size_t i = 0; i < values.size(); ++i) {
      const float x = std::clamp(values[i], -1.0f, 1.0f) * 32767;
      samples[i] = static_cast<int16_t>(x >= 0 ? x + 0.5f : x - 0.5f);
    }
  }
};

struct PlayedSound {
  std::shared_ptr<const AudioClip> clip;
  float pitch;
  float volume;
};

class AudioSource : public CopyableComponent<AudioSource> {
 public:
  std::shared_ptr<const AudioClip> clip;  // the looping clip (music)
  // Makes `clip` once a sound device has opened, on a worker thread, so a
  // long clip costs the start nothing and costs nothing where nobody hears
  // it. It must not touch the scene.
  std::function<std::shared_ptr<const AudioClip>()> makeClip;
  float pitch = 1;
  float volume = 1;
  bool mute = false;
  bool loop = false;
  bool playOnAwake = false;

  // Plays with the pitch and volume the source has right now.
  void PlayOneShot(std::shared_ptr<const AudioClip> sound) {
    if (!sound) return;
    PlayedSound played{std::move(sound), pitch, volume};
    history_.push_back(played);
    if (history_.size() > kHistory) history_.erase(history_.begin(), history_.begin() + kHistory / 2);
    // Without a mixer (headless runs) nobody takes these; keep the newest.
    if (pending_.size() >= kHistory) pending_.erase(pending_.begin());
    pending_.push_back(std::move(played));
  }
  void Play() { playing_ = true; }
  void Stop() { playing_ = false; }
  bool isPlaying() const { return playing_; }

  void Awake() override {
    if (playOnAwake) playing_ = true;
  }

  // Every one-shot so far (the most recent ones).
  const std::vector<PlayedSound>& history() const { return history_; }
  std::vector<PlayedSound> TakePending() { return std::exchange(pending_, {}); }

 private:
  static constexpr size_t kHistory = 256;
  std::vector<PlayedSound> history_;
  std::vector<PlayedSound> pending_;
  bool playing_ = false;
};

}  // namespace clicker
