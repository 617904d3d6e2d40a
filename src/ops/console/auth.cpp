/*
 * Hashes and checks the console's operator passwords and carries out the command-line work on
 * operator accounts. A command that changes an account checks its input first, then opens its own
 * store on SQLite or PostgreSQL, makes the change, and writes the audit entry only once the store
 * has accepted it. Exit status 2 means refused input, 1 a refused change or a failure, and 0
 * success. What the store or the hashing throws ends as a message on `err`.
 */
#include "ops/console/auth.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <stdexcept>

#include "ops/console/html.h"
#include "ops/console/pages.h"
#include "ops/console/store.h"
#include "ops/database.h"
#include "ops/storage/console_postgres.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// sodium_init may be called repeatedly: it returns 1 when already done and a negative value only
// on failure, so each user of the library can call this first.
void NeedSodium() {
  if (sodium_init() < 0) throw std::runtime_error(texts::ConsoleNoSodium());
}

// A hash that matches nothing, checked for an unknown operator so that the
// answer takes as long as for a wrong password.
const std::string& DecoyHash() {
  // Made once, on first use, through HashPassword, so it carries the same cost settings as a newly
  // made hash.
  static const std::string decoy = HashPassword(texts::ConsoleDecoyPassword());
  return decoy;
}

// Reads one line; on a terminal without echo.
bool ReadSecretLine(std::istream& in, std::string& line, bool terminal) {
  termios saved{};
  if (terminal) {
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also throws away input typed before echo went off, so stray keys do not end up in
    // the password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  const bool read = static_cast<bool>(std::getline(in, line));
  if (terminal) {
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // The Enter key was not echoed either, so the line break is written here.
    std::cerr << '\n';
  }
  // Input piped with CRLF line ends would otherwise leave a carriage return as part of the
  // password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return read || !line.empty();
}

// The server's store: ops.db of the data folder, or the PostgreSQL database.
std::unique_ptr<ConsoleRows> OpenRows(const std::filesystem::path& data_dir, const std::string& database) {
  return database.empty() ? SqliteConsoleRows(OpsDatabaseFile(data_dir)) : PostgresConsoleRows(database);
}

}  // namespace

// The returned text holds the algorithm, a random salt and the cost settings along with the hash.
// Two calls for one password therefore differ, and raising the limits here leaves older hashes
// verifiable.
std::string HashPassword(std::string_view password) {
  NeedSodium();
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str_alg(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                            crypto_pwhash_MEMLIMIT_INTERACTIVE, crypto_pwhash_ALG_ARGON2ID13) != 0) {
    throw std::runtime_error(texts::ConsoleHashFailed());
  }
  return out;
}

bool VerifyPassword(std::string_view hash, std::string_view password) {
  NeedSodium();
  const std::string& checked = hash.empty() ? DecoyHash() : std::string(hash);
  const bool good = crypto_pwhash_str_verify(checked.c_str(), password.data(), password.size()) == 0;
  // An empty hash means there is no such operator. The result is false even if the given password
  // happens to match the decoy.
  return good && !hash.empty();
}

// Accepts 1 to 64 characters. The ranges are spelled out so that the locale has no say:
// ops.admin-2 passes, while a space or any non-ASCII byte is refused.
bool IsOperatorName(std::string_view name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

int RunAddOperator(const std::filesystem::path& data_dir, const std::string& name, const std::string& role,
                   std::istream& in, std::ostream& out, std::ostream& err, const std::string& database) {
  if (!IsOperatorName(name)) {
    err << texts::ConsoleBadOperatorName() << '\n';
    return 2;
  }
  // An empty role is allowed and passed on as no value, leaving the choice to the store; a role
  // that is given but unknown is an error.
  const std::optional<Role> given = role.empty() ? std::nullopt : RoleNamed(role);
  if (!role.empty() && !given) {
    err << texts::ConsoleBadRole(role) << '\n';
    return 2;
  }
  // The echo switch acts on standard input whatever `in` is, so it applies only when `in` is
  // std::cin and that is a terminal. Piped input is read once, without prompts or a repeat.
  const bool terminal = &in == &std::cin && ::isatty(STDIN_FILENO);
  std::string password, again;
  if (terminal) err << texts::ConsolePasswordPrompt(name) << std::flush;
  if (!ReadSecretLine(in, password, terminal)) {
    err << texts::ConsoleNoPassword() << '\n';
    return 2;
  }
  // The length is counted in bytes, so an accented letter in UTF-8 counts as two or more.
  if (password.size() < kMinPasswordLength || password.size() > kMaxPasswordLength) {
    err << texts::ConsolePasswordLength(static_cast<int64_t>(kMinPasswordLength),
                                        static_cast<int64_t>(kMaxPasswordLength))
        << '\n';
    return 2;
  }
  if (terminal) {
    err << texts::ConsolePasswordAgain() << std::flush;
    if (!ReadSecretLine(in, again, terminal) || again != password) {
      err << texts::ConsolePasswordsDiffer() << '\n';
      return 2;
    }
  }
  try {
    ConsoleStore store(OpenRows(data_dir, database));
    const OperatorChange change = store.SetOperator(name, HashPassword(password), given, NowMs());
    sodium_memzero(password.data(), password.size());
    if (change == OperatorChange::kLastAdmin) {
      err << texts::ConsoleLastAdmin(name) << '\n';
      return 1;
    }
    const bool added = change == OperatorChange::kAdded;
    store.Audit(texts::ConsoleCommandLine(),
                added ? texts::ConsoleAuditOperatorAdded() : texts::ConsoleAuditPasswordSet(), name, NowMs());
    // The role is read back because the caller may have named none, and the message should show
    // what the store really holds.
    std::string shown_role = role;
    for (const OperatorInfo& info : store.Operators()) {
      if (info.name == name) shown_role = RoleName(info.role);
    }
    out << (added ? texts::ConsoleOperatorAddedAs(name, shown_role) : texts::ConsoleOperatorPasswordSet(name)) << '\n';
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
}

int RunListOperators(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err,
                     const std::string& database) {
  try {
    ConsoleStore store(OpenRows(data_dir, database));
    const std::vector<OperatorInfo> operators = store.Operators();
    if (operators.empty()) {
      err << texts::ConsoleOperatorsNone() << '\n';
      return 0;
    }
    // A time of 0 stands for something that has not happened or is not known, so a word is shown
    // in place of a 1970 date.
    auto when = [](int64_t ms, const std::string& none) { return ms > 0 ? UtcTime(ms) : none; };
    out << texts::ConsoleOperatorsHead() << '\n';
    for (const OperatorInfo& info : operators) {
      out << texts::ConsoleOperatorsLine(
                 info.name, RoleName(info.role), when(info.created_ms, texts::ConsoleUnknownTime()),
                 when(info.signed_in_ms, texts::ConsoleNever()), when(info.disabled_ms, texts::ConsoleNotDisabled()))
          << '\n';
    }
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
}

int RunOperatorAction(const std::filesystem::path& data_dir, OperatorAction action, const std::string& name,
                      std::ostream& out, std::ostream& err, const std::string& database) {
  if (!IsOperatorName(name)) {
    err << texts::ConsoleBadOperatorName() << '\n';
    return 2;
  }
  try {
    ConsoleStore store(OpenRows(data_dir, database));
    // Enabling and disabling are one store call with a flag: true for kDisable, false otherwise.
    // Both refusals below return before the audit entry, so the log has only changes that took
    // place.
    const OperatorChange change = action == OperatorAction::kRemove
                                      ? store.RemoveOperator(name)
                                      : store.SetDisabled(name, action == OperatorAction::kDisable, NowMs());
    if (change == OperatorChange::kUnknown) {
      err << texts::ConsoleNoSuchOperator(name) << '\n';
      return 1;
    }
    if (change == OperatorChange::kLastAdmin) {
      err << texts::ConsoleLastAdmin(name) << '\n';
      return 1;
    }
    const std::string& audited = action == OperatorAction::kRemove    ? texts::ConsoleAuditOperatorRemoved()
                                 : action == OperatorAction::kDisable ? texts::ConsoleAuditOperatorDisabled()
                                                                      : texts::ConsoleAuditOperatorEnabled();
    store.Audit(texts::ConsoleCommandLine(), audited, name, NowMs());
    out << (action == OperatorAction::kRemove    ? texts::ConsoleOperatorRemoved(name)
            : action == OperatorAction::kDisable ? texts::ConsoleOperatorDisabled(name)
                                                 : texts::ConsoleOperatorEnabled(name))
        << '\n';
    return 0;
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
}

}  // namespace clicker::ops::console
