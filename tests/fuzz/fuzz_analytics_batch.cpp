// POST /analytics bodies: the batch checks before the account's.
#include "fuzz_kit.h"
#include "ops/analytics_intake.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ops::AnalyticsBatchRead read = ops::ReadAnalyticsBatch(fuzz::Text(data, size));
  if (read.batch) {
    // A batch of exactly the cap passes.
    fuzz::Require(read.batch->events.size() <= ops::kMaxAnalyticsEvents, "no batch past the cap");
  } else {
    fuzz::Require(read.status == 400 || read.status == 413, "a refusal is a 400 or a 413");
    // The reverse is not required: a refusal may name no event, and its error text is then left
    // unchecked.
    fuzz::Require(!read.event || !read.error.empty(), "a faulty event comes with the rule it broke");
  }
  return 0;
}
