#pragma once
// The report decoder screen, for operators: a large field to paste encoded
// reports into, the three decoder buttons and a scrolling list of the
// decoded reports. Reached only with `clicker --decoder`; it does not touch
// the save.
#include <string>

#include "engine/engine.h"
#include "scenes/stage_name.h"

namespace clicker {

class PayEnter;

struct DecoderSceneOptions {
  std::string password;                // the report password
  StageName stage = StageName::kNone;  // the screenshot test's --stage, if any
};

struct DecoderSceneRefs {
  PayEnter* decoder = nullptr;
  GameObject* list = nullptr;  // the scroll view's content: one card a report
};

DecoderSceneRefs BuildDecoderScene(Engine& engine, const DecoderSceneOptions& options);

// Registers the decoder scene (index 2, after the start and game scenes).
const DecoderSceneRefs& RegisterDecoderScene(Engine& engine, DecoderSceneOptions options);

}  // namespace clicker
