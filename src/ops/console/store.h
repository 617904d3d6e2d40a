#pragma once
// The console's own tables: operator accounts (Argon2id hashes), sessions
// (only a hash of each token), the audit list of every change, and the saved
// versions of the remote configuration.
//
// The store's logic is here; its rows live behind ConsoleRows: ops.db
// (SQLite, the default) or a PostgreSQL database (storage/console_postgres.*)
// that several servers share, so a session made on one works on all.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/console/page.h"
#include "ops/database.h"
#include "protocol/values.h"

namespace clicker::ops::console {

struct AuditEntry {
  int64_t id = 0;
  int64_t at_ms = 0;
  std::string operator_name;
  std::string action;
  std::string detail;
};

struct OperatorInfo {
  std::string name;
  Role role = Role::kViewer;
  int64_t created_ms = 0;    // 0 for an operator added before this was kept
  int64_t signed_in_ms = 0;  // the last good sign-in; 0 for none
  int64_t disabled_ms = 0;   // 0 while enabled
};

// What a change to an operator came to.
enum class OperatorChange {
  kAdded,      // a new operator
  kDone,       // changed (or already so)
  kUnknown,    // no operator of that name
  kLastAdmin,  // refused: no enabled admin would be left
};

struct ConfigVersion {
  int64_t id = 0;
  int64_t saved_ms = 0;
  std::string saved_by;  // an operator, or "" for the file
  protocol::ConfigVersionSource source = protocol::ConfigVersionSource::kFile;
  std::string body;  // the configuration in the file's format
};

// The console's tables of one back end; same table and column names on
// each. Roles and sources are their names as stored. Called under the
// store's lock, one call at a time. Throws DatabaseError.
class ConsoleRows {
 public:
  struct OperatorRow {
    std::string name;
    std::string role;
    int64_t created_ms = 0;
    int64_t signed_in_ms = 0;
    int64_t disabled_ms = 0;
  };
  struct SessionRow {
    int64_t id = 0;
    std::string operator_name;
    std::string csrf;
    int64_t seen_ms = 0;
    int64_t created_ms = 0;
    std::string role;  // of its operator, who is enabled
  };
  virtual ~ConsoleRows() = default;

  // Runs `body` as one transaction; a change to the operators checks and
  // writes inside one, so two servers never both remove the last admin.
  virtual void Transaction(const std::function<void()>& body) = 0;

  virtual std::optional<std::string> RoleOf(std::string_view name) = 0;
  virtual int64_t CountOperators() = 0;
  // Whether `name` is the one enabled operator of role `admin`.
  virtual bool IsLastAdmin(std::string_view name, std::string_view admin) = 0;
  virtual void InsertOperator(std::string_view name, std::string_view password_hash, int64_t created_ms,
                              std::string_view role) = 0;
  virtual void SetPassword(std::string_view name, std::string_view password_hash, std::string_view role) = 0;
  virtual std::optional<std::string> EnabledHash(std::string_view name) = 0;
  virtual std::vector<OperatorRow> Operators() = 0;  // by name
  virtual void SetSignedIn(std::string_view name, int64_t now_ms) = 0;
  virtual void SetRole(std::string_view name, std::string_view role) = 0;
  // 0 enables; a time disables, keeping the time of a first disable.
  virtual void SetDisabled(std::string_view name, int64_t disabled_ms) = 0;
  virtual void DeleteOperator(std::string_view name) = 0;

  virtual void InsertSession(std::string_view token_hash, std::string_view operator_name, std::string_view csrf,
                             int64_t now_ms) = 0;
  virtual void ExpireSessions(int64_t seen_before_ms, int64_t created_before_ms) = 0;
  virtual std::optional<SessionRow> FindSession(std::string_view token_hash) = 0;
  virtual void TouchSession(int64_t id, int64_t now_ms) = 0;
  virtual void DeleteSession(int64_t id) = 0;
  virtual void DeleteSessionsOf(std::string_view name) = 0;

  virtual void InsertAudit(std::string_view operator_name, std::string_view action, std::string_view detail,
                           int64_t now_ms) = 0;
  virtual std::vector<AuditEntry> AuditPage(int64_t before, int64_t limit) = 0;

  // The new version's id; on PostgreSQL every server hears of it.
  virtual int64_t InsertConfigVersion(std::string_view source, std::string_view saved_by, std::string_view body,
                                      int64_t now_ms) = 0;
  virtual std::vector<ConfigVersion> ConfigVersions(int64_t limit) = 0;
  virtual std::optional<ConfigVersion> ConfigVersionById(int64_t id) = 0;
  // Of `source`, or of any for "".
  virtual std::optional<ConfigVersion> NewestConfigVersion(std::string_view source) = 0;
};

// The SQLite back end: opens, or creates and migrates, its tables in the
// server's database file (see OpsDatabaseFile).
std::unique_ptr<ConsoleRows> SqliteConsoleRows(const std::filesystem::path& database);

class ConsoleStore {
 public:
  // On SQLite, in the server's database file. Throws std::runtime_error
  // with a message an operator can act on.
  explicit ConsoleStore(const std::filesystem::path& database);
  explicit ConsoleStore(std::unique_ptr<ConsoleRows> rows);
  ~ConsoleStore();
  ConsoleStore(const ConsoleStore&) = delete;
  ConsoleStore& operator=(const ConsoleStore&) = delete;

  // Operators. The hash is libsodium's Argon2id string. A new operator
  // gets `role`, else admin when it is the first and viewer after that; an
  // existing one gets a new password (which ends its sessions) and keeps
  // its role unless `role` is given. kAdded or kDone, or kLastAdmin.
  OperatorChange SetOperator(std::string_view name, std::string_view password_hash,
                             std::optional<Role> role = std::nullopt, int64_t now_ms = 0);
  // The hash of an enabled operator only: a disabled one signs in as no one.
  std::optional<std::string> OperatorHash(std::string_view name);
  int64_t CountOperators();
  std::vector<OperatorInfo> Operators();  // by name
  void RecordSignIn(std::string_view name, int64_t now_ms);
  // Each keeps one enabled admin at least. Disabling and removing end the
  // operator's sessions at once; a new role counts from the next request.
  OperatorChange SetRole(std::string_view name, Role role);
  OperatorChange SetDisabled(std::string_view name, bool disabled, int64_t now_ms);
  OperatorChange RemoveOperator(std::string_view name);

  // Sessions: the token's SHA-256 is the key; `now_ms` is checked against
  // the idle and absolute limits, and a good lookup moves the idle limit on.
  void AddSession(std::string_view token_hash, std::string_view operator_name, std::string_view csrf, int64_t now_ms);
  std::optional<Session> FindSession(std::string_view token_hash, int64_t now_ms, int64_t idle_ms, int64_t absolute_ms);
  void EndSession(int64_t id);

  void Audit(std::string_view operator_name, std::string_view action, std::string_view detail, int64_t now_ms);
  // Newest first; entries with an id below `before` (0: from the newest).
  std::vector<AuditEntry> AuditPage(int64_t before, int64_t limit);

  int64_t AddConfigVersion(protocol::ConfigVersionSource source, std::string_view saved_by, std::string_view body,
                           int64_t now_ms);
  std::vector<ConfigVersion> ConfigVersions(int64_t limit);  // newest first
  std::optional<ConfigVersion> ConfigVersionById(int64_t id);
  std::optional<ConfigVersion> NewestConfigVersion(
      std::optional<protocol::ConfigVersionSource> source = {});  // none: of any source

 private:
  std::optional<Role> StoredRole(std::string_view name);

  std::mutex mutex_;
  int64_t swept_ms_ = INT64_MIN / 2;
  std::unique_ptr<ConsoleRows> rows_;
};

}  // namespace clicker::ops::console
