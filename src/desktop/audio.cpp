#include "desktop/audio.h"

#include <SDL.h>

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/engine.h"
#include "engine/ui/audio_source.h"

namespace clicker {

namespace {
constexpr float kMaxPitch = 4, kMinPitch = 0.1f;
// 2048 frames are 46 ms at 44.1 kHz: a tap still sounds at once, and the
// sound thread wakes half as often as with 1024 while the music plays.
constexpr Uint16 kDeviceFrames = 2048;

// Rounded half away from zero; branch-free, so a block of them vectorises.
int16_t ToPcm(float v) {
  float x = std::clamp(v, -1.0f, 1.0f) * 32767;
  return static_cast<int16_t>(x + std::copysign(0.5f, x));
}

// Adds `n` frames of `v` into `acc`; false once a one-shot has run out.
bool MixInto(MixVoice& v, float* acc, size_t n) {
  const double end = static_cast<double>(v.count);
  if (v.volume <= 0) {
    // Silent (a muted loop): only time passes.
    v.at += v.step * static_cast<double>(n);
    if (v.at < end) return true;
    if (!v.loop) return false;
    v.at = std::fmod(v.at, end);
    return true;
  }
  const double last = end - 1;
  const float gain = v.volume / 32767;
  size_t i = 0;
  // At the device's own rate (the music, most clips) each frame is a
  // sample: no interpolation, and the loop vectorises. Up to the last
  // sample, where the wrap and the hold below take over.
  if (v.step == 1 && v.at >= 0 && v.at == std::floor(v.at) && v.at < last) {
    const auto k0 = static_cast<size_t>(v.at);
    const size_t run = std::min(n, v.count - 1 - k0);
    const int16_t* from = v.samples + k0;
    for (size_t j = 0; j < run; ++j) acc[j] += static_cast<float>(from[j]) * gain;
    v.at += static_cast<double>(run);
    i = run;
  }
  for (; i < n; ++i) {
    if (v.at > last) {
      if (!v.loop) return false;
      if (v.at >= end) {
        v.at -= end;
        if (v.at >= end) v.at = std::fmod(v.at, end);
      }
    }
    const auto k = static_cast<size_t>(v.at);
    const auto f = static_cast<float>(v.at - static_cast<double>(k));
    const float a = v.samples[k];
    // A loop reads on into its start; a one-shot holds its last sample.
    const float b = k + 1 < v.count ? v.samples[k + 1] : v.loop ? v.samples[0] : a;
    acc[i] += (a + (b - a) * f) * gain;
    v.at += v.step;
  }
  return true;
}

// Mono frames at the front of `pcm` spread over `channels`, in place.
void SpreadChannels(int16_t* pcm, size_t frames, int channels) {
  if (channels <= 1) return;
  for (size_t i = frames; i-- > 0;)
    for (int c = channels - 1; c >= 0; --c) pcm[i * channels + c] = pcm[i];
}
}  // namespace

void MixVoices(std::span<MixVoice> voices, std::span<int16_t> out) {
  constexpr size_t kBlock = 256;
  float acc[kBlock];
  for (size_t done = 0; done < out.size(); done += kBlock) {
    const size_t n = std::min(kBlock, out.size() - done);
    std::fill_n(acc, n, 0.0f);
    for (MixVoice& v : voices)
      if (v.samples && v.count > 0 && !MixInto(v, acc, n)) v = MixVoice{};
    for (size_t i = 0; i < n; ++i) out[done + i] = ToPcm(acc[i]);
  }
}

// Sound libraries print their own complaints to stderr when a machine has no
// sound card; the front end says once, in its own words, that it plays silent.
class QuietStderr {
 public:
  QuietStderr() {
    std::fflush(stderr);
    saved_ = ::dup(2);
    int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null >= 0) ::dup2(null, 2);
    if (null >= 0) ::close(null);
  }
  ~QuietStderr() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      ::dup2(saved_, 2);
      ::close(saved_);
    }
  }

 private:
  int saved_ = -1;
};

AudioOut::AudioOut() {
  QuietStderr quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    error_ = SDL_GetError();
    return;
  }
  // Mono 16-bit: every sound is made mono. The device may take another rate
  // or more channels; the mixer follows it rather than have SDL convert.
  SDL_AudioSpec want{}, have{};
  want.freq = 44100;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = kDeviceFrames;
  want.callback = &AudioOut::Callback;
  want.userdata = this;
  device_ =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE | SDL_AUDIO_ALLOW_CHANNELS_CHANGE);
  if (device_ == 0 || have.freq <= 0 || have.channels < 1) {
    error_ = SDL_GetError();
    if (device_ != 0) SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  rate_ = have.freq;
  channels_ = have.channels;
}

AudioOut::~AudioOut() {
  making_.clear();  // waits for clips still being made
  if (device_ == 0) return;
  SDL_CloseAudioDevice(device_);  // stops the sound thread before the clips go
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void AudioOut::Callback(void* self, uint8_t* stream, int len) {
  auto* out = static_cast<AudioOut*>(self);
  auto* pcm = reinterpret_cast<int16_t*>(stream);
  const size_t frames = static_cast<size_t>(len) / sizeof(int16_t) / static_cast<size_t>(out->channels_);
  MixVoices(out->voices_, {pcm, frames});
  SpreadChannels(pcm, frames, out->channels_);
}

std::vector<int16_t> AudioOut::Resample(const std::vector<float>& samples, int rate, float pitch, int device_rate,
                                        int channels) {
  std::vector<int16_t> out;
  if (samples.empty() || rate <= 0 || device_rate <= 0 || channels <= 0) return out;
  double step = static_cast<double>(rate) * std::clamp(pitch, kMinPitch, kMaxPitch) / device_rate;
  size_t frames = static_cast<size_t>((samples.size() - 1) / step) + 1;
  out.resize(frames * static_cast<size_t>(channels));
  AudioClip clip;
  clip.SetSamples(samples);
  MixVoice voice{clip.samples.data(), clip.samples.size(), 0, step, 1, false};
  MixVoices({&voice, 1}, {out.data(), frames});
  SpreadChannels(out.data(), frames, channels);
  return out;
}

double AudioOut::StepFor(const AudioClip& clip, float pitch) const {
  return static_cast<double>(clip.sampleRate) * std::clamp(pitch, kMinPitch, kMaxPitch) / rate_;
}

void AudioOut::Update(Engine& engine) {
  struct Shot {
    std::shared_ptr<const AudioClip> clip;
    float pitch, volume;
  };
  struct Wish {
    uint64_t source_id;
    std::shared_ptr<const AudioClip> clip;
    float pitch, volume;
  };
  std::vector<Shot> shots;
  std::vector<Wish> wishes;
  // A copy: what the sources' clips do cannot change the list under the walk.
  const std::vector<Component*> sources = engine.TrackedComponents<AudioSource>();
  for (Component* c : sources) {
    auto* source = static_cast<AudioSource*>(c);
    if (!source->gameObject().activeInHierarchy()) continue;
    std::vector<PlayedSound> pending = source->TakePending();
    if (!open()) continue;
    if (!source->clip && source->makeClip) {
      auto it = making_.find(source->id());
      if (it == making_.end()) {
        making_.emplace(source->id(), std::async(std::launch::async, [make = source->makeClip] {
                          auto clip = make();
          // What the maker needed on the way (the music's float mix) goes
          // back to the system, not left a hole in this thread's heap.
          // Under a sanitizer its allocator owns the heap, and glibc's
          // trim would walk arenas nobody made.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
                          malloc_trim(0);
#endif
                          return clip;
                        }));
      } else if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        source->clip = it->second.get();
        source->makeClip = nullptr;
        making_.erase(it);
      }
    }
    for (PlayedSound& shot : pending)
      if (shot.clip && !shot.clip->samples.empty() && !source->mute && shot.volume > 0)
        shots.push_back({std::move(shot.clip), shot.pitch, std::clamp(shot.volume, 0.0f, 1.0f)});
    if (source->loop && source->clip && !source->clip->samples.empty() && source->isPlaying() && source->enabled())
      wishes.push_back(
          {source->id(), source->clip, source->pitch, source->mute ? 0.0f : std::clamp(source->volume, 0.0f, 1.0f)});
  }
  if (!open()) return;

  std::array<std::shared_ptr<const AudioClip>, kVoices> released;
  bool audible = false;
  SDL_LockAudioDevice(device_);
  // Voices the sound thread has finished with.
  for (int i = 0; i < kVoices; ++i)
    if (!voices_[i].samples && held_[i]) released[i] = std::move(held_[i]);
  for (Loop& loop : loops_) loop.seen = false;
  for (const Wish& wish : wishes) {
    int slot = -1;
    for (int i = 0; i < kLoopVoices && slot < 0; ++i)
      if (held_[i] && loops_[i].source_id == wish.source_id) slot = i;
    for (int i = 0; i < kLoopVoices && slot < 0; ++i)
      if (!held_[i]) slot = i;
    if (slot < 0 || loops_[slot].seen) continue;
    MixVoice& v = voices_[slot];
    if (!held_[slot] || loops_[slot].clip != wish.clip.get()) {
      // A new clip starts from its beginning; a new pitch plays on from where it was.
      if (held_[slot]) released[slot] = std::move(held_[slot]);
      held_[slot] = wish.clip;
      v = MixVoice{wish.clip->samples.data(), wish.clip->samples.size(), 0, 1, 1, true};
      loops_[slot] = Loop{wish.source_id, wish.clip.get(), false};
    }
    v.step = StepFor(*wish.clip, wish.pitch);
    v.volume = wish.volume;
    loops_[slot].seen = true;
  }
  for (int i = 0; i < kLoopVoices; ++i)
    if (held_[i] && !loops_[i].seen) {
      voices_[i] = MixVoice{};
      released[i] = std::move(held_[i]);
    }
  // One-shots take free voices; with every voice busy a new one is dropped.
  int next = kLoopVoices;
  for (Shot& shot : shots) {
    while (next < kVoices && held_[next]) ++next;
    if (next == kVoices) break;
    voices_[next] = MixVoice{
        shot.clip->samples.data(), shot.clip->samples.size(), 0, StepFor(*shot.clip, shot.pitch), shot.volume, false};
    held_[next] = std::move(shot.clip);
  }
  for (int i = 0; i < kVoices && !audible; ++i) audible = held_[i] && voices_[i].volume > 0;
  SDL_UnlockAudioDevice(device_);
  audible_ = audible;
  HoldDevice();
}

std::array<MixVoice, AudioOut::kVoices> AudioOut::Voices() const {
  if (!open()) return voices_;
  SDL_LockAudioDevice(device_);
  std::array<MixVoice, kVoices> now = voices_;
  SDL_UnlockAudioDevice(device_);
  return now;
}

// The device runs only while something is heard: a silent game costs the
// sound thread no mixing.
void AudioOut::HoldDevice() {
  const bool hold = paused_ || !audible_;
  if (hold == device_paused_) return;
  device_paused_ = hold;
  SDL_PauseAudioDevice(device_, hold ? 1 : 0);
}

void AudioOut::SetPaused(bool paused) {
  paused_ = paused;
  if (open()) HoldDevice();
}

}  // namespace clicker
