#pragma once
// What every back end of the payout requests keeps to, run once per back
// end: the SQLite cases in the unit tests (payouts_contract_test.cpp), the
// PostgreSQL ones with a server of their own (postgres_payouts_test.cpp).
// The writer answers only once a row is committed, the flags that compare
// requests hold with two servers writing at once, and the console's list,
// search, counts and bulk review give the same answers on both.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "accounts_contract.h"
#include "ops/console/html.h"
#include "ops/console/payout_review.h"
#include "ops/payouts.h"
#include "ops_fixture.h"
#include "protocol/values.h"

namespace clicker::ops::testing {

// Each case gets an empty database of its back end; each Open is one more
// connection to it, as another server would have.
class PayoutsContract : public ::testing::TestWithParam<BackEnd> {
 protected:
  virtual std::unique_ptr<PayoutStore> OpenStore(FlagRules rules) = 0;
  virtual std::unique_ptr<console::PayoutReview> OpenReview() = 0;

  static constexpr int64_t kDay = 86'400'000;
  static constexpr int64_t kStart = int64_t{1'767'000'000'000};

  static StoredPayout Payout(std::string email, std::string system, std::string details, std::string caller,
                             int64_t received_ms) {
    StoredPayout p;
    p.received_ms = received_ms;
    p.caller = std::move(caller);
    p.form = {std::move(email), "R", std::move(system), std::move(details)};
    p.decodable = true;
    return p;
  }

  // Adds every one through `store` without waiting on each; their ids in order.
  static std::vector<int64_t> AddAll(PayoutStore& store, const std::vector<StoredPayout>& payouts) {
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int64_t> ids(payouts.size(), -1);
    std::size_t answered = 0;
    for (std::size_t i = 0; i < payouts.size(); ++i) {
      store.Add(payouts[i], [&, i](int64_t id, const std::string& error) {
        std::lock_guard lock(mutex);
        ids[i] = error.empty() ? id : 0;
        ++answered;
        done.notify_all();
      });
    }
    std::unique_lock lock(mutex);
    done.wait_for(lock, std::chrono::seconds(60), [&] { return answered == payouts.size(); });
    return ids;
  }

  static std::vector<int64_t> Ids(const std::vector<console::ReviewedPayout>& rows) {
    std::vector<int64_t> ids;
    for (const auto& row : rows) ids.push_back(row.payout.id);
    return ids;
  }
};

class SqlitePayoutsContract : public PayoutsContract {
 protected:
  std::unique_ptr<PayoutStore> OpenStore(FlagRules rules) override {
    return std::make_unique<PayoutStore>(file_, rules);
  }
  std::unique_ptr<console::PayoutReview> OpenReview() override {
    if (!tables_) tables_ = OpenStore({});  // the review opens what a store made
    return std::make_unique<console::PayoutReview>(file_);
  }
  TempFolder folder_;
  std::filesystem::path file_ = folder_.path() / "data" / "ops.db";
  std::unique_ptr<PayoutStore> tables_;
};

// Texts with case, letters past ASCII, quotes, backslashes, braces and
// commas (an array literal's syntax), and what would be query syntax.
struct ContractRow {
  const char* email;
  const char* system;
  const char* details;
  const char* caller;
};
inline const ContractRow kContractRows[] = {
    {"Mira.Holt@Example.org", "Bank transfer", "DE89 3704 0044 0532 0130 00", "203.0.113.7"},
    {"\xC3\xA9lodie@exemple.fr", "PayPal", "IBAN FR76 3000 6000", "198.51.100.2"},
    {"eu@example.de", "Bank transfer",
     "\xC3\x89lodie \xC3\x9Cnal, Stra\xC3\x9F"
     "e 5",
     "198.51.100.3"},
    {"quote\"d@example.org", "Bank \"quoted\" transfer", "a*b (c) {x,y} NULL \\back 100% sure_thing", "2001:db8::1"},
    {"AND@or.not", "Crypto", "OR NOT AND\nsecond line", "203.0.113.42"},
    {"\xF0\x9F\x8E\x81gift@example.org", "Gift card", "\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81 code 42", "10.0.0.5"},
};

// What a search finds, by its rule: the text (A-Z in any case) in the
// e-mail, payment system or details, in the caller as it is, or the id.
inline bool Matches(const StoredPayout& p, const std::string& text) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return s;
  };
  const std::string t = lower(text);
  if (!t.empty() && t.size() < 18 && std::all_of(t.begin(), t.end(), ::isdigit) && std::stoll(t) == p.id) return true;
  return lower(p.form.email).find(t) != std::string::npos ||
         lower(p.form.payment_system).find(t) != std::string::npos ||
         lower(p.form.payment_details).find(t) != std::string::npos || p.caller.find(t) != std::string::npos;
}

// The cases, for a suite `Suite` derived from PayoutsContract.
#define CLICKER_PAYOUTS_CONTRACT(Suite)                                                                                \
  TEST_P(Suite, EachRequestIsAnsweredOnlyOnceItsRowIsCommittedAndReadsBackWhole) {                                     \
    std::unique_ptr<PayoutStore> store = OpenStore({});                                                                \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    std::vector<StoredPayout> sent;                                                                                    \
    for (int i = 0; i < 120; ++i) {                                                                                    \
      const ContractRow& row = kContractRows[i % std::size(kContractRows)];                                            \
      StoredPayout p = Payout(row.email, row.system, row.details, row.caller, kStart + i);                             \
      p.form.report = "report \"" + std::to_string(i) + "\" {\\}";                                                     \
      if (i % 2) p.gems = i;                                                                                           \
      if (i % 3) p.amount_usd = "0." + std::to_string(i % 10) + "0";                                                   \
      p.country = i % 4 ? "Germany" : "";                                                                              \
      sent.push_back(std::move(p));                                                                                    \
    }                                                                                                                  \
    /* Another connection sees the row when its answer comes. */                                                       \
    std::mutex mutex;                                                                                                  \
    std::condition_variable done;                                                                                      \
    std::vector<int64_t> ids(sent.size(), -1);                                                                         \
    std::atomic<int> unseen{0};                                                                                        \
    std::size_t answered = 0;                                                                                          \
    std::vector<std::thread> senders;                                                                                  \
    for (int t = 0; t < 8; ++t) {                                                                                      \
      senders.emplace_back([&, t] {                                                                                    \
        for (std::size_t i = t; i < sent.size(); i += 8) {                                                             \
          store->Add(sent[i], [&, i](int64_t id, const std::string& error) {                                           \
            if (!error.empty() || !review->Get(id)) ++unseen;                                                          \
            std::lock_guard lock(mutex);                                                                               \
            ids[i] = id;                                                                                               \
            ++answered;                                                                                                \
            done.notify_all();                                                                                         \
          });                                                                                                          \
        }                                                                                                              \
      });                                                                                                              \
    }                                                                                                                  \
    for (std::thread & t : senders) t.join();                                                                          \
    {                                                                                                                  \
      std::unique_lock lock(mutex);                                                                                    \
      ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(60), [&] { return answered == sent.size(); }));             \
    }                                                                                                                  \
    EXPECT_EQ(unseen, 0);                                                                                              \
    EXPECT_EQ(std::set<int64_t>(ids.begin(), ids.end()).size(), sent.size()) << "an id given twice";                   \
    for (std::size_t i = 0; i < sent.size(); ++i) {                                                                    \
      const std::optional<console::ReviewedPayout> got = review->Get(ids[i]);                                          \
      ASSERT_TRUE(got) << i;                                                                                           \
      EXPECT_EQ(got->payout.received_ms, sent[i].received_ms);                                                         \
      EXPECT_EQ(got->payout.caller, sent[i].caller);                                                                   \
      EXPECT_EQ(got->payout.form.email, sent[i].form.email);                                                           \
      EXPECT_EQ(got->payout.form.report, sent[i].form.report);                                                         \
      EXPECT_EQ(got->payout.form.payment_system, sent[i].form.payment_system);                                         \
      EXPECT_EQ(got->payout.form.payment_details, sent[i].form.payment_details);                                       \
      EXPECT_EQ(got->payout.gems, sent[i].gems);                                                                       \
      EXPECT_EQ(got->payout.amount_usd, sent[i].amount_usd);                                                           \
      EXPECT_EQ(got->payout.country, sent[i].country);                                                                 \
      EXPECT_EQ(got->status, protocol::PayoutStatus::kNew);                                                            \
    }                                                                                                                  \
    /* One sender's requests get ascending ids. */                                                                     \
    const std::vector<int64_t> one = AddAll(*store, {sent[0], sent[1], sent[2]});                                      \
    EXPECT_TRUE(std::is_sorted(one.begin(), one.end()) && one.front() > 0);                                            \
    EXPECT_FALSE(review->Get(one.back() + 1000));                                                                      \
  }                                                                                                                    \
                                                                                                                       \
  TEST_P(Suite, FlagsThatCompareRequestsLandOnEveryRequestConcerned) {                                                 \
    std::unique_ptr<PayoutStore> store = OpenStore(FlagRules{0.25, 2});                                                \
    const int64_t noon = 20'000 * kDay + kDay / 2;                                                                     \
    auto add = [&](const std::string& caller, int64_t at, const std::string& details, uint32_t own = 0) {              \
      StoredPayout p = Payout("mira@example.org", "Bank transfer", details, caller, at);                               \
      p.flags = own;                                                                                                   \
      return store->Add(p);                                                                                            \
    };                                                                                                                 \
    const auto waiver = static_cast<uint32_t>(PayoutFlag::kWaiverCode);                                                \
    const int64_t a1 = add("198.51.100.7", noon, "DE01", waiver);                                                      \
    const int64_t a2 = add("198.51.100.7", noon + 1000, "DE02");                                                       \
    const int64_t next_day = add("198.51.100.7", noon + kDay, "DE03");                                                 \
    const int64_t a3 = add("198.51.100.7", noon + 2000, "DE04");                                                       \
    const int64_t shared = add("203.0.113.9", noon, "DE01");                                                           \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    auto flags_of = [&](int64_t id) { return review->Get(id)->payout.flags; };                                         \
    const auto busy = static_cast<uint32_t>(PayoutFlag::kBusyAddress);                                                 \
    const auto details = static_cast<uint32_t>(PayoutFlag::kSharedDetails);                                            \
    EXPECT_EQ(flags_of(a1), busy | details | waiver);                                                                  \
    EXPECT_EQ(flags_of(a2), busy);                                                                                     \
    EXPECT_EQ(flags_of(a3), busy);                                                                                     \
    EXPECT_EQ(flags_of(next_day), 0u);                                                                                 \
    EXPECT_EQ(flags_of(shared), details);                                                                              \
    console::PayoutFilter filter;                                                                                      \
    filter.flag = PayoutFlag::kSharedDetails;                                                                          \
    const console::PayoutListPage page = review->List(filter, 0, 0, 50);                                               \
    EXPECT_EQ(Ids(page.rows), (std::vector<int64_t>{shared, a1}));                                                     \
    EXPECT_EQ(page.matching, 2);                                                                                       \
    filter.status = protocol::PayoutStatus::kNew;                                                                      \
    EXPECT_EQ(review->List(filter, 0, 0, 50).matching, 2);                                                             \
    filter.text = "203.0.113";                                                                                         \
    EXPECT_EQ(Ids(review->List(filter, 0, 0, 50).rows), std::vector<int64_t>{shared});                                 \
    const std::map<PayoutFlag, int64_t> counts = review->FlagCounts();                                                 \
    EXPECT_EQ(counts.at(PayoutFlag::kBusyAddress), 3);                                                                 \
    EXPECT_EQ(counts.at(PayoutFlag::kSharedDetails), 2);                                                               \
    EXPECT_EQ(counts.at(PayoutFlag::kWaiverCode), 1);                                                                  \
    EXPECT_EQ(counts.at(PayoutFlag::kLowRevenue), 0);                                                                  \
  }                                                                                                                    \
                                                                                                                       \
  TEST_P(Suite, TwoServersWritingAtOnceMissNoComparison) {                                                             \
    /* Each round, two stores add at once: one address past its day's limit */                                         \
    /* between them, and one payment from two addresses. */                                                            \
    std::unique_ptr<PayoutStore> one = OpenStore(FlagRules{0.25, 3});                                                  \
    std::unique_ptr<PayoutStore> other = OpenStore(FlagRules{0.25, 3});                                                \
    std::vector<int64_t> busy_ids, shared_ids;                                                                         \
    for (int round = 0; round < 15; ++round) {                                                                         \
      const int64_t at = kStart + round * kDay;                                                                        \
      const std::string caller = "192.0.2." + std::to_string(round), details = "IBAN " + std::to_string(round);        \
      std::vector<StoredPayout> mine, theirs;                                                                          \
      for (int i = 0; i < 2; ++i) {                                                                                    \
        mine.push_back(Payout("a@example.org", "Bank", "own a" + std::to_string(round * 10 + i), caller, at + i));     \
        theirs.push_back(Payout("b@example.org", "Bank", "own b" + std::to_string(round * 10 + i), caller, at + i));   \
      }                                                                                                                \
      mine.push_back(Payout("a@example.org", "Bank", details, "198.51.100.1", at));                                    \
      theirs.push_back(Payout("b@example.org", "Bank", details, "198.51.100.2", at));                                  \
      std::vector<int64_t> a, b;                                                                                       \
      std::thread t([&] { a = AddAll(*one, mine); });                                                                  \
      b = AddAll(*other, theirs);                                                                                      \
      t.join();                                                                                                        \
      busy_ids.insert(busy_ids.end(), {a[0], a[1], b[0], b[1]});                                                       \
      shared_ids.insert(shared_ids.end(), {a[2], b[2]});                                                               \
    }                                                                                                                  \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    for (int64_t id : busy_ids) EXPECT_TRUE(HasFlag(review->Get(id)->payout.flags, PayoutFlag::kBusyAddress)) << id;   \
    for (int64_t id : shared_ids)                                                                                      \
      EXPECT_TRUE(HasFlag(review->Get(id)->payout.flags, PayoutFlag::kSharedDetails)) << id;                           \
    EXPECT_EQ(review->FlagCounts().at(PayoutFlag::kBusyAddress), 60);                                                  \
    EXPECT_EQ(review->FlagCounts().at(PayoutFlag::kSharedDetails), 30);                                                \
  }                                                                                                                    \
                                                                                                                       \
  TEST_P(Suite, TheListFindsWhatTheSearchRuleFindsAndPagesWithoutGaps) {                                               \
    std::unique_ptr<PayoutStore> store = OpenStore({});                                                                \
    std::vector<StoredPayout> rows;                                                                                    \
    for (int i = 0; i < 137; ++i) {                                                                                    \
      const ContractRow filler{"", "Bank transfer", "DE00 1234", "192.0.2.9"};                                         \
      const ContractRow& row = i < static_cast<int>(std::size(kContractRows)) ? kContractRows[i] : filler;             \
      const std::string email = *row.email ? row.email : "filler" + std::to_string(i) + "@example.org";                \
      rows.push_back(Payout(email, row.system, row.details, row.caller, kStart + i * 3'600'000));                      \
    }                                                                                                                  \
    const std::vector<int64_t> ids = AddAll(*store, rows);                                                             \
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i].id = ids[i];                                                 \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    std::vector<console::ReviewChange> paid;                                                                           \
    for (std::size_t i = 0; i < rows.size(); i += 3) paid.push_back({ids[i], protocol::PayoutStatus::kPaid, "", "T"}); \
    ASSERT_TRUE(review->SetReviews(paid, "mira", 1));                                                                  \
    const std::string queries[] = {"mira",                                                                             \
                                   "MIRA.holt",                                                                        \
                                   "EXAMPLE.ORG",                                                                      \
                                   "\xC3\xA9lodie",                                                                    \
                                   "\xC3\x89LODIE",                                                                    \
                                   "stra\xC3\x9F"                                                                      \
                                   "e",                                                                                \
                                   "\"quoted\"",                                                                       \
                                   "quote\"d",                                                                         \
                                   "{x,y}",                                                                            \
                                   "NULL",                                                                             \
                                   "\\back",                                                                           \
                                   "100%",                                                                             \
                                   "%",                                                                                \
                                   "_thing",                                                                           \
                                   "a*b",                                                                              \
                                   "(c)",                                                                              \
                                   "OR NOT",                                                                           \
                                   "line",                                                                             \
                                   "\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81",                                                 \
                                   "203.0.113",                                                                        \
                                   "2001:DB8",                                                                         \
                                   "::1",                                                                              \
                                   std::to_string(ids[100]),                                                           \
                                   "42",                                                                               \
                                   "7",                                                                                \
                                   "e",                                                                                \
                                   "  ",                                                                               \
                                   "nothing at all",                                                                   \
                                   "\xC3",                                                                             \
                                   "l\xC3"};                                                                           \
    for (const std::string& text : queries) {                                                                          \
      for (const char* status : {"", "paid"}) {                                                                        \
        const console::PayoutFilter filter{protocol::ParsePayoutStatus(status), text, std::nullopt};                   \
        std::vector<int64_t> expected;                                                                                 \
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {                                                       \
          const bool status_ok =                                                                                       \
              !*status || std::any_of(paid.begin(), paid.end(), [&](auto& c) { return c.id == it->id; });              \
          if (status_ok && Matches(*it, text)) expected.push_back(it->id);                                             \
        }                                                                                                              \
        const console::PayoutListPage page = review->List(filter, 0, 0, 500);                                          \
        std::vector<int64_t> exported;                                                                                 \
        review->ForEach(filter, [&](const console::ReviewedPayout& row) { exported.push_back(row.payout.id); });       \
        EXPECT_EQ(Ids(page.rows), expected) << "'" << text << "' status '" << status << "'";                           \
        EXPECT_EQ(exported, expected) << "'" << text << "' status '" << status << "'";                                 \
        EXPECT_EQ(page.matching, static_cast<int64_t>(expected.size())) << text;                                       \
      }                                                                                                                \
    }                                                                                                                  \
    /* Pages of 10 back and forth cover every request once. */                                                         \
    const console::PayoutFilter all;                                                                                   \
    std::vector<int64_t> walked;                                                                                       \
    console::PayoutListPage page = review->List(all, 0, 0, 10);                                                        \
    EXPECT_FALSE(page.has_newer);                                                                                      \
    for (;;) {                                                                                                         \
      for (const auto& row : page.rows) walked.push_back(row.payout.id);                                               \
      if (!page.has_older) break;                                                                                      \
      page = review->List(all, page.rows.back().payout.id, 0, 10);                                                     \
      EXPECT_TRUE(page.has_newer);                                                                                     \
    }                                                                                                                  \
    EXPECT_EQ(walked, std::vector<int64_t>(ids.rbegin(), ids.rend()));                                                 \
    const console::PayoutListPage back = review->List(all, 0, ids[5], 10);                                             \
    EXPECT_EQ(Ids(back.rows),                                                                                          \
              (std::vector<int64_t>(ids.rbegin() + (ids.size() - 16), ids.rbegin() + (ids.size() - 6))));              \
    EXPECT_TRUE(back.has_newer);                                                                                       \
    EXPECT_TRUE(back.has_older);                                                                                       \
  }                                                                                                                    \
                                                                                                                       \
  TEST_P(Suite, ASearchCountsUpToAThousandAndPagesByItsIds) {                                                          \
    std::unique_ptr<PayoutStore> store = OpenStore({});                                                                \
    std::vector<StoredPayout> rows;                                                                                    \
    for (int i = 0; i < 1100; ++i)                                                                                     \
      rows.push_back(                                                                                                  \
          Payout("player" + std::to_string(i) + "@example.org", "Bank transfer", "DE00", "192.0.2.1", kStart + i));    \
    const std::vector<int64_t> ids = AddAll(*store, rows);                                                             \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    const console::PayoutFilter all, search{std::nullopt, "EXAMPLE", std::nullopt},                                    \
        few{std::nullopt, "player10", std::nullopt};                                                                   \
    EXPECT_EQ(review->List(all, 0, 0, 50).matching, 1100);                                                             \
    EXPECT_FALSE(review->List(all, 0, 0, 50).more_matching);                                                           \
    const auto first = review->List(search, 0, 0, 50);                                                                 \
    EXPECT_EQ(first.matching, 1000);                                                                                   \
    EXPECT_TRUE(first.more_matching);                                                                                  \
    ASSERT_EQ(first.rows.size(), 50u);                                                                                 \
    EXPECT_EQ(first.rows.front().payout.id, ids.back());                                                               \
    const auto second = review->List(search, first.rows.back().payout.id, 0, 50);                                      \
    EXPECT_EQ(second.rows.front().payout.id, ids[1049]);                                                               \
    EXPECT_TRUE(second.has_newer);                                                                                     \
    /* player10, player100..109, player1000..1099: 111 rows, newest first. */                                          \
    const auto some = review->List(few, 0, 0, 200);                                                                    \
    EXPECT_EQ(some.matching, 111);                                                                                     \
    EXPECT_FALSE(some.more_matching);                                                                                  \
    EXPECT_EQ(some.rows.back().payout.id, ids[10]);                                                                    \
    EXPECT_FALSE(some.has_older);                                                                                      \
  }                                                                                                                    \
                                                                                                                       \
  TEST_P(Suite, ReviewsMoveTheCountsAndABulkOneIsAllOrNone) {                                                          \
    std::unique_ptr<PayoutStore> store = OpenStore({});                                                                \
    std::vector<StoredPayout> rows;                                                                                    \
    /* One an hour from 09:20 UTC on the first day: 15 that day, then 24 a day. */                                     \
    for (int i = 0; i < 63; ++i)                                                                                       \
      rows.push_back(Payout("p@example.org", "Bank", "DE" + std::to_string(i), "192.0.2.3", kStart + i * 3'600'000));  \
    const std::vector<int64_t> ids = AddAll(*store, rows);                                                             \
    std::unique_ptr<console::PayoutReview> review = OpenReview();                                                      \
    auto matching = [&](const char* status) {                                                                          \
      return review->List({protocol::ParsePayoutStatus(status), "", std::nullopt}, 0, 0, 1).matching;                  \
    };                                                                                                                 \
    using protocol::PayoutStatus;                                                                                      \
    ASSERT_TRUE(review->SetReview(ids[0], PayoutStatus::kRejected, "no", "mira", 5));                                  \
    EXPECT_FALSE(review->SetReview(ids.back() + 1, PayoutStatus::kRejected, "", "mira", 5));                           \
    const std::vector<console::ReviewChange> missing_one = {{ids[1], PayoutStatus::kPaid, "", "TX-1"},                 \
                                                            {ids.back() + 1, PayoutStatus::kPaid, "", "TX-2"},         \
                                                            {ids[2], PayoutStatus::kPaid, "", "TX-3"}};                \
    EXPECT_FALSE(review->SetReviews(missing_one, "rhea", 6));                                                          \
    EXPECT_EQ(review->Get(ids[1])->status, PayoutStatus::kNew) << "a bulk review with a missing request changed one";  \
    EXPECT_EQ(matching("paid"), 0);                                                                                    \
    ASSERT_TRUE(review->SetReviews({{ids[1], PayoutStatus::kPaid, "ok", "TX-1"},                                       \
                                    {ids[2], PayoutStatus::kPaid, "", "TX-3"},                                         \
                                    {ids[0], PayoutStatus::kPaid, "", "TX-0"}},                                        \
                                   "rhea", 7));                                                                        \
    const std::optional<console::ReviewedPayout> paid = review->Get(ids[1]);                                           \
    EXPECT_EQ(paid->status, PayoutStatus::kPaid);                                                                      \
    EXPECT_EQ(paid->note, "ok");                                                                                       \
    EXPECT_EQ(paid->reference, "TX-1");                                                                                \
    EXPECT_EQ(paid->reviewed_by, "rhea");                                                                              \
    EXPECT_EQ(paid->reviewed_ms, 7);                                                                                   \
    EXPECT_EQ(matching(""), 63);                                                                                       \
    EXPECT_EQ(matching("paid"), 3);                                                                                    \
    EXPECT_EQ(matching("new"), 60);                                                                                    \
    EXPECT_EQ(matching("rejected"), 0);                                                                                \
    const int64_t first = kStart / kDay * kDay;                                                                        \
    const std::map<std::string, int64_t> days = review->PerDay(first, first + 3 * kDay);                               \
    ASSERT_EQ(days.size(), 3u);                                                                                        \
    EXPECT_EQ(days.begin()->second, 15);                                                                               \
    EXPECT_EQ(std::next(days.begin())->second, 24);                                                                    \
    EXPECT_EQ(std::prev(days.end())->second, 24);                                                                      \
    EXPECT_EQ(days.begin()->first, console::UtcDay(first));                                                            \
    EXPECT_TRUE(review->PerDay(first - 5 * kDay, first).empty());                                                      \
  }

}  // namespace clicker::ops::testing
