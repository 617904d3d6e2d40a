#pragma once
// What the fuzz targets share: a log that drops its lines (a parser's
// warnings would cost more than the parse), and a stop that libFuzzer
// reports as a crash when a target finds a broken promise.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "base/log.h"

namespace clicker::fuzz {

class QuietLog : public LogSink {
 public:
  QuietLog() { Log::AddSink(this); }
  ~QuietLog() override { Log::RemoveSink(this); }
  void Write(LogLevel, std::string_view) override {}
};

inline void Require(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: broken: %s\n", what);
  std::abort();
}

inline std::string_view Text(const uint8_t* data, size_t size) { return {reinterpret_cast<const char*>(data), size}; }

}  // namespace clicker::fuzz
