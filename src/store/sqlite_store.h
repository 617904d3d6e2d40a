#pragma once
// The save file: a write-behind Store on SQLite.
//
// Every read and write goes to an in-memory map; changed keys are written to
// the file in one transaction per flush, at most once per flush interval from
// Tick(), at once from Flush(), and from the destructor. A crash loses at most
// the changes made since the last completed flush.
//
// A read under another type than the key holds throws StoreError (damaged)
// and ends writing: from then on nothing reaches the file, and Flush() throws
// the same error, so the file stays as the refused read found it.
//
// Not thread-safe: use it from the game thread.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "store/store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace clicker {

struct SqliteStoreOptions {
  // Least real time between two flushes made by Tick().
  int64_t flush_interval_us = 1'000'000;
  // How long a flush waits for another connection (a tool) holding the file.
  int busy_timeout_ms = 1000;
  // Called once when an existing save has passed its check, before anything
  // is written to it: the start-up backup goes here.
  std::function<void()> before_first_write = nullptr;
  // Runs before_first_write on a thread of its own, so opening does not wait
  // for the copy; the first write (or the store's end) waits for it instead.
  bool first_write_hook_alongside = false;
};

class SqliteStore final : public Store {
 public:
  using Options = SqliteStoreOptions;

  // Save format written by this build. Files with a newer one are refused.
  static constexpr int kFormatVersion = 1;

  // Opens the save at `path`, creating it (and its folder) when absent.
  // Throws StoreError, leaving the file untouched, when it is not a save
  // this build can read.
  explicit SqliteStore(const std::string& path, Options options = {});
  static std::unique_ptr<SqliteStore> Open(const std::string& path, Options options = {});

  // Every value of the save at `path`, read without writing anything: no
  // folder, file or neighbour file is created, so it works on read-only media
  // and beside a running game. nullopt when there is no save file. Throws
  // StoreError, as opening does, for a file that is not a readable save.
  static std::optional<std::map<std::string, StoredValue>> ReadSnapshot(const std::string& path);

  // Flushes; a failure is logged (unless the last Flush() threw it already),
  // never thrown.
  ~SqliteStore() override;

  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  int32_t GetInt(const std::string& key, int32_t def = 0) const override;
  void SetInt(const std::string& key, int32_t value) override;
  float GetFloat(const std::string& key, float def = 0.0f) const override;
  void SetFloat(const std::string& key, float value) override;
  std::string GetString(const std::string& key, const std::string& def = {}) const override;
  void SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;

  // Throws StoreError when the file cannot be written; the changes stay
  // pending and a later flush writes them.
  void Flush() override;
  // Flushes when changes are pending and the flush interval has passed since
  // the last flush. A failure is logged and retried after another interval.
  void Tick(int64_t real_time_us) override;

  std::map<std::string, StoredValue> Snapshot() const override;
  uint64_t Changes() const override { return changes_; }

  // True once a read found a value of another type than it asked for.
  bool refused() const { return refusal_ != nullptr; }
  // True while some change has not reached the file.
  bool HasPendingChanges() const { return delete_all_pending_ || !dirty_.empty(); }
  // Waits until before_first_write, run alongside, has returned.
  void FinishFirstWriteHook();
  const std::string& path() const { return path_; }

 private:
  struct Entry {
    StoredValue value;
    bool present = true;  // false: deleted, the delete not yet flushed
    bool dirty = false;   // listed in dirty_
  };
  using Map = std::unordered_map<std::string, Entry>;
  using Node = Map::value_type;

  const Entry* Find(const std::string& key) const;
  // The value of `key` if it holds a T; throws (and stops writing) if it holds another type.
  template <typename T>
  T Read(const std::string& key, const T& def) const;
  // The entry for `key`, marked present and dirty; allocates only for a new key.
  Entry& Touch(const std::string& key);
  void OpenDatabase();
  void Prepare();
  void WriteChanges();
  void CloseDatabase() noexcept;

  std::string path_;
  Options options_;
  std::thread first_write_hook_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* begin_ = nullptr;
  sqlite3_stmt* commit_ = nullptr;
  sqlite3_stmt* rollback_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* delete_ = nullptr;
  sqlite3_stmt* delete_all_ = nullptr;

  Map values_;
  uint64_t changes_ = 0;  // sets and deletes, for Changes()
  // Nodes of values_ changed since the last flush. Node addresses stay valid
  // across rehashing; a node is erased only by a flush or DeleteAll, which
  // clear this list.
  std::vector<Node*> dirty_;
  bool delete_all_pending_ = false;

  int64_t last_flush_us_ = 0;
  bool have_clock_ = false;       // last_flush_us_ is set
  bool flushed_untimed_ = false;  // Flush() ran since the last Tick
  bool failing_ = false;          // last flush failed (log once per streak)
  bool flush_threw_ = false;      // the last Flush() failed: its caller knows
  // Set by a read under the wrong type; nothing is written after it.
  mutable std::unique_ptr<StoreError> refusal_;
};

}  // namespace clicker
