/*
 * Looks up and edits headers, decodes URL-encoded text and names status codes. Header lookups go
 * through one caseless name compare, while query and form names are matched exactly after
 * decoding. Query strings and form bodies share one parser, which splits the raw text first and
 * decodes each part afterwards. Header lookups hand out references into the message, so these last
 * only until its headers change.
 */
#include "ops/http/message.h"

namespace clicker::ops::http {
namespace {

// Returned by reference for a missing header, so it has to outlive every call.
const std::string kEmpty;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string& Find(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [key, value] : headers) {
    if (SameName(key, name)) return value;
  }
  return kEmpty;
}

}  // namespace

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool FormDecode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out.push_back(' ');
    } else if (in[i] == '%') {
      // Both hex digits must lie inside the text: "%4" is refused, while "%41" gives 4 * 16 + 1 =
      // 65, "A".
      if (i + 2 >= in.size()) return false;
      const int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return true;
}

bool ParseFormFields(std::string_view text, std::vector<std::pair<std::string, std::string>>& fields) {
  while (!text.empty()) {
    const std::size_t amp = text.find('&');
    const std::string_view pair = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view() : text.substr(amp + 1);
    // Stray separators count for nothing: "a=1&&b=2" gives two fields.
    if (pair.empty()) continue;
    const std::size_t eq = pair.find('=');
    std::string name, value;
    // Splitting at the first '=' before decoding keeps an escaped %3D or %26 inside its value.
    // "a=b=c" gives a the value "b=c", and "a" alone gets "".
    if (!FormDecode(pair.substr(0, eq), name) ||
        !FormDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value)) {
      return false;
    }
    fields.emplace_back(std::move(name), std::move(value));
  }
  return true;
}

const std::string& Request::Header(std::string_view name) const { return Find(headers, name); }

bool Request::HasHeader(std::string_view name) const {
  for (const auto& header : headers) {
    if (SameName(header.first, name)) return true;
  }
  return false;
}

std::string Request::HeaderList(std::string_view name) const {
  std::string joined;
  for (const auto& [key, value] : headers) {
    if (!SameName(key, name)) continue;
    // Tests the joined text, so empty values at the front leave no leading comma.
    if (!joined.empty()) joined += ", ";
    joined += value;
  }
  return joined;
}

std::string Request::QueryParam(std::string_view name) const {
  std::vector<std::pair<std::string, std::string>> fields;
  // The result is ignored on purpose of the search below: with "a=1&b=%zz", a is still found and b
  // reads as absent.
  ParseFormFields(query, fields);
  for (auto& [key, value] : fields) {
    // The first field of that name wins; moving is fine because `fields` is a local copy.
    if (key == name) return std::move(value);
  }
  return {};
}

void Response::SetHeader(std::string name, std::string value) {
  // The old headers go before `name` is moved from, since the compare still reads it.
  std::erase_if(headers, [&](const auto& header) { return SameName(header.first, name); });
  AddHeader(std::move(name), std::move(value));
}

const std::string& Response::Header(std::string_view name) const { return Find(headers, name); }

std::string_view ReasonPhrase(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Other codes fall back on their class: 302 gives "Redirect", 418 "Client Error".
    default: return status < 300 ? "OK" : status < 400 ? "Redirect" : status < 500 ? "Client Error" : "Server Error";
  }
}

}  // namespace clicker::ops::http
