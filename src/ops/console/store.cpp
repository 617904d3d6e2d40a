#include "ops/console/store.h"

#include <algorithm>

#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// Only ever appended to: each step takes the tables one version on.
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

ConfigVersion VersionOf(const Statement& row) {
  // Written only as one of the sources.
  const auto source = protocol::ParseConfigVersionSource(row.Text(3)).value_or(protocol::ConfigVersionSource::kFile);
  return {row.Int(0), row.Int(1), row.Text(2), source, row.Text(4)};
}

constexpr std::string_view kVersionColumns = "SELECT id, saved_ms, saved_by, source, body FROM config_versions";

}  // namespace

const std::string& RoleName(Role role) {
  switch (role) {
    case Role::kAdmin: return texts::ConsoleRoleAdmin();
    case Role::kReviewer: return texts::ConsoleRoleReviewer();
    case Role::kViewer: break;
  }
  return texts::ConsoleRoleViewer();
}

std::optional<Role> RoleNamed(std::string_view name) {
  for (Role role : {Role::kViewer, Role::kReviewer, Role::kAdmin}) {
    if (name == RoleName(role)) return role;
  }
  return std::nullopt;
}

ConsoleStore::ConsoleStore(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {
  Migrate(db_, texts::OpsComponentConsole(), kSteps);
}

// Whether `name` is the one enabled admin there is. Under the mutex.
bool ConsoleStore::IsLastAdmin(std::string_view name) {
  Statement admins(db_, "SELECT count(*), sum(name = ?1) FROM operators WHERE role = ?2 AND disabled_ms = 0");
  admins.Bind(1, name).Bind(2, RoleName(Role::kAdmin));
  admins.Step();
  return admins.Int(0) == 1 && admins.Int(1) == 1;
}

void ConsoleStore::EndSessionsOf(std::string_view name) {
  Statement end(db_, "DELETE FROM sessions WHERE operator = ?1");
  end.Bind(1, name);
  end.Run();
}

std::optional<Role> ConsoleStore::StoredRole(std::string_view name) {
  Statement known(db_, "SELECT role FROM operators WHERE name = ?1");
  known.Bind(1, name);
  if (!known.Step()) return std::nullopt;
  return RoleNamed(known.Text(0)).value_or(Role::kViewer);
}

OperatorChange ConsoleStore::SetOperator(std::string_view name, std::string_view password_hash,
                                         std::optional<Role> role, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  db_.Transaction([&] {
    const std::optional<Role> stored = StoredRole(name);
    if (!stored) {
      Statement count(db_, "SELECT count(*) FROM operators");
      count.Step();
      const Role given = role.value_or(count.Int(0) == 0 ? Role::kAdmin : Role::kViewer);
      Statement add(db_, "INSERT INTO operators (name, password_hash, created_ms, role) VALUES (?1, ?2, ?3, ?4)");
      add.Bind(1, name).Bind(2, password_hash).Bind(3, now_ms).Bind(4, RoleName(given));
      add.Run();
      change = OperatorChange::kAdded;
      return;
    }
    if (role && *role != Role::kAdmin && IsLastAdmin(name)) {
      change = OperatorChange::kLastAdmin;
      return;
    }
    Statement set(db_, "UPDATE operators SET password_hash = ?2, role = ?3 WHERE name = ?1");
    set.Bind(1, name).Bind(2, password_hash).Bind(3, RoleName(role.value_or(*stored)));
    set.Run();
    // A new password ends the sessions of the old one.
    EndSessionsOf(name);
  });
  return change;
}

std::optional<std::string> ConsoleStore::OperatorHash(std::string_view name) {
  std::lock_guard lock(mutex_);
  Statement find(db_, "SELECT password_hash FROM operators WHERE name = ?1 AND disabled_ms = 0");
  find.Bind(1, name);
  if (!find.Step()) return std::nullopt;
  return find.Text(0);
}

int64_t ConsoleStore::CountOperators() {
  std::lock_guard lock(mutex_);
  Statement count(db_, "SELECT count(*) FROM operators");
  count.Step();
  return count.Int(0);
}

std::vector<OperatorInfo> ConsoleStore::Operators() {
  std::lock_guard lock(mutex_);
  Statement rows(db_, "SELECT name, role, created_ms, signed_in_ms, disabled_ms FROM operators ORDER BY name");
  std::vector<OperatorInfo> operators;
  while (rows.Step()) {
    operators.push_back(
        {rows.Text(0), RoleNamed(rows.Text(1)).value_or(Role::kViewer), rows.Int(2), rows.Int(3), rows.Int(4)});
  }
  return operators;
}

void ConsoleStore::RecordSignIn(std::string_view name, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  Statement set(db_, "UPDATE operators SET signed_in_ms = ?2 WHERE name = ?1");
  set.Bind(1, name).Bind(2, now_ms);
  set.Run();
}

OperatorChange ConsoleStore::SetRole(std::string_view name, Role role) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  db_.Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (role != Role::kAdmin && IsLastAdmin(name)) {
      change = OperatorChange::kLastAdmin;
    } else {
      Statement set(db_, "UPDATE operators SET role = ?2 WHERE name = ?1");
      set.Bind(1, name).Bind(2, RoleName(role));
      set.Run();
    }
  });
  return change;
}

OperatorChange ConsoleStore::SetDisabled(std::string_view name, bool disabled, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  db_.Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (disabled && IsLastAdmin(name)) {
      change = OperatorChange::kLastAdmin;
    } else {
      // Disabled again, it keeps the time it was first disabled.
      Statement set(db_, "UPDATE operators SET disabled_ms = ?2 WHERE name = ?1 AND (?2 = 0 OR disabled_ms = 0)");
      set.Bind(1, name).Bind(2, disabled ? std::max<int64_t>(now_ms, 1) : int64_t{0});
      set.Run();
      if (disabled) EndSessionsOf(name);
    }
  });
  return change;
}

OperatorChange ConsoleStore::RemoveOperator(std::string_view name) {
  std::lock_guard lock(mutex_);
  OperatorChange change = OperatorChange::kDone;
  db_.Transaction([&] {
    if (!StoredRole(name)) {
      change = OperatorChange::kUnknown;
    } else if (IsLastAdmin(name)) {
      change = OperatorChange::kLastAdmin;
    } else {
      Statement remove(db_, "DELETE FROM operators WHERE name = ?1");
      remove.Bind(1, name);
      remove.Run();
      EndSessionsOf(name);
    }
  });
  return change;
}

void ConsoleStore::AddSession(std::string_view token_hash, std::string_view operator_name, std::string_view csrf,
                              int64_t now_ms) {
  std::lock_guard lock(mutex_);
  Statement add(db_,
                "INSERT INTO sessions (token_sha256, operator, csrf, created_ms, seen_ms) VALUES (?1, ?2, ?3, ?4, ?4)");
  add.BindBlob(1, token_hash).Bind(2, operator_name).Bind(3, csrf).Bind(4, now_ms);
  add.Run();
}

std::optional<Session> ConsoleStore::FindSession(std::string_view token_hash, int64_t now_ms, int64_t idle_ms,
                                                 int64_t absolute_ms) {
  // A session's last use is written at most once a minute (and expired
  // sessions swept as often), so reading pages writes, and syncs, nothing.
  constexpr int64_t kTouchEveryMs = 60'000;
  std::lock_guard lock(mutex_);
  if (now_ms - swept_ms_ >= kTouchEveryMs || now_ms < swept_ms_) {
    Statement expire(db_, "DELETE FROM sessions WHERE seen_ms < ?1 OR created_ms < ?2");
    expire.Bind(1, now_ms - idle_ms).Bind(2, now_ms - absolute_ms);
    expire.Run();
    swept_ms_ = now_ms;
  }
  // The operator's row too: a disabled one has no session, and a new role
  // counts at once.
  Statement find(db_,
                 "SELECT s.id, s.operator, s.csrf, s.seen_ms, s.created_ms, o.role FROM sessions s"
                 " JOIN operators o ON o.name = s.operator AND o.disabled_ms = 0 WHERE s.token_sha256 = ?1");
  find.BindBlob(1, token_hash);
  if (!find.Step()) return std::nullopt;
  if (find.Int(3) < now_ms - idle_ms || find.Int(4) < now_ms - absolute_ms) return std::nullopt;
  const std::optional<Role> role = RoleNamed(find.Text(5));
  if (!role) return std::nullopt;
  Session session{find.Int(0), find.Text(1), find.Text(2), *role};
  const int64_t seen_ms = find.Int(3);
  // The read ends first: a write inside it, after another connection's
  // commit (the payout writer's, say), fails at once as "database is
  // locked", without waiting.
  find.Reset();
  if (now_ms - seen_ms >= std::min(kTouchEveryMs, idle_ms / 2)) {
    Statement touch(db_, "UPDATE sessions SET seen_ms = ?2 WHERE id = ?1");
    touch.Bind(1, session.id).Bind(2, now_ms);
    touch.Run();
  }
  return session;
}

void ConsoleStore::EndSession(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement end(db_, "DELETE FROM sessions WHERE id = ?1");
  end.Bind(1, id);
  end.Run();
}

void ConsoleStore::Audit(std::string_view operator_name, std::string_view action, std::string_view detail,
                         int64_t now_ms) {
  std::lock_guard lock(mutex_);
  Statement add(db_, "INSERT INTO audit (at_ms, operator, action, detail) VALUES (?1, ?2, ?3, ?4)");
  add.Bind(1, now_ms).Bind(2, operator_name).Bind(3, action).Bind(4, detail);
  add.Run();
}

std::vector<AuditEntry> ConsoleStore::AuditPage(int64_t before, int64_t limit) {
  std::lock_guard lock(mutex_);
  Statement rows(db_,
                 "SELECT id, at_ms, operator, action, detail FROM audit WHERE ?1 = 0 OR id < ?1"
                 " ORDER BY id DESC LIMIT ?2");
  rows.Bind(1, before).Bind(2, limit);
  std::vector<AuditEntry> entries;
  while (rows.Step()) entries.push_back({rows.Int(0), rows.Int(1), rows.Text(2), rows.Text(3), rows.Text(4)});
  return entries;
}

int64_t ConsoleStore::AddConfigVersion(protocol::ConfigVersionSource source, std::string_view saved_by,
                                       std::string_view body, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  Statement add(db_, "INSERT INTO config_versions (saved_ms, saved_by, source, body) VALUES (?1, ?2, ?3, ?4)");
  add.Bind(1, now_ms).Bind(2, saved_by).Bind(3, protocol::ToString(source)).Bind(4, body);
  add.Run();
  return db_.LastInsertId();
}

std::vector<ConfigVersion> ConsoleStore::ConfigVersions(int64_t limit) {
  std::lock_guard lock(mutex_);
  Statement rows(db_, std::string(kVersionColumns) + " ORDER BY id DESC LIMIT ?1");
  rows.Bind(1, limit);
  std::vector<ConfigVersion> versions;
  while (rows.Step()) versions.push_back(VersionOf(rows));
  return versions;
}

std::optional<ConfigVersion> ConsoleStore::ConfigVersionById(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement row(db_, std::string(kVersionColumns) + " WHERE id = ?1");
  row.Bind(1, id);
  if (!row.Step()) return std::nullopt;
  return VersionOf(row);
}

std::optional<ConfigVersion> ConsoleStore::NewestConfigVersion(std::optional<protocol::ConfigVersionSource> source) {
  std::lock_guard lock(mutex_);
  Statement row(db_, std::string(kVersionColumns) + " WHERE ?1 = '' OR source = ?1 ORDER BY id DESC LIMIT 1");
  row.Bind(1, source ? protocol::ToString(*source) : std::string_view());
  if (!row.Step()) return std::nullopt;
  return VersionOf(row);
}

}  // namespace clicker::ops::console
