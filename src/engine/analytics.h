#pragma once
// Gameplay events for analytics: counters with one integer parameter, or a
// list of text and number parameters. Implementations never throw to the
// game; a failing backend logs and carries on.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace clicker {

class WallClock;

using AnalyticsValue = std::variant<std::string, double>;
using AnalyticsParams = std::vector<std::pair<std::string, AnalyticsValue>>;

class Analytics {
 public:
  virtual ~Analytics() = default;
  virtual void LogEvent(std::string_view name, std::string_view param_name, int64_t value) = 0;
  virtual void LogEvent(std::string_view name, const AnalyticsParams& params) = 0;
};

class NullAnalytics : public Analytics {
 public:
  void LogEvent(std::string_view, std::string_view, int64_t) override {}
  void LogEvent(std::string_view, const AnalyticsParams&) override {}
};

// Keeps every event; tests read it.
class RecordingAnalytics : public Analytics {
 public:
  // Counter events keep their integer exactly rather than as a double.
  using Value = std::variant<std::string, double, int64_t>;
  struct Event {
    std::string name;
    std::vector<std::pair<std::string, Value>> params;
  };

  void LogEvent(std::string_view name, std::string_view param_name, int64_t value) override;
  void LogEvent(std::string_view name, const AnalyticsParams& params) override;

  std::vector<Event> Events() const;
  size_t Count(std::string_view name) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Event> events_;
};

// Appends one JSON object per line to a file, e.g.
//   {"id":"5f0c...","t":1767048515000000,"event":"TimePlayed","params":{"value":1}}
// with "t" in UTC Unix microseconds and "id" from the id source (no "id"
// without one). The file is created private (0600). Write failures log one
// warning until a write succeeds again. The file is the analytics upload's
// outbox (services/analytics_outbox.h).
class JsonlAnalytics : public Analytics {
 public:
  // The clock must outlive this object. `new_id` gives each event its id
  // (NewEventId: 128 random bits).
  JsonlAnalytics(std::string path, const WallClock& clock, std::function<std::string()> new_id = {});
  ~JsonlAnalytics() override;
  JsonlAnalytics(const JsonlAnalytics&) = delete;
  JsonlAnalytics& operator=(const JsonlAnalytics&) = delete;

  void LogEvent(std::string_view name, std::string_view param_name, int64_t value) override;
  void LogEvent(std::string_view name, const AnalyticsParams& params) override;

  const std::string& path() const { return path_; }
  // Runs `f` with no line being written meanwhile; the next line opens the
  // file by its name again (the outbox's trim puts a new file in its place).
  void WhileHeld(const std::function<void()>& f);

 private:
  std::string Line(std::string_view name, nlohmann::ordered_json params) const;
  void AppendLine(const std::string& line);
  // Returns 0 or the errno of the failure.
  int WriteLocked(const std::string& line);

  std::string path_;
  const WallClock& clock_;
  std::function<std::string()> new_id_;
  std::mutex mutex_;
  int fd_ = -1;
  bool warned_ = false;
};

}  // namespace clicker
