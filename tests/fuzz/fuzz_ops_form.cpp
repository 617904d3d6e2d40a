// clicker-ops reading a request body into fields: a JSON object of texts or
// a URL-encoded form (the API's ReadFields), and a browser's form (the
// console's ReadForm). The first byte picks the content type.
#include "fuzz_kit.h"
#include "ops/handler_kit.h"

using namespace clicker;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const char* const kTypes[] = {"application/json", "application/x-www-form-urlencoded",
                                       "application/x-www-form-urlencoded; charset=UTF-8", "text/plain", ""};
  ops::http::Request req;
  req.method = "POST";
  req.path = "/accounts/players/create";
  const char* type = kTypes[data[0] % std::size(kTypes)];
  if (*type) req.headers.emplace_back("Content-Type", type);
  req.body = std::string(fuzz::Text(data + 1, size - 1));

  ops::Fields fields;
  const ops::BodyRead api = ops::ReadFields(req, fields);
  if (!api.ok()) fuzz::Require(api.status == 400 || api.status == 415, "a refusal is a 400 or a 415");
  ops::FormFields form;
  const ops::BodyRead console = ops::ReadForm(req, form);
  if (!console.ok()) fuzz::Require(console.status == 400 || console.status == 415, "a refusal is a 400 or a 415");
  return 0;
}
