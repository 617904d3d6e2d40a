/*
 * Draws per-day figures as SVG bar charts, each with a table of the same numbers folded under it.
 * AnalyticsCharts turns the days into one list of points per series and hands each to BarChart,
 * which picks a round axis top, draws grid, bars and day labels in viewBox units, then closes the
 * figure with the table. One `format` function writes the axis labels, the bar titles and the
 * table cells, so the three agree. Nothing is kept between calls: the output depends on the
 * arguments and the console's texts.
 */
#include "ops/console/charts.h"

#include <algorithm>
#include <cmath>

#include "ops/console/html.h"
#include "ops/console/html_kit.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// In viewBox units, so the browser scales the picture. The margins leave a plot of 640 - 56 - 8 =
// 576 by 220 - 12 - 28 = 180.
constexpr double kWidth = 640, kHeight = 220;
constexpr double kLeft = 56, kRight = 8, kTop = 12, kBottom = 28;

// 1, 2, 5 times a power of ten, at or over `value`: the axis ends on a round number.
double RoundUp(double value) {
  // Zero has no logarithm. Returning 0 leaves the choice to `min_step` in BarChart.
  if (value <= 0) return 0;
  // For 32.5 the power is 10, and of 10, 20, 50 the first to reach it is 50.
  const double power = std::pow(10, std::floor(std::log10(value)));
  for (double step : {1.0, 2.0, 5.0, 10.0}) {
    if (step * power >= value) return step * power;
  }
  // Only reached if rounding in the logarithm leaves the power too small.
  return 10 * power;
}

std::string Num(double v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.1f", v);
  return buffer;
}

std::string Whole(double value) { return Grouped(static_cast<int64_t>(std::llround(value))); }
std::string Dollars(double value) { return texts::ConsoleDollars(value); }
std::string Hours(double hours) { return texts::ConsoleHours(hours); }

}  // namespace

std::vector<std::string> DayRange(int64_t first_day_ms, int count) {
  std::vector<std::string> days;
  // The product is taken in 64 bits: 25 days in milliseconds already overflow a 32-bit int.
  for (int i = 0; i < count; ++i) days.push_back(UtcDay(first_day_ms + int64_t{i} * 86'400'000));
  return days;
}

std::string BarChart(std::string_view id, std::string_view title, const std::vector<ChartPoint>& points,
                     std::string (*format)(double), double min_step) {
  double top = 0;
  // A highest value of 130 gives 32.5 a quarter, rounded up to 50, so the axis ends at 200. A
  // highest value of 1 with `min_step` 1 ends at 4, which keeps whole-number labels distinct.
  for (const ChartPoint& point : points) top = std::max(top, point.value);
  // Four round steps up to the top, none finer than the value's own unit.
  top = 4 * std::max(min_step, RoundUp(top / 4));
  const double plot_w = kWidth - kLeft - kRight, plot_h = kHeight - kTop - kBottom;
  // No points would divide by zero; the empty chart still gets its grid.
  const double slot = points.empty() ? plot_w : plot_w / static_cast<double>(points.size());
  std::string svg = "<figure class=\"chart\" id=\"" + Html(id) + "\"><figcaption>" + Html(title) +
                    "</figcaption><svg viewBox=\"0 0 " + Num(kWidth) + " " + Num(kHeight) +
                    "\" role=\"img\" aria-label=\"" + Html(title) + "\">";
  // Grid lines at quarters, labelled on the left.
  for (int q = 0; q <= 4; ++q) {
    // SVG's y grows downwards: q = 0 is the base line at 192, q = 4 the top at 12.
    const double y = kTop + plot_h - plot_h * q / 4;
    svg += "<line x1=\"" + Num(kLeft) + "\" x2=\"" + Num(kWidth - kRight) + "\" y1=\"" + Num(y) + "\" y2=\"" + Num(y) +
           "\" class=\"grid\"/>";
    svg += "<text x=\"" + Num(kLeft - 6) + "\" y=\"" + Num(y + 4) + "\" class=\"axis\" text-anchor=\"end\">" +
           Html(format(top * q / 4)) + "</text>";
  }
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double h = top > 0 ? plot_h * points[i].value / top : 0;
    // A bar fills the middle 70% of its slot, with 15% free on each side.
    const double x = kLeft + slot * static_cast<double>(i) + slot * 0.15;
    svg += "<rect x=\"" + Num(x) + "\" y=\"" + Num(kTop + plot_h - h) + "\" width=\"" + Num(slot * 0.7) +
           "\" height=\"" + Num(h) + "\" class=\"bar\"><title>" + Html(points[i].day) + ": " +
           Html(format(points[i].value)) + "</title></rect>";
  }
  // The first, middle and last day under the bars.
  if (!points.empty()) {
    std::vector<std::size_t> marks = {0, points.size() / 2, points.size() - 1};
    // One point gives 0, 0, 0 and two give 0, 1, 1. The marks are in ascending order, so equal
    // ones are neighbours and std::unique is enough.
    marks.erase(std::unique(marks.begin(), marks.end()), marks.end());
    for (std::size_t i : marks) {
      const double x = kLeft + slot * (static_cast<double>(i) + 0.5);
      // Drops the year: "2024-03-09" is labelled "03-09".
      svg += "<text x=\"" + Num(x) + "\" y=\"" + Num(kHeight - 8) + "\" class=\"axis\" text-anchor=\"middle\">" +
             Html(points[i].day.size() > 5 ? points[i].day.substr(5) : points[i].day) + "</text>";
    }
  }
  // The same figures as a table, newest first, for reading them exactly.
  Table table("list compact", "", {texts::ConsoleColumnDay(), title});
  for (auto it = points.rbegin(); it != points.rend(); ++it) {
    table.Row({Text(it->day), Text(format(it->value), "num")});
  }
  svg += "</svg><details><summary>" + Html(texts::ConsoleChartTable()) + "</summary>" + table.Done(false) +
         "</details></figure>";
  return svg;
}

std::string AnalyticsCharts(const std::vector<AnalyticsDay>& days, const std::map<std::string, int64_t>& payouts) {
  struct Series {
    const char* id;
    const std::string& title;
    // A plain function pointer; the lambdas below capture nothing, so they convert to it.
    double (*value)(const AnalyticsDay&);
    std::string (*format)(double);
    double min_step;
  };
  const Series series[] = {
      {"players", texts::ConsoleChartPlayers(), [](const AnalyticsDay& d) { return double(d.players); }, Whole, 1},
      {"taps", texts::ConsoleChartTaps(), [](const AnalyticsDay& d) { return double(d.taps); }, Whole, 1},
      {"impressions", texts::ConsoleChartImpressions(), [](const AnalyticsDay& d) { return double(d.ad_impressions); },
       Whole, 1},
      {"revenue", texts::ConsoleChartRevenue(), [](const AnalyticsDay& d) { return d.ad_revenue; }, Dollars, 0.01},
      {"play-time", texts::ConsoleChartPlayTime(), [](const AnalyticsDay& d) { return d.play_seconds / 3600.0; }, Hours,
       0.1},
  };
  std::string html = "<div class=\"charts\">";
  for (const Series& one : series) {
    std::vector<ChartPoint> points;
    for (const AnalyticsDay& day : days) points.push_back({day.day, one.value(day)});
    html += BarChart(one.id, one.title, points, one.format, one.min_step);
  }
  std::vector<ChartPoint> requests;
  for (const AnalyticsDay& day : days) {
    // Payout requests come apart from the analytics days. A day without an entry is drawn as 0, so
    // this chart has the same slots as the others.
    auto found = payouts.find(day.day);
    requests.push_back({day.day, found == payouts.end() ? 0.0 : static_cast<double>(found->second)});
  }
  html += BarChart("payout-requests", texts::ConsoleChartPayouts(), requests, Whole, 1);
  html += "</div>";
  return html;
}

}  // namespace clicker::ops::console
