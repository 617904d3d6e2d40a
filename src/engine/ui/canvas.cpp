/*
 * Orders an engine's roots for drawing by pairing each with its Canvas's sorting order.
 */
#include "engine/ui/canvas.h"

#include <algorithm>

#include "engine/engine.h"

namespace clicker {

std::vector<GameObject*> RootsInDrawOrder(const Engine& engine) {
  std::vector<std::pair<int, GameObject*>> sorted;
  sorted.reserve(engine.roots().size());
  bool any = false;
  for (const auto& root : engine.roots()) {
    const Canvas* canvas = root->GetComponent<Canvas>();
    // A disabled Canvas counts as none.
    const int order = canvas && canvas->enabled() ? canvas->sortingOrder : 0;
    any = any || order != 0;
    sorted.emplace_back(order, root.get());
  }
  // The sort has to be stable to keep root order within one sorting order; when every order is 0
  // the list is already right.
  if (any)
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<GameObject*> out;
  out.reserve(sorted.size());
  for (const auto& entry : sorted) out.push_back(entry.second);
  return out;
}

}  // namespace clicker
