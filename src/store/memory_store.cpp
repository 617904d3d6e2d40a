#include "store/memory_store.h"

#include "text/texts.h"

namespace clicker {

namespace {

// Assigns in place so an existing key's storage (a string's buffer) is reused.
template <typename T, typename V>
void Assign(StoredValue& slot, const V& value) {
  if (auto* held = std::get_if<T>(&slot)) {
    *held = value;
  } else {
    slot.emplace<T>(value);
  }
}

}  // namespace

// Refuses a value of another type as SqliteStore does, so tests see the game
// stop where a player's save would.
template <typename T>
T MemoryStore::Read(const std::string& key, const T& def) const {
  auto it = values_.find(key);
  if (it == values_.end()) return def;
  if (const auto* v = std::get_if<T>(&it->second)) return *v;
  throw WrongTypeError(texts::StoreInMemory(), key, it->second, StoredValue(def));
}

int32_t MemoryStore::GetInt(const std::string& key, int32_t def) const { return Read(key, def); }

void MemoryStore::SetInt(const std::string& key, int32_t value) {
  ++changes_;
  Assign<int32_t>(values_[key], value);
}

float MemoryStore::GetFloat(const std::string& key, float def) const { return Read(key, def); }

void MemoryStore::SetFloat(const std::string& key, float value) {
  ++changes_;
  Assign<float>(values_[key], value);
}

std::string MemoryStore::GetString(const std::string& key, const std::string& def) const { return Read(key, def); }

void MemoryStore::SetString(const std::string& key, const std::string& value) {
  ++changes_;
  Assign<std::string>(values_[key], value);
}

bool MemoryStore::HasKey(const std::string& key) const { return values_.contains(key); }

void MemoryStore::DeleteKey(const std::string& key) {
  ++changes_;
  values_.erase(key);
}

void MemoryStore::DeleteAll() {
  ++changes_;
  values_.clear();
}

std::map<std::string, StoredValue> MemoryStore::Snapshot() const { return {values_.begin(), values_.end()}; }

}  // namespace clicker
