#include "ops/console/report_view.h"

#include "text/texts.h"

namespace clicker::ops::console {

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
    at = end + 1;
    ReportLine out{"", std::string(line)};
    if (lines.empty()) {
      out.label = texts::ConsoleReportAsked();
    } else {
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
  if (!cell.empty() &&
      (cell[0] == '=' || cell[0] == '+' || cell[0] == '-' || cell[0] == '@' || cell[0] == '\t' || cell[0] == '\r')) {
    cell.insert(cell.begin(), '\'');
  }
  const bool quote = cell.find_first_of(",\"\r\n") != std::string::npos ||
                     (!cell.empty() && (cell.front() == ' ' || cell.back() == ' '));
  if (!quote) return cell;
  std::string out = "\"";
  for (char c : cell) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

}  // namespace clicker::ops::console
