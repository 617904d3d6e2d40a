// The mixer: pitch by resampling, voices mixed and clipped, and how the
// front end hands the sources' sounds to its voices.
#include "desktop/audio.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/engine.h"
#include "engine/ui/audio_source.h"

namespace clicker {
namespace {

TEST(AudioResample, PitchAndRatesSetTheLengthAndChannelsRepeatTheSample) {
  std::vector<float> ramp(1001);
  for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i) / 1000;
  struct Case {
    int rate;
    float pitch;
    int device_rate;
    int channels;
    size_t frames;
  };
  const Case cases[] = {
      {44100, 1, 44100, 2, 1001},                                 // as it is
      {44100, 2, 44100, 2, 501},                                  // an octave up: half as long
      {44100, 0.5f, 44100, 1, 2001}, {22050, 1, 44100, 2, 2001},  // device twice as fast: twice the frames
      {44100, 1.5f, 48000, 2, 726},
  };
  for (const Case& c : cases) {
    auto pcm = AudioOut::Resample(ramp, c.rate, c.pitch, c.device_rate, c.channels);
    ASSERT_EQ(pcm.size(), c.frames * c.channels) << c.rate << " " << c.pitch << " " << c.device_rate;
    for (int ch = 1; ch < c.channels; ++ch) EXPECT_EQ(pcm[10 * c.channels + ch], pcm[10 * c.channels]);
  }
  // Between samples it interpolates: at half speed frame 3 is 1.5 samples in.
  auto slow = AudioOut::Resample(ramp, 44100, 0.5f, 44100, 1);
  EXPECT_NEAR(slow[3] / 32767.0, 1.5 / 1000, 1e-4);
  EXPECT_TRUE(AudioOut::Resample({}, 44100, 1, 44100, 2).empty());
}

// A clip for the mixer table: its samples live as long as the case.
struct Clip {
  std::vector<float> values;
  double step = 1;
  float volume = 1;
  bool loop = false;
};

struct MixCase {
  std::string name;
  std::vector<Clip> clips;
  std::vector<float> expected;  // the buffer, one value per frame
  std::vector<bool> still_playing;
  std::vector<double> at_after;  // where each voice still playing is
};

void PrintTo(const MixCase& c, std::ostream* os) { *os << c.name; }

std::vector<float> Repeat(const std::vector<float>& s, size_t n) {
  std::vector<float> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = s[i % s.size()];
  return out;
}

std::vector<float> Seven() { return {0.1f, -0.2f, 0.3f, -0.4f, 0.5f, -0.6f, 0.7f}; }

class MixVoicesTest : public testing::TestWithParam<MixCase> {};

TEST_P(MixVoicesTest, MixesAdvancesAndFrees) {
  const MixCase& c = GetParam();
  std::vector<AudioClip> stored(c.clips.size());
  std::vector<MixVoice> voices;
  for (size_t i = 0; i < c.clips.size(); ++i) {
    const Clip& clip = c.clips[i];
    stored[i].SetSamples(clip.values);
    voices.push_back(
        MixVoice{stored[i].samples.data(), stored[i].samples.size(), 0, clip.step, clip.volume, clip.loop});
  }
  std::vector<int16_t> out(c.expected.size(), 12345);
  MixVoices(voices, out);
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_NEAR(out[i], c.expected[i] * 32767, 1.0) << "frame " << i;  // a step either way
  for (size_t v = 0; v < voices.size(); ++v) {
    EXPECT_EQ(voices[v].samples != nullptr, c.still_playing[v]) << "voice " << v;
    if (c.still_playing[v]) {
      EXPECT_NEAR(voices[v].at, c.at_after[v], 1e-9) << "voice " << v;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, MixVoicesTest,
    testing::Values(
        // Twice the pitch skips every other sample; half the volume halves them.
        MixCase{"OneShotPitchAndVolume", {{{0, 0.2f, 0.4f, 0.6f, 0.8f}, 2, 0.5f}}, {0, 0.2f, 0.4f, 0, 0}, {false}, {}},
        MixCase{"HalfPitchInterpolates", {{{0, 0.4f}, 0.5}}, {0, 0.2f, 0.4f, 0}, {false}, {}},
        MixCase{"OneShotEndsMidBuffer", {{{0.5f, 0.5f, 0.5f}}}, {0.5f, 0.5f, 0.5f, 0, 0, 0, 0, 0}, {false}, {}},
        // Between its last sample and its first, a loop reads on into its start.
        MixCase{"LoopWrapsAround", {{{0, 0.4f}, 0.5, 1, true}}, {0, 0.2f, 0.4f, 0.2f, 0, 0.2f}, {true}, {1.0}},
        // 600 frames are mixed in more than one block; the loop runs on across them.
        MixCase{"LoopAcrossBlocks", {{Seven(), 1, 1, true}}, Repeat(Seven(), 600), {true}, {600 % 7}},
        MixCase{"MutedLoopKeepsTime", {{Seven(), 1, 0, true}}, std::vector<float>(10, 0.0f), {true}, {3.0}},
        MixCase{"TwoVoicesAdd", {{{0.3f, 0.3f}}, {{0.2f, -0.2f}}}, {0.5f, 0.1f, 0}, {false, false}, {}},
        MixCase{"TwoLoudVoicesClip",
                {{{0.8f, -0.8f}, 1, 1, true}, {{0.8f, -0.8f}, 1, 1, true}},
                {1, -1, 1, -1},
                {true, true},
                {2.0, 2.0}},
        MixCase{"NoVoicesIsSilence", {}, {0, 0, 0}, {}, {}}),
    [](const testing::TestParamInfo<MixCase>& info) { return info.param.name; });

// The front end's voices, on SDL's dummy sound device.
class AudioOutVoices : public testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio = std::make_unique<AudioOut>();
    ASSERT_TRUE(audio->open()) << audio->error();
  }
  void TearDown() override {
    audio.reset();
    unsetenv("SDL_AUDIODRIVER");
  }
  static std::shared_ptr<const AudioClip> Tone(int rate, float level) {
    auto clip = std::make_shared<AudioClip>();
    clip->sampleRate = rate;
    clip->SetSamples(std::vector<float>(static_cast<size_t>(rate) * 2, level));  // two seconds: none ends in a test
    return clip;
  }
  int Busy(int from, int to) {
    auto voices = audio->Voices();
    int n = 0;
    for (int i = from; i < to; ++i) n += voices[i].samples != nullptr;
    return n;
  }
  Engine engine;
  std::unique_ptr<AudioOut> audio;
};

TEST_F(AudioOutVoices, OneShotsTakeFreeVoicesUpToTheCapAndKeepTheirPitchAndVolume) {
  AudioSource& source = engine.CreateObject("clicks").AddComponent<AudioSource>();
  auto tone = Tone(44100, 0.25f);
  source.volume = 0.5f;
  source.pitch = 2;
  source.PlayOneShot(tone);
  audio->Update(engine);
  auto voices = audio->Voices();
  const MixVoice& first = voices[AudioOut::kLoopVoices];
  ASSERT_EQ(first.samples, tone->samples.data());
  EXPECT_FALSE(first.loop);
  EXPECT_FLOAT_EQ(first.volume, 0.5f);
  EXPECT_EQ(Busy(0, AudioOut::kVoices), 1);
  // At pitch 1 a shot moves half as fast.
  source.pitch = 1;
  source.PlayOneShot(tone);
  audio->Update(engine);
  voices = audio->Voices();
  EXPECT_NEAR(voices[AudioOut::kLoopVoices].step, 2 * voices[AudioOut::kLoopVoices + 1].step, 1e-9);
  // A muted source's shots and silent ones take no voice.
  source.mute = true;
  source.PlayOneShot(tone);
  audio->Update(engine);
  source.mute = false;
  source.volume = 0;
  source.PlayOneShot(tone);
  audio->Update(engine);
  EXPECT_EQ(Busy(0, AudioOut::kVoices), 2);
  source.volume = 1;
  // Thirty more: the voices beyond the loops' fill, the rest are dropped.
  for (int i = 0; i < 30; ++i) source.PlayOneShot(tone);
  audio->Update(engine);
  EXPECT_EQ(Busy(AudioOut::kLoopVoices, AudioOut::kVoices), AudioOut::kVoices - AudioOut::kLoopVoices);
  EXPECT_EQ(Busy(0, AudioOut::kLoopVoices), 0);
  EXPECT_TRUE(source.TakePending().empty());
}

TEST_F(AudioOutVoices, ALoopFollowsItsSourceOnAReservedVoice) {
  AudioSource& music = engine.CreateObject("music").AddComponent<AudioSource>();
  auto a = Tone(22050, 0.1f), b = Tone(44100, 0.2f);
  music.clip = a;
  music.loop = true;
  music.volume = 0.3f;
  audio->Update(engine);
  EXPECT_EQ(Busy(0, AudioOut::kVoices), 0) << "not playing yet";
  music.Play();
  audio->Update(engine);
  auto v = audio->Voices()[0];
  ASSERT_EQ(v.samples, a->samples.data());
  EXPECT_TRUE(v.loop);
  EXPECT_FLOAT_EQ(v.volume, 0.3f);
  const double step = v.step;

  music.mute = true;
  audio->Update(engine);
  EXPECT_EQ(audio->Voices()[0].volume, 0) << "muted, it keeps its voice";
  music.mute = false;
  music.pitch = 1.5f;
  audio->Update(engine);
  v = audio->Voices()[0];
  EXPECT_FLOAT_EQ(v.volume, 0.3f);
  EXPECT_NEAR(v.step, step * 1.5, 1e-9);
  EXPECT_EQ(v.samples, a->samples.data());

  music.clip = b;
  audio->Update(engine);
  v = audio->Voices()[0];
  EXPECT_EQ(v.samples, b->samples.data());
  EXPECT_NEAR(v.step, step * 2 * 1.5, 1e-9) << "twice the clip's rate";

  // A second looping source takes the next reserved voice; stopping frees it.
  AudioSource& other = engine.CreateObject("other").AddComponent<AudioSource>();
  other.clip = a;
  other.loop = true;
  other.Play();
  audio->Update(engine);
  EXPECT_EQ(audio->Voices()[1].samples, a->samples.data());
  music.Stop();
  audio->Update(engine);
  EXPECT_EQ(audio->Voices()[0].samples, nullptr);
  EXPECT_EQ(Busy(0, AudioOut::kVoices), 1);
  other.gameObject().SetActive(false);
  audio->Update(engine);
  EXPECT_EQ(Busy(0, AudioOut::kVoices), 0);
}

}  // namespace
}  // namespace clicker
