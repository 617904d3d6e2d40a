// The JSON records the game reads from answers: the remote configuration's
// lists (promo codes, country pricing), the IP lookup's answers and the
// account service's. Each reader takes the same text; none may throw.
#include "fuzz_kit.h"
#include "net/json_record.h"
#include "online/app_remote_config.h"
#include "online/init_ip.h"
#include "services/ops_account.h"

using namespace clicker;

namespace {

template <class T>
void Record(std::string_view text) {
  const JsonResult<T> one = ReadJsonRecord<T>(text);
  (void)one;
}

template <class T>
void List(std::string_view text) {
  const JsonResult<std::vector<T>> list = ReadJsonList<T>(text);
  fuzz::Require(list.ok() || list.value.empty(), "a refused list holds nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog quiet;
  const std::string_view text = fuzz::Text(data, size);
  List<RemoteCode>(text);
  List<RemoteCountry>(text);
  Record<UserLocation>(text);
  List<AllCountry>(text);
  Record<OpsCredentials>(text);
  return 0;
}
