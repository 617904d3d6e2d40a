/*
 * Writes and reads whole PNG files through libpng's simplified API, with 8-bit samples and tightly
 * packed rows; an empty string means success, otherwise the text comes from errno or libpng.
 */
#include "desktop/png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace clicker {

namespace {
struct FileCloser {
  // unique_ptr skips its deleter for null, so a failed fopen never reaches fclose.
  void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;
}  // namespace

std::string WritePng(const std::string& path, const RgbImage& image) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return std::strerror(errno);
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB;
  // The stride is positive, so the top row comes first; a width of 10 gives 30.
  if (!png_image_write_to_stdio(&out, f.get(), 0, image.rgb.data(), image.width * 3, nullptr)) return out.message;
  return {};
}

std::string WriteRgbaPng(const std::string& path, int width, int height, const uint8_t* rgba) {
  File f(std::fopen(path.c_str(), "wb"));
  if (!f) return std::strerror(errno);
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(width);
  out.height = static_cast<png_uint_32>(height);
  out.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_stdio(&out, f.get(), 0, rgba, width * 4, nullptr)) return out.message;
  return {};
}

std::string ReadPng(const std::string& path, RgbImage& image) {
  png_image in{};
  in.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&in, path.c_str())) return in.message;
  // Must precede PNG_IMAGE_SIZE, which depends on the format: 10 by 4 pixels as RGB need 120
  // bytes.
  in.format = PNG_FORMAT_RGB;
  // From here on a failed read leaves the caller's image already resized.
  image.width = static_cast<int>(in.width);
  image.height = static_cast<int>(in.height);
  image.rgb.resize(PNG_IMAGE_SIZE(in));
  if (!png_image_finish_read(&in, nullptr, image.rgb.data(), 0, nullptr)) {
    std::string why = in.message;
    png_image_free(&in);
    return why;
  }
  return {};
}

}  // namespace clicker
