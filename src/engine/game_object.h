#pragma once
// GameObject: a named node of the scene tree with ordered children and components.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/math.h"
#include "engine/component.h"

namespace clicker {

class Engine;

// Layout relative to the parent's rectangle, in reference pixels of a
// 1080x1920 screen, x to the right and y downwards. The anchors are fractions
// of the parent's rectangle; where they meet, the rectangle has `size`, where
// they stretch, `size` is added to the stretched span. `localPosition` moves
// the pivot away from the anchored point.
struct Transform {
  Vec3 localPosition{};
  Vec3 localScale{1, 1, 1};
  Vec2 anchorMin{0.5f, 0.5f};
  Vec2 anchorMax{0.5f, 0.5f};
  Vec2 pivot{0.5f, 0.5f};
  Vec2 size{100, 100};
  bool operator==(const Transform&) const = default;
};

class GameObject {
 public:
  GameObject(const GameObject&) = delete;
  GameObject& operator=(const GameObject&) = delete;
  ~GameObject();

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  uint64_t id() const { return id_; }
  Engine& engine() const { return *engine_; }

  bool activeSelf() const { return active_self_; }
  bool activeInHierarchy() const { return active_in_hierarchy_; }
  void SetActive(bool active);

  // True from Destroy until the object is gone at the end of the frame.
  bool destroyRequested() const { return destroy_requested_; }
  bool isPrefab() const { return is_prefab_; }

  // Children, in order.
  GameObject* parent() const { return parent_; }
  int ChildCount() const { return static_cast<int>(children_.size()); }
  GameObject* GetChild(int index) const;
  int GetSiblingIndex() const;
  void SetAsLastSibling();
  // Moves this object under a new parent (nullptr = scene root), at the end.
  void SetParent(GameObject* parent);
  // Finds a descendant by a path of names ("Panel/Buttons/Plus").
  GameObject* Find(const std::string& path) const;

  // The mutable one tells the engine the layout may have moved.
  Transform& transform();
  const Transform& transform() const { return transform_; }

  // Keep this (root) object when another scene loads.
  void DontDestroyOnLoad();
  bool survivesSceneLoad() const { return survives_scene_load_; }

  template <class T, class... Args>
  T& AddComponent(Args&&... args) {
    auto owned = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *owned;
    AttachComponent(std::move(owned));
    return ref;
  }
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) return t;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
      if (!c->destroyed_)
        if (auto* t = dynamic_cast<T*>(c.get())) out.push_back(t);
    return out;
  }
  // Depth first, this object first.
  template <class T>
  std::vector<T*> GetComponentsInChildren(bool include_inactive = false) const {
    std::vector<T*> out;
    CollectInChildren<T>(out, include_inactive);
    return out;
  }
  template <class T>
  T* GetComponentInChildren(bool include_inactive = false) const {
    auto all = GetComponentsInChildren<T>(include_inactive);
    return all.empty() ? nullptr : all.front();
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  // Counts additions and removals of components, so a cache of what the
  // object carries knows when to look again.
  uint32_t componentsVersion() const { return components_version_; }
  void AddComponentCopy(std::unique_ptr<Component> component) { AttachComponent(std::move(component)); }

 private:
  friend class Engine;
  GameObject(Engine& engine, uint64_t id, std::string name);

  void AttachComponent(std::unique_ptr<Component> component);
  void RefreshActiveInHierarchy(bool parent_active);
  template <class T>
  void CollectInChildren(std::vector<T*>& out, bool include_inactive) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (auto* t : GetComponents<T>()) out.push_back(t);
    for (auto& child : children_) child->CollectInChildren<T>(out, include_inactive);
  }

  Engine* engine_;
  uint64_t id_;
  std::string name_;
  bool active_self_ = true;
  bool active_in_hierarchy_ = true;
  bool destroy_requested_ = false;
  bool survives_scene_load_ = false;
  bool is_prefab_ = false;
  uint32_t components_version_ = 0;
  GameObject* parent_ = nullptr;
  std::vector<std::unique_ptr<GameObject>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  Transform transform_;
};

}  // namespace clicker
