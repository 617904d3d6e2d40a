#pragma once
// The analytics page's per-day charts, drawn here as SVG with a table
// under each, from the days given (so a test can hand it any days).
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "ops/analytics_store.h"

namespace clicker::ops::console {

struct ChartPoint {
  std::string day;  // "YYYY-MM-DD"
  double value = 0;
};

// A bar chart of one value per day: `format` writes a value for the axis,
// the bars' titles and the table; the axis steps are round numbers of at
// least `min_step`.
std::string BarChart(std::string_view id, std::string_view title, const std::vector<ChartPoint>& points,
                     std::string (*format)(double), double min_step);

// Every chart of the page: players, taps, advertisement impressions,
// advertisement revenue, play time (from `days`) and payout requests
// (`payouts` by day; days missing count 0).
std::string AnalyticsCharts(const std::vector<AnalyticsDay>& days, const std::map<std::string, int64_t>& payouts);

// The days from `first_day` on, `count` of them ("YYYY-MM-DD").
std::vector<std::string> DayRange(int64_t first_day_ms, int count);

}  // namespace clicker::ops::console
