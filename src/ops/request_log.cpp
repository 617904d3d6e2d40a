#include "ops/request_log.h"

#include "platform/log.h"
#include "platform/texts.h"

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
  std::lock_guard lock(mutex_);
  if (pending_.size() >= max_pending_) {
    ++dropped_;
    return;
  }
  pending_.push_back(std::move(line));
}

void RequestLog::Run() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    wake_.wait_for(lock, period_, [this] { return stopping_; });
    WriteQueued(lock);
  }
  WriteQueued(lock);
}

void RequestLog::WriteQueued(std::unique_lock<std::mutex>& lock) {
  // Two lists taking turns, so neither grows anew each period.
  writing_.swap(pending_);
  const std::size_t dropped = dropped_;
  dropped_ = 0;
  lock.unlock();
  Log::WriteLines(LogLevel::Info, writing_);
  writing_.clear();
  if (dropped > 0) Log::Warning(texts::OpsRequestLinesDropped(static_cast<int64_t>(dropped)));
  lock.lock();
}

}  // namespace clicker::ops
