// The operator's configuration file as clicker-ops checks it when loaded,
// under the country names of the IP lookup; an accepted file's answer is a
// JSON object the games read.
#include <nlohmann/json.hpp>

#include "fuzz_kit.h"
#include "ops/geo.h"
#include "ops/remote_config.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const ops::ConfigCheck check = ops::CheckConfig(fuzz::Text(data, size), ops::GeoIpCountryNames());
  if (!check.document) {
    fuzz::Require(!check.error.empty(), "a refusal says why");
    return 0;
  }
  const nlohmann::json body = nlohmann::json::parse(check.document->body, nullptr, false);
  fuzz::Require(body.is_object(), "the answer is a JSON object");
  fuzz::Require(ops::EtagMatches(check.document->etag, check.document->etag), "the answer's tag matches itself");
  return 0;
}
