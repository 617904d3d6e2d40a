#include "ops/storage/postgres.h"

#include <poll.h>

#include <charconv>
#include <map>
#include <memory>
#include <vector>

#include "text/texts.h"

namespace clicker::ops {
namespace {

// The stores' tables live in public, whatever the role's search_path says;
// notices ("already exists, skipping") are no news to an operator.
constexpr const char* kSessionSetup = "SET search_path TO public; SET client_min_messages TO warning";

// One lock number for every migration of clicker-ops ("clik").
constexpr int64_t kMigrationLock = 0x636c696b;

std::string Trimmed(std::string reason) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  return reason;
}

std::string Reason(PGconn* conn) { return Trimmed(PQerrorMessage(conn)); }

}  // namespace

bool IsPostgresUrl(std::string_view url) { return url.starts_with("postgresql://") || url.starts_with("postgres://"); }

std::string DescribePostgresUrl(const std::string& url) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(url.c_str(), &error);
  PQfreemem(error);
  std::string database, host, port;
  for (PQconninfoOption* o = options; o && o->keyword; ++o) {
    const std::string_view key = o->keyword;
    const std::string value = o->val ? o->val : "";
    if (key == "dbname") database = value;
    if (key == "host") host = value;
    if (key == "port") port = value;
  }
  PQconninfoFree(options);
  return texts::OpsPgDatabaseName(database, host.empty() ? "localhost" : host, port.empty() ? "5432" : port);
}

int64_t PgResult::Int(int row, int column) const {
  const char* text = PQgetvalue(result_, row, column);
  int64_t value = 0;
  std::from_chars(text, text + PQgetlength(result_, row, column), value);
  return value;
}

std::string PgResult::Bytes(int row, int column) const {
  std::size_t size = 0;
  unsigned char* bytes =
      PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(result_, row, column)), &size);
  if (!bytes) return {};
  std::string out(reinterpret_cast<const char*>(bytes), size);
  PQfreemem(bytes);
  return out;
}

int64_t PgResult::Affected() const {
  const char* text = PQcmdTuples(result_);
  int64_t value = 0;
  std::from_chars(text, text + std::char_traits<char>::length(text), value);
  return value;
}

PgConnection::PgConnection(const std::string& url) : name_(DescribePostgresUrl(url)) {
  conn_ = PQconnectdb(url.c_str());
  if (PQstatus(conn_) != CONNECTION_OK) {
    const std::string reason = Reason(conn_);
    PQfinish(conn_);
    conn_ = nullptr;
    throw DatabaseError(texts::OpsPgCannotConnect(name_, reason));
  }
  Exec(kSessionSetup);
}

PgConnection::~PgConnection() {
  if (conn_) PQfinish(conn_);
}

PgResult PgConnection::Exec(std::string_view sql, std::initializer_list<PgParam> params) {
  return Exec(sql, std::span<const PgParam>(params.begin(), params.size()));
}

void PgConnection::Revive() {
  // A connection the database ended (a restart, a failover, an operator's
  // pg_terminate_backend) has said so on its socket by now: read, it shows
  // as bad and is made again before the query rather than failing it. One
  // dropped without a word fails the query that finds it so, and the next
  // one connects again.
  // (Its farewell and the end of the stream may take a read each.)
  for (int read = 0; read < 4 && PQstatus(conn_) == CONNECTION_OK; ++read) {
    pollfd socket{PQsocket(conn_), POLLIN, 0};
    if (::poll(&socket, 1, 0) <= 0 || PQconsumeInput(conn_) == 0) break;
  }
  if (PQstatus(conn_) == CONNECTION_BAD) {
    PQreset(conn_);
    prepared_.clear();  // a new session has none
    if (PQstatus(conn_) == CONNECTION_OK) PgResult(PQexec(conn_, kSessionSetup));
  }
}

namespace {

// A query's parameters as libpq takes them; they point into `params`.
struct Values {
  explicit Values(std::span<const PgParam> params) {
    for (const PgParam& p : params) {
      values.push_back(p.null ? nullptr : p.value.c_str());
      lengths.push_back(static_cast<int>(p.value.size()));
      formats.push_back(p.binary ? 1 : 0);
    }
  }
  int count() const { return static_cast<int>(values.size()); }
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
};

bool Succeeded(const PGresult* result) {
  const ExecStatusType status = PQresultStatus(result);
  return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

}  // namespace

PgResult PgConnection::Exec(std::string_view sql, std::span<const PgParam> params) {
  Revive();
  const Values v(params);
  const std::string text(sql);
  PgResult result(params.size() == 0 ? PQexec(conn_, text.c_str())
                                     : PQexecParams(conn_, text.c_str(), v.count(), nullptr, v.values.data(),
                                                    v.lengths.data(), v.formats.data(), 0));
  if (!Succeeded(result.get())) throw DatabaseError(texts::OpsPgQueryFailed(name_, Reason(conn_)));
  return result;
}

std::vector<PgResult> PgConnection::Pipeline(std::span<const PgStatement> statements) {
  // Sent on the connection as it is, never made again first: a writer
  // learns of a drop from the batch it cut, answered with an error, and
  // opens a new connection for the next.
  if (PQenterPipelineMode(conn_) != 1) throw DatabaseError(texts::OpsPgQueryFailed(name_, Reason(conn_)));
  std::string error;
  // What comes back, in order: a statement's result, or that of its
  // preparing (its name) the first time this connection sends its text.
  std::vector<std::string> expected;
  std::map<std::string, std::string, std::less<>> preparing;
  for (const PgStatement& statement : statements) {
    const Values v(statement.params);
    std::string name;
    if (auto known = prepared_.find(statement.sql); known != prepared_.end()) {
      name = known->second;
    } else if (auto sent = preparing.find(statement.sql); sent != preparing.end()) {
      name = sent->second;
    } else if (prepared_.size() + preparing.size() < kMaxPrepared) {
      name = "clicker_" + std::to_string(prepared_.size() + preparing.size());
      if (PQsendPrepare(conn_, name.c_str(), statement.sql.c_str(), v.count(), nullptr) != 1) {
        error = Reason(conn_);
        break;
      }
      preparing.emplace(statement.sql, name);
      expected.push_back(name);
    }
    const int sent = name.empty() ? PQsendQueryParams(conn_, statement.sql.c_str(), v.count(), nullptr, v.values.data(),
                                                      v.lengths.data(), v.formats.data(), 0)
                                  : PQsendQueryPrepared(conn_, name.c_str(), v.count(), v.values.data(),
                                                        v.lengths.data(), v.formats.data(), 0);
    if (sent != 1) {
      error = Reason(conn_);
      break;
    }
    expected.emplace_back();
  }
  if (error.empty() && PQpipelineSync(conn_) != 1) error = Reason(conn_);
  std::vector<PgResult> results;
  if (error.empty()) {
    // Each one's result, then the end of it; after one that failed the
    // rest come back aborted, not run.
    std::size_t read = 0;
    for (; read < expected.size(); ++read) {
      PgResult result(PQgetResult(conn_));
      if (!result.get()) {
        error = Reason(conn_);
        break;
      }
      const bool ok = Succeeded(result.get());
      if (!ok && error.empty()) {
        error = Trimmed(PQresultErrorMessage(result.get()));
        if (error.empty()) error = Reason(conn_);
      }
      while (PGresult* rest = PQgetResult(conn_)) PQclear(rest);
      if (expected[read].empty()) {
        results.push_back(std::move(result));
      } else if (ok) {
        for (const auto& [sql, name] : preparing)
          if (name == expected[read]) prepared_.emplace(sql, name);
      }
    }
    if (read == expected.size()) {
      PgResult sync(PQgetResult(conn_));
      if (PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC && error.empty()) error = Reason(conn_);
    }
  }
  // Left in pipeline mode only when the connection broke: the next
  // query fails, and a writer opens a new one.
  if (PQexitPipelineMode(conn_) != 1 && error.empty()) error = Reason(conn_);
  if (!error.empty()) throw DatabaseError(texts::OpsPgQueryFailed(name_, error));
  return results;
}

void PgConnection::Transaction(const std::function<void()>& body) {
  Exec("BEGIN");
  try {
    body();
    Exec("COMMIT");
  } catch (...) {
    try {
      Exec("ROLLBACK");
    } catch (const DatabaseError&) {
      // The connection itself failed; the first error says why.
    }
    throw;
  }
}

int64_t PgComponentVersion(PgConnection& db, std::string_view component) {
  if (db.Exec("SELECT to_regclass('public.schema_versions') IS NULL").Text(0, 0) == "t") return 0;
  PgResult row = db.Exec("SELECT version FROM schema_versions WHERE component = $1", {component});
  return row.Rows() == 0 ? 0 : row.Int(0, 0);
}

int64_t PgMigrate(PgConnection& db, std::string_view component, std::span<const PgMigrationStep> steps) {
  const auto known = static_cast<int64_t>(steps.size());
  int64_t version = 0;
  for (;;) {
    bool done = false;
    db.Transaction([&] {
      db.Exec("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
      db.Exec("CREATE TABLE IF NOT EXISTS schema_versions (component TEXT PRIMARY KEY, version BIGINT NOT NULL)");
      version = PgComponentVersion(db, component);
      if (version > known) throw DatabaseError(texts::OpsPgAhead(db.name(), component, version, known));
      if (version == known) {
        done = true;
        return;
      }
      db.Exec(steps[static_cast<std::size_t>(version)]);
      db.Exec(
          "INSERT INTO schema_versions (component, version) VALUES ($1, $2)"
          " ON CONFLICT (component) DO UPDATE SET version = excluded.version",
          {component, version + 1});
    });
    if (done) return version;
  }
}

void PgRequireVersion(PgConnection& db, std::string_view component, int64_t known) {
  const int64_t version = PgComponentVersion(db, component);
  if (version > known) throw DatabaseError(texts::OpsPgAhead(db.name(), component, version, known));
  if (version < known) throw DatabaseError(texts::OpsPgBehind(db.name(), component, version, known));
}

}  // namespace clicker::ops
