#pragma once
// The data folder (save, backups, analytics): user-only folders, and the lock
// that keeps a second game off the same save.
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

  ~DataFolderLock();
  DataFolderLock(const DataFolderLock&) = delete;
  DataFolderLock& operator=(const DataFolderLock&) = delete;

 private:
  explicit DataFolderLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace clicker
