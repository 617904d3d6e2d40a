#pragma once
// --report-password-file: the report password read from a file, so it never
// stands on a command line, where any user's `ps` shows it.
#include <filesystem>
#include <string>

namespace clicker::ops {

struct PasswordFileRead {
  std::string password;  // set when `error` is empty
  std::string error;     // for the operator; never holds the file's content
};

// The file must be a regular file with no group or other permission bits
// and hold a valid report password; one line break after it is dropped.
PasswordFileRead ReadReportPasswordFile(const std::filesystem::path& file);

}  // namespace clicker::ops
