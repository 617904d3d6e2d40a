#pragma once
// Why an SQLite call failed, in words for a message (the store library only).
#include <sqlite3.h>

#include <cerrno>
#include <string>

#include "text/texts.h"

namespace clicker {

// A full disk says so: SQLite reports it as SQLITE_FULL, or as an I/O error
// ("disk I/O error") when the shared-memory or log file could not grow.
inline bool DiskFull(sqlite3* db, int rc) {
  if ((rc & 0xff) == SQLITE_FULL) return true;
  if ((rc & 0xff) != SQLITE_IOERR || !db) return false;
  const int err = sqlite3_system_errno(db);
  return err == ENOSPC || err == EDQUOT;
}

inline std::string SqliteFailure(sqlite3* db, int rc) {
  if (DiskFull(db, rc)) return texts::StoreDiskFull();
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

}  // namespace clicker
