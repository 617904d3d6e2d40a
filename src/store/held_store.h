#pragma once
// A store whose writes to durable storage wait until it is released: reads
// and changes go through at once, flushes and write-behind ticks do nothing
// while it holds. The game holds its save until the game scene has read it:
// the start scene's services write first, and a value of the wrong type
// must be refused with the file as it was (see store/store.h).
#include <functional>
#include <utility>

#include "store/store.h"

namespace clicker {

class HeldStore : public Store {
 public:
  // Held until `release_when` says so (asked at each flush and tick) or
  // Release() is called.
  HeldStore(Store& inner, std::function<bool()> release_when) : inner_(inner), release_when_(std::move(release_when)) {}

  int32_t GetInt(const std::string& key, int32_t def = 0) const override { return inner_.GetInt(key, def); }
  void SetInt(const std::string& key, int32_t value) override { inner_.SetInt(key, value); }
  float GetFloat(const std::string& key, float def = 0.0f) const override { return inner_.GetFloat(key, def); }
  void SetFloat(const std::string& key, float value) override { inner_.SetFloat(key, value); }
  std::string GetString(const std::string& key, const std::string& def = {}) const override {
    return inner_.GetString(key, def);
  }
  void SetString(const std::string& key, const std::string& value) override { inner_.SetString(key, value); }
  bool HasKey(const std::string& key) const override { return inner_.HasKey(key); }
  void DeleteKey(const std::string& key) override { inner_.DeleteKey(key); }
  void DeleteAll() override { inner_.DeleteAll(); }

  void Flush() override {
    if (!Held()) inner_.Flush();
  }
  void Tick(int64_t real_time_us) override {
    if (!Held()) inner_.Tick(real_time_us);
  }
  std::map<std::string, StoredValue> Snapshot() const override { return inner_.Snapshot(); }
  uint64_t Changes() const override { return inner_.Changes(); }

  void Release() { held_ = false; }
  bool held() const { return held_; }

 private:
  bool Held() {
    if (held_ && release_when_ && release_when_()) held_ = false;
    return held_;
  }

  Store& inner_;
  std::function<bool()> release_when_;
  bool held_ = true;
};

}  // namespace clicker
