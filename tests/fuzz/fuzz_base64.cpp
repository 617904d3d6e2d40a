// Base64 of pasted reports: any text decodes or is refused, and what
// decodes encodes back to text that decodes to the same bytes.
#include "payout/base64.h"

#include "fuzz_kit.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const payout::Base64Decoded decoded = payout::Base64Decode(fuzz::Text(data, size));
  if (!decoded.ok()) return 0;
  const std::string again = payout::Base64Encode(decoded.bytes);
  const payout::Base64Decoded twice = payout::Base64Decode(again);
  fuzz::Require(twice.ok() && twice.bytes == decoded.bytes, "encoding what was decoded gives the same bytes");
  return 0;
}
