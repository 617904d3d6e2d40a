/*
 * Copies the ops database to a file and, when asked to keep a number of copies, names the new one
 * after the given time and removes the oldest dated ones. The order protects what is already
 * there: the folder is prepared, the copy written and its folder synced, and only then does
 * pruning start. Naming and recognising copies share one prefix, stamp and suffix, which have to
 * change together.
 */
#include "ops/backup_command.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ostream>
#include <system_error>
#include <vector>

#include "base/date_time.h"
#include "ops/database.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

namespace fs = std::filesystem;

constexpr const char* kStampFormat = "yyyy-MM-dd_HH-mm-ss";
// A d stands for one digit, any other character for itself. Keep this in step with kStampFormat
// and the milliseconds BackupCopyName adds, or new copies are no longer recognised and never
// pruned.
constexpr std::string_view kStampShape = "dddd-dd-dd_dd-dd-dd.dddZ";
constexpr std::string_view kSuffix = ".db";

// Rounds down where plain division rounds toward zero, so times before 1970 still get milliseconds
// from 0 to 999: -1000 microseconds become second -1 and 999 ms, not second 0 and -1 ms.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// The rename of a finished copy reaches the disk with its folder.
void SyncFolder(const fs::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string BackupCopyName(int64_t unix_us) {
  const int64_t seconds = FloorDiv(unix_us, 1'000'000);
  const int64_t millis = (unix_us - seconds * 1'000'000) / 1000;
  return texts::OpsBackupNamePrefix() + FormatUtc(seconds, kStampFormat) + fmt::format(".{:03}Z", millis) +
         std::string(kSuffix);
}

bool IsBackupCopyName(std::string_view name) {
  const std::string& prefix = texts::OpsBackupNamePrefix();
  if (name.size() != prefix.size() + kStampShape.size() + kSuffix.size()) return false;
  if (!name.starts_with(prefix) || !name.ends_with(kSuffix)) return false;
  const std::string_view stamp = name.substr(prefix.size(), kStampShape.size());
  for (size_t i = 0; i < kStampShape.size(); ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kStampShape[i] == 'd' ? !digit : stamp[i] != kStampShape[i]) return false;
  }
  return true;
}

namespace {

// Removes the oldest dated copies beyond `keep`, by name; false when one
// could not be listed or removed (said on `err`).
bool PruneBackupCopies(const fs::path& folder, int keep, std::ostream& out, std::ostream& err) {
  std::vector<fs::path> copies;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec) && IsBackupCopyName(it->path().filename().string())) copies.push_back(it->path());
  }
  if (ec) {
    err << texts::OpsBackupFolderFailed(folder.string(), ec.message()) << '\n';
    return false;
  }
  std::sort(copies.begin(), copies.end());
  bool pruned = true;
  // At least one copy stays, even for a `keep` of 0 or less. With 5 copies and a `keep` of 3 the
  // loop removes indexes 0 and 1, the oldest after the sort.
  const size_t keep_count = static_cast<size_t>(std::max(keep, 1));
  for (size_t i = 0; i + keep_count < copies.size(); ++i) {
    // A false result without an error means the file was already gone, which is no failure. After
    // a real one the loop still tries the remaining copies.
    if (fs::remove(copies[i], ec)) {
      out << texts::OpsBackupRemoved(copies[i].string()) << '\n';
    } else if (ec) {
      err << texts::OpsBackupRemoveFailed(copies[i].string(), ec.message()) << '\n';
      pruned = false;
    }
  }
  return pruned;
}

}  // namespace

int RunBackupCommand(const fs::path& data_dir, const BackupCommand& command, int64_t now_unix_us, std::ostream& out,
                     std::ostream& err) {
  const fs::path source = OpsDatabaseFile(data_dir);
  fs::path target = command.target;
  if (command.keep) {
    std::error_code ec;
    // A folder made here is user-only, like the copies in it.
    if (!fs::is_directory(command.target, ec)) {
      fs::create_directories(command.target, ec);
      if (!ec) fs::permissions(command.target, fs::perms::owner_all, fs::perm_options::replace, ec);
      if (ec) {
        err << texts::OpsBackupFolderFailed(command.target.string(), ec.message()) << '\n';
        return 1;
      }
    }
    target = command.target / BackupCopyName(now_unix_us);
  }
  try {
    BackupDatabase(source, target);
  } catch (const std::exception& e) {
    err << e.what() << '\n';
    return 1;
  }
  SyncFolder(target.parent_path());
  out << texts::OpsBackupWritten(source.string(), target.string()) << '\n';
  if (!command.keep) return 0;
  return PruneBackupCopies(command.target, *command.keep, out, err) ? 0 : 1;
}

}  // namespace clicker::ops
