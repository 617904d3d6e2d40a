/*
 * Prints stored payout requests for an operator, either all of them as an aligned table or one in
 * full with its report. RunPayoutsCommand takes the second path when an id was given, and both
 * paths read from PostgreSQL when a database URL is set and from the data folder otherwise. Text
 * from a stored form passes through Shown before it reaches the stream. A standard exception on
 * the way becomes one line on err and exit status 1.
 */
#include "ops/payouts_command.h"

#include <ctime>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "ops/database.h"
#include "ops/payouts.h"
#include "ops/storage/payouts_postgres.h"
#include "ops/storage/postgres.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker::ops {
namespace {

// What a caller sent may hold anything: no control character of it may
// drive the operator's terminal. Each becomes '?'; so does a byte that is
// not UTF-8. `keep_lines` keeps line breaks and tabs.
std::string Shown(std::string_view text, bool keep_lines = false) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      const bool kept = keep_lines && (c == '\n' || c == '\t');
      out.push_back((c < 0x20 && !kept) || c == 0x7F ? '?' : static_cast<char>(c));
      ++i;
      continue;
    }
    // A failed decode moves on by a single byte, so a valid character right after a broken one is
    // still recognised.
    const std::optional<utf8::Decoded> one = utf8::DecodeAt(text, i);
    if (!one || one->code < 0xA0) {  // C1 controls, U+0080..U+009F
      out.push_back('?');
      ++i;
      continue;
    }
    out.append(text.substr(i, one->length));
    i += one->length;
  }
  return out;
}

std::size_t Width(std::string_view text) { return utf8::CountCodePoints(text); }

// Width counts code points, not bytes, so a two-byte letter takes one column. The comparison comes
// before the subtraction because width - have is unsigned and would wrap to a huge count for a
// text that is too long.
std::string Padded(const std::string& text, std::size_t width) {
  const std::size_t have = Width(text);
  return have >= width ? text : text + std::string(width - have, ' ');
}

// Formats in UTC and drops the milliseconds: 1,999 ms becomes second 1. tm counts years from 1900
// and months from 0, hence the two additions.
std::string Time(int64_t unix_ms) {
  const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  return texts::OpsPayoutTime(utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

bool OnPostgres(const PayoutsCommand& command) { return !command.database.empty(); }

// Where the requests were read, for the operator.
std::string Where(const PayoutsCommand& command) {
  return OnPostgres(command) ? DescribePostgresUrl(command.database) : OpsDatabaseFile(command.data_dir).string();
}

void List(const PayoutsCommand& command, std::ostream& out) {
  const PayoutsRead read = OnPostgres(command) ? ReadPostgresPayouts(command.database) : ReadPayouts(command.data_dir);
  if (read.payouts.empty()) {
    out << texts::OpsPayoutsNone(OnPostgres(command) ? Where(command) : command.data_dir.string()) << '\n';
    return;
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({texts::OpsPayoutsHeadId(), texts::OpsPayoutsHeadReceived(), texts::OpsPayoutsHeadEmail(),
                  texts::OpsPayoutsHeadSystem(), texts::OpsPayoutsHeadReport()});
  for (const StoredPayout& payout : read.payouts) {
    rows.push_back({std::to_string(payout.id), Time(payout.received_ms), Shown(payout.form.email),
                    Shown(payout.form.payment_system),
                    payout.decodable ? texts::OpsPayoutDecodable() : texts::OpsPayoutNotDecodable()});
  }
  // Sized from the heading row, so each row must have as many cells as the heading, which takes
  // part in the maximum too.
  std::vector<std::size_t> widths(rows.front().size(), 0);
  for (const auto& row : rows) {
    for (std::size_t k = 0; k < row.size(); ++k) widths[k] = std::max(widths[k], Width(row[k]));
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k == 0) {
        line += std::string(widths[0] - Width(row[0]), ' ') + row[0];  // ids to the right
      } else {
        line += "  ";
        // The last column stays unpadded so that lines carry no trailing spaces.
        line += k + 1 == row.size() ? row[k] : Padded(row[k], widths[k]);
      }
    }
    out << line << '\n';
  }
  out << texts::OpsPayoutsCount(Where(command), static_cast<int64_t>(read.payouts.size())) << '\n';
}

// command.decode must hold an id: it is dereferenced here without a test, which RunPayoutsCommand
// has made before.
int Decode(const PayoutsCommand& command, std::ostream& out, std::ostream& err) {
  const std::optional<StoredPayout> payout = OnPostgres(command) ? ReadPostgresPayout(command.database, *command.decode)
                                                                 : ReadPayout(command.data_dir, *command.decode);
  if (!payout) {
    err << texts::OpsPayoutUnknown(*command.decode, Where(command)) << '\n';
    return 1;
  }
  std::string details = Shown(payout->form.payment_details, true);
  // Lines after the first under the first.
  for (std::size_t at = details.find('\n'); at != std::string::npos; at = details.find('\n', at + 1)) {
    // The label formatted with empty details gives the indent. The search resumes inside the
    // inserted spaces, which hold no line break, so the loop reaches the end of the text.
    details.insert(at + 1, std::string(Width(texts::OpsPayoutDetails("")), ' '));
  }
  out << texts::OpsPayoutTitle(payout->id) << '\n'
      << texts::OpsPayoutReceived(Time(payout->received_ms)) << '\n'
      << texts::OpsPayoutCaller(Shown(payout->caller)) << '\n'
      << texts::OpsPayoutEmail(Shown(payout->form.email)) << '\n'
      << texts::OpsPayoutSystem(Shown(payout->form.payment_system)) << '\n'
      << texts::OpsPayoutDetails(details) << '\n';
  // Decoded again, with the password given now: it may be the right one
  // where the server's was not.
  const payout::DecryptedReport report = payout::DecryptReport(payout->form.report, command.report_password);
  // An empty reason marks a decoded report; otherwise the stored text is printed as it came, apart
  // from Shown's replacements.
  const std::string reason = WhyNotDecodable(report);
  if (reason.empty()) {
    out << texts::OpsPayoutReport() << '\n' << Shown(report.text, true);
  } else {
    out << texts::OpsPayoutNoDecode(reason) << '\n' << Shown(payout->form.report, true);
  }
  out << '\n';
  return 0;
}

}  // namespace

int RunPayoutsCommand(const PayoutsCommand& command, std::ostream& out, std::ostream& err) {
  try {
    if (command.decode) return Decode(command, out, err);
    List(command, out);
    return 0;
  } catch (const std::exception& e) {
    err << texts::OpsPayoutsReadFailed(e.what()) << '\n';
    return 1;
  }
}

}  // namespace clicker::ops
