#pragma once
// Sound through SDL2_mixer. Each frame it takes the one-shots every audio
// source played and mixes them at the pitch (by resampling) and volume they
// were played with; a source with `loop` and a clip that is playing keeps
// that clip looping on a channel of its own, following its volume and mute.
// With no sound device it stays silent and still takes the one-shots, so
// nothing piles up.
#include <cstdint>
#include <future>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct Mix_Chunk;

namespace clicker {

class Engine;
struct AudioClip;

class AudioOut {
 public:
  AudioOut();
  ~AudioOut();
  AudioOut(const AudioOut&) = delete;
  AudioOut& operator=(const AudioOut&) = delete;

  bool open() const { return open_; }
  const std::string& error() const { return error_; }

  void Update(Engine& engine);
  void SetPaused(bool paused);

  // Mono float samples at `rate`, played `pitch` times faster, as
  // interleaved 16-bit frames of `channels` at `device_rate`.
  static std::vector<int16_t> Resample(const std::vector<float>& samples, int rate, float pitch, int device_rate,
                                       int channels);

 private:
  struct Sound {
    std::shared_ptr<const AudioClip> clip;
    float pitch;
    std::vector<int16_t> pcm;
    Mix_Chunk* chunk = nullptr;
  };
  struct Loop {
    uint64_t source_id;
    int channel;
    const AudioClip* clip;
    float pitch;
    bool seen;
  };
  Mix_Chunk* ChunkFor(const std::shared_ptr<const AudioClip>& clip, float pitch);
  bool ChunkPlaying(const Mix_Chunk* chunk) const;

  bool open_ = false;
  bool paused_ = false;
  std::string error_;
  int rate_ = 44100;
  int channels_ = 2;
  std::list<Sound> sounds_;  // most recently used first
  std::vector<Loop> loops_;
  // Clips being made for their sources (AudioSource::makeClip), by source id.
  std::map<uint64_t, std::future<std::shared_ptr<const AudioClip>>> making_;
};

}  // namespace clicker
