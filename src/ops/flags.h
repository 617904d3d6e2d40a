#pragma once
// The command line of clicker-ops.
#include <functional>
#include <string>
#include <string_view>

#include "ops/server.h"

namespace clicker::ops {

// Where an operator finds things unless told otherwise:
// $XDG_DATA_HOME/clicker-ops and $XDG_CONFIG_HOME/clicker-ops/config.json.
using EnvLookup = std::function<const char*(const char*)>;
OpsOptions DefaultOptions(const EnvLookup& getenv);

// HOST:PORT, with [ ] around an IPv6 host. False when it is not one.
bool ParseListen(std::string_view text, std::string& host, int& port);

struct FlagsResult {
  bool run = true;  // false: print `message` and exit with `code`
  int code = 0;     // 0 after --help (to stdout), 2 for bad flags (to stderr)
  std::string message;
};

FlagsResult ParseOpsFlags(int argc, const char* const* argv, OpsOptions& options);

}  // namespace clicker::ops
