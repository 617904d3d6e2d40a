// Class-level values that belong to an engine: back to their defaults when
// it ends, whatever the next engine does.
#include "engine/engine_static.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/engine.h"

namespace clicker {
namespace {

struct Holder : Component {
  static inline EngineStatic<Holder*> Instance;
  static inline EngineStatic<std::string> Name;
  static inline EngineStatic<int> Level;
  static inline EngineStatic<bool> On;
  static inline EngineStatic<std::string> Mode{"start"};
};

TEST(EngineStatic, AValueMadeWithAStartGoesBackToItsStart) {
  EXPECT_EQ(Holder::Mode, "start");
  {
    Engine e;
    Holder::Mode = "set";
    EXPECT_EQ(Holder::Mode, "set");
  }
  EXPECT_EQ(Holder::Mode, "start");
}

TEST(EngineStatic, EachEngineOneAfterAnotherStartsFromTheDefaults) {
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    {
      Engine e;
      EXPECT_EQ(Holder::Instance, nullptr);
      EXPECT_EQ(Holder::Name, "");
      EXPECT_EQ(Holder::Level, 0);
      EXPECT_FALSE(Holder::On);
      Holder::Instance = &e.CreateObject("holder").AddComponent<Holder>();
      Holder::Name = "tag";
      Holder::Level = 3;
      Holder::On = true;
      EXPECT_EQ(Holder::Instance->gameObject().name(), "holder");
      EXPECT_EQ(Holder::Name.get().size(), 3u);
      EXPECT_EQ(Holder::Level + 1, 4);
    }  // dropped without a shutdown, as a test or a crash does
    EXPECT_EQ(Holder::Instance, nullptr);
    EXPECT_EQ(Holder::Name, "");
    EXPECT_EQ(Holder::Level, 0);
    EXPECT_FALSE(Holder::On);
  }
}

// With two engines alive, a component pointer belongs to its component's
// engine; a value set again under a later engine is that engine's.
TEST(EngineStatic, AValueGoesWithTheEngineItWasLastSetUnder) {
  auto first = std::make_unique<Engine>();
  Holder& old_holder = first->CreateObject("old").AddComponent<Holder>();
  Holder::Level = 1;  // under the first, the current one
  auto second = std::make_unique<Engine>();
  Holder::Instance = &old_holder;  // the first engine's, though the second is current
  Holder::Level = 2;               // now the second's
  first.reset();
  EXPECT_EQ(Holder::Instance, nullptr);
  EXPECT_EQ(Holder::Level, 2);
  Holder::Instance = &second->CreateObject("new").AddComponent<Holder>();
  second.reset();
  EXPECT_EQ(Holder::Instance, nullptr);
  EXPECT_EQ(Holder::Level, 0);
}

TEST(EngineTeardown, RunsWhenTheEngineEndsLastAddedFirst) {
  std::string order;
  {
    Engine e;
    e.OnTeardown([&] { order += "a"; });
    e.OnTeardown([&] { order += "b"; });
    e.Shutdown();
    EXPECT_EQ(order, "");  // a shutdown ends the game, not the engine
  }
  EXPECT_EQ(order, "ba");
}

}  // namespace
}  // namespace clicker
