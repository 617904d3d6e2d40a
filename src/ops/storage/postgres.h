#pragma once
// The PostgreSQL back end's shared pieces: a libpq connection, results,
// transactions and the versioned migrations of each store, kept in the
// table schema_versions of the `public` schema as on SQLite.
//
// Unlike SQLite, a server never migrates a PostgreSQL database: several
// servers may share it, so `clicker-ops migrate --database URL` takes it
// on and a server checks that it finds exactly the version it knows.
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ops/database.h"

namespace clicker::ops {

// postgresql://... or postgres://... (libpq's URI forms).
bool IsPostgresUrl(std::string_view url);
// "DB on HOST:PORT" for messages: never the password the URL may hold.
std::string DescribePostgresUrl(const std::string& url);

// A parameter of a query: text, a number, or bytes (sent as binary).
struct PgParam {
  PgParam(std::string_view text) : value(text) {}  // implicit, like Statement::Bind
  PgParam(const char* text) : value(text) {}
  PgParam(const std::string& text) : value(text) {}
  PgParam(int64_t number) : value(std::to_string(number)) {}
  static PgParam Bytes(std::string_view bytes) {
    PgParam p(bytes);
    p.binary = true;
    return p;
  }
  static PgParam Null() {
    PgParam p("");
    p.null = true;
    return p;
  }
  std::string value;
  bool binary = false;
  bool null = false;
};

// One statement of a pipeline, with its parameters.
struct PgStatement {
  std::string sql;
  std::vector<PgParam> params;
};

// One result, cleared on every path out; fields come as text.
class PgResult {
 public:
  explicit PgResult(PGresult* result) : result_(result) {}
  PgResult(PgResult&& other) noexcept : result_(other.result_) { other.result_ = nullptr; }
  ~PgResult() { PQclear(result_); }
  PgResult(const PgResult&) = delete;
  PgResult& operator=(const PgResult&) = delete;

  int Rows() const { return PQntuples(result_); }
  std::string Text(int row, int column) const { return PQgetvalue(result_, row, column); }
  int64_t Int(int row, int column) const;
  // A bytea column.
  std::string Bytes(int row, int column) const;
  // Rows an INSERT, UPDATE or DELETE touched.
  int64_t Affected() const;
  PGresult* get() const { return result_; }

 private:
  PGresult* result_;
};

// One connection, closed when dropped. Throws DatabaseError, naming the
// database (not the password) and PostgreSQL's reason.
class PgConnection {
 public:
  explicit PgConnection(const std::string& url);
  ~PgConnection();
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  PgResult Exec(std::string_view sql, std::initializer_list<PgParam> params = {});
  // For a query whose parameters are counted at run time (rows of a batch).
  PgResult Exec(std::string_view sql, std::span<const PgParam> params);
  // Sends the statements at once and reads their results in order
  // (libpq's pipeline mode): one round trip for all. Throws DatabaseError
  // with the first that failed; none after it ran. Each text is prepared
  // the first time this connection sends it (parsed once; a few dozen at
  // most, the rest sent as they are). Unlike Exec, a connection the
  // database ended fails it.
  std::vector<PgResult> Pipeline(std::span<const PgStatement> statements);
  // Runs `body` in one transaction; rolled back when it throws.
  void Transaction(const std::function<void()>& body);
  const std::string& name() const { return name_; }

 private:
  void Revive();  // connects again when the database ended the connection

  static constexpr std::size_t kMaxPrepared = 32;

  PGconn* conn_ = nullptr;
  std::string name_;                                          // DescribePostgresUrl
  std::map<std::string, std::string, std::less<>> prepared_;  // Pipeline's: its text, its name
};

// A store's schema on PostgreSQL: step k (from 1) takes its tables from
// version k-1 to k, with the same meaning as the SQLite step k.
using PgMigrationStep = const char*;

// The version a component's tables are at, 0 when it has none yet.
int64_t PgComponentVersion(PgConnection& db, std::string_view component);
// Runs the steps not run yet, each in its own transaction under an advisory
// lock (two migrators take turns); the version reached. Refuses a version
// past the steps (a newer clicker-ops) with DatabaseError.
int64_t PgMigrate(PgConnection& db, std::string_view component, std::span<const PgMigrationStep> steps);
// For a server: DatabaseError unless the component is at exactly `known`.
void PgRequireVersion(PgConnection& db, std::string_view component, int64_t known);

}  // namespace clicker::ops
