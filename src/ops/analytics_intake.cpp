/*
 * Turns the body of an analytics request into typed events and stores them for a signed-in player.
 * ReadAnalyticsBatch does the checks that need no account and stops at the first fault, so a batch
 * is taken whole or not at all. ServeAnalytics runs it first, then takes a rate-limit token, signs
 * the sender in, gives the token back and stores. Each refusal writes its own answer and returns
 * empty counts, so the caller has nothing left to send.
 */
#include "ops/analytics_intake.h"

#include <algorithm>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "ops/accounts.h"
#include "ops/handler_kit.h"
#include "ops/rate_limit.h"
#include "ops/server.h"
#include "protocol/fields.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// The batch's field names, shared with the game's sender.
namespace wire = protocol::analytics;

using nlohmann::json;

constexpr std::size_t kMaxIdLength = 64;
// Bytes, not characters: a name in two-byte UTF-8 letters may have 64 of them.
constexpr std::size_t kMaxNameBytes = 128;
// Measured on the params as written out again without spaces, not as sent: {"a" : 1} counts as the
// 7 bytes of {"a":1}.
constexpr std::size_t kMaxParamsBytes = 4096;
// Well above the secrets AccountStore makes, whose 32 bytes take at most 44 characters in Base64.
constexpr std::size_t kMaxSecret = 128;

bool IsEventId(std::string_view id) {
  return !id.empty() && id.size() <= kMaxIdLength && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

// The ids clicker-ops hands out: 28 letters and digits.
bool IsAccountId(std::string_view id) {
  return id.size() == 28 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

// Null means the field is absent. A field holding a JSON null still gives a pointer, so the type
// checks refuse it. The pointer is into `object`, which must outlive it.
const json* Member(const json& object, const char* name) {
  auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// Leaves `batch` empty, which is how ServeAnalytics recognises a refusal.
AnalyticsBatchRead Refuse(std::string error, int status = 400) {
  AnalyticsBatchRead read;
  read.status = status;
  read.error = std::move(error);
  return read;
}

AnalyticsBatchRead RefuseEvent(std::size_t index, std::string error) {
  AnalyticsBatchRead read = Refuse(std::move(error));
  read.event = index;
  return read;
}

}  // namespace

AnalyticsBatchRead ReadAnalyticsBatch(std::string_view body) {
  // With exceptions turned off, malformed JSON comes back as a discarded value, tested on the next
  // line.
  const json root = json::parse(body, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return Refuse(texts::OpsAnalyticsNotObject());
  const json* player = Member(root, wire::kPlayer);
  const json* secret = Member(root, wire::kSecret);
  // The order matters: get_ref throws on a value of another type, so the is_string tests have to
  // come before it.
  if (!player || !secret || !player->is_string() || !secret->is_string() ||
      !IsAccountId(player->get_ref<const std::string&>()) || secret->get_ref<const std::string&>().empty() ||
      secret->get_ref<const std::string&>().size() > kMaxSecret) {
    return Refuse(texts::OpsAnalyticsBadPlayer());
  }
  const json* events = Member(root, wire::kEvents);
  if (!events || !events->is_array()) return Refuse(texts::OpsAnalyticsNoEvents());
  // 1000 events pass and 1001 are refused, before room is reserved or any event is read.
  if (events->size() > kMaxAnalyticsEvents) {
    return Refuse(texts::OpsAnalyticsTooMany(static_cast<int64_t>(kMaxAnalyticsEvents)), 413);
  }
  AnalyticsBatch batch;
  batch.player = player->get<std::string>();
  batch.secret = secret->get<std::string>();
  batch.events.reserve(events->size());
  for (std::size_t i = 0; i < events->size(); ++i) {
    const json& item = (*events)[i];
    const auto index = static_cast<int64_t>(i);
    if (!item.is_object()) return RefuseEvent(i, texts::OpsAnalyticsEventNotObject(index));
    AnalyticsEvent event;
    const json* id = Member(item, wire::kEventId);
    if (!id || !id->is_string() || !IsEventId(id->get_ref<const std::string&>())) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventId, texts::OpsAnalyticsRuleId()));
    }
    event.id = id->get<std::string>();
    const json* time = Member(item, wire::kEventTime);
    // A fraction is refused, even 1.0, which the parser keeps as a float. Negative counts, times
    // before 1970, pass.
    if (!time || !(time->is_number_integer())) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventTime, texts::OpsAnalyticsRuleTime()));
    }
    // A count past int64 reads as unsigned: not a time either.
    if (time->is_number_unsigned() && time->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventTime, texts::OpsAnalyticsRuleTime()));
    }
    event.time_us = time->get<int64_t>();
    const json* name = Member(item, wire::kEventName);
    // The parser has checked the UTF-8 already.
    if (!name || !name->is_string() || name->get_ref<const std::string&>().empty() ||
        name->get_ref<const std::string&>().size() > kMaxNameBytes ||
        name->get_ref<const std::string&>().find('\0') != std::string::npos) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventName, texts::OpsAnalyticsRuleName()));
    }
    event.name = name->get<std::string>();
    const json* params = Member(item, wire::kEventParams);
    if (params && !params->is_object()) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventParams, texts::OpsAnalyticsRuleParams()));
    }
    // Missing params become an empty object, so the stored text is always a JSON object.
    event.params_json = params ? params->dump() : "{}";
    if (event.params_json.size() > kMaxParamsBytes) {
      return RefuseEvent(i, texts::OpsAnalyticsBadEvent(index, wire::kEventParams, texts::OpsAnalyticsRuleParams()));
    }
    batch.events.push_back(std::move(event));
  }
  AnalyticsBatchRead read;
  read.batch = std::move(batch);
  read.status = 200;
  return read;
}

AnalyticsStore::Added ServeAnalytics(const http::Request& req, http::Response& res, AccountStore& accounts,
                                     AnalyticsStore& store, RateLimiter& failed_sign_ins, std::string_view address,
                                     std::string_view country) {
  // Compares the start only, so a suffix such as "; charset=utf-8" is accepted.
  if (!req.Header("Content-Type").starts_with("application/json")) {
    SendError(res, 415, texts::OpsAnalyticsWrongType());
    return {};
  }
  // Read before the token is taken, so a malformed body costs the sender none.
  AnalyticsBatchRead batch = ReadAnalyticsBatch(req.body);
  if (!batch.batch) {
    json answer = protocol::ErrorBody(batch.error);
    // Tests whether there is an index, not its value: a fault in event 0 is reported too.
    if (batch.event) answer[wire::kRefusedEvent] = *batch.event;
    SendJson(res, batch.status, answer);
    return {};
  }
  // As at an account sign-in: only a wrong id or secret keeps its token.
  if (const auto verdict = failed_sign_ins.Take(address); !verdict.allowed) {
    SendTooManyRequests(res, verdict.retry_after);
    return {};
  }
  const std::string_view backend = protocol::ToString(protocol::AccountKind::kBackend);
  // The kind is fixed to the backend's, so an id made for the game services gets a 401 here even
  // with its right secret.
  if (!accounts.SignIn(backend, batch.batch->player, batch.batch->secret, address, country)) {
    SendError(res, 401, texts::OpsWrongCredentials());
    return {};
  }
  // Given back before storing, so an error thrown by Add does not cost a sender with good
  // credentials its token.
  failed_sign_ins.Give(address);
  // A game that missed the answer can send the batch again: ten events already kept come back as
  // stored 0, duplicates 10, and the day's sums do not grow.
  const AnalyticsStore::Added added = store.Add(batch.batch->player, batch.batch->events);  // committed
  SendJson(res, 200, json{{wire::kStored, added.stored}, {wire::kDuplicates, added.duplicates}});
  return added;
}

}  // namespace clicker::ops
