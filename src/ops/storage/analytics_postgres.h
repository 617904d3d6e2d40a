#pragma once
// The analytics events on PostgreSQL: the tables analytics_events,
// analytics_days and analytics_day_players of the `public` schema, with
// SQLite's column names, and their migrations. Several servers may store
// into one database: an event id is kept once whichever server got it.
#include <cstdint>
#include <memory>
#include <string>

#include "ops/analytics_store.h"

namespace clicker::ops {

class PgConnection;

// Takes the analytics tables on to this clicker-ops' schema (clicker-ops
// migrate); the version reached.
int64_t MigratePostgresAnalytics(PgConnection& db);
// For a server: refuses (DatabaseError) a database whose analytics tables
// are behind or ahead of this clicker-ops; never changes the schema.
std::unique_ptr<AnalyticsRows> PostgresAnalyticsRows(const std::string& url);

}  // namespace clicker::ops
