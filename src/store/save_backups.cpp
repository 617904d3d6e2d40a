/*
 * Copies the save database into dated files, thins them out and puts one back. BackUp and Restore
 * work alike: create an empty private file under a temporary name, fill it through SQLite, then
 * rename it into place, so a half-made copy never carries the final name. A backup's time is taken
 * from its name, not from the file system: NameFor writes it, MadeAt parses it, and List and Prune
 * rely on that. BackUp logs a failed copy and prunes after a good one; Restore throws, and moves
 * the old save aside before the swap.
 */
#include "store/save_backups.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include "base/date_time.h"
#include "base/log.h"
#include "store/data_folder.h"
#include "store/sqlite_failure.h"
#include "store/sqlite_store.h"
#include "store/store.h"
#include "text/texts.h"

namespace clicker {

namespace fs = std::filesystem;

namespace {

// save-2026-05-04_10-22-31.123Z.db: fixed width, so names sort by time.
constexpr const char* kStampFormat = "yyyy-MM-dd_HH-mm-ss";
constexpr size_t kStampLength = 19 + 5;  // and ".123Z"
constexpr const char* kSuffix = ".db";
constexpr const char* kPartSuffix = ".part";  // a copy being made
constexpr int64_t kUsPerDay = 86'400'000'000;

// Rounds towards minus infinity, where C++ division rounds towards zero, so times before 1970 land
// in the right second or day: -1 by 1'000'000 gives -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Digits below a millisecond are dropped: 1'234'567 is second 1 with ".234Z", and -1 is second -1
// with ".999Z".
std::string Stamp(int64_t unix_us) {
  const int64_t seconds = FloorDiv(unix_us, 1'000'000);
  const int64_t millis = (unix_us - seconds * 1'000'000) / 1000;
  return FormatUtc(seconds, kStampFormat) + fmt::format(".{:03}Z", millis);
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Writes what the kernel holds of a file or folder to the disk.
void SyncPath(const std::string& path, int flags) {
  // Best effort: a path that cannot be opened is skipped and the caller is not told. Folders need
  // O_DIRECTORY in `flags`.
  int fd = ::open(path.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A new user-only file; false (errno set) if it cannot be made.
bool CreatePrivateFile(const std::string& path) {
  // O_EXCL fails on a name already taken, so no existing file is reused. The umask can clear bits
  // of the mode given here; fchmod sets exactly 0600.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

// The online backup of `from` into the empty database file `to`. Returns ""
// or why it failed.
std::string CopyDatabase(const std::string& from, const std::string& to) {
  sqlite3* src = nullptr;
  sqlite3* dst = nullptr;
  std::string failure;
  int rc = sqlite3_open_v2(from.c_str(), &src, SQLITE_OPEN_READONLY, nullptr);
  if (rc != SQLITE_OK) failure = SqliteFailure(src, rc);
  if (failure.empty()) {
    // Without SQLITE_OPEN_CREATE a missing `to` is an error, so SQLite never makes the file with
    // permissions of its own.
    rc = sqlite3_open_v2(to.c_str(), &dst, SQLITE_OPEN_READWRITE, nullptr);
    if (rc != SQLITE_OK) failure = SqliteFailure(dst, rc);
  }
  if (failure.empty()) {
    sqlite3_extended_result_codes(dst, 1);
    sqlite3_busy_timeout(src, 1000);
    sqlite3_backup* backup = sqlite3_backup_init(dst, "main", src, "main");
    if (!backup) {
      failure = SqliteFailure(dst, sqlite3_extended_errcode(dst));
    } else {
      do {
        // -1 asks for all remaining pages in one step, so success normally comes as SQLITE_DONE at
        // once; a busy or locked database is tried again.
        rc = sqlite3_backup_step(backup, -1);
      } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
      sqlite3_backup_finish(backup);
      // A failed step's error is stored in the destination connection by the finish call, so the
      // message is read after it.
      if (rc != SQLITE_DONE) failure = SqliteFailure(dst, sqlite3_extended_errcode(dst));
    }
  }
  // Reached after a failed open too: SQLite usually hands back a handle even then, and closing a
  // null one does nothing.
  sqlite3_close_v2(dst);
  sqlite3_close_v2(src);
  return failure;
}

// lstat does not follow links, so a dangling symbolic link still counts as a name taken.
bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

SaveBackups::SaveBackups(std::string save_path, std::string backup_dir)
    : save_path_(std::move(save_path)), dir_(std::move(backup_dir)) {}

std::string SaveBackups::NameFor(int64_t unix_us) { return texts::BackupNamePrefix() + Stamp(unix_us) + kSuffix; }

std::optional<int64_t> SaveBackups::MadeAt(const std::string& name) {
  const std::string& prefix = texts::BackupNamePrefix();
  const size_t suffix = std::strlen(kSuffix);
  // The length is checked first, which keeps the compares and the substr below within the name.
  if (name.size() != prefix.size() + kStampLength + suffix || name.compare(0, prefix.size(), prefix) != 0 ||
      name.compare(name.size() - suffix, suffix, kSuffix) != 0) {
    return std::nullopt;
  }
  // yyyy-MM-dd_HH-mm-ss.mmmZ
  const std::string stamp = name.substr(prefix.size(), kStampLength);
  static constexpr char kShape[] = "dddd-dd-dd_dd-dd-dd.dddZ";
  for (size_t i = 0; i < kStampLength; ++i) {
    const bool digit = stamp[i] >= '0' && stamp[i] <= '9';
    if (kShape[i] == 'd' ? !digit : stamp[i] != kShape[i]) return std::nullopt;
  }
  auto num = [&](size_t at, size_t len) { return std::stoi(stamp.substr(at, len)); };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(5, 2) - 1;
  tm.tm_mday = num(8, 2);
  tm.tm_hour = num(11, 2);
  tm.tm_min = num(14, 2);
  tm.tm_sec = num(17, 2);
  // timegm reads the fields as UTC whatever the local zone, and carries values out of range over:
  // month 13 becomes the next January. Only the shape of a name can refuse it.
  const int64_t seconds = ::timegm(&tm);
  return seconds * 1'000'000 + int64_t{num(20, 3)} * 1000;
}

std::vector<std::string> SaveBackups::List() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (MadeAt(name) && it->is_regular_file(ec)) names.push_back(std::move(name));
  }
  // Sorting through reverse iterators leaves the vector in descending order, newest name first.
  std::sort(names.rbegin(), names.rend());
  std::vector<std::string> paths;
  for (const auto& name : names) paths.push_back((fs::path(dir_) / name).string());
  return paths;
}

std::string SaveBackups::Newest() const {
  auto all = List();
  return all.empty() ? std::string() : all.front();
}

std::string SaveBackups::BackUp(int64_t now_unix_us) {
  struct stat st;
  if (::stat(save_path_.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return "";
  auto fail = [&](const std::string& file, const std::string& why) {
    Log::Warning(texts::BackupFailed(save_path_, file, why));
    return std::string();
  };
  if (int err = MakePrivateFolders(dir_); err != 0) return fail(dir_, ErrnoText(err));

  // Two starts within a millisecond: the later one takes the next free name.
  std::string path = (fs::path(dir_) / NameFor(now_unix_us)).string();
  // Each try adds 1000 us, the smallest step that changes the name: .123Z taken, then .124Z.
  for (int i = 1; Exists(path) && i < 1000; ++i) path = (fs::path(dir_) / NameFor(now_unix_us + i * 1000)).string();
  const std::string part = path + kPartSuffix;
  ::unlink(part.c_str());
  if (!CreatePrivateFile(part)) return fail(path, ErrnoText(errno));
  if (std::string why = CopyDatabase(save_path_, part); !why.empty()) {
    ::unlink(part.c_str());
    ::unlink((part + "-journal").c_str());
    return fail(path, why);
  }
  if (::rename(part.c_str(), path.c_str()) != 0) {
    const int err = errno;
    ::unlink(part.c_str());
    return fail(path, ErrnoText(err));
  }
  // The rename lives in the folder, so the folder is synced for the new name to outlast a power
  // cut.
  SyncPath(dir_, O_RDONLY | O_DIRECTORY);
  Prune(now_unix_us);
  return path;
}

void SaveBackups::Prune(int64_t now_unix_us) {
  const std::vector<std::string> all = List();
  std::set<std::string> kept;
  for (size_t i = 0; i < all.size() && i < static_cast<size_t>(kKeepNewest); ++i) kept.insert(all[i]);
  // Newest first, so the first one seen of a day is that day's newest.
  const int64_t today = FloorDiv(now_unix_us, kUsPerDay);
  std::set<int64_t> days_kept;
  for (const auto& path : all) {
    // The dereference holds because List returns only names that MadeAt can parse.
    const int64_t day = FloorDiv(*MadeAt(fs::path(path).filename().string()), kUsPerDay);
    // Days are UTC days, today included: with today 100, days 94 to 100 count. A backup dated in
    // the future stays only if it is among the newest few.
    if (day > today - kKeepDays && day <= today && days_kept.insert(day).second) kept.insert(path);
  }
  for (const auto& path : all) {
    if (!kept.count(path) && ::unlink(path.c_str()) != 0 && errno != ENOENT) {
      Log::Warning(texts::BackupCannotRemove(path, ErrnoText(errno)));
    }
  }
  // Copies cut short by a crash or a full disk.
  std::error_code ec;
  for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > std::strlen(kPartSuffix) && name.ends_with(kPartSuffix) &&
        MadeAt(name.substr(0, name.size() - std::strlen(kPartSuffix)))) {
      ::unlink(it->path().c_str());
    }
  }
}

SaveBackups::Restored SaveBackups::Restore(const std::string& wanted, int64_t now_unix_us) {
  std::string backup = wanted;
  if (backup.empty()) {
    backup = Newest();
    if (backup.empty()) throw StoreError(texts::BackupNone(dir_));
  } else if (!Exists(backup) && fs::path(backup).filename() == fs::path(backup)) {
    // A bare name is tried in the working directory first, then in the backup folder.
    backup = (fs::path(dir_) / backup).string();
  }
  // Read through as a save: a damaged backup must not replace anything.
  if (!SqliteStore::ReadSnapshot(backup)) {
    // Reached only when the file does not exist; for a damaged one ReadSnapshot throws its own
    // StoreError.
    throw StoreError(texts::BackupMissing(backup));
  }

  Restored done;
  done.backup = backup;
  const std::string incoming = save_path_ + texts::BackupIncomingSuffix();
  ::unlink(incoming.c_str());
  // Through SQLite, not byte by byte: a save set aside with its log (one
  // put back after a restore) comes back with the values of that log.
  if (!CreatePrivateFile(incoming)) {
    throw StoreError(texts::BackupCannotRestore(backup, save_path_, ErrnoText(errno)));
  }
  if (std::string why = CopyDatabase(backup, incoming); !why.empty()) {
    ::unlink(incoming.c_str());
    ::unlink((incoming + "-journal").c_str());
    throw StoreError(texts::BackupCannotRestore(backup, save_path_, why));
  }
  // The copy must be on the disk before the current save is moved out of its way.
  SyncPath(incoming, O_RDONLY);
  auto move = [&](const std::string& from, const std::string& to) {
    // A missing source is no failure: a save closed in good order usually has no -wal file to
    // move.
    if (::rename(from.c_str(), to.c_str()) == 0 || errno == ENOENT) return;
    const int err = errno;
    ::unlink(incoming.c_str());
    throw StoreError(texts::BackupCannotRestore(backup, save_path_, ErrnoText(err)));
  };
  if (Exists(save_path_)) {
    done.set_aside = save_path_ + texts::BackupSetAsideSuffix() + Stamp(now_unix_us);
    move(save_path_, done.set_aside);
    // The log belongs to the save set aside: replayed onto the backup it
    // would mix two saves.
    move(save_path_ + "-wal", done.set_aside + "-wal");
  }
  ::unlink((save_path_ + "-wal").c_str());
  ::unlink((save_path_ + "-shm").c_str());
  // The copy was made beside the save, so this rename stays in one folder and swaps it in as a
  // whole.
  move(incoming, save_path_);
  SyncPath(fs::path(save_path_).parent_path().string(), O_RDONLY | O_DIRECTORY);
  return done;
}

}  // namespace clicker
