#pragma once
// Each back end's tables under the same column names, in the same order:
// what the import, the operators' SQL and the docs rely on.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "ops/database.h"
#include "ops/storage/postgres.h"

namespace clicker::ops::testing {

inline std::vector<std::string> SqliteColumns(const Database& file, const std::string& table) {
  Statement info(file, "SELECT name FROM pragma_table_info(?1)");
  info.Bind(1, table);
  std::vector<std::string> names;
  while (info.Step()) names.push_back(info.Text(0));
  return names;
}

inline std::vector<std::string> PostgresColumns(PgConnection& db, const std::string& table) {
  PgResult rows = db.Exec(
      "SELECT column_name FROM information_schema.columns WHERE table_schema = 'public' AND table_name = $1"
      " ORDER BY ordinal_position",
      {table});
  std::vector<std::string> names;
  for (int r = 0; r < rows.Rows(); ++r) names.push_back(rows.Text(r, 0));
  return names;
}

inline void ExpectSameColumns(const Database& file, PgConnection& db, std::initializer_list<const char*> tables) {
  for (const char* table : tables) {
    const std::vector<std::string> sqlite = SqliteColumns(file, table);
    EXPECT_FALSE(sqlite.empty()) << "no table " << table << " in ops.db";
    EXPECT_EQ(PostgresColumns(db, table), sqlite) << table;
  }
}

}  // namespace clicker::ops::testing
