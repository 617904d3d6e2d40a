// The timed-call queue on its own: owners are plain ids, the test is the clock.
#include "engine/timers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "engine/routine.h"

namespace clicker {
namespace {

struct Ops {
  void Tick() {}
  void Tock() {}
};
const OperationKey kTick = OperationKey::Of(&Ops::Tick);
const OperationKey kTock = OperationKey::Of(&Ops::Tock);

struct Fired {
  uint64_t owner;
  OperationKey key;
  int64_t at_us;
};

class TimerQueueTest : public ::testing::Test {
 protected:
  void Add(uint64_t owner, const OperationKey& key, double first, double period = 0, bool repeat = false) {
    queue.Add(owner, nullptr, key, now + detail::SecondsToUs(first), detail::SecondsToUs(period), repeat);
  }
  void Repeat(uint64_t owner, const OperationKey& key, double first, double period) {
    Add(owner, key, first, period, true);
  }
  // One run of the queue at `now`, as one frame of the engine makes.
  void RunOnce() {
    queue.RunDue(now, [this](const TimedCall& call) {
      if (gone.count(call.owner_id)) return false;
      fired.push_back({call.owner_id, call.key, now});
      if (on_call) on_call(call);
      return true;
    });
  }
  // Frames of frame_seconds, each advancing the clock and running the queue.
  void Advance(double seconds, double frame_seconds) {
    int64_t left = detail::SecondsToUs(seconds);
    const int64_t step = detail::SecondsToUs(frame_seconds);
    while (left > 0) {
      const int64_t dt = std::min(step, left);
      now += dt;
      left -= dt;
      RunOnce();
    }
  }
  size_t Count(const OperationKey& key) const {
    return static_cast<size_t>(std::count_if(fired.begin(), fired.end(), [&](const Fired& f) { return f.key == key; }));
  }

  TimerQueue queue;
  int64_t now = 0;
  std::vector<Fired> fired;
  std::set<uint64_t> gone;  // owners that died
  std::function<void(const TimedCall&)> on_call;
};

TEST_F(TimerQueueTest, RepeatingCallsDoNotDrift) {
  Repeat(1, kTick, 1.0, 1.0);
  // 7 ms frames never land on whole seconds; a drifting timer would slip.
  Advance(100.5, 0.007);
  ASSERT_EQ(fired.size(), 100u);
  for (size_t i = 0; i < fired.size(); ++i) {
    int64_t due = static_cast<int64_t>(i + 1) * 1'000'000;
    EXPECT_GE(fired[i].at_us, due);
    EXPECT_LT(fired[i].at_us, due + 7'000) << i;
  }
}

TEST_F(TimerQueueTest, SeveralRepeatingCallsOfOneOperationAndCancel) {
  Repeat(1, kTick, 1.0, 1.0);
  Repeat(1, kTick, 1.0, 1.0);
  Repeat(1, kTock, 0.5, 1.0);
  Repeat(2, kTick, 1.0, 1.0);  // another owner's call of the same operation
  EXPECT_TRUE(queue.Has(1, kTick));
  Advance(2.0, 0.02);
  EXPECT_EQ(Count(kTick), 6u);  // three timers, two seconds
  EXPECT_EQ(Count(kTock), 2u);

  queue.Cancel(1, &kTick);  // every call of that operation, nothing else
  EXPECT_FALSE(queue.Has(1, kTick));
  EXPECT_TRUE(queue.Has(2, kTick));
  fired.clear();
  Advance(2.0, 0.02);
  EXPECT_EQ(Count(kTick), 2u);
  EXPECT_EQ(Count(kTock), 2u);

  queue.Cancel(1, nullptr);
  fired.clear();
  Advance(2.0, 0.02);
  EXPECT_EQ(Count(kTock), 0u);
  EXPECT_EQ(Count(kTick), 2u);
}

TEST_F(TimerQueueTest, ACallThatCancelsItselfNeverRunsAgain) {
  on_call = [&](const TimedCall& call) { queue.Cancel(call.owner_id, &call.key); };
  Repeat(1, kTick, 0.1, 0.1);
  Advance(1.0, 1.0);  // a long frame: many periods due at once
  Advance(1.0, 0.02);
  EXPECT_EQ(fired.size(), 1u);
}

// Due order, then the order the calls were made; what a call adds waits for
// the next run even when it is due already.
TEST_F(TimerQueueTest, CallsRunInDueOrderAndWhatACallAddsWaitsForTheNextRun) {
  Add(3, kTick, 0.3);
  Add(1, kTick, 0.1);
  Add(2, kTick, 0.3);
  Add(4, kTock, 0.1);
  on_call = [&](const TimedCall& call) {
    if (call.owner_id == 1) Add(5, kTick, 0);
  };
  now = 500'000;
  RunOnce();
  std::vector<uint64_t> order;
  for (const Fired& f : fired) order.push_back(f.owner);
  EXPECT_EQ(order, (std::vector<uint64_t>{1, 4, 3, 2}));
  EXPECT_TRUE(queue.Has(5, kTick));
  RunOnce();
  ASSERT_EQ(fired.size(), 5u);
  EXPECT_EQ(fired.back().owner, 5u);
}

// A frame much longer than the period: the call fires once per run, and the
// runs after it catch up, each due from the last due time, not from the frame.
TEST_F(TimerQueueTest, ARepeatingCallCatchesUpOncePerRun) {
  Repeat(1, kTick, 0.1, 0.1);
  now = 350'000;
  RunOnce();
  RunOnce();
  RunOnce();
  EXPECT_EQ(fired.size(), 3u);
  RunOnce();  // 0.4 s is not due yet at 0.35 s
  EXPECT_EQ(fired.size(), 3u);
  now = 400'000;
  RunOnce();
  EXPECT_EQ(fired.size(), 4u);
}

// While it runs, a repeating call is still to come and a single one is not;
// cancelling another owner's call from inside a call stops it in this run.
TEST_F(TimerQueueTest, TheRunningCallAndCancelsFromInsideACall) {
  std::vector<bool> has_while_running;
  on_call = [&](const TimedCall& call) {
    if (call.owner_id == 1) {
      has_while_running.push_back(queue.Has(1, call.key));
      queue.Cancel(2, nullptr);
    }
  };
  Repeat(1, kTick, 0.1, 1.0);
  Add(1, kTock, 0.1);
  Add(2, kTick, 0.1);
  Advance(0.1, 0.1);
  EXPECT_EQ(has_while_running, (std::vector<bool>{true, false}));
  EXPECT_EQ(fired.size(), 2u);  // owner 2's call was cancelled before its turn
  EXPECT_TRUE(queue.Has(1, kTick));
  EXPECT_FALSE(queue.Has(1, kTock));
}

TEST_F(TimerQueueTest, ACallWhoseOwnerIsGoneIsDroppedForGood) {
  Repeat(1, kTick, 0.1, 0.1);
  Repeat(2, kTick, 0.1, 0.1);
  gone.insert(1);
  Advance(1.0, 0.1);
  EXPECT_EQ(fired.size(), 10u);  // owner 2's only
  EXPECT_FALSE(queue.Has(1, kTick));
  EXPECT_EQ(queue.stored(), 1u);
}

// Calls cancelled far ahead of their due time do not pile up.
TEST_F(TimerQueueTest, CancelledCallsAreSweptAway) {
  for (uint64_t owner = 1; owner <= 1000; ++owner) Add(owner, kTick, 3600);
  for (uint64_t owner = 1; owner <= 990; ++owner) queue.Cancel(owner, nullptr);
  EXPECT_LE(queue.stored(), 64u);
  Advance(3600, 60);
  EXPECT_EQ(fired.size(), 10u);
}

}  // namespace
}  // namespace clicker
