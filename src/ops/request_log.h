#pragma once
// The request log: one line per request, queued by the request threads and
// written by a thread of its own, so no request waits for another's write.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace clicker::ops {

class RequestLog {
 public:
  // Lines reach the engine log within `period`; past `max_pending` waiting
  // lines (a stalled stderr) new ones are counted and dropped.
  explicit RequestLog(std::chrono::milliseconds period = std::chrono::milliseconds(50),
                      std::size_t max_pending = 100'000);
  // Writes what is still queued.
  ~RequestLog();
  RequestLog(const RequestLog&) = delete;
  RequestLog& operator=(const RequestLog&) = delete;

  void Add(std::string line);

 private:
  // Each thread queues into a list of its own (shared only when there are
  // more threads than lists): with one list for all, the event loops
  // queued a line each behind one another's lock, and slept on it.
  // A period's lines are written list by list, each in its own order.
  struct alignas(64) Queue {
    std::mutex mutex;
    std::vector<std::string> lines;
  };
  static constexpr std::size_t kQueues = 32;

  void Run();
  void WriteQueued();

  const std::chrono::milliseconds period_;
  const std::size_t max_pending_;
  std::array<Queue, kQueues> queues_;
  std::atomic<std::size_t> pending_{0};
  std::atomic<std::size_t> dropped_{0};
  std::atomic<std::size_t> next_queue_{0};
  std::mutex mutex_;  // for stopping_
  std::condition_variable wake_;
  bool stopping_ = false;
  std::vector<std::string> writing_;  // the writer's only
  std::thread writer_;
};

}  // namespace clicker::ops
