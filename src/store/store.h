#pragma once
// The persistent key-value store ("stored values"): 32-bit ints, single floats
// and UTF-8 strings under text keys. Absent keys read as the caller's default.
// A key read under another type than it holds is a damaged save: the read
// throws StoreError instead of handing out the default, which the game would
// then write back over the value.
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

namespace clicker {

using StoredValue = std::variant<int32_t, float, std::string>;

class Store {
 public:
  virtual ~Store() = default;

  virtual int32_t GetInt(const std::string& key, int32_t def = 0) const = 0;
  virtual void SetInt(const std::string& key, int32_t value) = 0;
  virtual float GetFloat(const std::string& key, float def = 0.0f) const = 0;
  virtual void SetFloat(const std::string& key, float value) = 0;
  virtual std::string GetString(const std::string& key, const std::string& def = {}) const = 0;
  virtual void SetString(const std::string& key, const std::string& value) = 0;
  virtual bool HasKey(const std::string& key) const = 0;
  virtual void DeleteKey(const std::string& key) = 0;
  virtual void DeleteAll() = 0;

  // Writes pending changes to durable storage now.
  virtual void Flush() = 0;
  // Called once a frame with the real clock; a write-behind store flushes
  // from here at most once per flush interval while values change.
  virtual void Tick(int64_t real_time_us) { (void)real_time_us; }

  // Every value, sorted by key (for tools and tests).
  virtual std::map<std::string, StoredValue> Snapshot() const = 0;

  // Goes up at every set and delete, so what a view reads each frame can be
  // kept until the store next changes. A store that does not count them
  // says it changed at every ask.
  virtual uint64_t Changes() const { return ++uncounted_changes_; }

 private:
  mutable uint64_t uncounted_changes_ = 0;
};

// An int a component reads every frame, looked up again only after the
// store changed (a lookup hashes the key: millions of frames in a fast run).
class WatchedInt {
 public:
  int32_t Get(const Store& store, const std::string& key, int32_t def = 0) {
    const uint64_t changes = store.Changes();
    if (&store != store_ || changes != changes_) {
      value_ = store.GetInt(key, def);  // may throw, as the plain read does: then nothing is kept
      store_ = &store;
      changes_ = changes;
    }
    return value_;
  }

 private:
  const Store* store_ = nullptr;
  uint64_t changes_ = 0;
  int32_t value_ = 0;
};

// A save file that cannot be opened, read or written. The message names the
// file. damaged(): the file itself is at fault (not a save, cut short, a value
// of the wrong type), so a backup can stand in for it.
class StoreError : public std::runtime_error {
 public:
  explicit StoreError(const std::string& message, bool damaged = false)
      : std::runtime_error(message), damaged_(damaged) {}
  bool damaged() const { return damaged_; }

 private:
  bool damaged_;
};

// The refusal of a read of `key` as `wanted` while it holds `held`; `where`
// names the store (the save's path).
StoreError WrongTypeError(const std::string& where, const std::string& key, const StoredValue& held,
                          const StoredValue& wanted);

// Adds `delta` to the int counter under `key` (absent: 0), stopping at the
// ends of the 32-bit range instead of wrapping. Returns the stored value.
int32_t AddSaturating(Store& store, const std::string& key, int64_t delta = 1);

}  // namespace clicker
