#pragma once
// The console's tables on PostgreSQL (operators, sessions, audit,
// config_versions of the `public` schema, with SQLite's column names), their
// migrations, and the follower that serves every server the newest saved
// configuration.
#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "ops/console/store.h"

namespace clicker::ops {

class ConfigSource;
struct ConfigDocument;
class PgConnection;

// Takes the console's tables on to this clicker-ops' schema (clicker-ops
// migrate); the version reached.
int64_t MigratePostgresConsole(PgConnection& db);
// For a server or an operator command: refuses (DatabaseError) a database
// whose console tables are behind or ahead; never changes the schema.
std::unique_ptr<console::ConsoleRows> PostgresConsoleRows(const std::string& url);

// Serves `config` the newest configuration version of the database: read
// when made, then again when any server saves one (LISTEN/NOTIFY, on a
// connection of its own) and at every `poll`, should a notice be lost. The
// request path keeps reading memory only. A lost database is logged and
// tried again at every poll; the last good version stays served.
class PostgresConfigFollower {
 public:
  // Throws DatabaseError when the database does not answer at all.
  PostgresConfigFollower(const std::string& url, ConfigSource& config, std::chrono::milliseconds poll);
  ~PostgresConfigFollower();
  PostgresConfigFollower(const PostgresConfigFollower&) = delete;
  PostgresConfigFollower& operator=(const PostgresConfigFollower&) = delete;

 private:
  void Connect();
  void Close();
  void Follow();
  void Check();

  const std::string url_;
  ConfigSource& config_;
  const std::chrono::milliseconds poll_;
  std::unique_ptr<PgConnection> db_;
  PGconn* listener_ = nullptr;
  int wake_[2] = {-1, -1};  // written to stop the thread
  int64_t version_id_ = 0;  // of `document_`
  std::shared_ptr<const ConfigDocument> document_;
  bool differs_ = false;  // another document was served at the last look
  bool lost_ = false;     // said once per outage
  std::thread thread_;
};

}  // namespace clicker::ops
