/*
 * Passes a component's requests for timed calls, routines and services on to the engine of its
 * object. It names itself as the owner, so the engine can drop them when the component is
 * destroyed.
 */
#include "engine/component.h"

#include "engine/engine.h"
#include "engine/game_object.h"

namespace clicker {

Engine& Component::engine() const { return object_->engine(); }

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Without an object there is no engine to tell, so only the flag changes.
  if (object_) object_->engine().TouchLayout();
}

void Component::TouchLayout() const {
  if (object_) object_->engine().TouchLayout();
}

bool Component::IsActiveAndEnabled() const {
  return object_ && !destroyed_ && enabled_ && object_->activeInHierarchy();
}

void Component::InvokeImpl(OperationThunk thunk, const OperationKey& key, double first, double period, bool repeat) {
  engine().AddTimedCall(*this, thunk, key, first, period, repeat);
}

// CancelInvoke() without an operation arrives here with a null key.
void Component::CancelImpl(const OperationKey* key) { engine().CancelTimedCalls(*this, key); }

bool Component::IsInvokingImpl(const OperationKey& key) const { return engine().HasTimedCall(*this, key); }

void Component::StartRoutine(Routine routine) { engine().StartRoutine(*this, std::move(routine)); }

void Component::StopAllRoutines() { engine().StopRoutines(*this); }

Store& Component::Prefs() const { return engine().store(); }
Analytics& Component::analytics() const { return engine().analytics(); }
Random& Component::random() const { return engine().random(); }

}  // namespace clicker
