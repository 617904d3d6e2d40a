// The accounts' contract on the SQLite back end (ops.db); the same cases
// run on PostgreSQL in postgres_accounts_test.cpp.
#include "accounts_contract.h"

namespace clicker::ops::testing {
namespace {

class AccountsOn : public SqliteAccountsContract {};
CLICKER_ACCOUNTS_CONTRACT(AccountsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, AccountsOn, ::testing::Values(BackEnd::SQLite), BackEndName);

}  // namespace
}  // namespace clicker::ops::testing
