#pragma once
// Small files of the game's own: assets, account credentials.
#include <cstddef>
#include <optional>
#include <string>

namespace clicker {

// The whole file. nullopt with error 0: the file is not there; with an
// errno otherwise (EFBIG past `limit` bytes).
std::optional<std::string> ReadWholeFile(const std::string& path, int& error, size_t limit = 16 << 20);

// Writes the file user-only (0600) through a temporary file renamed over it,
// so a crash leaves the old contents or the new ones, never half of either.
// Makes the folder (user-only) when it is missing. Returns 0 or an errno.
int WritePrivateFile(const std::string& path, const std::string& text);

}  // namespace clicker
