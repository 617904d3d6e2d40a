// The console's query parameters: the query string split and decoded, each
// parameter the pages read, and the numbers they take from it.
#include "fuzz_kit.h"
#include "ops/console/html_kit.h"
#include "ops/http/message.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ops::http::Request req;
  req.method = "GET";
  req.path = "/console/payouts";
  req.query = std::string(fuzz::Text(data, size));
  std::vector<std::pair<std::string, std::string>> fields;
  ops::http::ParseFormFields(req.query, fields);
  for (const char* name : {"status", "q", "before", "after", "from", "days", "saved"}) {
    const std::string value = req.QueryParam(name);
    for (int digits : {3, 9, 18}) {
      const int64_t number = ops::console::NumberOf(value, digits);
      fuzz::Require(number >= 0, "a page number is never negative");
    }
  }
  return 0;
}
