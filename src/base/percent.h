#pragma once
// Percent-encoding (RFC 3986) for query strings and URL-encoded forms, the
// one encoder of the game's requests and the console's links. Below the
// network code, so both programs take it without each other.
#include <string>
#include <string_view>

namespace clicker {

// Every byte but ASCII letters, digits and -._~ (the unreserved characters)
// as %XX with upper-case hex digits: a space is %20, never '+'.
std::string PercentEncode(std::string_view text);

}  // namespace clicker
