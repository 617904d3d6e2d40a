// Subscriptions to the language-change event, from many threads at once.
#include "localization/change_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "localization/localization_manager.h"

namespace clicker {
namespace {

TEST(ChangeEvent, StartsWithOneHandlerThatDoesNothingAndCannotBeRemoved) {
  ChangeEvent event;
  EXPECT_EQ(event.HandlerCount(), 1u);
  event.Raise();
  EXPECT_FALSE(event.Unsubscribe(0));
  // This event is static and shared by the whole process, so the count of 1 also needs every
  // earlier test here to have left no subscription.
  EXPECT_EQ(LocalizationManager::LocalizationChanged.HandlerCount(), 1u);

  int calls = 0;
  const auto token = event.Subscribe([&] { ++calls; });
  event.Raise();
  EXPECT_TRUE(event.Unsubscribe(token));
  EXPECT_FALSE(event.Unsubscribe(token));
  event.Raise();
  // Of the three raises, only the one between Subscribe and Unsubscribe reaches the handler.
  EXPECT_EQ(calls, 1);
}

// Changes that race each other all land: none is lost to a list written
// over by another thread.
TEST(ChangeEvent, ConcurrentSubscribersAndUnsubscribersAreAllKept) {
  constexpr int kThreads = 8;
  constexpr int kEach = 200;
  ChangeEvent event;
  std::atomic<int> calls{0};
  // Sized before the threads start, and each thread appends only to its own inner list, so the
  // tokens need no lock.
  std::vector<std::vector<ChangeEvent::Token>> tokens(kThreads);
  const auto in_parallel = [](auto work) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) threads.emplace_back(work, t);
    // Joining ends one phase before the next, so the counts are read when no thread is changing
    // the event.
    for (auto& thread : threads) thread.join();
  };

  in_parallel([&](int t) {
    for (int i = 0; i < kEach; ++i) tokens[t].push_back(event.Subscribe([&] { ++calls; }));
  });
  EXPECT_EQ(event.HandlerCount(), 1u + kThreads * kEach);
  event.Raise();
  EXPECT_EQ(calls, kThreads * kEach);

  std::atomic<int> removed{0};
  in_parallel([&](int t) {
    // Even indexes only: 100 of each thread's 200 tokens, 800 of 1600 in all. With the built-in
    // handler, 801 stay.
    for (int i = 0; i < kEach; i += 2) removed += event.Unsubscribe(tokens[t][i]);
  });
  EXPECT_EQ(removed, kThreads * kEach / 2);
  EXPECT_EQ(event.HandlerCount(), 1u + kThreads * kEach / 2);
  // Reset so that the second raise counts only the 800 handlers left.
  calls = 0;
  event.Raise();
  EXPECT_EQ(calls, kThreads * kEach / 2);
}

}  // namespace
}  // namespace clicker
