/*
 * Cuts a decoded payout report into labelled lines and escapes text for a CSV export. The report
 * is read top to bottom: the first line takes a fixed label, and later ones are offered to the
 * lair tally step before a prefix picks their label. That step also sees the lines laid out so
 * far, because the second half of a tally is joined to the entry its first half made, so the order
 * of lines matters. A line that fits no pattern is kept with an empty label.
 */
#include "ops/console/report_view.h"

#include <optional>

#include "text/texts.h"

namespace clicker::ops::console {

namespace {

// Whole numbers after `start` on `line`, none when anything else is there.
std::optional<std::vector<std::string_view>> Numbers(std::string_view line, std::size_t start) {
  std::vector<std::string_view> numbers;
  std::string_view rest = line.substr(start);
  if (rest.ends_with('.')) rest.remove_suffix(1);  // the last lair's line ends the tallies
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    std::string_view word = rest.substr(0, space);
    // Words are checked by character and never converted, so a number of any length keeps its
    // digits. Two spaces in a row give an empty word, which refuses the whole line; one trailing
    // space is accepted.
    if (word.empty() || word.find_first_not_of("-0123456789") != std::string_view::npos) return std::nullopt;
    numbers.push_back(word);
    rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  }
  return numbers;
}

// A lair's tallies come on two lines, "Lair 1 0 0 0 0 0 0" and "  and 0 0 0 0":
// one labelled line, each number under the letter of its counter (A to J).
// False for any other line, which is laid out as it is.
bool LabelTally(std::string_view line, std::vector<ReportLine>& lines) {
  std::size_t first_value = 0;
  std::string lair;
  const bool more = line.starts_with(texts::ConsoleReportLairMoreStart());
  if (more) {
    // A second half needs a tally right before it, known by its label and the joining text; a
    // first half with a single value has no join and is not added to. `lines` must not be empty
    // here, which the caller checks.
    if (lines.back().label.empty() || lines.back().text.find(texts::ConsoleReportTallyJoin()) == std::string::npos) {
      return false;
    }
    first_value = texts::ConsoleReportLairMoreStart().size() + 1;
  } else if (line.starts_with(texts::ConsoleReportLairStart())) {
    const std::size_t at = texts::ConsoleReportLairStart().size();
    const std::size_t space = line.find(' ', at);
    if (space == std::string_view::npos) return false;
    lair = std::string(line.substr(at, space - at));
    first_value = space + 1;
  } else {
    return false;
  }
  // The line may end with its prefix, and substr would throw on a start past the end.
  if (first_value > line.size()) return false;
  const std::optional<std::vector<std::string_view>> numbers = Numbers(line, first_value);
  // For a second half `lair` is still empty and passes the digit test. Nothing in `lines` has
  // changed up to here, so the caller can still lay the line out as it is.
  if (!numbers || numbers->empty() || lair.find_first_not_of("0123456789") != std::string::npos) return false;
  std::string text = more ? lines.back().text : std::string();
  // The second line's letters go on after the first line's values.
  char letter = 'A';
  // Six values have five joins between them: one step to B and five more to G, so a second half of
  // four runs from G to J.
  if (more) {
    ++letter;
    for (std::size_t at = 0; (at = text.find(texts::ConsoleReportTallyJoin(), at)) != std::string::npos; ++at) ++letter;
  }
  for (std::string_view number : *numbers) {
    if (!text.empty()) text += texts::ConsoleReportTallyJoin();
    text += texts::ConsoleReportTally(std::string(1, letter++), std::string(number));
  }
  if (more) {
    lines.back().text = std::move(text);
  } else {
    lines.push_back({texts::ConsoleReportLairN(lair), std::move(text)});
  }
  return true;
}

}  // namespace

std::vector<ReportLine> LayOutReport(std::string_view report) {
  struct Kind {
    const std::string& prefix;
    const std::string& label;
  };
  // The first line (gems, price, dates) has no fixed start.
  const Kind kinds[] = {
      {texts::ConsoleReportNetGainStart(), texts::ConsoleReportNetGain()},
      {texts::ConsoleReportRevenueStart(), texts::ConsoleReportRevenue()},
      {texts::ConsoleReportAdPayStart(), texts::ConsoleReportAdPay()},
      {texts::ConsoleReportAdsStart(), texts::ConsoleReportAds()},
      {texts::ConsoleReportRunsStart(), texts::ConsoleReportRuns()},
      {texts::ConsoleReportRequestStart(), texts::ConsoleReportRequest()},
      {texts::ConsoleReportCoinsStart(), texts::ConsoleReportCoins()},
      {texts::ConsoleReportCountryStart(), texts::ConsoleReportCountry()},
      {texts::ConsoleReportNameStart(), texts::ConsoleReportName()},
      {texts::ConsoleReportIpStart(), texts::ConsoleReportIp()},
      {texts::ConsoleReportDatesStart(), texts::ConsoleReportDates()},
      {texts::ConsoleReportNotesStart(), texts::ConsoleReportNotes()},
      {texts::ConsoleReportLairStart(), texts::ConsoleReportLair()},
      {texts::ConsoleReportLairMoreStart(), texts::ConsoleReportLairMore()},
      {texts::ConsoleReportTapsStart(), texts::ConsoleReportTaps()},
  };
  std::vector<ReportLine> lines;
  std::size_t at = 0;
  while (at < report.size()) {
    std::size_t end = report.find('\n', at);
    if (end == std::string_view::npos) end = report.size();
    std::string_view line = report.substr(at, end - at);
    // Steps over the newline. One at the very end adds no line, while an empty line in the middle
    // is kept.
    at = end + 1;
    ReportLine out{"", std::string(line)};
    if (!lines.empty() && LabelTally(line, lines)) continue;
    if (lines.empty()) {
      out.label = texts::ConsoleReportAsked();
    } else {
      // The first matching prefix wins, so a prefix that begins another one must stand after it.
      for (const Kind& kind : kinds) {
        if (line.starts_with(kind.prefix)) {
          out.label = kind.label;
          break;
        }
      }
    }
    lines.push_back(std::move(out));
  }
  return lines;
}

std::string CsvCell(std::string_view text) {
  std::string cell(text);
  // The apostrophe goes in before the quoting test, so both can apply: =1,2 becomes '=1,2 and then
  // "'=1,2". A plain negative number such as -5 gets one too.
  if (!cell.empty() &&
      (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' || cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                     (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
  if (!quote) return cell;
  std::string out = "\"";
  for (char c : cell) {
    // A quote inside a quoted cell is doubled: a"b comes out as "a""b".
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace clicker::ops::console
