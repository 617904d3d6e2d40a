#include "engine/analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/clock.h"
#include "base/log.h"
#include "text/texts.h"

namespace clicker {

void RecordingAnalytics::LogEvent(std::string_view name, std::string_view param_name, int64_t value) {
  std::lock_guard lock(mutex_);
  events_.push_back(Event{std::string(name), {{std::string(param_name), Value(value)}}});
}

void RecordingAnalytics::LogEvent(std::string_view name, const AnalyticsParams& params) {
  Event event{std::string(name), {}};
  for (const auto& [key, value] : params) {
    event.params.emplace_back(key, std::visit([](const auto& v) { return Value(v); }, value));
  }
  std::lock_guard lock(mutex_);
  events_.push_back(std::move(event));
}

std::vector<RecordingAnalytics::Event> RecordingAnalytics::Events() const {
  std::lock_guard lock(mutex_);
  return events_;
}

size_t RecordingAnalytics::Count(std::string_view name) const {
  std::lock_guard lock(mutex_);
  return static_cast<size_t>(
      std::count_if(events_.begin(), events_.end(), [&](const Event& e) { return e.name == name; }));
}

void RecordingAnalytics::Clear() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

namespace {

// Keys stay in the order written, so lines read "t", "event", "params".
using Json = nlohmann::ordered_json;

std::string EventLine(const std::string& id, int64_t t, std::string_view name, Json params) {
  Json line;
  if (!id.empty()) line["id"] = id;
  line["t"] = t;
  line["event"] = std::string(name);
  line["params"] = std::move(params);
  // Replace broken UTF-8 rather than throw: a bad name must not lose the event.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

}  // namespace

JsonlAnalytics::JsonlAnalytics(std::string path, const WallClock& clock, std::function<std::string()> new_id)
    : path_(std::move(path)), clock_(clock), new_id_(std::move(new_id)) {}

std::string JsonlAnalytics::Line(std::string_view name, Json params) const {
  return EventLine(new_id_ ? new_id_() : std::string(), clock_.UtcUnixMicros(), name, std::move(params));
}

JsonlAnalytics::~JsonlAnalytics() {
  if (fd_ >= 0) ::close(fd_);
}

void JsonlAnalytics::LogEvent(std::string_view name, std::string_view param_name, int64_t value) {
  Json params = Json::object();
  params[std::string(param_name)] = value;
  AppendLine(Line(name, std::move(params)));
}

void JsonlAnalytics::LogEvent(std::string_view name, const AnalyticsParams& params) {
  Json object = Json::object();
  for (const auto& [key, value] : params) {
    // Named again for the lambda: clang 14 cannot capture a structured binding.
    std::visit([&object, &k = key](const auto& v) { object[k] = v; }, value);
  }
  AppendLine(Line(name, std::move(object)));
}

void JsonlAnalytics::WhileHeld(const std::function<void()>& f) {
  std::lock_guard lock(mutex_);
  f();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

void JsonlAnalytics::AppendLine(const std::string& line) {
  int error = 0;
  {
    std::lock_guard lock(mutex_);
    error = WriteLocked(line);
    if (error == 0) {
      warned_ = false;
      return;
    }
    if (warned_) return;
    warned_ = true;
  }
  // Logged outside the lock: a log sink may itself report events.
  Log::Warning(texts::AnalyticsWriteFailed(path_, std::strerror(error)));
}

int JsonlAnalytics::WriteLocked(const std::string& line) {
  if (fd_ < 0) {
    // Opened on first use, and again after a failure, so a file that becomes
    // writable later (disk freed, folder created) is picked up.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return errno;
  }
  // With O_APPEND a line written in one call lands whole at the end.
  size_t done = 0;
  while (done < line.size()) {
    ssize_t n = ::write(fd_, line.data() + done, line.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = n < 0 ? errno : EIO;
      ::close(fd_);
      fd_ = -1;
      return error;
    }
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace clicker
