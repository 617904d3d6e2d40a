#pragma once
// The accounts on PostgreSQL: the table `accounts` of the `public` schema,
// with SQLite's column names, and its migrations.
#include <cstdint>
#include <memory>
#include <string>

#include "ops/accounts.h"

namespace clicker::ops {

class PgConnection;

// Takes the accounts' tables on to this clicker-ops' schema (clicker-ops
// migrate); the version reached.
int64_t MigratePostgresAccounts(PgConnection& db);
// For a server: refuses (DatabaseError) a database whose accounts are behind
// or ahead of this clicker-ops; never changes the schema.
std::unique_ptr<AccountRows> PostgresAccountRows(const std::string& url);

}  // namespace clicker::ops
