#pragma once
// What the clicker core asks of the payout screen. The screen's component
// implements it; the core finds it in the scene when it needs it, so without
// one nothing happens.
namespace clicker {

class PayoutAvailability {
 public:
  virtual ~PayoutAvailability() = default;
  // Re-evaluates whether the gem buttons may be used (the last enemy fell).
  virtual void CheckButton() = 0;
};

}  // namespace clicker
