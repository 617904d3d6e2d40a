/*
 * Runs one set of analytics cases against whichever database a suite supplies, built like the
 * accounts' contract and sharing its BackEnd parameter. A case makes events with the fixture's
 * helpers, sends them in batches through Add() under a player's name, and reads them back through
 * Count() and Daily(). The checks turn on two things: an event id counts once however often or
 * through whichever store it arrives, and the daily sums agree with what was stored. Notes inside
 * the macro must be block comments, since a line comment would swallow the continued lines after
 * it.
 */
#pragma once
// What every back end of the analytics store keeps to, run once per back
// end: the SQLite cases in the unit tests (analytics_contract_test.cpp), the
// PostgreSQL ones with a server of their own (postgres_analytics_test.cpp).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "accounts_contract.h"
#include "ops/analytics_store.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {

// Each case gets an empty database of its back end; Open() is one more
// store on it, as a second server would have.
class AnalyticsContract : public ::testing::TestWithParam<BackEnd> {
 protected:
  // The caller owns the store and decides how long it lives, and the cases lean on that. The daily
  // case closes its first store at the end of a block and opens another, so the sums it checks
  // come from the database and not from memory. The repeated batch keeps two stores open: the
  // first takes 2500 events, the second gets those and one more and must report 1 stored and 2500
  // duplicates, after which both count 2501. An override therefore has to reach the same database
  // on each call within a case, and must not return null.
  virtual std::unique_ptr<AnalyticsStore> Open() = 0;

  // 2026-12-30 00:00:00 UTC, in microseconds.
  static constexpr int64_t kDay = 86'400'000'000;
  // A whole number of days since the Unix epoch, 20817 times 86400 seconds, so it sits exactly on
  // a UTC midnight and the cases can probe the edges of a day by offset. kDec30 - 1 belongs to the
  // 29th, kDec30 + kDay - 1 is the last microsecond of the 30th, and kDec30 + 2 * kDay opens
  // January 1st. Asked for December 28th to January 1st, Daily() must then give five entries, with
  // the 28th and the 31st present as zeros. Moving this constant means changing the date strings
  // in the cases too.
  static constexpr int64_t kDec30 = 1'798'588'800'000'000;

  // The time is in microseconds since the Unix epoch, and the parameters are JSON text passed on
  // unchecked. The default value of 1 lets a case count events by their sum: six stored TimePlayed
  // events give 6 play seconds. Taps and play time add up the values, not the rows, so one tap
  // event with value 4 makes 4 taps. On the 30th the play time is 1 + 1 + 1 + 2.5 = 5.5, reported
  // as 6. Coins and BannerLoadCount events are sent along to show that other names leave these
  // figures alone.
  static AnalyticsEvent Event(std::string id, int64_t t, std::string name, std::string params = R"({"value":1})") {
    return AnalyticsEvent{std::move(id), t, std::move(name), std::move(params)};
  }
  // The doubled braces are fmt's escape for literal ones, so a revenue of 0.25 gives
  // {"currency":"USD","value":0.25}. The day's impressions count these events while its revenue
  // adds their values: 0.25 and 0.5 on the 30th make 2 impressions and 0.75. Those amounts are
  // exact in binary, so the case can compare them closely; 2501 impressions of 0.001 are not, and
  // their sum is checked against 2.501 with a tolerance of 1e-9. Plain fmt formatting writes a
  // double with enough digits to read back the same value.
  static AnalyticsEvent Impression(std::string id, int64_t t, double revenue) {
    return Event(std::move(id), t, "ad_impression", fmt::format(R"({{"currency":"USD","value":{}}})", revenue));
  }
  // The game's kind of id: 32 hex digits.
  static std::string GameId(int n) { return fmt::format("{:032x}", 0x5eed0000u + static_cast<unsigned>(n)); }
};

// Puts the cases on a database file that belongs to one fixture object, and so to one test. The
// hardest use of it is the racing case, where two threads each write through a store of their own
// to this one file. Both send the same 6 * 8 * 20 = 960 ids, so whichever store gets an id first
// must count it and the other must not: the two stored totals have to add up to 960, with 480 taps
// on each of the two days and all 6 players on both.
class SqliteAnalyticsContract : public AnalyticsContract {
 protected:
  // Returns a new store on the same file at each call and keeps no hold on it, so a case can close
  // one and open the next, or have two at once. Unlike the accounts' fixture it needs no second
  // kind of store beside it. The racing case makes both of its stores before it starts a thread,
  // so this method is not called concurrently.
  std::unique_ptr<AnalyticsStore> Open() override { return std::make_unique<AnalyticsStore>(file_); }
  // Declared before file_ because that member's initializer reads its path, and members are
  // initialized in declaration order. The stores are locals of the test body, so they are closed
  // before the fixture, and this folder with it, is destroyed.
  TempFolder folder_;
  // Fixed once per fixture object, which is what makes repeated Open() calls in a case meet in one
  // database. The line composes a path and touches no disk; the data directory and the file aren't
  // created here.
  std::filesystem::path file_ = folder_.path() / "data" / "ops.db";
};

// The cases, for a suite `Suite` derived from AnalyticsContract.
#define CLICKER_ANALYTICS_CONTRACT(Suite)                                                                             \
  TEST_P(Suite, AnIdIsStoredOnceWhateverItsFormAndRepeatsCountAsDuplicates) {                                         \
    std::unique_ptr<AnalyticsStore> store = Open();                                                                   \
    /* The game's hex ids, other ids, and a text id of 16 characters beside them. */                                  \
    const std::vector<AnalyticsEvent> batch = {                                                                       \
        Event(GameId(1), kDec30, "TimePlayed"), Event(GameId(2), kDec30, "TimePlayed"),                               \
        Event("e1", kDec30, "TimePlayed"), Event("ABCDEF0123456789ABCDEF0123456789", kDec30, "TimePlayed"),           \
        Event("sixteen-chars-id", kDec30, "TimePlayed")};                                                             \
    const AnalyticsStore::Added first = store->Add("A", batch);                                                       \
    EXPECT_EQ(first.stored, 5);                                                                                       \
    EXPECT_EQ(first.duplicates, 0);                                                                                   \
    std::vector<AnalyticsEvent> again = batch;                                                                        \
    again.push_back(Event(GameId(3), kDec30, "TimePlayed"));                                                          \
    again.push_back(Event(GameId(3), kDec30, "TimePlayed"));                                                          \
    const AnalyticsStore::Added second = store->Add("A", again);                                                      \
    EXPECT_EQ(second.stored, 1);                                                                                      \
    EXPECT_EQ(second.duplicates, 6);                                                                                  \
    EXPECT_EQ(store->Count(), 6);                                                                                     \
    const std::vector<AnalyticsDay> day = store->Daily("2026-12-30", "2026-12-30");                                   \
    ASSERT_EQ(day.size(), 1u);                                                                                        \
    EXPECT_EQ(day[0].play_seconds, 6);                                                                                \
    EXPECT_EQ(day[0].players, 1);                                                                                     \
  }                                                                                                                   \
                                                                                                                      \
  TEST_P(Suite, DailySumsEachUtcDayCountsAPlayerOnceADayAndGivesEmptyDaysAsZeros) {                                   \
    {                                                                                                                 \
      std::unique_ptr<AnalyticsStore> store = Open();                                                                 \
      store->Add("A",                                                                                                 \
                 {Event("a1", kDec30 - 1, "TimePlayed"), /* the last microsecond of the 29th */                       \
                  Event("a2", kDec30, "TimePlayed"), Event("a3", kDec30 + 5, "TimePlayed"),                           \
                  Event("a4", kDec30 + 7, "gold_level_panel_taps"), Event("a5", kDec30 + 8, "gold_level_panel_taps"), \
                  Impression("a6", kDec30 + 9, 0.25), Event("a7", kDec30 + 10, "Coins", R"({"value":123456})"),       \
                  Event("a8", kDec30 + 11, "BannerLoadCount")});                                                      \
      store->Add("B", {Impression("b1", kDec30 + kDay - 1, 0.5), Event("b2", kDec30 + 3, "TimePlayed"),               \
                       Event("b3", kDec30 + 2 * kDay, "gold_level_panel_taps", R"({"value":4})")});                   \
      /* A's second batch that day: A still counts once. */                                                           \
      store->Add("A", {Event("a9", kDec30 + 20, "TimePlayed", R"({"value":2.5})")});                                  \
    }                                                                                                                 \
    std::unique_ptr<AnalyticsStore> store = Open(); /* read back */                                                   \
    const std::vector<AnalyticsDay> days = store->Daily("2026-12-28", "2027-01-01");                                  \
    ASSERT_EQ(days.size(), 5u);                                                                                       \
    EXPECT_EQ(days[0].day, "2026-12-28");                                                                             \
    EXPECT_EQ(days[4].day, "2027-01-01");                                                                             \
    auto expect = [](const AnalyticsDay& d, int64_t players, int64_t taps, int64_t impressions, double revenue,       \
                     int64_t seconds) {                                                                               \
      EXPECT_EQ(d.players, players) << d.day;                                                                         \
      EXPECT_EQ(d.taps, taps) << d.day;                                                                               \
      EXPECT_EQ(d.ad_impressions, impressions) << d.day;                                                              \
      EXPECT_DOUBLE_EQ(d.ad_revenue, revenue) << d.day;                                                               \
      EXPECT_EQ(d.play_seconds, seconds) << d.day;                                                                    \
    };                                                                                                                \
    expect(days[0], 0, 0, 0, 0, 0);                                                                                   \
    expect(days[1], 1, 0, 0, 0, 1);                                                                                   \
    expect(days[2], 2, 2, 2, 0.75, 6); /* 1 + 1 + 1 + 2.5, rounded */                                                 \
    expect(days[3], 0, 0, 0, 0, 0);                                                                                   \
    expect(days[4], 1, 4, 0, 0, 0);                                                                                   \
    EXPECT_TRUE(store->Daily("2027-01-02", "2027-01-01").empty());                                                    \
    EXPECT_THROW(store->Daily("2026-02-30", "2026-03-01"), std::invalid_argument);                                    \
  }                                                                                                                   \
                                                                                                                      \
  TEST_P(Suite, ABatchSentAgainThroughAnotherStoreCountsOnce) {                                                       \
    std::unique_ptr<AnalyticsStore> one = Open();                                                                     \
    std::unique_ptr<AnalyticsStore> other = Open();                                                                   \
    /* Longer than one statement's worth of rows on PostgreSQL. */                                                    \
    std::vector<AnalyticsEvent> batch;                                                                                \
    for (int i = 0; i < 2500; ++i) batch.push_back(Impression(GameId(i), kDec30 + i, 0.001));                         \
    EXPECT_EQ(one->Add("P", batch).stored, 2500);                                                                     \
    batch.push_back(Impression(GameId(9999), kDec30, 0.001));                                                         \
    const AnalyticsStore::Added again = other->Add("P", batch);                                                       \
    EXPECT_EQ(again.stored, 1);                                                                                       \
    EXPECT_EQ(again.duplicates, 2500);                                                                                \
    for (AnalyticsStore * store : {one.get(), other.get()}) {                                                         \
      EXPECT_EQ(store->Count(), 2501);                                                                                \
      const AnalyticsDay day = store->Daily("2026-12-30", "2026-12-30").at(0);                                        \
      EXPECT_EQ(day.players, 1);                                                                                      \
      EXPECT_EQ(day.ad_impressions, 2501);                                                                            \
      EXPECT_NEAR(day.ad_revenue, 2.501, 1e-9);                                                                       \
    }                                                                                                                 \
  }                                                                                                                   \
                                                                                                                      \
  TEST_P(Suite, TheSameBatchesRacingThroughTwoStoresAreKeptOnceAndSummedOnce) {                                       \
    /* Each player's batches go to both stores at once, as a retry that lands */                                      \
    /* on the other server while the first is still storing. */                                                       \
    constexpr int kPlayers = 6, kBatches = 8, kPerBatch = 20;                                                         \
    std::unique_ptr<AnalyticsStore> stores[] = {Open(), Open()};                                                      \
    int64_t stored[2] = {0, 0};                                                                                       \
    {                                                                                                                 \
      std::vector<std::thread> senders;                                                                               \
      for (int s = 0; s < 2; ++s) {                                                                                   \
        senders.emplace_back([&, s] {                                                                                 \
          for (int b = 0; b < kBatches; ++b) {                                                                        \
            for (int p = 0; p < kPlayers; ++p) {                                                                      \
              std::vector<AnalyticsEvent> batch;                                                                      \
              for (int e = 0; e < kPerBatch; ++e) {                                                                   \
                const int n = (p * kBatches + b) * kPerBatch + e;                                                     \
                batch.push_back(Event(GameId(n), kDec30 + (n % 2) * kDay, "gold_level_panel_taps"));                  \
              }                                                                                                       \
              stored[s] += stores[s]->Add("p" + std::to_string(p), batch).stored;                                     \
            }                                                                                                         \
          }                                                                                                           \
        });                                                                                                           \
      }                                                                                                               \
      for (std::thread & t : senders) t.join();                                                                       \
    }                                                                                                                 \
    constexpr int64_t kAll = int64_t{kPlayers} * kBatches * kPerBatch;                                                \
    EXPECT_EQ(stored[0] + stored[1], kAll);                                                                           \
    EXPECT_EQ(stores[0]->Count(), kAll);                                                                              \
    const std::vector<AnalyticsDay> days = stores[1]->Daily("2026-12-30", "2026-12-31");                              \
    ASSERT_EQ(days.size(), 2u);                                                                                       \
    for (const AnalyticsDay& day : days) {                                                                            \
      EXPECT_EQ(day.taps, kAll / 2) << day.day;                                                                       \
      EXPECT_EQ(day.players, kPlayers) << day.day;                                                                    \
    }                                                                                                                 \
  }

}  // namespace clicker::ops::testing
