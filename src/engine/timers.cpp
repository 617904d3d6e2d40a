/*
 * Keeps timed calls in a heap ordered by due time, then by sequence number, and runs those that
 * have come due. During a run, new and repeating calls gather in added_ and join the heap only
 * afterwards, so a run cannot feed itself endlessly. Cancelling merely marks entries dead; they go
 * when popped, merged or swept.
 */
#include "engine/timers.h"

#include <algorithm>
#include <limits>

namespace clicker {

namespace {
// The standard heap functions keep the greatest element in front, so comparing by "later" puts the
// earliest call there.
bool Later(const TimedCall& a, const TimedCall& b) {
  return a.due_us != b.due_us ? a.due_us > b.due_us : a.seq > b.seq;
}
}  // namespace

void TimerQueue::Add(uint64_t owner_id, OperationThunk thunk, const OperationKey& key, int64_t due_us,
                     int64_t period_us, bool repeat) {
  TimedCall call{due_us, next_seq_++, owner_id, thunk, key, std::max<int64_t>(1, period_us), repeat};
  if (running_queue_)
    added_.push_back(call);
  else
    Push(call);
}

void TimerQueue::Push(const TimedCall& call) {
  heap_.push_back(call);
  std::push_heap(heap_.begin(), heap_.end(), Later);
}

void TimerQueue::Cancel(uint64_t owner_id, const OperationKey* key) {
  auto match = [&](const TimedCall& t) { return t.owner_id == owner_id && (!key || t.key == *key); };
  for (auto& t : heap_)
    if (match(t)) t.dead = true;
  for (auto& t : added_)
    if (match(t)) t.dead = true;
  // The running call has left the heap and is not yet in added_, so it needs its own mark, which
  // keeps a repeating call from being queued again.
  if (running_ && match(*running_)) running_->dead = true;
  if (!running_queue_) SweepIfMostlyDead();
}

bool TimerQueue::Has(uint64_t owner_id, const OperationKey& key) const {
  auto match = [&](const TimedCall& t) { return !t.dead && t.owner_id == owner_id && t.key == key; };
  return std::any_of(heap_.begin(), heap_.end(), match) || std::any_of(added_.begin(), added_.end(), match) ||
         (running_ && running_->repeat && match(*running_));
}

void TimerQueue::RunDue(int64_t now_us, const std::function<bool(const TimedCall&)>& run) {
  if (!AnyDue(now_us)) return;
  running_queue_ = true;
  while (AnyDue(now_us)) {
    std::pop_heap(heap_.begin(), heap_.end(), Later);
    TimedCall call = heap_.back();
    heap_.pop_back();
    if (call.dead) continue;
    running_ = &call;
    const bool ran = run(call);
    running_ = nullptr;
    if (ran && call.repeat && !call.dead) {
      // Counted from the old due time: a call due at 100 with period 50, run at 230, comes back
      // due at 150 and runs again in the next run.
      call.due_us += call.period_us;
      added_.push_back(call);
    }
  }
  running_queue_ = false;
  for (const auto& t : added_)
    if (!t.dead) Push(t);
  added_.clear();
  SweepIfMostlyDead();
}

// Cancelled calls far in the future would otherwise pile up.
void TimerQueue::SweepIfMostlyDead() {
  if (heap_.size() <= 64) return;
  const auto dead = static_cast<size_t>(std::count_if(heap_.begin(), heap_.end(), [](auto& t) { return t.dead; }));
  // Of 100 entries, 50 dead ones stay and 51 are swept.
  if (dead * 2 <= heap_.size()) return;
  std::erase_if(heap_, [](auto& t) { return t.dead; });
  // Erasing from the middle breaks the heap order, so it is rebuilt.
  std::make_heap(heap_.begin(), heap_.end(), Later);
}

int64_t TimerQueue::NextDue() const {
  int64_t due = heap_.empty() ? std::numeric_limits<int64_t>::max() : heap_.front().due_us;
  for (const TimedCall& c : added_) due = std::min(due, c.due_us);
  return due;
}

}  // namespace clicker
