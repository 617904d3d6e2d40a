#pragma once
// Small pieces for writing the console's pages: every text that came from
// outside (a player, an operator, a file) goes through Html() before it is
// written into a page.
#include <cstdint>
#include <string>
#include <string_view>

namespace clicker::ops::console {

// Escapes & < > " ' for element content and quoted attribute values alike.
std::string Html(std::string_view text);
// "2026-12-30 05:43:21" (UTC) of a Unix time in milliseconds.
std::string UtcTime(int64_t unix_ms);
// "2026-12-30" (UTC) of a Unix time in milliseconds.
std::string UtcDay(int64_t unix_ms);
// 1234567 -> "1,234,567".
std::string Grouped(int64_t value);

}  // namespace clicker::ops::console
