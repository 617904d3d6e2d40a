/*
 * Words the wrong-type error and adds to int counters through the Store interface alone, so both
 * serve whichever store is passed in.
 */
#include "store/store.h"

#include <algorithm>
#include <limits>

#include "text/texts.h"

namespace clicker {

namespace {

const std::string& TypeName(const StoredValue& value) {
  // The case numbers follow the order of the alternatives in StoredValue, so a change there must
  // be matched here.
  switch (value.index()) {
    case 0: return texts::StoreTypeInt();
    case 1: return texts::StoreTypeFloat();
    default: return texts::StoreTypeString();
  }
}

}  // namespace

StoreError WrongTypeError(const std::string& where, const std::string& key, const StoredValue& held,
                          const StoredValue& wanted) {
  return StoreError(texts::StoreWrongType(where, key, TypeName(held), TypeName(wanted)), /*damaged=*/true);
}

int32_t AddSaturating(Store& store, const std::string& key, int64_t delta) {
  delta = std::clamp<int64_t>(delta, -(int64_t{1} << 40), int64_t{1} << 40);  // the sum cannot overflow
  // At 2147483647, a delta of 1 gives 2147483648 in 64 bits, which is clamped back to 2147483647.
  const int64_t sum = std::clamp<int64_t>(int64_t{store.GetInt(key, 0)} + delta, std::numeric_limits<int32_t>::min(),
                                          std::numeric_limits<int32_t>::max());
  store.SetInt(key, static_cast<int32_t>(sum));
  return static_cast<int32_t>(sum);
}

}  // namespace clicker
