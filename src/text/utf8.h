#pragma once
// UTF-8 as both programs read it, strict in one place: a sequence is its
// shortest form of a code point up to U+10FFFF that is not a surrogate
// (what RFC 3629 allows). The checks of what players and operators send,
// the cipher's ASCII conversion and the counters of characters all go
// through here. No dependencies, so any layer may use it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace clicker::utf8 {

// A byte that continues a sequence (10xxxxxx).
constexpr bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

struct Decoded {
  char32_t code = 0;
  std::size_t length = 0;  // bytes, 1..4
};

// The code point whose sequence starts at `at`, or nothing when none does
// (a stray continuation byte, a bad lead byte, a cut, overlong or
// surrogate sequence, one past U+10FFFF).
std::optional<Decoded> DecodeAt(std::string_view text, std::size_t at);

// Whether all of `text` is valid UTF-8 (NUL included: it is a code point).
bool IsValid(std::string_view text);

// Characters as a reader counts them: every byte that does not continue a
// sequence counts one, so a broken byte is one character, as a renderer
// shows it.
std::size_t CountCodePoints(std::string_view text);

// The first `count` characters of `text` (as CountCodePoints counts them).
std::string_view Prefix(std::string_view text, std::size_t count);

// Drops the last character (with its continuation bytes).
void PopBack(std::string& text);

}  // namespace clicker::utf8
