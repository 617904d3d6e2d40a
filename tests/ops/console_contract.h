/*
 * Holds one set of test cases for the store behind the operators' console, and the fixtures that
 * run them on a back end. A suite derives from ConsoleContract, whose Open() hands a case its
 * store. The macro at the end writes the cases for that suite as TEST_P, so the suite also needs
 * an INSTANTIATE_TEST_SUITE_P before they run. They cover operators and their sessions, the rule
 * that an enabled admin must remain, the audit log and the config versions. Where a case opens two
 * stores, these share the database and no object.
 */
#pragma once
// What every back end of the console's store keeps to, run once per back
// end: the SQLite cases in the unit tests (console_contract_test.cpp), the
// PostgreSQL ones with a server of their own (postgres_console_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "accounts_contract.h"
#include "ops/console/store.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {

// Each case gets an empty database of its back end; Open() is one more
// store on it, as a second server (or an operator command) would have.
class ConsoleContract : public ::testing::TestWithParam<BackEnd> {
 protected:
  // A case calls this once or twice, and two results must work as independent stores: a session
  // added through one is found through the other, and ending it there ends it here. A store that
  // answered from its own memory without looking at the database again would fail. The database
  // must hold no operators at the first call, because the first one added without a role becomes
  // admin and the second a viewer, and the cases count on both. The caller owns the store and may
  // hold two at once.
  virtual std::unique_ptr<console::ConsoleStore> Open() = 0;

  // Searches what Operators() lists, where a disabled operator stays in and a removed one does
  // not. The cases use it to check the roles given by default and by name: mira, added first
  // without a role, is admin, olek, added second, is viewer, and rhea is the reviewer she was
  // added as. It is static because it needs nothing of the fixture but the store passed in, and
  // protected is enough, since the classes that TEST_P makes derive from the suite.
  static std::string RoleOf(console::ConsoleStore& store, const std::string& name) {
    // The list is asked for again on each call, so a role changed just before is seen. The first
    // match is enough because a name stands for one operator: SetOperator on a name that is
    // already there answers kDone and replaces the hash, where a new name answers kAdded. The
    // order of the list does not matter here, though one case checks that it goes by name.
    for (const console::OperatorInfo& info : store.Operators()) {
      // Given as text, so a failed check prints words such as admin and viewer and not enum
      // numbers. Sessions are checked with Role values instead, and there the role is the
      // operator's present one: after rhea goes from reviewer to viewer, the session she already
      // had is a viewer's at once.
      if (info.name == name) return console::RoleName(info.role);
    }
    // The brackets keep it apart from the names of roles, and returning a text lets a case expect
    // an absence with the same EXPECT_EQ. mira gets this answer after her removal, which succeeds
    // only once olek is an enabled admin again. While olek was disabled the same removal gave
    // kLastAdmin, because a disabled admin does not count as one.
    return "(none)";
  }
};

// GoogleTest builds a new fixture object for each case, and with it a new folder, so nothing one
// case stores reaches the next. The cases need that: they use the same names again and expect
// exact numbers, such as three operators or seven audit entries. Time is no concern of the
// fixture, as the cases pass it in. With an idle limit of 1000 and an absolute one of 5000, a
// session used at 900, 1800 and so on to 4500 is refused at 5001, only 501 after its last use, so
// the absolute limit alone ends it.
class SqliteConsoleContract : public ConsoleContract {
 protected:
  // A second call opens the same file through another ConsoleStore, as a second process on the
  // machine would. The audit case leans on this: entries 0 to 6 go in by turns through two stores,
  // and pages of three must then give 6, 5, 4, then 3, 2, 1, then 0, then an empty page. That
  // works only if the ids run in one order across both stores, because the last id of a page is
  // where the next one starts.
  std::unique_ptr<console::ConsoleStore> Open() override {
    // On the first call the file is not there yet, so the constructor has to make it with its
    // tables, and on the second it has to accept those it finds. What comes back must be exact: a
    // disable time of 3'000'000'000'000 does not fit in 32 bits, and a second disable one
    // millisecond later must not replace it. Session tokens are bytes with a zero inside, so a
    // token read as a C string would end after its first letter, and two that differ in the last
    // byte would look the same.
    return std::make_unique<console::ConsoleStore>(folder_.path() / "ops.db");
  }
  // A member and not a local of Open(), because both stores of a case need the same folder and
  // need it for as long as they are open. The stores are locals of the case's body, so they are
  // destroyed, and their files closed, before the fixture and this folder go.
  TempFolder folder_;
};

// The cases, for a suite `Suite` derived from ConsoleContract.
#define CLICKER_CONSOLE_CONTRACT(Suite)                                                                          \
  TEST_P(Suite, SessionsKeepTheirCsrfAndEndWhenIdleOldOrTheirPasswordChanges) {                                  \
    using console::OperatorChange;                                                                               \
    std::unique_ptr<console::ConsoleStore> store = Open();                                                       \
    EXPECT_EQ(store->SetOperator("mira", "hash", std::nullopt, 5), OperatorChange::kAdded);                      \
    constexpr int64_t kIdle = 1000, kAbsolute = 5000;                                                            \
    /* Token hashes are bytes: a zero and a high byte must survive the trip. */                                  \
    const std::string token_a("a\0\xff", 3), token_b("b\0\xff", 3), token_c("c\0\xff", 3);                       \
    store->AddSession(token_a, "mira", "csrf-a", 0);                                                             \
    for (int64_t t = 900; t < kAbsolute; t += 900) {                                                             \
      ASSERT_TRUE(store->FindSession(token_a, t, kIdle, kAbsolute)) << "used every 900 ms, at " << t;            \
    }                                                                                                            \
    EXPECT_FALSE(store->FindSession(token_a, kAbsolute + 1, kIdle, kAbsolute)) << "past the absolute limit";     \
    store->AddSession(token_b, "mira", "csrf-b", 10'000);                                                        \
    EXPECT_FALSE(store->FindSession(token_b, 10'000 + kIdle + 1, kIdle, kAbsolute)) << "idle";                   \
    store->AddSession(token_c, "mira", "csrf-c", 20'000);                                                        \
    const auto found = store->FindSession(token_c, 20'001, kIdle, kAbsolute);                                    \
    ASSERT_TRUE(found);                                                                                          \
    EXPECT_EQ(found->operator_name, "mira");                                                                     \
    EXPECT_EQ(found->csrf, "csrf-c");                                                                            \
    EXPECT_EQ(found->role, console::Role::kAdmin) << "the first operator";                                       \
    EXPECT_FALSE(store->FindSession(std::string("c\0\xfe", 3), 20'001, kIdle, kAbsolute));                       \
    EXPECT_EQ(store->SetOperator("mira", "another hash"), OperatorChange::kDone);                                \
    EXPECT_FALSE(store->FindSession(token_c, 20'002, kIdle, kAbsolute)) << "a new password ends it";             \
    EXPECT_EQ(store->OperatorHash("mira"), "another hash");                                                      \
  }                                                                                                              \
                                                                                                                 \
  TEST_P(Suite, NoChangeLeavesNoEnabledAdminAndDisablingOrRemovingEndsSessions) {                                \
    using console::OperatorChange;                                                                               \
    using console::Role;                                                                                         \
    std::unique_ptr<console::ConsoleStore> store = Open();                                                       \
    EXPECT_EQ(store->SetOperator("mira", "hash-m", std::nullopt, 1), OperatorChange::kAdded);                    \
    EXPECT_EQ(store->SetOperator("olek", "hash-o", std::nullopt, 2), OperatorChange::kAdded);                    \
    EXPECT_EQ(store->SetOperator("rhea", "hash-r", Role::kReviewer, 3), OperatorChange::kAdded);                 \
    EXPECT_EQ(RoleOf(*store, "mira"), "admin");                                                                  \
    EXPECT_EQ(RoleOf(*store, "olek"), "viewer");                                                                 \
    EXPECT_EQ(RoleOf(*store, "rhea"), "reviewer");                                                               \
    EXPECT_EQ(store->CountOperators(), 3);                                                                       \
    EXPECT_EQ(store->SetRole("mira", Role::kReviewer), OperatorChange::kLastAdmin);                              \
    EXPECT_EQ(store->SetDisabled("mira", true, 10), OperatorChange::kLastAdmin);                                 \
    EXPECT_EQ(store->RemoveOperator("mira"), OperatorChange::kLastAdmin);                                        \
    EXPECT_EQ(store->SetOperator("mira", "new hash", Role::kViewer), OperatorChange::kLastAdmin);                \
    EXPECT_EQ(store->OperatorHash("mira"), "hash-m") << "the refused change did nothing";                        \
    EXPECT_EQ(store->SetRole("nobody", Role::kAdmin), OperatorChange::kUnknown);                                 \
    EXPECT_EQ(store->SetDisabled("nobody", true, 10), OperatorChange::kUnknown);                                 \
    EXPECT_EQ(store->RemoveOperator("nobody"), OperatorChange::kUnknown);                                        \
                                                                                                                 \
    store->AddSession("token-r", "rhea", "csrf-r", 0);                                                           \
    EXPECT_EQ(store->SetRole("rhea", Role::kViewer), OperatorChange::kDone);                                     \
    EXPECT_EQ(store->FindSession("token-r", 2, 1000, 1000)->role, Role::kViewer) << "counts at once";            \
    EXPECT_EQ(store->SetDisabled("rhea", true, 3'000'000'000'000), OperatorChange::kDone);                       \
    EXPECT_EQ(store->SetDisabled("rhea", true, 3'000'000'000'001), OperatorChange::kDone);                       \
    EXPECT_FALSE(store->FindSession("token-r", 4, 1000, 1000));                                                  \
    EXPECT_FALSE(store->OperatorHash("rhea")) << "signs in as no one";                                           \
    for (const console::OperatorInfo& info : store->Operators()) {                                               \
      if (info.name == "rhea") {                                                                                 \
        EXPECT_EQ(info.disabled_ms, 3'000'000'000'000) << "the first disable's time";                            \
      }                                                                                                          \
    }                                                                                                            \
    EXPECT_EQ(store->SetDisabled("rhea", false, 5), OperatorChange::kDone);                                      \
    EXPECT_EQ(store->OperatorHash("rhea"), "hash-r");                                                            \
    EXPECT_FALSE(store->FindSession("token-r", 6, 1000, 1000)) << "ended, not paused";                           \
                                                                                                                 \
    EXPECT_EQ(store->SetRole("olek", Role::kAdmin), OperatorChange::kDone);                                      \
    EXPECT_EQ(store->SetDisabled("olek", true, 7), OperatorChange::kDone);                                       \
    EXPECT_EQ(store->RemoveOperator("mira"), OperatorChange::kLastAdmin) << "a disabled admin is no admin";      \
    EXPECT_EQ(store->SetDisabled("olek", false, 8), OperatorChange::kDone);                                      \
    store->AddSession("token-m", "mira", "csrf-m", 8);                                                           \
    EXPECT_EQ(store->RemoveOperator("mira"), OperatorChange::kDone);                                             \
    EXPECT_FALSE(store->FindSession("token-m", 9, 1000, 1000));                                                  \
    EXPECT_EQ(RoleOf(*store, "mira"), "(none)");                                                                 \
    store->RecordSignIn("olek", 12);                                                                             \
    const std::vector<console::OperatorInfo> operators = store->Operators();                                     \
    ASSERT_EQ(operators.size(), 2u);                                                                             \
    EXPECT_EQ(operators[0].name, "olek") << "by name";                                                           \
    EXPECT_EQ(operators[0].created_ms, 2);                                                                       \
    EXPECT_EQ(operators[0].signed_in_ms, 12);                                                                    \
  }                                                                                                              \
                                                                                                                 \
  /* Two servers on one database: a session made on one works on the other, */                                   \
  /* and an end on either is an end on both. */                                                                  \
  TEST_P(Suite, ASessionMadeThroughOneStoreWorksAndEndsThroughAnother) {                                         \
    std::unique_ptr<console::ConsoleStore> one = Open();                                                         \
    std::unique_ptr<console::ConsoleStore> other = Open();                                                       \
    one->SetOperator("mira", "hash-m");                                                                          \
    one->SetOperator("olek", "hash-o", console::Role::kAdmin);                                                   \
    EXPECT_EQ(other->OperatorHash("olek"), "hash-o");                                                            \
    one->AddSession("token-1", "mira", "csrf-1", 100);                                                           \
    const auto there = other->FindSession("token-1", 200, 1000, 5000);                                           \
    ASSERT_TRUE(there);                                                                                          \
    EXPECT_EQ(there->csrf, "csrf-1");                                                                            \
    other->EndSession(there->id);                                                                                \
    EXPECT_FALSE(one->FindSession("token-1", 300, 1000, 5000)) << "signed out on the other";                     \
    other->AddSession("token-2", "olek", "csrf-2", 100);                                                         \
    ASSERT_TRUE(one->FindSession("token-2", 200, 1000, 5000));                                                   \
    EXPECT_EQ(one->SetDisabled("olek", true, 300), console::OperatorChange::kDone);                              \
    EXPECT_FALSE(other->FindSession("token-2", 400, 1000, 5000)) << "disabled on the other";                     \
    EXPECT_EQ(other->RemoveOperator("mira"), console::OperatorChange::kLastAdmin);                               \
  }                                                                                                              \
                                                                                                                 \
  TEST_P(Suite, TheAuditAndTheConfigVersionsAreNewestFirstAndPageWithoutGaps) {                                  \
    using protocol::ConfigVersionSource;                                                                         \
    std::unique_ptr<console::ConsoleStore> store = Open();                                                       \
    std::unique_ptr<console::ConsoleStore> other = Open();                                                       \
    EXPECT_TRUE(store->AuditPage(0, 10).empty());                                                                \
    EXPECT_FALSE(store->NewestConfigVersion());                                                                  \
    for (int i = 0; i < 7; ++i) (i % 2 ? store : other)->Audit("mira", "act", "detail " + std::to_string(i), i); \
    std::vector<console::AuditEntry> all;                                                                        \
    for (int64_t before = 0;;) {                                                                                 \
      std::vector<console::AuditEntry> page = store->AuditPage(before, 3);                                       \
      if (page.empty()) break;                                                                                   \
      before = page.back().id;                                                                                   \
      for (console::AuditEntry & e : page) all.push_back(std::move(e));                                          \
      ASSERT_LT(all.size(), 10u);                                                                                \
    }                                                                                                            \
    ASSERT_EQ(all.size(), 7u);                                                                                   \
    for (int i = 0; i < 7; ++i) {                                                                                \
      EXPECT_EQ(all[i].detail, "detail " + std::to_string(6 - i));                                               \
      EXPECT_EQ(all[i].at_ms, 6 - i);                                                                            \
      EXPECT_EQ(all[i].operator_name, "mira");                                                                   \
    }                                                                                                            \
                                                                                                                 \
    const std::string body = "{\"a\": \"\xC3\xA9\"}";                                                            \
    const int64_t file = store->AddConfigVersion(ConfigVersionSource::kFile, "", "file body", 10);               \
    const int64_t saved = other->AddConfigVersion(ConfigVersionSource::kConsole, "mira", body, 20);              \
    const int64_t restored = store->AddConfigVersion(ConfigVersionSource::kRestore, "olek", "file body", 30);    \
    EXPECT_LT(file, saved);                                                                                      \
    EXPECT_LT(saved, restored);                                                                                  \
    const auto newest = other->NewestConfigVersion();                                                            \
    ASSERT_TRUE(newest);                                                                                         \
    EXPECT_EQ(newest->id, restored);                                                                             \
    EXPECT_EQ(newest->source, ConfigVersionSource::kRestore);                                                    \
    EXPECT_EQ(newest->saved_by, "olek");                                                                         \
    EXPECT_EQ(other->NewestConfigVersion(ConfigVersionSource::kFile)->id, file);                                 \
    const auto by_id = store->ConfigVersionById(saved);                                                          \
    ASSERT_TRUE(by_id);                                                                                          \
    EXPECT_EQ(by_id->body, body);                                                                                \
    EXPECT_EQ(by_id->saved_ms, 20);                                                                              \
    EXPECT_FALSE(store->ConfigVersionById(restored + 1));                                                        \
    const std::vector<console::ConfigVersion> two = store->ConfigVersions(2);                                    \
    ASSERT_EQ(two.size(), 2u);                                                                                   \
    EXPECT_EQ(two[0].id, restored);                                                                              \
    EXPECT_EQ(two[1].id, saved);                                                                                 \
  }

}  // namespace clicker::ops::testing
