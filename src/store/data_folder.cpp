/*
 * Creates the data folder and holds an exclusive lock on a file inside it, so that two processes
 * don't use the folder at once. Acquire calls Take and turns a refusal into a message. The lock
 * lasts as long as the returned object, which owns the descriptor.
 */
#include "store/data_folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "base/log.h"
#include "text/texts.h"

namespace clicker {

// Returns 0 or an errno value. Works from the outermost missing folder inwards, since mkdir makes
// one level at a time; folders that already exist keep their permissions.
int MakePrivateFolders(const std::filesystem::path& dir) {
  if (dir.empty()) return 0;
  struct stat st;
  if (::stat(dir.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
  // The root is its own parent, so the comparison ends the recursion there.
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (int err = MakePrivateFolders(dir.parent_path()); err != 0) return err;
  }
  // EEXIST is accepted because another process may create the folder between the stat and this
  // call.
  if (::mkdir(dir.c_str(), 0700) == 0) {
    ::chmod(dir.c_str(), 0700);  // the umask may have narrowed it
  } else if (errno != EEXIST) {
    return errno;
  }
  return 0;
}

namespace {

// The process id the holder wrote into the lock file; 0 when unknown.
long HolderPid(int fd) {
  std::array<char, 32> text{};
  ssize_t got = ::pread(fd, text.data(), text.size() - 1, 0);
  if (got <= 0) return 0;
  long pid = 0;
  // Parsing stops at the first non-digit, so "4242\n" gives 4242; an empty or garbled file gives
  // 0.
  std::from_chars(text.data(), text.data() + got, pid);
  return pid > 0 ? pid : 0;
}

}  // namespace

std::unique_ptr<DataFolderLock> DataFolderLock::Take(const std::string& dir, const std::string& file_name,
                                                     Refusal& refusal) {
  refusal = {};
  if (int err = MakePrivateFolders(dir); err != 0) {
    refusal.reason = std::strerror(err);
    return nullptr;
  }
  const std::string path = (std::filesystem::path(dir) / file_name).string();
  // A flock belongs to the open file, so a descriptor inherited by an executed program would keep
  // the lock alive after this process ends; O_CLOEXEC prevents that.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    refusal.reason = std::strerror(errno);
    return nullptr;
  }
  int rc;
  while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  std::string unguarded;
  if (rc != 0) {
    const int err = errno;
    // Only this error means another holder. Any other failure still yields a lock object, with the
    // reason kept in `unguarded_`.
    if (err == EWOULDBLOCK) {
      refusal.held = true;
      refusal.holder_pid = HolderPid(fd);
      ::close(fd);
      return nullptr;
    }
    unguarded = std::strerror(err);
  }
  // Tells a second process who holds the folder; without it that one's
  // message lacks the process id, nothing more.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first, or a shorter id would leave digits of the old one behind it.
  if (::ftruncate(fd, 0) == 0) {
    ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
    (void)written;
  }
  std::unique_ptr<DataFolderLock> lock(new DataFolderLock(fd));
  lock->unguarded_ = std::move(unguarded);
  return lock;
}

std::unique_ptr<DataFolderLock> DataFolderLock::Acquire(const std::string& dir, std::string& error) {
  Refusal refusal;
  std::unique_ptr<DataFolderLock> lock = Take(dir, texts::LockFileName(), refusal);
  if (!lock) {
    if (!refusal.held) {
      error = texts::LockCannotTake(dir, refusal.reason);
    } else {
      error = refusal.holder_pid != 0 ? texts::LockHeld(dir, refusal.holder_pid) : texts::LockHeldNoPid(dir);
    }
    return nullptr;
  }
  // A file system without locks: playing unguarded beats not playing.
  if (!lock->unguarded().empty()) Log::Warning(texts::LockUnsupported(dir, lock->unguarded()));
  return lock;
}

// Closing the descriptor releases the lock; the file itself stays in the folder for the next run.
DataFolderLock::~DataFolderLock() { ::close(fd_); }

}  // namespace clicker
