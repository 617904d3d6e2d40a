#pragma once
// A decoded payout report as labelled lines, and the CSV export's cells.
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops::console {

struct ReportLine {
  std::string label;  // "" for a line that goes on the one before
  std::string text;   // the report's line as it came
};

// Each line of the report under the label of what the game writes there
// (the amount asked for, net gain, revenue, advertisements, play time, the
// request, coins, country and version, the player's name, IP, dates, notes,
// the lairs' tallies, the gold levels' taps).
std::vector<ReportLine> LayOutReport(std::string_view report);

// One CSV cell: quoted when it holds a comma, quote, line break or edge
// space; a cell a spreadsheet would run as a formula (= + - @, tab, CR at
// its start) gets a leading apostrophe.
std::string CsvCell(std::string_view text);

}  // namespace clicker::ops::console
