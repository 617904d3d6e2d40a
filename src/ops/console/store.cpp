/*
 * Keeps the console's operators, sessions, audit entries and configuration versions, in two
 * layers. ConsoleStore takes its mutex in each public operation, decides what is allowed, and
 * turns roles and sources to and from their stored names; the row layer below it runs plain SQL
 * and decides little. Changes that must leave an enabled admin check and write inside one
 * transaction and report the outcome through a variable the transaction body sets. A session is
 * tied to its operator by name only, so its validity and role are worked out afresh at each
 * lookup.
 */
#include "ops/console/store.h"

#include <algorithm>

#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// Only ever appended to: each step takes the tables one version on. The
// PostgreSQL steps (storage/console_postgres.cpp) follow them one for one.
constexpr MigrationStep kSteps[] = {
    "CREATE TABLE operators (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, created_ms INTEGER NOT NULL);"
    "CREATE TABLE sessions (id INTEGER PRIMARY KEY, token_sha256 BLOB NOT NULL UNIQUE, operator TEXT NOT NULL,"
    " csrf TEXT NOT NULL, created_ms INTEGER NOT NULL, seen_ms INTEGER NOT NULL);"
    "CREATE TABLE audit (id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, operator TEXT NOT NULL,"
    " action TEXT NOT NULL, detail TEXT NOT NULL);"
    "CREATE TABLE config_versions (id INTEGER PRIMARY KEY, saved_ms INTEGER NOT NULL, saved_by TEXT NOT NULL,"
    " source TEXT NOT NULL, body TEXT NOT NULL)",
    // Roles: the operators there were could do everything, so they stay admins.
    "ALTER TABLE operators ADD COLUMN role TEXT NOT NULL DEFAULT 'admin';"
    "ALTER TABLE operators ADD COLUMN signed_in_ms INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE operators ADD COLUMN disabled_ms INTEGER NOT NULL DEFAULT 0",
};

// Reads by position, so it depends on the column order of kVersionColumns, and the row must
// already have been stepped to.
ConfigVersion VersionOf(const Statement& row) {
  // Written only as one of the sources.
  const auto source = protocol::ParseConfigVersionSource(row.Text(3)).value_or(protocol::ConfigVersionSource::kFile);
  return {row.Int(0), row.Int(1), row.Text(2), source, row.Text(4)};
}

// Callers append their own WHERE or ORDER BY, which has to begin with a space.
constexpr std::string_view kVersionColumns = "SELECT id, saved_ms, saved_by, source, body FROM config_versions";

// The row methods each prepare, run and drop their own statement, so none is left open between
// calls. Values reach the SQL only as bound parameters.
class SqliteRows final : public ConsoleRows {
 public:
  // The steps run before any other method can, since the statements below name columns that the
  // second step adds.
  explicit SqliteRows(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {
    Migrate(db_, texts::OpsComponentConsole(), kSteps);
  }

  void Transaction(const std::function<void()>& body) override { db_.Transaction(body); }

  // Finds disabled operators too, unlike EnabledHash, so they can still be enabled, changed or
  // removed.
  std::optional<std::string> RoleOf(std::string_view name) override {
    Statement known(db_, "SELECT role FROM operators WHERE name = ?1");
    known.Bind(1, name);
    if (!known.Step()) return std::nullopt;
    return known.Text(0);
  }

  int64_t CountOperators() override {
    Statement count(db_, "SELECT count(*) FROM operators");
    count.Step();
    return count.Int(0);
  }

  // Counts the enabled admins and, among them, the rows with this name. With two admins the count
  // is 2 and the answer false; with one it is true only for that admin's own name. With none,
  // sum() is NULL, but the count of 0 has already settled the answer. A disabled admin is never
  // the last one.
  bool IsLastAdmin(std::string_view name, std::string_view admin) override {
    Statement admins(db_, "SELECT count(*), sum(name = ?1) FROM operators WHERE role = ?2 AND disabled_ms = 0");
    admins.Bind(1, name).Bind(2, admin);
    admins.Step();
    return admins.Int(0) == 1 && admins.Int(1) == 1;
  }

  void InsertOperator(std::string_view name, std::string_view password_hash, int64_t created_ms,
                      std::string_view role) override {
    Statement add(db_, "INSERT INTO operators (name, password_hash, created_ms, role) VALUES (?1, ?2, ?3, ?4)");
    add.Bind(1, name).Bind(2, password_hash).Bind(3, created_ms).Bind(4, role);
    add.Run();
  }

  // Leaves disabled_ms alone, so a new password does not enable a disabled operator.
  void SetPassword(std::string_view name, std::string_view password_hash, std::string_view role) override {
    Statement set(db_, "UPDATE operators SET password_hash = ?2, role = ?3 WHERE name = ?1");
    set.Bind(1, name).Bind(2, password_hash).Bind(3, role);
    set.Run();
  }

  std::optional<std::string> EnabledHash(std::string_view name) override {
    Statement find(db_, "SELECT password_hash FROM operators WHERE name = ?1 AND disabled_ms = 0");
    find.Bind(1, name);
    if (!find.Step()) return std::nullopt;
    return find.Text(0);
  }

  std::vector<OperatorRow> Operators() override {
    Statement rows(db_, "SELECT name, role, created_ms, signed_in_ms, disabled_ms FROM operators ORDER BY name");
    std::vector<OperatorRow> operators;
    while (rows.Step()) operators.push_back({rows.Text(0), rows.Text(1), rows.Int(2), rows.Int(3), rows.Int(4)});
    return operators;
  }

  void SetSignedIn(std::string_view name, int64_t now_ms) override {
    Statement set(db_, "UPDATE operators SET signed_in_ms = ?2 WHERE name = ?1");
    set.Bind(1, name).Bind(2, now_ms);
    set.Run();
  }

  void SetRole(std::string_view name, std::string_view role) override {
    Statement set(db_, "UPDATE operators SET role = ?2 WHERE name = ?1");
    set.Bind(1, name).Bind(2, role);
    set.Run();
  }

  // The last condition keeps the first time: disabled at 500 and again at 900, the row no longer
  // has disabled_ms = 0 and stays at 500. A value of 0 always matches and clears it.
  void SetDisabled(std::string_view name, int64_t disabled_ms) override {
    Statement set(db_, "UPDATE operators SET disabled_ms = ?2 WHERE name = ?1 AND (?2 = 0 OR disabled_ms = 0)");
    set.Bind(1, name).Bind(2, disabled_ms);
    set.Run();
  }

  // No foreign key ties sessions to operators, so the sessions have to be deleted separately.
  // Audit entries keep the name.
  void DeleteOperator(std::string_view name) override {
    Statement remove(db_, "DELETE FROM operators WHERE name = ?1");
    remove.Bind(1, name);
    remove.Run();
  }

  void InsertSession(std::string_view token_hash, std::string_view operator_name, std::string_view csrf,
                     int64_t now_ms) override {
    Statement add(
        db_, "INSERT INTO sessions (token_sha256, operator, csrf, created_ms, seen_ms) VALUES (?1, ?2, ?3, ?4, ?4)");
    // The hash is bound as a blob here and in FindSession, because SQLite never finds a text value
    // equal to a blob. The fourth value fills both created_ms and seen_ms.
    add.BindBlob(1, token_hash).Bind(2, operator_name).Bind(3, csrf).Bind(4, now_ms);
    add.Run();
  }

  // Both limits are strict: a session exactly at a limit stays, which agrees with the check in
  // ConsoleStore::FindSession.
  void ExpireSessions(int64_t seen_before_ms, int64_t created_before_ms) override {
    Statement expire(db_, "DELETE FROM sessions WHERE seen_ms < ?1 OR created_ms < ?2");
    expire.Bind(1, seen_before_ms).Bind(2, created_before_ms);
    expire.Run();
  }

  // The join gives no row for an unknown token, a removed operator or a disabled one, and the
  // caller can't tell these apart.
  std::optional<SessionRow> FindSession(std::string_view token_hash) override {
    // The statement ends on return, before any touch: a write inside a read,
    // after another connection's commit (the payout writer's, say), fails at
    // once as "database is locked", without waiting.
    Statement find(db_,
                   "SELECT s.id, s.operator, s.csrf, s.seen_ms, s.created_ms, o.role FROM sessions s"
                   " JOIN operators o ON o.name = s.operator AND o.disabled_ms = 0 WHERE s.token_sha256 = ?1");
    find.BindBlob(1, token_hash);
    if (!find.Step()) return std::nullopt;
    return SessionRow{find.Int(0), find.Text(1), find.Text(2), find.Int(3), find.Int(4), find.Text(5)};
  }

  void TouchSession(int64_t id, int64_t now_ms) override {
    Statement touch(db_, "UPDATE sessions SET seen_ms = ?2 WHERE id = ?1");
    touch.Bind(1, id).Bind(2, now_ms);
    touch.Run();
  }

  void DeleteSession(int64_t id) override {
    Statement end(db_, "DELETE FROM sessions WHERE id = ?1");
    end.Bind(1, id);
    end.Run();
  }

  void DeleteSessionsOf(std::string_view name) override {
    Statement end(db_, "DELETE FROM sessions WHERE operator = ?1");
    end.Bind(1, name);
    end.Run();
  }

  void InsertAudit(std::string_view operator_name, std::string_view action, std::string_view detail,
                   int64_t now_ms) override {
    Statement add(db_, "INSERT INTO audit (at_ms, operator, action, detail) VALUES (?1, ?2, ?3, ?4)");
    add.Bind(1, now_ms).Bind(2, operator_name).Bind(3, action).Bind(4, detail);
    add.Run();
  }

  // Pages go by id, not by offset, so entries added meanwhile don't shift them. With ids 1 to 5
  // and a limit of 2, `before` 0 gives 5 and 4, then 4 gives 3 and 2, then 2 gives 1.
  std::vector<AuditEntry> AuditPage(int64_t before, int64_t limit) override {
    Statement rows(db_,
                   "SELECT id, at_ms, operator, action, detail FROM audit WHERE ?1 = 0 OR id < ?1"
                   " ORDER BY id DESC LIMIT ?2");
    rows.Bind(1, before).Bind(2, limit);
    std::vector<AuditEntry> entries;
    while (rows.Step()) entries.push_back({rows.Int(0), rows.Int(1), rows.Text(2), rows.Text(3), rows.Text(4)});
    return entries;
  }

  int64_t InsertConfigVersion(std::string_view source, std::string_view saved_by, std::string_view body,
                              int64_t now_ms) override {
    Statement add(db_, "INSERT INTO config_versions (saved_ms, saved_by, source, body) VALUES (?1, ?2, ?3, ?4)");
    add.Bind(1, now_ms).Bind(2, saved_by).Bind(3, source).Bind(4, body);
    add.Run();
    // Read right after the insert and under the store's lock, before another insert on this
    // connection can replace it.
    return db_.LastInsertId();
  }

  std::vector<ConfigVersion> ConfigVersions(int64_t limit) override {
    Statement rows(db_, std::string(kVersionColumns) + " ORDER BY id DESC LIMIT ?1");
    rows.Bind(1, limit);
    std::vector<ConfigVersion> versions;
    while (rows.Step()) versions.push_back(VersionOf(rows));
    return versions;
  }

  std::optional<ConfigVersion> ConfigVersionById(int64_t id) override {
    Statement row(db_, std::string(kVersionColumns) + " WHERE id = ?1");
    row.Bind(1, id);
    if (!row.Step()) return std::nullopt;
    return VersionOf(row);
  }

  std::optional<ConfigVersion> NewestConfigVersion(std::string_view source) override {
    Statement row(db_, std::string(kVersionColumns) + " WHERE ?1 = '' OR source = ?1 ORDER BY id DESC LIMIT 1");
    row.Bind(1, source);
    if (!row.Step()) return std::nullopt;
    return VersionOf(row);
  }

 private:
  Database db_;
};

}  // namespace

std::unique_ptr<ConsoleRows> SqliteConsoleRows(const std::filesystem::path& database) {
  return std::make_unique<SqliteRows>(database);
}

// These texts are also what the role column holds and what RoleNamed compares with. Changing one
// leaves the rows already stored with a name that no longer reads as a role.
const std::string& RoleName(Role role) {
  switch (role) {
    case Role::kAdmin: return texts::ConsoleRoleAdmin();
    case Role::kReviewer: return texts::ConsoleRoleReviewer();
    case Role::kViewer: break;
  }
  return texts::ConsoleRoleViewer();
}

// An exact match, case included; none for any other text.
std::optional<Role> RoleNamed(std::string_view name) {
  for (Role role : {Role::kViewer, Role::kReviewer, Role::kAdmin}) {
    if (name == RoleName(role)) return role;
  }
  return std::nullopt;
}

ConsoleStore::ConsoleStore(const std::filesystem::path& database) : rows_(SqliteConsoleRows(database)) {}

ConsoleStore::ConsoleStore(std::unique_ptr<ConsoleRows> rows) : rows_(std::move(rows)) {}

ConsoleStore::~ConsoleStore() = default;

// Takes no lock, since its callers already hold the mutex, which can't be locked twice by one
// thread. None means no such operator; a stored role that can't be read counts as viewer.
std::optional<Role> ConsoleStore::StoredRole(std::string_view name) {
  const std::optional<std::string> role = rows_->RoleOf(name);
  if (!role) return std::nullopt;
  return RoleNamed(*role).value_or(Role::kViewer);
}

OperatorChange ConsoleStore::SetOperator(std::string_view name, std::string_view password_hash,
                                         std::optional<Role> role, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  rows_->Transaction([&] {
    const std::optional<Role> stored = StoredRole(name);
    if (!stored) {
      // Disabled operators are counted as well, so only an empty table makes a new operator admin
      // by default.
      const Role given = role.value_or(rows_->CountOperators() == 0 ? Role::kAdmin : Role::kViewer);
      rows_->InsertOperator(name, password_hash, now_ms, RoleName(given));
      change = OperatorChange::kAdded;
      return;
    }
    // Checked before anything is written, so a refused role change leaves the old password and its
    // sessions as they were.
    if (role && *role != Role::kAdmin && rows_->IsLastAdmin(name, RoleName(Role::kAdmin))) {
      change = OperatorChange::kLastAdmin;
      return;
    }
    rows_->SetPassword(name, password_hash, RoleName(role.value_or(*stored)));
    // A new password ends the sessions of the old one.
    rows_->DeleteSessionsOf(name);
  });
  return change;
}

std::optional<std::string> ConsoleStore::OperatorHash(std::string_view name) {
  std::lock_guard lock(mutex_);
  return rows_->EnabledHash(name);
}

int64_t ConsoleStore::CountOperators() {
  std::lock_guard lock(mutex_);
  return rows_->CountOperators();
}

std::vector<OperatorInfo> ConsoleStore::Operators() {
  std::lock_guard lock(mutex_);
  std::vector<OperatorInfo> operators;
  for (const ConsoleRows::OperatorRow& row : rows_->Operators()) {
    // A role that can't be read is listed as viewer, though FindSession gives such an operator no
    // session.
    operators.push_back(
        {row.name, RoleNamed(row.role).value_or(Role::kViewer), row.created_ms, row.signed_in_ms, row.disabled_ms});
  }
  return operators;
}

void ConsoleStore::RecordSignIn(std::string_view name, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  rows_->SetSignedIn(name, now_ms);
}

OperatorChange ConsoleStore::SetRole(std::string_view name, Role role) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  rows_->Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (role != Role::kAdmin && rows_->IsLastAdmin(name, RoleName(Role::kAdmin))) {
      change = OperatorChange::kLastAdmin;
    } else {
      // Sessions are left alone here, because FindSession reads the role from the operator's row
      // each time.
      rows_->SetRole(name, RoleName(role));
    }
  });
  return change;
}

OperatorChange ConsoleStore::SetDisabled(std::string_view name, bool disabled, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  rows_->Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (disabled && rows_->IsLastAdmin(name, RoleName(Role::kAdmin))) {
      change = OperatorChange::kLastAdmin;
    } else {
      // Disabled again, it keeps the time it was first disabled.
      rows_->SetDisabled(name, disabled ? std::max<int64_t>(now_ms, 1) : int64_t{0});
      // The join in FindSession already hides these sessions while the operator is disabled, but
      // without the delete they could work again once it is enabled.
      if (disabled) rows_->DeleteSessionsOf(name);
    }
  });
  return change;
}

OperatorChange ConsoleStore::RemoveOperator(std::string_view name) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  rows_->Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (rows_->IsLastAdmin(name, RoleName(Role::kAdmin))) {
      change = OperatorChange::kLastAdmin;
    } else {
      // Both deletes belong to one transaction. A session left behind would match again, by name,
      // if an operator of the same name were added later.
      rows_->DeleteOperator(name);
      rows_->DeleteSessionsOf(name);
    }
  });
  return change;
}

void ConsoleStore::AddSession(std::string_view token_hash, std::string_view operator_name, std::string_view csrf,
                              int64_t now_ms) {
  std::lock_guard lock(mutex_);
  rows_->InsertSession(token_hash, operator_name, csrf, now_ms);
}

std::optional<Session> ConsoleStore::FindSession(std::string_view token_hash, int64_t now_ms, int64_t idle_ms,
                                                 int64_t absolute_ms) {
  // A session's last use is written at most once a minute (and expired
  // sessions swept as often), so reading pages writes, and syncs, nothing.
  constexpr int64_t kTouchEveryMs = 60'000;
  std::lock_guard lock(mutex_);
  // The second test covers a clock set back, which would otherwise stop the sweep until the time
  // caught up. `swept_ms_` starts at half of INT64_MIN, so the first call sweeps and the
  // subtraction does not overflow for ordinary times.
  if (now_ms - swept_ms_ >= kTouchEveryMs || now_ms < swept_ms_) {
    rows_->ExpireSessions(now_ms - idle_ms, now_ms - absolute_ms);
    swept_ms_ = now_ms;
  }
  // The operator's row too: a disabled one has no session, and a new role
  // counts at once.
  const std::optional<ConsoleRows::SessionRow> found = rows_->FindSession(token_hash);
  if (!found) return std::nullopt;
  // Checked again because the last sweep may be almost a minute old, and a session can pass its
  // limit in between.
  if (found->seen_ms < now_ms - idle_ms || found->created_ms < now_ms - absolute_ms) return std::nullopt;
  const std::optional<Role> role = RoleNamed(found->role);
  if (!role) return std::nullopt;
  // With an idle limit of 30 minutes the time is written after 60 seconds; with one of 20 seconds,
  // after 10, or a session in use would expire between writes. Uses in between are not recorded,
  // so with the longer limit a session can end up to a minute early, counted from its true last
  // use.
  if (now_ms - found->seen_ms >= std::min(kTouchEveryMs, idle_ms / 2)) rows_->TouchSession(found->id, now_ms);
  return Session{found->id, found->operator_name, found->csrf, *role};
}

void ConsoleStore::EndSession(int64_t id) {
  std::lock_guard lock(mutex_);
  rows_->DeleteSession(id);
}

// The operator and configuration changes above and below write no audit entry themselves; the
// caller adds it here, as a separate step.
void ConsoleStore::Audit(std::string_view operator_name, std::string_view action, std::string_view detail,
                         int64_t now_ms) {
  std::lock_guard lock(mutex_);
  rows_->InsertAudit(operator_name, action, detail, now_ms);
}

std::vector<AuditEntry> ConsoleStore::AuditPage(int64_t before, int64_t limit) {
  std::lock_guard lock(mutex_);
  return rows_->AuditPage(before, limit);
}

int64_t ConsoleStore::AddConfigVersion(protocol::ConfigVersionSource source, std::string_view saved_by,
                                       std::string_view body, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  return rows_->InsertConfigVersion(protocol::ToString(source), saved_by, body, now_ms);
}

std::vector<ConfigVersion> ConsoleStore::ConfigVersions(int64_t limit) {
  std::lock_guard lock(mutex_);
  return rows_->ConfigVersions(limit);
}

std::optional<ConfigVersion> ConsoleStore::ConfigVersionById(int64_t id) {
  std::lock_guard lock(mutex_);
  return rows_->ConfigVersionById(id);
}

std::optional<ConfigVersion> ConsoleStore::NewestConfigVersion(std::optional<protocol::ConfigVersionSource> source) {
  std::lock_guard lock(mutex_);
  // An empty source is how the row layer is told to take any.
  return rows_->NewestConfigVersion(source ? protocol::ToString(*source) : std::string_view());
}

}  // namespace clicker::ops::console
