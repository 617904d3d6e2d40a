/*
 * Keeps one tree node's active state, sibling order and component list in step with the engine. A
 * node owns its children and components, while the engine owns the roots, so changing parent or
 * reordering roots goes through Reparent. Changes made here that can show on screen raise the
 * engine's layout version.
 */
#include "engine/game_object.h"

#include <algorithm>

#include "engine/engine.h"

namespace clicker {

GameObject::GameObject(Engine& engine, uint64_t id, std::string name)
    : engine_(&engine), id_(id), name_(std::move(name)) {}

GameObject::~GameObject() = default;

Transform& GameObject::transform() {
  // Counted when the reference is handed out, so a later write through a kept reference goes
  // unnoticed.
  engine_->TouchLayout();
  return transform_;
}

void GameObject::SetActive(bool active) {
  if (active_self_ == active) return;
  active_self_ = active;
  engine_->TouchLayout();
  bool was = active_in_hierarchy_;
  // The whole subtree is refreshed before the engine hears of it, once, for this object; under an
  // inactive parent nothing flips and no call follows.
  RefreshActiveInHierarchy(parent_ ? parent_->active_in_hierarchy_ : !is_prefab_);
  if (was != active_in_hierarchy_) engine_->OnActiveChanged(*this);
}

void GameObject::RefreshActiveInHierarchy(bool parent_active) {
  active_in_hierarchy_ = parent_active && active_self_ && !is_prefab_;
  for (auto& child : children_) child->RefreshActiveInHierarchy(active_in_hierarchy_);
}

GameObject* GameObject::GetChild(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int GameObject::GetSiblingIndex() const {
  const auto& list = parent_ ? parent_->children_ : engine_->roots();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return -1;
}

void GameObject::SetAsLastSibling() {
  if (!parent_) return engine_->Reparent(*this, nullptr);
  auto& list = parent_->children_;
  auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
  // Siblings behind it keep their order: moving B in A, B, C gives A, C, B.
  if (it != list.end()) std::rotate(it, it + 1, list.end());
  engine_->TouchLayout();
}

void GameObject::SetParent(GameObject* parent) { engine_->Reparent(*this, parent); }

GameObject* GameObject::Find(const std::string& path) const {
  const GameObject* node = this;
  size_t start = 0;
  while (node && start <= path.size()) {
    size_t slash = path.find('/', start);
    std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    const GameObject* next = nullptr;
    // The first child of that name wins, with no return to a same-named sibling if the rest of the
    // path fails there.
    for (auto& child : node->children_)
      if (child->name_ == part) {
        next = child.get();
        break;
      }
    node = next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return const_cast<GameObject*>(node == this ? nullptr : node);
}

void GameObject::DontDestroyOnLoad() {
  GameObject* root = this;
  while (root->parent_) root = root->parent_;
  root->survives_scene_load_ = true;
}

void GameObject::AttachComponent(std::unique_ptr<Component> component) {
  Component& c = *component;
  // Set before OnComponentAttached, so the engine can reach the object from the component.
  c.object_ = this;
  components_.push_back(std::move(component));
  ++components_version_;
  engine_->TouchLayout();
  engine_->OnComponentAttached(c);
}

}  // namespace clicker
