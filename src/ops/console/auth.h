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

// `clicker-ops add-operator NAME`: the password from `in` (a terminal gets a
// prompt on `err`, no echo, and is asked twice). Returns the exit status.
int RunAddOperator(const std::filesystem::path& data_dir, const std::string& name, std::istream& in, std::ostream& out,
                   std::ostream& err);

}  // namespace clicker::ops::console
