#pragma once
// clicker-ops backup: a copy of ops.db into a file, or, with --keep N, a new
// dated copy into a folder that keeps only the N newest.
#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

namespace clicker::ops {

struct BackupCommand {
  std::filesystem::path target;  // the copy; with `keep`, the folder of copies
  std::optional<int> keep;       // how many dated copies the folder keeps (1 or more)
};

// ops-2026-05-04_10-22-31.123Z.db: fixed width, so names sort by time.
std::string BackupCopyName(int64_t unix_us);
// Only names of exactly that shape are the command's to remove.
bool IsBackupCopyName(std::string_view name);

// Runs the command on `data_dir`'s database at `now_unix_us` (names the
// dated copy). Returns the exit status: 0, or 1 when the copy could not be
// made (nothing is removed then) or an old one could not be removed. Of
// the folder's files only names of the dated shape are ever removed.
int RunBackupCommand(const std::filesystem::path& data_dir, const BackupCommand& command, int64_t now_unix_us,
                     std::ostream& out, std::ostream& err);

}  // namespace clicker::ops
