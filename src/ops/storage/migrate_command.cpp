/*
 * Brings the stores to their newest PostgreSQL schema one after another over a single connection,
 * printing the version before and after for each. The first DatabaseError ends the run with 1;
 * stores already done stay migrated, since PgMigrate commits step by step, and a later run goes on
 * from there.
 */
#include "ops/storage/migrate_command.h"

#include <ostream>

#include "ops/storage/accounts_postgres.h"
#include "ops/storage/analytics_postgres.h"
#include "ops/storage/console_postgres.h"
#include "ops/storage/payouts_postgres.h"
#include "ops/storage/postgres.h"
#include "ops/storage/rate_limit_postgres.h"
#include "text/texts.h"

namespace clicker::ops {

int RunMigrateCommand(const std::string& url, std::ostream& out, std::ostream& err) {
  struct Store {
    const std::string& component;
    int64_t (*migrate)(PgConnection&);
  };
  const Store stores[] = {
      {texts::OpsComponentAccounts(), MigratePostgresAccounts},
      {texts::OpsComponentConsole(), MigratePostgresConsole},
      {texts::OpsComponentAnalytics(), MigratePostgresAnalytics},
      {texts::OpsComponentRateLimits(), MigratePostgresRateLimits},
      {texts::OpsComponentPayouts(), MigratePostgresPayouts},
      {texts::OpsComponentPayoutFlags(), MigratePostgresPayoutFlags},
  };
  try {
    PgConnection db(url);
    for (const Store& store : stores) {
      // Read first because the migration returns just the version reached; 0 means the store was
      // never migrated, and equal numbers mean nothing was due.
      const int64_t from = PgComponentVersion(db, store.component);
      const int64_t to = store.migrate(db);
      out << texts::OpsPgMigrated(store.component, from, to, db.name()) << '\n';
    }
  } catch (const DatabaseError& e) {
    err << e.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace clicker::ops
