#pragma once
// The game's analytics events as clicker-ops keeps them: each event once,
// told apart by the id the game gave it, so a batch sent again after a lost
// answer counts nothing twice. The console draws its per-day charts from
// here.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops {

struct AnalyticsEvent {
  std::string id;           // unique per event, made by the game
  int64_t time_us = 0;      // UTC Unix microseconds, as the game logged it
  std::string name;         // "TimePlayed", ...
  std::string params_json;  // the event's parameters, a JSON object
};

// One UTC day of play, as the console charts it.
struct AnalyticsDay {
  std::string day;      // "2026-12-30"
  int64_t players = 0;  // distinct players with an event that day
  int64_t taps = 0;
  int64_t ad_impressions = 0;  // advertisements shown
  double ad_revenue = 0;       // US dollars
  int64_t play_seconds = 0;
};

class AnalyticsStore {
 public:
  // Opens, or creates, its tables in the server's database file.
  // Throws std::runtime_error with a message an operator can act on.
  explicit AnalyticsStore(const std::filesystem::path& database);
  ~AnalyticsStore();
  AnalyticsStore(const AnalyticsStore&) = delete;
  AnalyticsStore& operator=(const AnalyticsStore&) = delete;

  struct Added {
    int64_t stored = 0;      // new events
    int64_t duplicates = 0;  // ids already kept
  };
  // One batch of one player, in one transaction. Throws std::runtime_error
  // when it could not be stored (then nothing of it was).
  Added Add(std::string_view player, const std::vector<AnalyticsEvent>& events);

  // The days from `first_day` to `last_day` (UTC, "YYYY-MM-DD"), oldest
  // first, one entry per day, days without events included as zeros.
  std::vector<AnalyticsDay> Daily(std::string_view first_day, std::string_view last_day);

  int64_t Count();

 private:
  struct Impl;
  Impl* impl_ = nullptr;
};

}  // namespace clicker::ops
