// Object paths: what --layout prints is what a script can name.
#include "engine/object_path.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include "engine/engine.h"
#include "engine/ui/button.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/input_field.h"
#include "scenes/game_scene.h"
#include "text/texts.h"

namespace clicker {
namespace {

TEST(ObjectPath, FindsTheActiveOneOfSameNamedSiblingsAndSkipsTheDying) {
  Engine engine;
  GameObject& root = engine.CreateObject("Root");
  GameObject& first = engine.CreateObject("Twin", &root);
  GameObject& second = engine.CreateObject("Twin", &root);
  GameObject& leaf = engine.CreateObject("Leaf", &second);
  EXPECT_EQ(ObjectPath(leaf), "Root/Twin/Leaf");
  EXPECT_EQ(FindObjectByPath(engine, "Root/Twin").object, &first);
  // The first Twin has no Leaf, so a search that settled on the first match at each level would
  // fail here; it has to try the other sibling too.
  EXPECT_EQ(FindObjectByPath(engine, "Root/Twin/Leaf").object, &leaf) << "the path goes on under the second";

  first.SetActive(false);
  EXPECT_EQ(FindObjectByPath(engine, "Root/Twin").object, &second);
  second.SetActive(false);
  EXPECT_EQ(FindObjectByPath(engine, "Root/Twin").object, &first) << "none active: the first";

  // Both twins are inactive by now, yet the walk still passes through the second. The deepest
  // field is the last object reached: leaf when only Deeper fails to match, null when even the
  // first name matches nothing.
  PathLookup missing = FindObjectByPath(engine, "Root/Twin/Leaf/Deeper");
  EXPECT_EQ(missing.object, nullptr);
  EXPECT_EQ(missing.deepest, &leaf);
  EXPECT_EQ(FindObjectByPath(engine, "Nowhere/Leaf").deepest, nullptr);
  EXPECT_EQ(FindObjectByPath(engine, "").object, nullptr);

  // No frame follows, so the destroy is still pending and the lookup itself has to leave the
  // object out.
  engine.Destroy(leaf);
  EXPECT_EQ(FindObjectByPath(engine, "Root/Twin/Leaf").object, nullptr) << "asked to go: not there for a script";
}

// Every control of the game scene can be named by its own path: no two
// controls share one.
TEST(ObjectPath, EveryControlOfTheGameSceneIsFoundByItsPath) {
  Engine engine;
  RegisterScenes(engine);
  engine.LoadScene(texts::SceneGame());
  // Start runs in a component's first frame, so what it builds or switches is in place before the
  // walk.
  engine.StepFrames(1, 1.0 / 60);
  std::map<std::string, int> controls;  // path -> how many
  std::function<void(GameObject&)> visit = [&](GameObject& object) {
    // Inactive ones too: a later frame may show them.
    if (object.GetComponent<Button>() || object.GetComponent<InputField>() || object.GetComponent<Dropdown>()) {
      ++controls[ObjectPath(object)];
      // Lookup prefers the active one of same-named siblings, so an inactive control's path may
      // lead to another object; only its count is checked.
      if (object.activeInHierarchy()) {
        EXPECT_EQ(FindObjectByPath(engine, ObjectPath(object)).object, &object);
      }
    }
    for (int i = 0; i < object.ChildCount(); ++i) visit(*object.GetChild(i));
  };
  for (const auto& root : engine.roots()) visit(*root);
  // The keys are distinct paths, so at least 25 are needed; without this an empty walk would pass
  // the loop below.
  EXPECT_GT(controls.size(), 12u * 2);
  for (const auto& [path, count] : controls) EXPECT_EQ(count, 1) << path;
}

}  // namespace
}  // namespace clicker
