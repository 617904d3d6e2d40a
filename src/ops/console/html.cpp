/*
 * Turns raw text, times and numbers into the strings that pages show. The functions keep no state,
 * so worker threads can call them together; both time functions go through Utc.
 */
#include "ops/console/html.h"

#include <ctime>

#include "text/texts.h"

namespace clicker::ops::console {

// Apply it once per text: a second pass turns "&lt;" into "&amp;lt;", which shows as code.
std::string Html(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out.push_back(c);
    }
  }
  return out;
}

namespace {
std::tm Utc(int64_t unix_ms) {
  const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return utc;
}
}  // namespace

std::string UtcTime(int64_t unix_ms) {
  const std::tm t = Utc(unix_ms);
  // tm counts years from 1900 and months from 0: 126 and 11 mean December 2026.
  return texts::OpsPayoutTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
}

std::string UtcDay(int64_t unix_ms) {
  const std::tm t = Utc(unix_ms);
  return texts::ConsoleDay(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

std::string Grouped(int64_t value) {
  // Unsigned, as the lowest int64 has no positive twin.
  const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  const std::string digits = std::to_string(magnitude);
  std::string out = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes where a multiple of three digits remains: "1234567" gets one at i = 1 and i =
    // 4.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

}  // namespace clicker::ops::console
