#pragma once
// The engine log: plain lines, warnings and errors, delivered to sinks.
// Without a sink added, lines go to stderr.
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace clicker {

enum class LogLevel { Info, Warning, Error };

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void Write(LogLevel level, std::string_view line) = 0;
};

// Keeps every line; tests read it.
class RecordingLogSink : public LogSink {
 public:
  struct Line {
    LogLevel level;
    std::string text;
  };
  void Write(LogLevel level, std::string_view line) override;
  std::vector<Line> Lines() const;
  bool Contains(std::string_view fragment) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

class Log {
 public:
  static void Info(std::string_view line);
  static void Warning(std::string_view line);
  static void Error(std::string_view line);
  static void Write(LogLevel level, std::string_view line);
  // Many lines at once, as Write would give each; without a sink they go
  // to stderr in few large writes (a busy request log would otherwise
  // cost a system call per line).
  static void WriteLines(LogLevel level, std::span<const std::string> lines);

  // Sinks are not owned; remove before destroying one.
  static void AddSink(LogSink* sink);
  static void RemoveSink(LogSink* sink);
};

// Adds a sink for the lifetime of the object.
class ScopedLogSink {
 public:
  explicit ScopedLogSink(LogSink& sink) : sink_(sink) { Log::AddSink(&sink_); }
  ~ScopedLogSink() { Log::RemoveSink(&sink_); }
  ScopedLogSink(const ScopedLogSink&) = delete;
  ScopedLogSink& operator=(const ScopedLogSink&) = delete;

 private:
  LogSink& sink_;
};

}  // namespace clicker
