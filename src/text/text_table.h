#pragma once
// The table behind texts.h: every fixed text by id, decoded from the
// scrambled block on first read. Game code reads texts through texts.h.
#include <cstddef>
#include <string>

#include "text_ids.h"

namespace clicker {

// Main thread only.
class TextTable {
 public:
  // The same string object on every call for the same entry.
  static const std::string& Text(TextId id);
  // Out-of-range numbers read as the empty text.
  static const std::string& Text(int n);
  static int Count();
  // Bytes of all texts together.
  static std::size_t BlockSize();
};

}  // namespace clicker
