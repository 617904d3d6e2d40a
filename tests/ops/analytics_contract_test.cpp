// The analytics store's contract on the SQLite back end (ops.db); the same
// cases run on PostgreSQL in postgres_analytics_test.cpp.
#include "analytics_contract.h"

namespace clicker::ops::testing {
namespace {

class AnalyticsOn : public SqliteAnalyticsContract {};
CLICKER_ANALYTICS_CONTRACT(AnalyticsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, AnalyticsOn, ::testing::Values(BackEnd::SQLite), BackEndName);

}  // namespace
}  // namespace clicker::ops::testing
