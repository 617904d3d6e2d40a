/*
 * Builds one quoted JSON string at the end of the caller's buffer, escaping byte by byte for ASCII
 * and leaving the rest to nlohmann.
 */
#include "ops/json_text.h"

#include <nlohmann/json.hpp>

namespace clicker::ops {

void AppendJsonString(std::string& out, std::string_view text) {
  for (const char c : text) {
    // Checked before anything is appended, so dump(), which adds its own quotes and throws on
    // broken UTF-8, never follows a half-written string.
    if (static_cast<unsigned char>(c) >= 0x80) {
      out += nlohmann::json(std::string(text)).dump();
      return;
    }
  }
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += kHex[(c >> 4) & 0xf];
          out += kHex[c & 0xf];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

}  // namespace clicker::ops
