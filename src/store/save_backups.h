#pragma once
// Copies of the save, one made at each start before anything is written, in
// the backups/ folder of the data folder; and putting one back.
//
// A backup is named after the UTC time it was made, to the millisecond
// (save-2026-05-04_10-22-31.123Z.db), so names sort by time. Kept: the five
// newest, and the newest of each of the last seven days. Files of other
// names in the folder are never touched.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace clicker {

class SaveBackups {
 public:
  static constexpr int kKeepNewest = 5;
  static constexpr int kKeepDays = 7;

  SaveBackups(std::string save_path, std::string backup_dir);

  // Copies the save with SQLite's online backup into a new backup, then
  // drops the backups no longer kept. Returns the new file, or "" when there
  // is no save to copy or the copy failed: a failure (a full disk) is logged,
  // never thrown, and leaves no partial file.
  std::string BackUp(int64_t now_unix_us);

  // Backups, newest first.
  std::vector<std::string> List() const;
  // "" when there is none.
  std::string Newest() const;

  // Deletes the backups the rule above does not keep.
  void Prune(int64_t now_unix_us);

  struct Restored {
    std::string backup;     // the file put back
    std::string set_aside;  // where the save that was there went; "" if none
  };
  // Puts `backup` (the newest when empty; a bare name is looked up in the
  // backup folder) in place of the save. The backup is read through first:
  // one that is not a readable save throws StoreError and changes nothing.
  // The save that was there, with its log, is kept beside it under a dated
  // name. Throws StoreError when there is no such backup or a file cannot be
  // moved. The caller holds the data folder's lock.
  Restored Restore(const std::string& backup, int64_t now_unix_us);

  // The time a backup's name says it was made; nullopt for other names.
  static std::optional<int64_t> MadeAt(const std::string& file_name);
  static std::string NameFor(int64_t unix_us);

 private:
  std::string save_path_;
  std::string dir_;
};

}  // namespace clicker
