#pragma once
// The data folder (save, backups, analytics): user-only folders, and the lock
// that keeps a second game (or a second clicker-ops) off the same files.
#include <filesystem>
#include <memory>
#include <string>

namespace clicker {

// Creates `dir` and its missing parents, each user-only (0700) whatever the
// umask. Returns 0, or the errno of the step that failed (ENOTDIR when a part
// of the path is a file).
int MakePrivateFolders(const std::filesystem::path& dir);

// Held by the one game that runs on a data folder: an exclusive lock on a
// file in it. The kernel drops the lock when the process ends however it
// ends, so a killed game leaves no stale lock behind; the file itself stays.
// Readers (--print-store) take no lock.
class DataFolderLock {
 public:
  // Creates the folder if needed and takes the lock. On failure returns
  // nullptr with `error` set to a message for the player, naming the folder
  // and, when another game holds it, that game's process id.
  static std::unique_ptr<DataFolderLock> Acquire(const std::string& dir, std::string& error);

  // Why a lock was not taken.
  struct Refusal {
    bool held = false;    // another process holds it
    long holder_pid = 0;  // that process, 0 when unknown
    std::string reason;   // else what failed
  };
  // The same for any program: the lock on `file_name` in `dir`. A file
  // system without locks gives the lock unguarded (see unguarded()).
  static std::unique_ptr<DataFolderLock> Take(const std::string& dir, const std::string& file_name, Refusal& refusal);
  // Why the lock guards nothing (a file system without locks); "" normally.
  const std::string& unguarded() const { return unguarded_; }

  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
  std::string unguarded_;
};

}  // namespace clicker
