/*
 * DecodeAt and IsValid are strict, and IsValid walks the text by the lengths DecodeAt returns.
 * Counting, Prefix and PopBack only ask whether a byte is a continuation, so they accept broken
 * text too and never fail.
 */
#include "text/utf8.h"

namespace clicker::utf8 {

std::optional<Decoded> DecodeAt(std::string_view text, std::size_t at) {
  if (at >= text.size()) return std::nullopt;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return Decoded{lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  // The least code point that needs this length. A smaller result is overlong: C0 80 decodes to 0,
  // below 0x80.
  char32_t smallest = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, code = lead & 0x1F, smallest = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, code = lead & 0x0F, smallest = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, code = lead & 0x07, smallest = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() - at < length) return std::nullopt;
  for (std::size_t k = 1; k < length; ++k) {
    if (!IsContinuation(text[at + k])) return std::nullopt;
    // Each continuation byte appends six bits: C3 A9 starts as 3, then 3 << 6 | 0x29 gives 0xE9.
    code = code << 6 | (static_cast<unsigned char>(text[at + k]) & 0x3F);
  }
  if (code < smallest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

bool IsValid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // ASCII runs are most of what is checked.
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::optional<Decoded> one = DecodeAt(text, i);
    if (!one) return false;
    i += one->length;
  }
  return true;
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t n = 0;
  for (char c : text) n += IsContinuation(c) ? 0 : 1;
  return n;
}

std::string_view Prefix(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  for (std::size_t chars = 0; end < text.size() && chars < count; ++chars) {
    ++end;
    while (end < text.size() && IsContinuation(text[end])) ++end;
  }
  return text.substr(0, end);
}

void PopBack(std::string& text) {
  while (!text.empty()) {
    const char c = text.back();
    text.pop_back();
    // Stops once a byte that is not a continuation has been removed: E2 82 AC loses AC, 82, then
    // E2. Text holding only continuation bytes ends up empty.
    if (!IsContinuation(c)) break;
  }
}

}  // namespace clicker::utf8
