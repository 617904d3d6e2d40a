#pragma once
// Operator passwords (Argon2id through libsodium) and `add-operator`. The
// brake on guessing them is a RateLimiter of the server's (rate_limit.h).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <string>
#include <string_view>

namespace clicker::ops::console {

inline constexpr std::size_t kMinPasswordLength = 12;
inline constexpr std::size_t kMaxPasswordLength = 1024;

// libsodium's Argon2id string (algorithm, parameters, salt and hash).
// Throws std::runtime_error when libsodium cannot be used.
std::string HashPassword(std::string_view password);
// Takes about as long for a wrong password as for a right one, and for an
// empty `hash` (an unknown operator) too.
bool VerifyPassword(std::string_view hash, std::string_view password);

// 1 to 64 of A-Z a-z 0-9 . _ -
bool IsOperatorName(std::string_view name);

// `clicker-ops add-operator NAME [--role ROLE]`: the password from `in` (a
// terminal gets a prompt on `err`, no echo, and is asked twice). `role` ""
// means the default (the first operator is an admin, later ones viewers; an
// existing one keeps its role). Returns the exit status.
// `database` is the server's --database: "" for ops.db in `data_dir`, or a
// postgresql:// URL, whose servers all see the change at their next request.
int RunAddOperator(const std::filesystem::path& data_dir, const std::string& name, const std::string& role,
                   std::istream& in, std::ostream& out, std::ostream& err, const std::string& database = {});

// `clicker-ops operators`: one line each, tab-separated, under a head.
int RunListOperators(const std::filesystem::path& data_dir, std::ostream& out, std::ostream& err,
                     const std::string& database = {});

enum class OperatorAction { kDisable, kEnable, kRemove };
// `clicker-ops disable-operator|enable-operator|remove-operator NAME`: 0
// when done, 1 when refused (no such operator, the last admin), in the
// audit list as the command line's.
int RunOperatorAction(const std::filesystem::path& data_dir, OperatorAction action, const std::string& name,
                      std::ostream& out, std::ostream& err, const std::string& database = {});

}  // namespace clicker::ops::console
