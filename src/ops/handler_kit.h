#pragma once
// What the API's handlers and the console share around a request: sending a
// JSON answer or error, and reading a body of the kinds a route takes into
// fields. The HTTP layer has already cut the body at the route's limit
// (413 past it); what is read here is whole. A read that fails says the
// status to answer with, next to the error text.
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/http/message.h"

namespace clicker::ops {

void SendJson(http::Response& res, int status, const nlohmann::json& body);
// {"error": message}, the shape of every refusal of the API.
void SendError(http::Response& res, int status, const std::string& message);
// 429 with Retry-After and the API's JSON error.
void SendTooManyRequests(http::Response& res, int64_t retry_after);

struct BodyRead {
  int status = 0;     // 0 when read, else 400 or 415
  std::string error;  // for the answer
  bool ok() const { return status == 0; }
};

bool IsForm(std::string_view content_type);

// Each field once, by name.
using Fields = std::map<std::string, std::string>;
// A JSON object of texts or a URL-encoded form (what the game's HTTP
// client posts); no body is no fields. A field given twice is refused:
// which of the two counts would be a guess.
BodyRead ReadFields(const http::Request& req, Fields& fields);

// Fields in their order, as a browser's form sends them.
using FormFields = std::vector<std::pair<std::string, std::string>>;
// A URL-encoded form only (or no body at all); the query never counts.
BodyRead ReadForm(const http::Request& req, FormFields& fields);

}  // namespace clicker::ops
