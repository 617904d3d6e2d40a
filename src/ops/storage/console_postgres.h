#pragma once
// The console's tables on PostgreSQL (operators, sessions, audit,
// config_versions of the `public` schema, with SQLite's column names) and
// their migrations.
#include <cstdint>
#include <memory>
#include <string>

#include "ops/console/store.h"

namespace clicker::ops {

class PgConnection;

// Takes the console's tables on to this clicker-ops' schema (clicker-ops
// migrate); the version reached.
int64_t MigratePostgresConsole(PgConnection& db);
// For a server or an operator command: refuses (DatabaseError) a database
// whose console tables are behind or ahead; never changes the schema.
std::unique_ptr<console::ConsoleRows> PostgresConsoleRows(const std::string& url);

}  // namespace clicker::ops
