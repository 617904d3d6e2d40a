/*
 * Checks how a component type gets its one shared instance: Instance() creates an object on
 * demand, keeps returning it across scene loads, and returns null once it has been destroyed.
 * Instance() takes no engine, so each test constructs one before calling it. Log lines go to a
 * recording sink, where the tests read which outcome was reported. The last test covers a
 * component that sets the frame rate when it starts.
 */
#include "engine/singleton.h"

#include <gtest/gtest.h>

#include "ui/set_fps.h"

namespace clicker {
namespace {

class Opener : public Singleton<Opener> {};

class SingletonTest : public ::testing::Test {
 protected:
  RecordingLogSink log;
  // Declared after log, which it is built from, so it is destroyed first.
  ScopedLogSink scoped{log};
};

TEST_F(SingletonTest, CreatesOneThatSurvivesSceneLoads) {
  Engine e;
  e.RegisterScene("a", 0, [](Engine&) {});
  Opener* first = Opener::Instance();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->gameObject().survivesSceneLoad());
  EXPECT_EQ(first->gameObject().name(), "~clicker::(anonymous namespace)::Opener");
  e.LoadScene("a");
  EXPECT_EQ(Opener::Instance(), first);
  EXPECT_TRUE(log.Contains("created one of"));
}

TEST_F(SingletonTest, TwoInTheSceneLogAnErrorAndHandOutTheFirst) {
  Engine e;
  auto& a = e.CreateObject("a").AddComponent<Opener>();
  e.CreateObject("b").AddComponent<Opener>();
  EXPECT_EQ(Opener::Instance(), &a);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back().level, LogLevel::Error);
}

TEST_F(SingletonTest, NoInstanceAfterOneWasDestroyed) {
  Engine e;
  Opener* one = Opener::Instance();
  e.Destroy(one->gameObject());
  e.StepFrames(1, 0.02);  // the destroy is carried out as the frame starts
  EXPECT_EQ(Opener::Instance(), nullptr);
  EXPECT_EQ(log.Lines().back().level, LogLevel::Warning);
}

// What one engine left behind (an instance, the quitting flag) is not seen
// by the next one.
TEST_F(SingletonTest, ANewEngineHandsOutAnInstanceOfItsOwn) {
  {
    // The block ends the first engine before the second is constructed.
    Engine first;
    Opener* one = Opener::Instance();
    ASSERT_NE(one, nullptr);
    first.Destroy(one->gameObject());
    first.StepFrames(1, 0.02);
    ASSERT_EQ(Opener::Instance(), nullptr);
  }
  Engine second;
  Opener* fresh = Opener::Instance();
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(&fresh->engine(), &second);
  EXPECT_EQ(Opener::Instance(), fresh);
}

TEST(SetFps, SetsTheTargetFrameRateOnStart) {
  Engine e;
  e.CreateObject("fps").AddComponent<Orvanel::Core::SetFps>().fps = 30;
  // Adding the component changes nothing yet; the 30 takes effect in the first frame, so fps can
  // still be set after AddComponent.
  EXPECT_EQ(e.targetFrameRate(), 60);
  e.StepFrames(1, 0.02);
  EXPECT_EQ(e.targetFrameRate(), 30);
}

}  // namespace
}  // namespace clicker
