#pragma once
// The command line of clicker-ops.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ops/backup_command.h"
#include "ops/payouts_command.h"
#include "ops/server.h"

namespace clicker::ops {

// Where an operator finds things unless told otherwise:
// $XDG_DATA_HOME/clicker-ops and $XDG_CONFIG_HOME/clicker-ops/config.json.
using EnvLookup = std::function<const char*(const char*)>;
OpsOptions DefaultOptions(const EnvLookup& getenv);

// HOST:PORT, with [ ] around an IPv6 host. False when it is not one.
bool ParseListen(std::string_view text, std::string& host, int& port);

// The console's operators from the command line: add-operator NAME
// [--role ROLE], operators, disable-operator, enable-operator,
// remove-operator NAME.
struct OperatorCommand {
  enum class Kind { kAdd, kList, kDisable, kEnable, kRemove };
  Kind kind = Kind::kList;
  std::string name;
  std::string role;  // add-operator's; "" for the default
};

struct FlagsResult {
  FlagsResult() = default;
  FlagsResult(bool run, int code, std::string message) : run(run), code(code), message(std::move(message)) {}
  bool run = true;  // false: print `message` and exit with `code`
  int code = 0;     // 0 after --help (to stdout), 2 for bad flags (to stderr)
  std::string message;
  // `clicker-ops payouts ...` instead of the server.
  std::optional<PayoutsCommand> payouts;
  // `clicker-ops backup [--keep N] FILE`.
  std::optional<BackupCommand> backup;
  std::optional<OperatorCommand> operators;
  // `clicker-ops migrate --database URL`: the URL.
  std::optional<std::string> migrate;
  // `clicker-ops import --data-dir DIR --database URL`: the URL (the folder in the options).
  std::optional<std::string> import_into;
};

FlagsResult ParseOpsFlags(int argc, const char* const* argv, OpsOptions& options);

}  // namespace clicker::ops
