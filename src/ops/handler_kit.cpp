/*
 * Writes JSON answers and reads request bodies into fields. Both readers pick their path by
 * Content-Type and share one form parser, and they report failure as a status with a text, which
 * the route's handler has to send itself. On a refusal the output may already hold the fields read
 * before it.
 */
#include "ops/handler_kit.h"

#include <nlohmann/json.hpp>

#include "protocol/fields.h"
#include "text/texts.h"

namespace clicker::ops {

using nlohmann::json;

void SendJson(http::Response& res, int status, const json& body) {
  res.status = status;
  res.SetContent(body.dump(), "application/json");
}

void SendError(http::Response& res, int status, const std::string& message) {
  SendJson(res, status, protocol::ErrorBody(message));
}

void SendTooManyRequests(http::Response& res, int64_t retry_after) {
  res.SetHeader("Retry-After", std::to_string(retry_after));
  SendError(res, 429, texts::OpsTooManyRequests(retry_after));
}

bool IsForm(std::string_view content_type) { return content_type.starts_with("application/x-www-form-urlencoded"); }

namespace {

BodyRead Refused(int status, std::string error) { return {status, std::move(error)}; }

BodyRead ReadFormInto(std::string_view text, FormFields& fields) {
  return http::ParseFormFields(text, fields) ? BodyRead{} : Refused(400, texts::OpsBodyBadForm());
}

}  // namespace

BodyRead ReadFields(const http::Request& req, Fields& fields) {
  const std::string& type = req.Header("Content-Type");
  // Comes before the type check, so an empty body is accepted under any Content-Type.
  if (req.body.empty()) return {};
  if (type.starts_with("application/json")) {
    // The false turns exceptions off; broken JSON comes back as a discarded value.
    json body = json::parse(req.body, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return Refused(400, texts::OpsBodyNotJsonObject());
    for (const auto& [name, value] : body.items()) {
      if (!value.is_string()) return Refused(400, texts::OpsFieldNotText(name));
      fields[name] = value.get<std::string>();
    }
    return {};
  }
  if (!IsForm(type)) return Refused(415, texts::OpsBodyWrongType());
  FormFields form;
  if (BodyRead read = ReadFormInto(req.body, form); !read.ok()) return read;
  for (auto& [name, value] : form) {
    // emplace inserts nothing when the name is already there, so a=1&a=2 is refused at the second
    // a.
    if (!fields.emplace(name, std::move(value)).second) return Refused(400, texts::OpsFieldTwice(name));
  }
  return {};
}

BodyRead ReadForm(const http::Request& req, FormFields& fields) {
  const std::string& type = req.Header("Content-Type");
  // Without a Content-Type only an empty body passes; a type that is given must be the form's,
  // even with no body.
  if (type.empty() ? !req.body.empty() : !IsForm(type)) return Refused(415, texts::OpsBodyWrongType());
  return ReadFormInto(req.body, fields);
}

}  // namespace clicker::ops
