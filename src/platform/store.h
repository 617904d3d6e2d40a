#pragma once
// The persistent key-value store ("stored values"): 32-bit ints, single floats
// and UTF-8 strings under text keys. Absent keys read as the caller's default.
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
};

// A save file that cannot be opened or read. The message names the file.
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace clicker
