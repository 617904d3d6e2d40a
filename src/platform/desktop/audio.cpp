/*
 * Opens an SDL_mixer device and, once a frame, matches its channels to what the audio sources
 * want. Update takes each active source's one-shots, collects clips made on other threads, and
 * starts, adjusts or stops loops. Both kinds of sound get their samples from ChunkFor, which
 * resamples a clip for a pitch and caches the result. If the device does not open, Update still
 * empties the queues but plays nothing.
 */
#include "platform/desktop/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/engine.h"
#include "platform/ui/audio_source.h"

namespace clicker {

namespace {
constexpr int kChannels = 24;
constexpr int kLoopChannels = 4;  // reserved: 0..3 never take one-shots
constexpr size_t kMaxSounds = 48;
constexpr float kMaxPitch = 4, kMinPitch = 0.1f;
int MixVolume(float v) { return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * MIX_MAX_VOLUME)); }
}  // namespace

// Sound libraries print their own complaints to stderr when a machine has no
// sound card; the front end says once, in its own words, that it plays silent.
class QuietStderr {
 public:
  QuietStderr() {
    // Flushed first, so text already buffered still reaches the real stderr; the destructor
    // flushes before switching back, so text buffered meanwhile stays hidden.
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
  // One channel: every sound is made mono, and stereo chunks would only
  // double their memory (the music loop alone is megabytes).
  if (Mix_OpenAudio(44100, AUDIO_S16SYS, 1, 1024) != 0) {
    error_ = Mix_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return;
  }
  Uint16 format = 0;
  // The device may open at another rate or channel count than asked for, so the real ones are read
  // back for Resample; raw chunks are not converted when played.
  Mix_QuerySpec(&rate_, &format, &channels_);
  if (format != AUDIO_S16SYS || channels_ < 1) {
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    error_ = SDL_GetError();
    return;
  }
  Mix_AllocateChannels(kChannels);
  Mix_ReserveChannels(kLoopChannels);
  open_ = true;
}

AudioOut::~AudioOut() {
  making_.clear();  // waits for clips still being made
  if (!open_) return;
  // Channels stop before their chunks are freed, and the chunks go before sounds_ drops the
  // samples they point into.
  Mix_HaltChannel(-1);
  for (auto& s : sounds_) Mix_FreeChunk(s.chunk);
  Mix_CloseAudio();
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<int16_t> AudioOut::Resample(const std::vector<float>& samples, int rate, float pitch, int device_rate,
                                        int channels) {
  std::vector<int16_t> out;
  if (samples.empty() || rate <= 0 || device_rate <= 0 || channels <= 0) return out;
  // Source samples per output frame: a 22050 Hz clip at pitch 1 on a 44100 Hz device gives 0.5, so
  // 5 samples become 4 / 0.5 + 1 = 9 frames, the last exactly on sample 4.
  double step = static_cast<double>(rate) * std::clamp(pitch, kMinPitch, kMaxPitch) / device_rate;
  size_t frames = static_cast<size_t>((samples.size() - 1) / step) + 1;
  out.reserve(frames * static_cast<size_t>(channels));
  for (size_t i = 0; i < frames; ++i) {
    double at = i * step;
    size_t k = static_cast<size_t>(at);
    float f = static_cast<float>(at - k);
    float a = samples[k], b = k + 1 < samples.size() ? samples[k + 1] : a;
    float v = std::clamp(a + (b - a) * f, -1.0f, 1.0f);
    auto s = static_cast<int16_t>(std::lround(v * 32767));
    for (int c = 0; c < channels; ++c) out.push_back(s);
  }
  return out;
}

bool AudioOut::ChunkPlaying(const Mix_Chunk* chunk) const {
  for (int ch = 0; ch < kChannels; ++ch)
    if (Mix_Playing(ch) && Mix_GetChunk(ch) == chunk) return true;
  return false;
}

Mix_Chunk* AudioOut::ChunkFor(const std::shared_ptr<const AudioClip>& clip, float pitch) {
  // Rounded to hundredths so that near pitches share one cache entry: 1.004 becomes 1.
  pitch = std::round(std::clamp(pitch, kMinPitch, kMaxPitch) * 100) / 100;
  for (auto it = sounds_.begin(); it != sounds_.end(); ++it)
    if (it->clip == clip && it->pitch == pitch) {
      sounds_.splice(sounds_.begin(), sounds_, it);
      return it->chunk;
    }
  Sound s{clip, pitch, Resample(clip->samples, clip->sampleRate, pitch, rate_, channels_)};
  if (s.pcm.empty()) return nullptr;
  auto& added = sounds_.emplace_front(std::move(s));
  // The chunk borrows the samples instead of copying them, so it is made only once they are in the
  // list, whose nodes stay put.
  added.chunk = Mix_QuickLoad_RAW(reinterpret_cast<Uint8*>(added.pcm.data()),
                                  static_cast<Uint32>(added.pcm.size() * sizeof(int16_t)));
  // Forget the least recently used sounds that are not playing.
  if (sounds_.size() > kMaxSounds)
    for (auto it = std::prev(sounds_.end()); it != sounds_.begin();) {
      auto prev = std::prev(it);
      // Playing chunks are kept. The walk stops before the front, so the sound just added is not
      // dropped; if the others all play, the list stays over the limit for now.
      if (!ChunkPlaying(it->chunk)) {
        Mix_FreeChunk(it->chunk);
        sounds_.erase(it);
        break;
      }
      it = prev;
    }
  return added.chunk;
}

void AudioOut::Update(Engine& engine) {
  for (auto& loop : loops_) loop.seen = false;
  // A copy: what the sources' clips do cannot change the list under the walk.
  const std::vector<Component*> sources = engine.TrackedComponents<AudioSource>();
  for (Component* c : sources) {
    auto* source = static_cast<AudioSource*>(c);
    if (!source->gameObject().activeInHierarchy()) continue;
    std::vector<PlayedSound> shots = source->TakePending();
    if (!open_) continue;
    if (!source->clip && source->makeClip) {
      auto it = making_.find(source->id());
      if (it == making_.end()) {
        // One job per source id, polled without waiting on later frames; makeClip is cleared once
        // the clip arrives, so it is not started again.
        making_.emplace(source->id(), std::async(std::launch::async, source->makeClip));
      } else if (it->second.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        source->clip = it->second.get();
        source->makeClip = nullptr;
        making_.erase(it);
      }
    }
    for (const PlayedSound& shot : shots) {
      if (!shot.clip || source->mute || shot.volume <= 0) continue;
      Mix_Chunk* chunk = ChunkFor(shot.clip, shot.pitch);
      if (!chunk) continue;
      int ch = Mix_PlayChannel(-1, chunk, 0);
      if (ch >= 0) Mix_Volume(ch, MixVolume(shot.volume));
    }
    if (!source->loop || !source->clip || !source->isPlaying() || !source->enabled()) continue;
    auto it = std::find_if(loops_.begin(), loops_.end(), [&](const Loop& l) { return l.source_id == source->id(); });
    // A new clip or pitch restarts the loop from its beginning; volume and mute are applied below
    // without a restart.
    if (it != loops_.end() && (it->clip != source->clip.get() || it->pitch != source->pitch)) {
      Mix_HaltChannel(it->channel);
      loops_.erase(it);
      it = loops_.end();
    }
    if (it == loops_.end()) {
      int free_channel = -1;
      for (int ch = 0; ch < kLoopChannels && free_channel < 0; ++ch)
        if (std::none_of(loops_.begin(), loops_.end(), [ch](const Loop& l) { return l.channel == ch; }))
          free_channel = ch;
      Mix_Chunk* chunk = free_channel >= 0 ? ChunkFor(source->clip, source->pitch) : nullptr;
      // With all loop channels taken there is no chunk either, and the source tries again at the
      // next Update.
      if (!chunk || Mix_PlayChannel(free_channel, chunk, -1) < 0) continue;
      loops_.push_back(Loop{source->id(), free_channel, source->clip.get(), source->pitch, true});
      it = std::prev(loops_.end());
    }
    it->seen = true;
    Mix_Volume(it->channel, source->mute ? 0 : MixVolume(source->volume));
  }
  if (!open_) return;
  // Loops not marked in this walk, because the source stopped, was disabled or is gone, give up
  // their channel.
  std::erase_if(loops_, [](const Loop& l) {
    if (!l.seen) Mix_HaltChannel(l.channel);
    return !l.seen;
  });
  // Playing on a channel clears its pause, so whatever started above is paused again.
  if (paused_) Mix_Pause(-1);
}

void AudioOut::SetPaused(bool paused) {
  paused_ = paused;
  if (!open_) return;
  if (paused)
    Mix_Pause(-1);
  else
    Mix_Resume(-1);
}

}  // namespace clicker
