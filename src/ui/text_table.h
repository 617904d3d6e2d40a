#pragma once
// Every fixed text of the game (stored-value keys, messages, formats, log
// lines, event names, addresses), looked up by id. The texts live in the
// texts.def files; see tools/text_def_parser.h for the format.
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

inline const std::string& T(TextId id) { return TextTable::Text(id); }

}  // namespace clicker
