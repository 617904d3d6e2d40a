#pragma once
// What the server counts of the requests it answers, for a metrics scrape:
// per listener and route (the route as registered, never the raw path, so
// the series stay few), the answers by status and a histogram of their
// times; and the connections open now. Each event loop counts in its own
// block (one writer, no lock, no cache line shared with another loop); a
// read sums the loops.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace clicker::ops::http {

class Router;

// Statuses counted each on its own; any other goes in one more count.
inline constexpr std::array<int, 23> kCountedStatuses = {100, 200, 201, 204, 301, 302, 303, 304, 400, 401, 403, 404,
                                                         405, 408, 409, 413, 415, 422, 429, 500, 502, 503, 504};
// Upper bounds of the time buckets, in microseconds: from a /config 304
// (tens of us) to a console page under load (seconds). One more bucket
// holds what is past the last.
inline constexpr std::array<uint64_t, 18> kTimeBoundsUs = {
    25,     50,     100,     250,     500,     1'000,     2'500,     5'000,     10'000,
    25'000, 50'000, 100'000, 250'000, 500'000, 1'000'000, 2'500'000, 5'000'000, 10'000'000};

struct RouteStats {
  std::array<uint64_t, kCountedStatuses.size() + 1> statuses{};  // by kCountedStatuses; last: any other
  std::array<uint64_t, kTimeBoundsUs.size() + 1> times{};        // not cumulative; last: past the bounds
  uint64_t time_us = 0;                                          // all times, summed

  uint64_t Count() const {
    uint64_t n = 0;
    for (uint64_t t : times) n += t;
    return n;
  }
};

struct ListenerStats {
  const Router* router = nullptr;
  // By Router::Routes() slot; one more at the end for requests no route
  // took (404, 405, unreadable).
  std::vector<RouteStats> routes;
  std::size_t open = 0;  // connections now
};

}  // namespace clicker::ops::http
