#pragma once
// The rate limits' buckets on PostgreSQL, for several servers on one
// database: the table rate_limits(name, key, tat) of the `public` schema,
// one row per limiter and address whose bucket is not full, each take one
// upsert on the database's clock.
#include <cstdint>
#include <memory>
#include <string>

#include "ops/rate_limit.h"

namespace clicker::ops {

class PgConnection;

// Takes the table on to this clicker-ops' schema (clicker-ops migrate); the
// version reached.
int64_t MigratePostgresRateLimits(PgConnection& db);

// The limiters of one server: they share a few connections.
class PostgresRateLimits {
 public:
  // Refuses (DatabaseError) a database behind or ahead of this clicker-ops.
  explicit PostgresRateLimits(const std::string& url);
  ~PostgresRateLimits();
  // The buckets of the limiter `name`; they may outlive this object.
  std::unique_ptr<SharedLimitBuckets> Buckets(const std::string& name);

  struct Pool;

 private:
  std::shared_ptr<Pool> pool_;
};

}  // namespace clicker::ops
