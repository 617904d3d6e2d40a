// Compiled by the build's compile checks: an account kind written as its
// name builds only when the protocol has that name.
#include "protocol/routes.h"

clicker::protocol::AccountKind Kind() {
#if defined(MISSPELT_KIND)
  constexpr clicker::protocol::AccountKindName named = "Backend";
#else
  constexpr clicker::protocol::AccountKindName named = "services";
#endif
  return named.kind;
}
