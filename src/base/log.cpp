#include "base/log.h"

#include <algorithm>
#include <cstdio>

namespace clicker {

namespace {

struct LogState {
  std::mutex mutex;
  std::vector<LogSink*> sinks;
};

// Never destroyed, so logging from static destructors stays safe.
LogState& State() {
  static LogState* state = new LogState;
  return *state;
}

// A sink that logs from inside Write would deadlock on the mutex; such
// lines go straight to stderr instead.
thread_local bool t_in_sink = false;

std::string_view Prefix(LogLevel level) {
  switch (level) {
    case LogLevel::Info: break;
    case LogLevel::Warning: return "warning: ";
    case LogLevel::Error: return "error: ";
  }
  return {};
}

// Whole lines only in each call, so lines from different threads don't
// interleave.
template <class Lines>
void WriteLinesToStderr(LogLevel level, const Lines& lines) {
  constexpr std::size_t kChunk = 64 * 1024;
  std::string text;
  for (std::string_view line : lines) {
    text.append(Prefix(level));
    text.append(line);
    text.push_back('\n');
    if (text.size() >= kChunk) {
      std::fwrite(text.data(), 1, text.size(), stderr);
      text.clear();
    }
  }
  if (!text.empty()) std::fwrite(text.data(), 1, text.size(), stderr);
}

// To every sink, line by line, or to stderr when there is none.
template <class Lines>
void Deliver(LogLevel level, const Lines& lines) {
  if (t_in_sink) {
    WriteLinesToStderr(level, lines);
    return;
  }
  LogState& state = State();
  // Sinks are called under the lock so that RemoveSink returning means no
  // call into that sink is still running.
  std::lock_guard lock(state.mutex);
  if (state.sinks.empty()) {
    WriteLinesToStderr(level, lines);
    return;
  }
  struct InSink {
    InSink() { t_in_sink = true; }
    ~InSink() { t_in_sink = false; }
  } in_sink;
  for (std::string_view line : lines) {
    for (LogSink* sink : state.sinks) sink->Write(level, line);
  }
}

}  // namespace

void RecordingLogSink::Write(LogLevel level, std::string_view line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(Line{level, std::string(line)});
}

std::vector<RecordingLogSink::Line> RecordingLogSink::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool RecordingLogSink::Contains(std::string_view fragment) const {
  std::lock_guard lock(mutex_);
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.text.find(fragment) != std::string::npos; });
}

void RecordingLogSink::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

void Log::Info(std::string_view line) { Write(LogLevel::Info, line); }
void Log::Warning(std::string_view line) { Write(LogLevel::Warning, line); }
void Log::Error(std::string_view line) { Write(LogLevel::Error, line); }

void Log::Write(LogLevel level, std::string_view line) {
  const std::string_view one[] = {line};
  Deliver(level, one);
}

void Log::WriteLines(LogLevel level, std::span<const std::string> lines) { Deliver(level, lines); }

void Log::AddSink(LogSink* sink) {
  if (sink == nullptr) return;
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end()) {
    state.sinks.push_back(sink);
  }
}

void Log::RemoveSink(LogSink* sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  std::erase(state.sinks, sink);
}

}  // namespace clicker
