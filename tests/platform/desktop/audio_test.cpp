// Pitch by resampling: what the mixer is handed for a one-shot.
#include "platform/desktop/audio.h"

#include <gtest/gtest.h>

#include <cmath>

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
      {44100, 1, 44100, 2, 1001},  // as it is
      {44100, 2, 44100, 2, 501},   // an octave up: half as long
      {44100, 0.5f, 44100, 1, 2001},
      {22050, 1, 44100, 2, 2001},  // device twice as fast: twice the frames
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

}  // namespace
}  // namespace clicker
