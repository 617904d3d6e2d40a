// The payout requests' contract on the SQLite back end (ops.db); the same
// cases run on PostgreSQL in postgres_payouts_test.cpp.
#include "payouts_contract.h"

namespace clicker::ops::testing {
namespace {

class PayoutsOn : public SqlitePayoutsContract {};
CLICKER_PAYOUTS_CONTRACT(PayoutsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PayoutsOn, ::testing::Values(BackEnd::SQLite), BackEndName);

}  // namespace
}  // namespace clicker::ops::testing
