#pragma once
// Find-or-create single instance of a component type T, kept across scene
// loads. Once an instance has been destroyed (at the latest when the game
// shuts down), no instance is handed out any more. Both facts belong to the
// engine: the next engine starts afresh.
#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <typeinfo>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/engine_static.h"
#include "text/texts.h"

namespace clicker {

namespace detail {
inline std::string TypeName(const std::type_info& type) {
  int status = 0;
  std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), std::free);
  return status == 0 && name ? name.get() : type.name();
}
}  // namespace detail

template <class T>
class Singleton : public Component {
 public:
  static T* Instance() {
    if (applicationIsQuitting) {
      Log::Warning(texts::SingletonQuittingStart() + " " + FullName() + texts::SingletonQuittingEnd());
      return nullptr;
    }
    std::lock_guard guard(_lock);
    if (!_instance) {
      Engine* engine = Engine::Current();
      if (!engine) return nullptr;
      _instance = engine->FindObjectOfType<T>();
      size_t live = engine->FindObjectsOfType<T>().size();
      if (live > 1) {
        Log::Error(texts::SingletonMany());
      } else if (!_instance) {
        GameObject& obj = engine->CreateObject(texts::SingletonNamePrefix() + FullName());
        _instance = &obj.AddComponent<T>();
        obj.DontDestroyOnLoad();
        Log::Info(texts::SingletonCreatedStart() + FullName() + texts::SingletonCreatedMiddle() +
                  texts::SingletonObjectText(obj.name(), obj.id()) + texts::SingletonCreatedEnd());
      } else {
        Log::Info(texts::SingletonFound() + _instance->gameObject().name());
      }
    }
    return _instance;
  }

  void OnDestroy() override {
    applicationIsQuitting = true;
    if (_instance.get() == this) _instance = nullptr;
  }

 private:
  static std::string FullName() { return detail::TypeName(typeid(T)); }

  static inline EngineStatic<T*> _instance;
  static inline std::mutex _lock;
  static inline EngineStatic<bool> applicationIsQuitting;
};

}  // namespace clicker
