#include "ops/request_log.h"

#include <iterator>

#include "base/log.h"
#include "text/texts.h"

namespace clicker::ops {

RequestLog::RequestLog(std::chrono::milliseconds period, std::size_t max_pending)
    : period_(period), max_pending_(max_pending), writer_([this] { Run(); }) {}

RequestLog::~RequestLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  writer_.join();
}

void RequestLog::Add(std::string line) {
  // A few threads may pass the check together; the bound stays a bound.
  if (pending_.load(std::memory_order_relaxed) >= max_pending_) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  pending_.fetch_add(1, std::memory_order_relaxed);
  // A thread keeps the list it was first given (per log, though one log is
  // all a server has).
  thread_local const RequestLog* owner = nullptr;
  thread_local std::size_t mine = 0;
  if (owner != this) {
    owner = this;
    mine = next_queue_.fetch_add(1, std::memory_order_relaxed) % kQueues;
  }
  Queue& queue = queues_[mine];
  std::lock_guard lock(queue.mutex);
  queue.lines.push_back(std::move(line));
}

void RequestLog::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, period_, [this] { return stopping_; });
    lock.unlock();
    WriteQueued();
    lock.lock();
  }
  lock.unlock();
  WriteQueued();
}

void RequestLog::WriteQueued() {
  for (Queue& queue : queues_) {
    std::lock_guard lock(queue.mutex);
    writing_.insert(writing_.end(), std::make_move_iterator(queue.lines.begin()),
                    std::make_move_iterator(queue.lines.end()));
    queue.lines.clear();  // keeps its room for the next period
  }
  pending_.fetch_sub(writing_.size(), std::memory_order_relaxed);
  const std::size_t dropped = dropped_.exchange(0, std::memory_order_relaxed);
  Log::WriteLines(LogLevel::Info, writing_);
  writing_.clear();
  if (dropped > 0) Log::Warning(texts::OpsRequestLinesDropped(static_cast<int64_t>(dropped)));
}

}  // namespace clicker::ops
