/*
 * Lets the templates in async.h reach Engine, which that header only declares.
 */
#include "engine/async.h"

#include "engine/engine.h"
#include "text/texts.h"

namespace clicker::detail {

void WakeWaiting(Engine* engine, uint64_t routine_id) {
  // Id 0 means no routine is waiting.
  if (engine && routine_id) engine->WakeRoutine(routine_id);
}

const std::string& AsyncNotStartedText() { return texts::AsyncNotStarted(); }

void PostToEngine(Engine& engine, std::function<void()> work) { engine.Post(std::move(work)); }

}  // namespace clicker::detail
