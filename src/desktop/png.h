#pragma once
// PNG files for screenshots (and for the tests that read them back).
#include <cstdint>
#include <string>
#include <vector>

namespace clicker {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // rows from the top
};

// Returns "" or what went wrong.
std::string WritePng(const std::string& path, const RgbImage& image);
// Straight-alpha RGBA rows, width * 4 bytes each (the game's icon files).
std::string WriteRgbaPng(const std::string& path, int width, int height, const uint8_t* rgba);
std::string ReadPng(const std::string& path, RgbImage& image);

}  // namespace clicker
