#pragma once
// Operator passwords (Argon2id through libsodium) and the brake on guessing
// them: five failed sign-ins within a minute from one address, and that
// address is answered 429 until the minute is over.
#include <chrono>
#include <filesystem>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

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

class SignInThrottle {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr int kFailures = 5;
  static constexpr std::chrono::seconds kWindow{60};
  // Addresses remembered at most; past it the oldest go first.
  static constexpr std::size_t kMaxAddresses = 10'000;

  // Seconds the address must wait, 0 when it may try.
  int64_t WaitSeconds(const std::string& address, Clock::time_point now = Clock::now());
  void Failed(const std::string& address, Clock::time_point now = Clock::now());
  void Succeeded(const std::string& address);
  std::size_t Remembered();

 private:
  struct Failures {
    Clock::time_point first;  // of the current window
    int count = 0;
  };
  void Prune(Clock::time_point now);
  std::mutex mutex_;
  std::unordered_map<std::string, Failures> by_address_;
};

// `clicker-ops add-operator NAME`: the password from `in` (a terminal gets a
// prompt on `err`, no echo, and is asked twice). Returns the exit status.
int RunAddOperator(const std::filesystem::path& data_dir, const std::string& name, std::istream& in,
                   std::ostream& out, std::ostream& err);

}  // namespace clicker::ops::console
