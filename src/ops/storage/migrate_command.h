#pragma once
// clicker-ops migrate --database URL: takes every store that has a
// PostgreSQL back end on to this clicker-ops' schema. The servers on that
// database only check the version; this is the one step that changes it.
#include <iosfwd>
#include <string>

namespace clicker::ops {

// 0, with a line per store; 1 with the reason when the database cannot be
// reached or is newer than this clicker-ops.
int RunMigrateCommand(const std::string& url, std::ostream& out, std::ostream& err);

}  // namespace clicker::ops
