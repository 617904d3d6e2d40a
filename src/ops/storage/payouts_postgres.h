#pragma once
// The payout requests on PostgreSQL: the tables payouts, payout_flags,
// payouts_per_status and payouts_per_day of the `public` schema, with
// SQLite's column names, a pg_trgm index of the searched columns, and their
// migrations (the components "payouts" and "payout flags", as in ops.db).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ops/console/payout_review.h"
#include "ops/payouts.h"

namespace clicker::ops {

class PgConnection;

// Take the tables on to this clicker-ops' schema (clicker-ops migrate),
// the flags' after the payouts'; the version reached.
int64_t MigratePostgresPayouts(PgConnection& db);
int64_t MigratePostgresPayoutFlags(PgConnection& db);

// For a server: refuse (DatabaseError) a database whose payout tables are
// behind or ahead of this clicker-ops; never change the schema. Each holds
// a connection of its own.
std::unique_ptr<PayoutRows> PostgresPayoutRows(const std::string& url);
std::unique_ptr<console::PayoutReviewRows> PostgresPayoutReviewRows(const std::string& url);

// The operator's reading (clicker-ops payouts --database URL): every
// request newest first, or one. Nothing stored when the tables were never
// made; a newer schema is refused.
PayoutsRead ReadPostgresPayouts(const std::string& url);
std::optional<StoredPayout> ReadPostgresPayout(const std::string& url, int64_t id);

}  // namespace clicker::ops
