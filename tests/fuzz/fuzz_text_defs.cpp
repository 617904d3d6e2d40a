// The generator's texts.def parser: a whole file, then the checks of the
// table. Every entry it keeps is one the generated code can fill.
#include "fuzz_kit.h"
#include "text_def_parser.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  textgen::DefParser parser;
  parser.AddFile("fuzz.def", fuzz::Text(data, size));
  parser.Finish();
  for (const textgen::TextEntry& entry : parser.entries()) {
    for (const textgen::Piece& piece : entry.pieces) {
      if (piece.param >= 0) {
        fuzz::Require(static_cast<size_t>(piece.param) < entry.params.size(), "a piece names a parameter it has");
      } else {
        fuzz::Require(piece.offset + piece.length <= entry.stored.size(), "a literal piece lies inside the text");
      }
    }
  }
  return 0;
}
