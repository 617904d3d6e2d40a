/*
 * Runs one set of account cases against whichever database a suite supplies. The cases live in a
 * macro because TEST_P ties a test to a named suite: a test file derives its suite from a fixture
 * that overrides Open(), expands the macro on it, then instantiates it with a BackEnd value and
 * BackEndName. Control then goes from a case to Open(), and from there on through the AccountStore
 * alone, so the cases hold no SQL and no connection details. What two stores of one case share is
 * the database behind them, which is how the last case sees an account cross from one to the
 * other.
 */
#pragma once
// What every back end of the accounts keeps to, run once per back end: the
// SQLite cases in the unit tests (accounts_contract_test.cpp), the
// PostgreSQL ones with a server of their own (postgres_accounts_test.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <tuple>

#include "ops/accounts.h"
#include "ops/payouts.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {

// Labels a run; it doesn't choose the database. No case here reads GetParam(): the override of
// Open() decides where the data goes, so the value passed to INSTANTIATE_TEST_SUITE_P has to match
// the suite's fixture by hand. The analytics contract takes the same enum as its parameter.
enum class BackEnd { SQLite, Postgres };
// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the enum's namespace. Without it a failure would show the value in the generic form instead
// of a readable word.
inline void PrintTo(BackEnd b, std::ostream* os) { *os << (b == BackEnd::SQLite ? "SQLite" : "Postgres"); }
// Makes the last part of a test's name, as in
// BackEnd/AccountsOn.DeleteNeedsTheSecretAndTakesOnlyThatAccount/SQLite, which is what a
// --gtest_filter has to match. GoogleTest wants these names non-empty, unique within an
// instantiation and free of spaces and punctuation.
inline std::string BackEndName(const ::testing::TestParamInfo<BackEnd>& info) {
  // Whatever isn't SQLite is named Postgres, here and in PrintTo, so a third back end needs a
  // branch in both; two parameters with one name would be rejected as duplicates.
  return info.param == BackEnd::SQLite ? "SQLite" : "Postgres";
}

// Each case gets an empty database of its back end; Open() is one more
// store on it, as a second server would have.
class AccountsContract : public ::testing::TestWithParam<BackEnd> {
 protected:
  // Pure, so a suite can't run until its fixture names a database. The caller owns the result and
  // uses it at once without a null check, so an override must return a working store or throw. It
  // may be called several times in one case, with the earlier stores still open, and each call
  // must reach the same data.
  virtual std::unique_ptr<AccountStore> Open() = 0;
};

// Adds no cases of its own; a suite such as AccountsOn derives from it and expands the macro.
// GoogleTest constructs a new fixture object for each test, so the members below start afresh and
// no account passes from one case to the next.
class SqliteAccountsContract : public AccountsContract {
 protected:
  // The first call in a case also makes the payout store, and later calls find it and skip that
  // step. It comes before the account store so that the table is in place by the time a case asks
  // for Players(), which expects payout_requests to be 0 for a new account.
  std::unique_ptr<AccountStore> Open() override {
    // The operator's list counts payout requests, so their table is there as in a server.
    if (!payouts_) payouts_ = std::make_unique<PayoutStore>(file_);
    // A separate object per call, not a shared one: an account made through one store and deleted
    // through another then has to travel through the file, not through memory.
    return std::make_unique<AccountStore>(file_);
  }
  // Must stay above file_, whose initializer calls folder_.path(): members are initialized in
  // declaration order. For the same reason it is destroyed last, after payouts_ has let go of the
  // database.
  TempFolder folder_;
  // Only composes the path; neither the data directory nor the database file is created by this
  // line. Both kinds of store get this same path.
  std::filesystem::path file_ = folder_.path() / "data" / "ops.db";
  // Null until the first Open(), which doubles as the mark that the payout store is still to be
  // made. Kept as a member so that it stays open for the whole case, beside the account stores the
  // case holds itself.
  std::unique_ptr<PayoutStore> payouts_;
};

// The cases, for a suite `Suite` derived from AccountsContract.
#define CLICKER_ACCOUNTS_CONTRACT(Suite)                                                                       \
  TEST_P(Suite, AnAccountSignsInWithItsSecretUnderItsKindOnly) {                                               \
    std::unique_ptr<AccountStore> store = Open();                                                              \
    const NewAccount made = store->Create("backend", "Ann \xC3\xA9");                                          \
    store->Create("services", "");                                                                             \
    EXPECT_EQ(made.account.id.size(), 28u);                                                                    \
    const std::optional<Account> in = store->SignIn("backend", made.account.id, made.secret);                  \
    ASSERT_TRUE(in);                                                                                           \
    EXPECT_EQ(in->id, made.account.id);                                                                        \
    EXPECT_EQ(in->display_name, "Ann \xC3\xA9");                                                               \
    const std::tuple<const char*, std::string, std::string> refused[] = {                                      \
        {"wrong secret", made.account.id, made.secret + "x"},                                                  \
        {"empty secret", made.account.id, ""},                                                                 \
        {"unknown id", std::string(28, 'A'), made.secret},                                                     \
    };                                                                                                         \
    for (const auto& [what, id, secret] : refused) EXPECT_FALSE(store->SignIn("backend", id, secret)) << what; \
    EXPECT_FALSE(store->SignIn("services", made.account.id, made.secret)) << "the other kind";                 \
    EXPECT_EQ(store->Count("backend"), 1);                                                                     \
    EXPECT_EQ(store->Count("services"), 1);                                                                    \
    EXPECT_EQ(store->CountAll(), 2);                                                                           \
  }                                                                                                            \
                                                                                                               \
  TEST_P(Suite, DeleteNeedsTheSecretAndTakesOnlyThatAccount) {                                                 \
    std::unique_ptr<AccountStore> store = Open();                                                              \
    const NewAccount gone = store->Create("backend", "");                                                      \
    const NewAccount kept = store->Create("backend", "");                                                      \
    EXPECT_FALSE(store->Delete("backend", gone.account.id, kept.secret));                                      \
    EXPECT_FALSE(store->Delete("services", gone.account.id, gone.secret));                                     \
    EXPECT_TRUE(store->Delete("backend", gone.account.id, gone.secret));                                       \
    EXPECT_FALSE(store->SignIn("backend", gone.account.id, gone.secret));                                      \
    EXPECT_FALSE(store->Delete("backend", gone.account.id, gone.secret)) << "already gone";                    \
    EXPECT_TRUE(store->SignIn("backend", kept.account.id, kept.secret));                                       \
    EXPECT_EQ(store->CountAll(), 1);                                                                           \
  }                                                                                                            \
                                                                                                               \
  TEST_P(Suite, ThePlayersListIsInSignInOrderAndPagesWithoutGapsOrRepeats) {                                   \
    std::unique_ptr<AccountStore> store = Open();                                                              \
    std::set<std::string> ids;                                                                                 \
    NewAccount last;                                                                                           \
    for (int i = 0; i < 7; ++i) {                                                                              \
      last = store->Create(i % 2 ? "backend" : "services", "p" + std::to_string(i));                           \
      ids.insert(last.account.id);                                                                             \
    }                                                                                                          \
    ASSERT_TRUE(store->SignIn("services", last.account.id, last.secret, "203.0.113.7", "Germany"));            \
    std::vector<AccountStore::Player> all;                                                                     \
    for (int64_t offset = 0; offset < 10; offset += 3) {                                                       \
      for (AccountStore::Player & p : store->Players(offset, 3)) all.push_back(std::move(p));                  \
    }                                                                                                          \
    ASSERT_EQ(all.size(), 7u);                                                                                 \
    std::set<std::string> listed;                                                                              \
    for (const AccountStore::Player& p : all) listed.insert(p.id);                                             \
    EXPECT_EQ(listed, ids);                                                                                    \
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end(), [](const auto& a, const auto& b) {                      \
      return std::tie(b.signed_in_at, a.kind, a.id) < std::tie(a.signed_in_at, b.kind, b.id);                  \
    }));                                                                                                       \
    const auto signed_in =                                                                                     \
        std::find_if(all.begin(), all.end(), [&](const auto& p) { return p.id == last.account.id; });          \
    EXPECT_EQ(signed_in->kind, "services");                                                                    \
    EXPECT_EQ(signed_in->display_name, "p6");                                                                  \
    EXPECT_EQ(signed_in->last_address, "203.0.113.7");                                                         \
    EXPECT_EQ(signed_in->country, "Germany");                                                                  \
    EXPECT_GE(signed_in->signed_in_at, signed_in->created_at);                                                 \
    EXPECT_GT(signed_in->created_at, 1'700'000'000);                                                           \
    EXPECT_EQ(signed_in->payout_requests, 0);                                                                  \
  }                                                                                                            \
                                                                                                               \
  TEST_P(Suite, AnAccountMadeThroughOneStoreSignsInThroughAnother) {                                           \
    std::unique_ptr<AccountStore> one = Open();                                                                \
    std::unique_ptr<AccountStore> other = Open();                                                              \
    const NewAccount made = one->Create("backend", "");                                                        \
    EXPECT_TRUE(other->SignIn("backend", made.account.id, made.secret, "198.51.100.2", ""));                   \
    EXPECT_TRUE(other->Delete("backend", made.account.id, made.secret));                                       \
    EXPECT_FALSE(one->SignIn("backend", made.account.id, made.secret));                                        \
  }

}  // namespace clicker::ops::testing
