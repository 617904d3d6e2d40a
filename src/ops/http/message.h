#pragma once
// The request and answer a clicker-ops handler sees: plain strings, so no
// handler needs Boost's headers. A connection keeps one of each and reuses
// their storage from request to request.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace clicker::ops::http {

// Header names compare without case, as HTTP says.
bool SameName(std::string_view a, std::string_view b);

// Fields of a query string or a URL-encoded form body, in their order, decoded.
// False on a broken %-escape (`fields` then holds what came before it).
bool ParseFormFields(std::string_view text, std::vector<std::pair<std::string, std::string>>& fields);
// Decodes one component ('+' is a space). False on a broken %-escape.
bool FormDecode(std::string_view in, std::string& out);

struct Request {
  std::string method;  // "GET", as sent
  std::string path;    // the target before '?', not decoded
  std::string query;   // after '?', not decoded
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // The socket's peer, and who asked: the peer, or behind a trusted proxy
  // the address it forwarded (see caller.h). Every per-caller decision
  // (the IP lookup, sign-in records, payouts, rate limits) reads `caller`.
  std::string peer;
  std::string caller;
  // X-Forwarded-Proto: https from a trusted proxy.
  bool over_tls = false;
  // The groups of the route's pattern; [0] the whole path.
  std::vector<std::string> matches;

  // The first header of that name, or "".
  const std::string& Header(std::string_view name) const;
  bool HasHeader(std::string_view name) const;
  // Every header of that name joined by ", " (a list header sent in parts).
  std::string HeaderList(std::string_view name) const;
  // A decoded query parameter; "" when absent or unreadable.
  std::string QueryParam(std::string_view name) const;
  bool IsHead() const { return method == "HEAD"; }
};

struct Response {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // Sent with Connection: close, and the connection closed after it.
  bool close = false;

  // Adds a header; one of the same name stays (Set-Cookie comes twice).
  void AddHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  // Replaces every header of that name.
  void SetHeader(std::string name, std::string value);
  const std::string& Header(std::string_view name) const;
  void SetContent(std::string content, std::string type) {
    body = std::move(content);
    AddHeader("Content-Type", std::move(type));
  }
  void Clear() {
    status = 200;
    headers.clear();
    body.clear();
    close = false;
  }
};

// The reason phrase of a status line ("Not Found").
std::string_view ReasonPhrase(int status);

}  // namespace clicker::ops::http
