#pragma once
// POST /analytics: a batch of a game's analytics events, signed with its
// backend account. The sender signs in with the account's secret first
// (401 otherwise); a body that does not read is a 400 naming the field and
// the rule, never a value, with "event": its index when one event is at
// fault; the answer {"stored", "duplicates"} comes only once the batch is
// committed.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/analytics_store.h"
#include "ops/http/message.h"

namespace clicker::ops {

class AccountStore;
class RateLimiter;

// A thousand events of the game are some 150 KB; the cap leaves room.
inline constexpr std::size_t kMaxAnalyticsBody = 1 << 20;
inline constexpr std::size_t kMaxAnalyticsEvents = 1000;

struct AnalyticsBatch {
  std::string player;
  std::string secret;
  std::vector<AnalyticsEvent> events;
};

struct AnalyticsBatchRead {
  std::optional<AnalyticsBatch> batch;
  int status = 400;   // when there is no batch: 400, or 413 for too many events
  std::string error;  // for the answer; names fields and rules only
  // The index of the event at fault, when one is: the answer names it, so
  // the game sends the events before it and sets that one aside.
  std::optional<std::size_t> event;
};

// The checks of a JSON body, without the account's.
AnalyticsBatchRead ReadAnalyticsBatch(std::string_view body);

// The whole request (its body within kMaxAnalyticsBody: the HTTP layer
// answers 413 past it): signs the sender in with `accounts` (seen from
// `address`, in `country`; a failed sign-in costs a token of
// `failed_sign_ins`, and an empty bucket is a 429) and stores the batch.
// What was stored; nothing when refused.
AnalyticsStore::Added ServeAnalytics(const http::Request& req, http::Response& res, AccountStore& accounts,
                                     AnalyticsStore& store, RateLimiter& failed_sign_ins, std::string_view address,
                                     std::string_view country);

}  // namespace clicker::ops
