#pragma once
// clicker-ops import --data-dir DIR --database URL: copies the tables of a
// data folder's ops.db into a PostgreSQL database, for a move from one
// server on SQLite to servers on PostgreSQL. Generic over the tables: every
// table the PostgreSQL schema has and ops.db has too, the columns both have,
// rows as they are, in one transaction.
#include <filesystem>
#include <iosfwd>
#include <string>

namespace clicker::ops {

// Migrates the database first (as clicker-ops migrate), refuses one that
// holds rows already, and reports rows per table. ops.db is only read.
// 0, or 1 with the reason and nothing copied.
int RunImportCommand(const std::filesystem::path& data_dir, const std::string& url, std::ostream& out,
                     std::ostream& err);

}  // namespace clicker::ops
