/*
 * Reads the standard library's clocks as whole microseconds, dropping any fraction: the steady one
 * for intervals, the system one for dates.
 */
#include "base/clock.h"

#include <chrono>

namespace clicker {

int64_t SystemWallClock::MonotonicMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t SystemWallClock::UtcUnixMicros() const {
  using namespace std::chrono;
  return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

}  // namespace clicker
