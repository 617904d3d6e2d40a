#include "scenes/music_loop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "text/texts.h"

namespace clicker {

namespace {

constexpr int kRate = 22050;
constexpr double kBeat = 60.0 / 112;  // seconds per beat
constexpr int kBars = 8;
constexpr double kTwoPi = 2 * std::numbers::pi;

double Hz(int midi) { return 440.0 * std::pow(2.0, (midi - 69) / 12.0); }

class Track {
 public:
  Track() : samples_(static_cast<size_t>(kBars * 4 * kBeat * kRate), 0.0f) {}

  // Adds a voice from `start` seconds; what rings past the end wraps to the
  // start, so the loop has no seam.
  template <class Voice>
  void Add(double start, double length, Voice voice) {
    const size_t n = samples_.size();
    const size_t first = static_cast<size_t>(start * kRate);
    const size_t count = static_cast<size_t>(length * kRate);
    for (size_t i = 0; i < count; ++i)
      samples_[(first + i) % n] += static_cast<float>(voice(static_cast<double>(i) / kRate));
  }

  std::vector<float> Finish(float peak) {
    float top = 0;
    for (float s : samples_) top = std::max(top, std::fabs(s));
    if (top > 0)
      for (float& s : samples_) s *= peak / top;
    return std::move(samples_);
  }

 private:
  std::vector<float> samples_;
};

double Envelope(double t, double attack, double decay) { return std::min(1.0, t / attack) * std::exp(-t / decay); }

std::shared_ptr<const AudioClip> Compose() {
  // C, A minor, F, G: roots and whether the third is minor.
  struct Chord {
    int root;
    bool minor;
  };
  constexpr Chord kChords[4] = {{48, false}, {45, true}, {41, false}, {43, false}};
  // One melody note per half beat (0 = rest), in the C major pentatonic.
  constexpr int kMelody[2][8] = {{76, 0, 79, 76, 74, 0, 72, 74}, {72, 0, 74, 76, 79, 81, 79, 0}};

  Track track;
  uint32_t noise = 0x1234567u;
  auto white = [&noise] {
    noise = noise * 1664525u + 1013904223u;
    return static_cast<double>(noise >> 8) / (1 << 23) - 1.0;
  };

  for (int bar = 0; bar < kBars; ++bar) {
    const Chord chord = kChords[bar % 4];
    const int tones[3] = {chord.root, chord.root + (chord.minor ? 3 : 4), chord.root + 7};
    const double bar_start = bar * 4 * kBeat;
    for (int eighth = 0; eighth < 8; ++eighth) {
      const double at = bar_start + eighth * kBeat / 2;
      // Bass: root, octave on the off-beats.
      const double bass = Hz(chord.root - 12 + (eighth % 2 ? 12 : 0));
      track.Add(at, 0.5, [bass](double t) {
        return 0.32 * Envelope(t, 0.005, 0.18) * (std::sin(kTwoPi * bass * t) + 0.25 * std::sin(2 * kTwoPi * bass * t));
      });
      // Melody in the second half of the loop.
      if (bar >= 4) {
        int note = kMelody[bar % 2][eighth];
        if (note != 0) {
          const double f = Hz(note);
          track.Add(at, 0.6, [f](double t) {
            double vibrato = 1 + 0.004 * std::sin(kTwoPi * 5.5 * t);
            return 0.2 * Envelope(t, 0.01, 0.25) * std::sin(kTwoPi * f * vibrato * t);
          });
        }
      }
    }
    for (int sixteenth = 0; sixteenth < 16; ++sixteenth) {
      const double at = bar_start + sixteenth * kBeat / 4;
      // Arpeggio up through the chord, two octaves higher.
      const double f = Hz(tones[sixteenth % 3] + 24 + (sixteenth % 6 >= 3 ? 12 : 0));
      track.Add(at, 0.2, [f](double t) {
        double wave =
            std::sin(kTwoPi * f * t) + 0.33 * std::sin(3 * kTwoPi * f * t) + 0.2 * std::sin(5 * kTwoPi * f * t);
        return 0.07 * Envelope(t, 0.003, 0.06) * wave;
      });
      // Drums: kick on 1 and 3, snare on 2 and 4, hats between.
      if (sixteenth % 8 == 0)
        track.Add(at, 0.25, [](double t) {
          double f = 45 + 70 * std::exp(-t / 0.03);
          return 0.5 * Envelope(t, 0.002, 0.09) * std::sin(kTwoPi * f * t);
        });
      if (sixteenth % 8 == 4) {
        std::vector<float> burst(static_cast<size_t>(0.18 * kRate));
        for (float& s : burst) s = static_cast<float>(white());
        track.Add(at, 0.18, [burst](double t) {
          double n = burst[std::min(burst.size() - 1, static_cast<size_t>(t * kRate))];
          return Envelope(t, 0.002, 0.05) * (0.12 * n + 0.1 * std::sin(kTwoPi * 185 * t));
        });
      }
      if (sixteenth % 4 == 2) {
        std::vector<float> burst(static_cast<size_t>(0.05 * kRate));
        float last = 0;
        for (float& s : burst) {
          float v = static_cast<float>(white());
          s = v - last;  // a rough high-pass: hats are all top end
          last = v;
        }
        track.Add(at, 0.05, [burst](double t) {
          return 0.035 * Envelope(t, 0.001, 0.012) * burst[std::min(burst.size() - 1, static_cast<size_t>(t * kRate))];
        });
      }
    }
  }

  auto clip = std::make_shared<AudioClip>();
  clip->name = texts::MusicLoopName();
  clip->sampleRate = kRate;
  clip->SetSamples(track.Finish(0.7f));
  return clip;
}

}  // namespace

std::shared_ptr<const AudioClip> MakeMusicLoop() {
  // Made once: every load of the game scene shares it.
  static const std::shared_ptr<const AudioClip> clip = Compose();
  return clip;
}

}  // namespace clicker
