/*
 * Plain aggregates compared member by member with exact float equality; vectors default to zero
 * and colours to opaque white.
 */
#pragma once
// Small value types for layout and colour.

namespace clicker {

struct Vec2 {
  float x = 0, y = 0;
  bool operator==(const Vec2&) const = default;
};

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Color {
  float r = 1, g = 1, b = 1, a = 1;
  bool operator==(const Color&) const = default;
  // Channels are meant as 0..255 and aren't clamped.
  static constexpr Color Rgb(int r, int g, int b, int a = 255) {
    return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
  }
};

}  // namespace clicker
