#pragma once
// The console's own tables in ops.db: operator accounts (Argon2id hashes),
// sessions (only a hash of each token), the audit list of every change, and
// the saved versions of the remote configuration.
#include <cstdint>
#include <filesystem>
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

struct ConfigVersion {
  int64_t id = 0;
  int64_t saved_ms = 0;
  std::string saved_by;  // an operator, or "" for the file
  protocol::ConfigVersionSource source = protocol::ConfigVersionSource::kFile;
  std::string body;  // the configuration in the file's format
};

class ConsoleStore {
 public:
  // Throws std::runtime_error with a message an operator can act on.
  explicit ConsoleStore(const std::filesystem::path& database);

  // Operators. The hash is libsodium's Argon2id string.
  bool SetOperator(std::string_view name, std::string_view password_hash);  // true: a new one
  std::optional<std::string> OperatorHash(std::string_view name);
  int64_t CountOperators();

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
  std::mutex mutex_;
  int64_t swept_ms_ = INT64_MIN / 2;
  Database db_;
};

}  // namespace clicker::ops::console
