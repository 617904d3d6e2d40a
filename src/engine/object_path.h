#pragma once
// Names a scene object by its path: the names from its root object down,
// joined by '/' ("Canvas/Levels/Content/Level_0/Picture/TapArea"). The
// window's --layout lines and the headless scripts both use it.
#include <string>
#include <string_view>

namespace clicker {

class Engine;
class GameObject;

std::string ObjectPath(const GameObject& object);

struct PathLookup {
  GameObject* object = nullptr;  // the object at the path, or null
  // When not found: the deepest object the path leads to before it breaks
  // off (null when no root has the first name), for the message.
  GameObject* deepest = nullptr;
};

// Among the live scene objects (not copies' templates, nor objects being
// destroyed). Siblings may share a name: the first object at the path that
// is active wins, else the first one there.
PathLookup FindObjectByPath(const Engine& engine, std::string_view path);

}  // namespace clicker
