#pragma once
// clicker-ops payouts [--decode ID]: the stored payout requests for the
// operator, read from the data folder (or the PostgreSQL database) without
// writing to it.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>

namespace clicker::ops {

struct PayoutsCommand {
  std::filesystem::path data_dir;
  std::string report_password;
  std::optional<int64_t> decode;  // set: print this request with its report
  std::string database;           // a postgresql:// URL: read there instead
};

// Lists every request, newest first (id, received time, e-mail, payment
// system, decodable or not), or prints one with its decoded report, or, for
// one that does not decode, why and its report as received. Returns the
// exit status: 0, or 1 when the database cannot be read or has no such id.
int RunPayoutsCommand(const PayoutsCommand& command, std::ostream& out, std::ostream& err);

}  // namespace clicker::ops
