#pragma once
// The scrambled text block written by tools/text_table_gen into
// text_table_data.cpp. Only TextTable (and its tests) read this.
#include <cstddef>
#include <cstdint>
#include <span>

#include "text_ids.h"

namespace clicker::text_data {

struct TextSpan {
  uint32_t offset;  // into the block
  uint32_t length;  // in bytes
};

extern const unsigned char kScramble;
extern const uint32_t kBlockSize;
extern const unsigned char kScrambled[];  // kBlockSize bytes (one pad byte if empty)
extern const TextSpan kSpans[kTextCount];

// Undoes the generator's scramble in place; bytes[0] is block position 0.
void Unscramble(std::span<unsigned char> bytes, unsigned char key);

}  // namespace clicker::text_data
