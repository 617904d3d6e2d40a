#pragma once
// The timed-call queue: calls keyed by (owner, operation), due on the game
// clock and run earliest first. Owners are plain ids here; the engine says
// which of them still live when it runs the queue (phase 6 of a frame).
//
// Changing the queue from inside a call is safe: a cancel marks entries dead
// (the running one included) and the sweep comes later; a call added while
// the queue runs waits for the next run, even when it is already due.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/component.h"

namespace clicker {

struct TimedCall {
  int64_t due_us = 0;
  uint64_t seq = 0;  // calls due at the same time run in the order they were made
  uint64_t owner_id = 0;
  OperationThunk thunk = nullptr;
  OperationKey key;
  int64_t period_us = 0;  // repeating calls only, at least 1
  bool repeat = false;
  bool dead = false;
};

class TimerQueue {
 public:
  void Add(uint64_t owner_id, OperationThunk thunk, const OperationKey& key, int64_t due_us, int64_t period_us,
           bool repeat);
  // Every pending call of the owner of that operation (every one of the
  // owner's with a null key), the one running now included.
  void Cancel(uint64_t owner_id, const OperationKey* key);
  // Whether a call of that operation is still to come: a repeating call that
  // is running now counts, a single one does not.
  bool Has(uint64_t owner_id, const OperationKey& key) const;
  bool AnyDue(int64_t now_us) const { return !heap_.empty() && heap_.front().due_us <= now_us; }
  // The earliest due time held (a cancelled call may still count), or
  // INT64_MAX with none: how long a resting frame loop may sleep.
  int64_t NextDue() const;

  // Runs the calls due at now_us, in due order. `run` makes one call and
  // returns false when its owner is gone, which drops the call. A repeating
  // call comes back due one period after its own due time (no drift), and
  // fires at most once per run: a long frame catches up over the next ones.
  void RunDue(int64_t now_us, const std::function<bool(const TimedCall&)>& run);

  // Entries held, cancelled ones not yet swept included.
  size_t stored() const { return heap_.size() + added_.size(); }

 private:
  void Push(const TimedCall& call);
  void SweepIfMostlyDead();

  std::vector<TimedCall> heap_;   // min-heap on (due, seq)
  std::vector<TimedCall> added_;  // made while the queue runs
  uint64_t next_seq_ = 0;
  bool running_queue_ = false;
  TimedCall* running_ = nullptr;
};

}  // namespace clicker
