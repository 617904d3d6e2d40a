#pragma once
// Sound through a small mixer of our own on SDL's audio device. Each frame it
// takes the one-shots every audio source played and starts each on a free
// voice at the pitch (resampled on the fly) and volume it was played with; a
// source with `loop` and a clip that is playing keeps that clip looping on a
// reserved voice, following its volume, mute, clip and pitch. With no sound
// device it stays silent and still takes the one-shots, so nothing piles up.
#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace clicker {

class Engine;
struct AudioClip;

// One voice: a clip's mono 16-bit samples read from `at`, `step` samples on
// per output frame, scaled by `volume`. No samples: the voice is free.
struct MixVoice {
  const int16_t* samples = nullptr;
  size_t count = 0;
  double at = 0;
  double step = 1;
  float volume = 1;
  bool loop = false;
};

// Mixes every voice into `out` (16-bit mono frames), linear between samples,
// clipped. Each voice moves on; a one-shot that runs out is freed, a loop
// wraps to its start. Allocates nothing: it runs on the sound thread.
void MixVoices(std::span<MixVoice> voices, std::span<int16_t> out);

class AudioOut {
 public:
  static constexpr int kVoices = 24;
  static constexpr int kLoopVoices = 4;  // reserved: 0..3 never take one-shots

  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool open() const { return device_ != 0; }
  const std::string& error() const { return error_; }

  void Update(Engine& engine);
  void SetPaused(bool paused);
  // What each voice plays right now (free ones have no samples).
  std::array<MixVoice, kVoices> Voices() const;

  // Mono samples in -1..1 at `rate`, stored as a clip stores them and played
  // once `pitch` times faster through the mixer, as interleaved 16-bit
  // frames of `channels` at `device_rate`.
  static std::vector<int16_t> Resample(const std::vector<float>& samples, int rate, float pitch, int device_rate,
                                       int channels);

 private:
  struct Loop {
    uint64_t source_id = 0;
    const AudioClip* clip = nullptr;
    bool seen = false;
  };
  static void Callback(void* self, uint8_t* stream, int len);
  double StepFor(const AudioClip& clip, float pitch) const;
  void HoldDevice();

  uint32_t device_ = 0;        // SDL_AudioDeviceID; 0: no sound device
  bool paused_ = false;        // the window asked for silence
  bool audible_ = false;       // a voice plays at a volume above 0
  bool device_paused_ = true;  // SDL opens a device paused
  std::string error_;
  int rate_ = 44100;
  int channels_ = 1;
  // Shared with the sound thread, under the device's lock.
  std::array<MixVoice, kVoices> voices_{};
  // The main thread's hold on each voice's clip: the sound thread reads
  // only raw samples, so a clip lives until its voice is seen free here.
  std::array<std::shared_ptr<const AudioClip>, kVoices> held_{};
  std::array<Loop, kLoopVoices> loops_{};
  // Clips being made for their sources (AudioSource::makeClip), by source id.
  std::map<uint64_t, std::future<std::shared_ptr<const AudioClip>>> making_;
};

}  // namespace clicker
