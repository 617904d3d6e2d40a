/*
 * Turns scene objects into path texts and finds objects by such texts. A lookup splits the path
 * into names, then walks each root depth first, one name per level, with a single Search gathering
 * results over the roots. As siblings may share a name, the walk backtracks and goes on past
 * inactive matches until an active one turns up.
 */
#include "engine/object_path.h"

#include <vector>

#include "engine/engine.h"
#include "engine/game_object.h"
#include "text/texts.h"

namespace clicker {

namespace {

// The parts are views into `path`, so its text must outlive them. Empty parts are kept: "A//B"
// gives "A", "" and "B", and an empty path gives one empty part, so there is always a first name
// to compare.
std::vector<std::string_view> Split(std::string_view path) {
  const std::string& separator = texts::LayoutPathSeparator();
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = path.find(separator, start);
    parts.push_back(path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + separator.size();
  }
}

struct Search {
  const std::vector<std::string_view>& parts;
  GameObject* first = nullptr;   // at the whole path
  GameObject* active = nullptr;  // at the whole path, active
  GameObject* deepest = nullptr;
  size_t deepest_depth = 0;

  // True once an active object at the whole path is found.
  bool Visit(GameObject& object, size_t depth) {
    if (object.destroyRequested() || object.name() != parts[depth]) return false;
    // Strictly deeper only, so among objects at equal depth the first one visited stays.
    if (depth + 1 > deepest_depth) {
      deepest = &object;
      deepest_depth = depth + 1;
    }
    if (depth + 1 == parts.size()) {
      if (first == nullptr) first = &object;
      if (object.activeInHierarchy()) active = &object;
      return active != nullptr;
    }
    for (int i = 0; i < object.ChildCount(); ++i)
      if (Visit(*object.GetChild(i), depth + 1)) return true;
    return false;
  }
};

}  // namespace

std::string ObjectPath(const GameObject& object) {
  std::string path = object.name();
  for (const GameObject* up = object.parent(); up != nullptr; up = up->parent())
    path = up->name() + texts::LayoutPathSeparator() + path;
  return path;
}

PathLookup FindObjectByPath(const Engine& engine, std::string_view path) {
  const std::vector<std::string_view> parts = Split(path);
  Search search{parts};
  for (const auto& root : engine.roots()) {
    if (search.Visit(*root, 0)) return PathLookup{.object = search.active, .deepest = search.active};
  }
  // No root held an active match: the first inactive one serves, otherwise the object is null and
  // `deepest` shows where the path broke off.
  return PathLookup{.object = search.first, .deepest = search.first ? search.first : search.deepest};
}

}  // namespace clicker
