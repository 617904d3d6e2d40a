// The headless play script, as --script reads it.
#include "app/script.h"
#include "fuzz_kit.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ScriptParse parsed = ParseScript(fuzz::Text(data, size), "fuzz.script");
  // A refused script is a normal outcome and ends here. The checks below bind only accepted
  // scripts, and one with no actions passes them all.
  if (!parsed.ok()) return 0;
  for (const ScriptAction& action : parsed.script.actions) {
    fuzz::Require(action.line >= 1, "every action names its line");
    fuzz::Require(action.wait_us >= 0 && action.times >= 1, "no negative wait, at least one press");
  }
  return 0;
}
