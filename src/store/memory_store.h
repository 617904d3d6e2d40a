/*
 * Keeps each value in a hash map under its key, as the type it was last set with. The getters
 * share one read: a missing key gives the caller's default, a value of another type throws.
 */
#pragma once
// A Store that lives only in memory: for tests and tools that need a Store
// without a file.
#include <string>
#include <unordered_map>

#include "store/store.h"

namespace clicker {

class MemoryStore final : public Store {
 public:
  int32_t GetInt(const std::string& key, int32_t def = 0) const override;
  void SetInt(const std::string& key, int32_t value) override;
  float GetFloat(const std::string& key, float def = 0.0f) const override;
  void SetFloat(const std::string& key, float value) override;
  std::string GetString(const std::string& key, const std::string& def = {}) const override;
  void SetString(const std::string& key, const std::string& value) override;
  bool HasKey(const std::string& key) const override;
  void DeleteKey(const std::string& key) override;
  void DeleteAll() override;
  void Flush() override {}
  std::map<std::string, StoredValue> Snapshot() const override;
  uint64_t Changes() const override { return changes_; }

 private:
  template <typename T>
  T Read(const std::string& key, const T& def) const;

  std::unordered_map<std::string, StoredValue> values_;
  // Counts calls, not differences: setting an equal value or deleting a missing key adds one too.
  uint64_t changes_ = 0;
};

}  // namespace clicker
