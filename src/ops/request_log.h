#pragma once
// The request log: one line per request, queued by the request threads and
// written by a thread of its own, so no request waits for another's write.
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
  void Run();
  void WriteQueued(std::unique_lock<std::mutex>& lock);

  const std::chrono::milliseconds period_;
  const std::size_t max_pending_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<std::string> pending_;
  std::vector<std::string> writing_;  // the writer's only
  std::size_t dropped_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace clicker::ops
