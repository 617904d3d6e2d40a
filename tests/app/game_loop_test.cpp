// The fast loop: game time on a virtual clock, frames as the real loop's,
// the save written on the wall clock.
#include "app/game_loop.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <optional>
#include <thread>

#include "engine/engine.h"
#include "engine/http.h"
#include "store/memory_store.h"

namespace clicker {
namespace {

// Counts the loop's writes of the save.
class CountingStore : public Store {
 public:
  int32_t GetInt(const std::string& k, int32_t d) const override { return values_.GetInt(k, d); }
  void SetInt(const std::string& k, int32_t v) override { values_.SetInt(k, v); }
  float GetFloat(const std::string& k, float d) const override { return values_.GetFloat(k, d); }
  void SetFloat(const std::string& k, float v) override { values_.SetFloat(k, v); }
  std::string GetString(const std::string& k, const std::string& d) const override { return values_.GetString(k, d); }
  void SetString(const std::string& k, const std::string& v) override { values_.SetString(k, v); }
  bool HasKey(const std::string& k) const override { return values_.HasKey(k); }
  void DeleteKey(const std::string& k) override { values_.DeleteKey(k); }
  void DeleteAll() override { values_.DeleteAll(); }
  void Flush() override { ++flushes; }
  std::map<std::string, StoredValue> Snapshot() const override { return values_.Snapshot(); }

  int flushes = 0;

 private:
  MemoryStore values_;
};

// A wall clock that moves on by `step_us` at every reading, as a busy loop sees it.
class TickingClock : public WallClock {
 public:
  explicit TickingClock(int64_t step_us) : step_us_(step_us) {}
  int64_t MonotonicMicros() const override { return now_ += step_us_; }
  int64_t UtcUnixMicros() const override { return now_; }

 private:
  int64_t step_us_;
  mutable int64_t now_ = 0;
};

class Counter : public Component {
 public:
  void Start() override { started_at_us = engine().gameTimeUs(); }
  void FixedUpdate() override { ++fixed_steps; }
  void Update() override {
    if (++updates == quit_after) engine().Quit();
  }
  int64_t started_at_us = -1;
  int fixed_steps = 0;
  int updates = 0;
  int quit_after = -1;
};

class FastLoopTest : public testing::Test {
 protected:
  FastLoopTest() : clock(1000), engine(EngineServices{.store = &store, .wall_clock = &clock}) {
    counter = &engine.CreateObject("Counter").AddComponent<Counter>();
  }
  CountingStore store;
  TickingClock clock;  // 1 ms of wall time a frame
  Engine engine;
  Counter* counter = nullptr;
};

TEST_F(FastLoopTest, RunsExactlyTheGameTimeAskedInFramesOfTheFrameRate) {
  RunGameLoop(engine, clock, {.seconds = 100, .fast = true, .flush_interval_us = 50'000});
  EXPECT_EQ(engine.gameTimeUs(), 100'000'000);
  EXPECT_EQ(counter->started_at_us, 0) << "the game starts at time 0, as in the real loop";
  EXPECT_EQ(counter->fixed_steps, 5000);
  EXPECT_NEAR(static_cast<double>(engine.frameCount()), 100 * 60, 3);
  // One write per 50 frames of 1 ms: neither every frame nor never.
  EXPECT_NEAR(store.flushes, 6000 / 50, 3);
}

TEST_F(FastLoopTest, SlowFrameRatesDropNoGameTime) {
  engine.SetTargetFrameRate(1);
  RunGameLoop(engine, clock, {.seconds = 10, .fast = true});
  EXPECT_EQ(counter->fixed_steps, 500);
  // Frames as long as the engine takes without dropping time (0.32 s): the
  // start frame, 31 whole ones and a last short one.
  EXPECT_EQ(engine.frameCount(), 1u + 31 + 1);
}

TEST_F(FastLoopTest, WithoutALimitRunsUntilTheGameQuits) {
  counter->quit_after = 100'000;
  RunGameLoop(engine, clock, {.seconds = 0, .fast = true});
  EXPECT_EQ(counter->updates, 100'000);
  EXPECT_GT(engine.time(), 1000);
}

// A script's hook: asked before every frame but the starting one, and it can end the run.
TEST_F(FastLoopTest, AsksBeforeEachFrameAfterTheFirstAndStopsWhenTold) {
  std::vector<uint64_t> asked_at_frame;
  RunGameLoop(engine, clock, {.seconds = 100, .fast = true, .before_frame = [&] {
                                asked_at_frame.push_back(engine.frameCount());
                                return engine.frameCount() < 30;
                              }});
  ASSERT_EQ(asked_at_frame.size(), 30u);
  EXPECT_EQ(asked_at_frame.front(), 1u);
  EXPECT_EQ(engine.frameCount(), 30u);
}

// Asks a loopback server once at start and notes the game time of the answer.
class Asker : public Component {
 public:
  explicit Asker(std::string url) : url_(std::move(url)) {}
  void Start() override { StartRoutine(Ask()); }
  Routine Ask() {
    HttpResponse r = co_await engine().http().Get(url_);
    answered_at_us = engine().gameTimeUs();
    body = r.body;
  }
  std::optional<int64_t> answered_at_us;
  std::string body;

 private:
  std::string url_;
};

TEST_F(FastLoopTest, TheVirtualClockWaitsForRequestsInFlight) {
  httplib::Server server;
  server.Get("/slow", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // hours of fast game time
    res.set_content("late", "text/plain");
    res.set_header("Connection", "close");  // so the server stops without waiting for the client
  });
  int port = server.bind_to_any_port("127.0.0.1");
  std::thread thread([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  auto& asker = engine.CreateObject("Asker").AddComponent<Asker>("http://127.0.0.1:" + std::to_string(port) + "/slow");

  RunGameLoop(engine, clock, {.seconds = 10, .fast = true});
  server.stop();
  thread.join();

  ASSERT_TRUE(asker.answered_at_us.has_value()) << "the run ended before the answer came";
  EXPECT_EQ(*asker.answered_at_us, 0);
  EXPECT_EQ(asker.body, "late");
  EXPECT_EQ(engine.gameTimeUs(), 10'000'000) << "then the run goes on to its end";
  EXPECT_EQ(counter->fixed_steps, 500);
}

}  // namespace
}  // namespace clicker
