// The console's search over payout requests: the trigram index finds what
// reading every row found (the same query, kept here as the reference),
// whatever the text holds; counts and per-day sums kept by the store match
// the rows; and a database of an older server gets them filled.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/console/payout_review.h"
#include "ops/database.h"
#include "ops/payouts.h"
#include "ops_fixture.h"
#include "protocol/values.h"

namespace clicker::ops::testing {
namespace {

using console::PayoutFilter;
using console::PayoutReview;

// The list's filter from the status as the console's address spells it ("" for all).
PayoutFilter Filter(std::string_view status, std::string text) {
  // An empty status leaves the status open, and the last member stays unset so that no flag
  // narrows the list.
  return {protocol::ParsePayoutStatus(status), std::move(text), std::nullopt};
}

// The four columns a search reads. The pointers are borrowed, so the strings behind them must
// outlive the Row.
struct Row {
  const char* email;
  const char* system;
  const char* details;
  const char* caller;
};

// Texts with case, letters past ASCII, quotes, and what would be FTS5 query
// syntax if it were not taken as plain text.
const Row kRows[] = {
    {"Mira.Holt@Example.org", "Bank transfer", "DE89 3704 0044 0532 0130 00", "203.0.113.7"},
    {"élodie@exemple.fr", "PayPal", "IBAN FR76 3000 6000", "198.51.100.2"},
    {"eu@example.de", "Bank transfer", "Élodie Ünal, Straße 5", "198.51.100.3"},
    {"quote\"d@example.org", "Bank \"quoted\" transfer", "a*b (c) NEAR(x y) ^start col:val -minus +plus",
     "2001:db8::1"},
    {"AND@or.not", "Crypto", "OR NOT AND", "203.0.113.42"},
    {"\xF0\x9F\x8E\x81gift@example.org", "Gift card", "\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81 code 42",
     "10.0.0.5"},
    {"x@y.z", "Wire", "100% sure_thing 'single' \\back", "203.0.113.100"},
};

// The search as it was before the index: every row read.
std::vector<int64_t> Reference(Database& db, const PayoutFilter& filter) {
  // Only A-Z are folded, which is what SQLite's built-in lower() does to the columns; "É" stays as
  // it is on both sides.
  std::string lower = filter.text;
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  int64_t id = 0;
  // A text of digits also names an id: "107" finds request 107 and, through the address filler107,
  // request 108. Fewer than 18 digits always fit std::stoll. Otherwise id stays 0, which no row
  // here has, as ids start at 1.
  if (!lower.empty() && lower.size() < 18 && std::all_of(lower.begin(), lower.end(), ::isdigit)) id = std::stoll(lower);
  // instr() looks for plain text, so % and _ are ordinary characters, unlike in LIKE. The caller
  // is compared without lower(): "2001:DB8" is folded to the lower case in which the address is
  // stored.
  Statement rows(db,
                 "SELECT id FROM payouts WHERE (?1 = '' OR status = ?1) AND (?2 = '' OR id = ?3"
                 " OR instr(lower(email), ?2) > 0 OR instr(lower(payment_system), ?2) > 0"
                 " OR instr(lower(payment_details), ?2) > 0 OR instr(caller, ?2) > 0) ORDER BY id DESC");
  // An empty text in ?1 or ?2 switches that condition off.
  rows.Bind(1, filter.status ? std::string(protocol::ToString(*filter.status)) : std::string())
      .Bind(2, lower)
      .Bind(3, id);
  std::vector<int64_t> ids;
  while (rows.Step()) ids.push_back(rows.Int(0));
  return ids;
}

// Writes with plain SQL rather than through PayoutStore::Add, so index and counts must follow
// changes to the table itself. In an empty table the ids run 1, 2, 3 in the order of the calls.
void Insert(Database& db, int64_t received_ms, const Row& row, const char* status = "new") {
  Statement insert(db,
                   "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
                   " decodable, status) VALUES (?1, ?2, ?3, 'R', ?4, ?5, 1, ?6)");
  insert.Bind(1, received_ms).Bind(2, row.caller).Bind(3, row.email).Bind(4, row.system).Bind(5, row.details);
  insert.Bind(6, status).Run();
}

class PayoutSearchTest : public ::testing::Test {
 protected:
  fs::path database() const { return OpsDatabaseFile(folder_.path()); }

  // The rows above, then 130 more (so ids reach three digits), every third paid.
  void Fill() {
    { PayoutStore tables(database()); }
    // The store in the block above has made the tables and is closed again; without it the inserts
    // would find no table.
    Database db = Database::OpenForWriting(database());
    // One transaction for all rows saves a commit for each.
    db.Transaction([&] {
      for (int i = 0; i < 137; ++i) {
        const std::string email = "filler" + std::to_string(i) + "@example.org";
        // Points into `email`, which lives until the end of this round and so outlasts the insert.
        const Row filler{email.c_str(), "Bank transfer", "DE00 1234", "192.0.2.9"};
        // Row i gets id i + 1 and comes i hours after the first. Paid are i = 0, 3, ... 135, which
        // makes 46 rows, ids 1, 4 and 7 of the special ones among them.
        Insert(db, int64_t{1'767'000'000'000} + i * 3'600'000, i < 7 ? kRows[i] : filler, i % 3 ? "new" : "paid");
      }
    });
  }

  TempFolder folder_;
};

// Three ways to the same rows are compared: the paged list, the walk over all matches, and the
// reference query. Ids are compared in order, so newest first is tested too.
TEST_F(PayoutSearchTest, FindsWhatReadingEveryRowFoundForAnyText) {
  Fill();
  PayoutReview review(database());
  Database db = Database::OpenForWriting(database());
  // A trigram index can only answer for three characters or more, so "42", "or" and "%" need
  // another way. Length has to be counted in characters, not bytes, as the gift signs show.
  const char* queries[] = {
      // Case: A-Z folds, other letters do not.
      "mira",
      "MIRA.holt",
      "EXAMPLE.ORG",
      "élodie",
      "ÉLODIE",
      "Élodie",
      "ünal",
      "Ünal",
      "STRAßE",
      "straße",
      // Quotes and FTS5 syntax, all plain text.
      "\"quoted\"",
      "quote\"d",
      "\"\"\"",
      "a*b",
      "*",
      "(c)",
      "NEAR(x y)",
      "^start",
      "col:val",
      "email:",
      "-minus",
      "+plus",
      "AND",
      "or",
      "NOT AND",
      "OR NOT",
      "' OR 1",
      "100%",
      "%",
      "_thing",
      "'single'",
      "\\back",
      // Past the Basic Multilingual Plane: two letters are eight bytes.
      "\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81",
      "\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81\xF0\x9F\x8E\x81",
      "\xF0\x9F\x8E\x81g",
      // Addresses, ids and short texts.
      "203.0.113",
      "113.4",
      "2001:DB8",
      "::1",
      "107",
      "42",
      "7",
      "00",
      "e",
      "  ",
      "x y",
      "nothing at all",
      // Not UTF-8 (a text cut inside a letter): read row by row.
      "\xC3",
      "l\xC3",
  };
  for (const char* text : queries) {
    // The second round joins the text with a status, so a hit in a request that is not paid must
    // drop out.
    for (const char* status : {"", "paid"}) {
      const PayoutFilter filter = Filter(status, text);
      const std::vector<int64_t> expected = Reference(db, filter);
      std::vector<int64_t> listed;
      // A page of 500 is larger than the 137 rows, so nothing is cut off.
      for (const auto& row : review.List(filter, 0, 0, 500).rows) listed.push_back(row.payout.id);
      std::vector<int64_t> exported;
      review.ForEach(filter, [&](const console::ReviewedPayout& row) { exported.push_back(row.payout.id); });
      EXPECT_EQ(listed, expected) << "'" << text << "' status '" << status << "'";
      EXPECT_EQ(exported, expected) << "'" << text << "' status '" << status << "'";
      EXPECT_EQ(review.List(filter, 0, 0, 500).matching, static_cast<int64_t>(expected.size())) << text;
    }
  }
}

TEST_F(PayoutSearchTest, ASearchPagesByIdAndCountsUpToAThousand) {
  { PayoutStore tables(database()); }
  {
    Database db = Database::OpenForWriting(database());
    db.Transaction([&] {
      // Player i gets id i + 1, so player1099 is request 1100, the newest.
      for (int i = 0; i < 1100; ++i) {
        const std::string email = "player" + std::to_string(i) + "@example.org";
        Insert(db, int64_t{1'767'000'000'000} + i, Row{email.c_str(), "Bank transfer", "DE00", "192.0.2.1"});
      }
    });
  }
  PayoutReview review(database());
  const PayoutFilter all = Filter("", ""), search = Filter("", "EXAMPLE"), few = Filter("", "player10");
  // With no text the total is exact even above a thousand.
  EXPECT_EQ(review.List(all, 0, 0, 50).matching, 1100);
  EXPECT_FALSE(review.List(all, 0, 0, 50).more_matching);
  const auto first = review.List(search, 0, 0, 50);
  // A text search stops counting at 1000, though all 1100 addresses match, and more_matching tells
  // that the number is a lower bound.
  EXPECT_EQ(first.matching, 1000);
  EXPECT_TRUE(first.more_matching);
  ASSERT_EQ(first.rows.size(), 50u);
  EXPECT_EQ(first.rows.front().payout.id, 1100);
  EXPECT_TRUE(first.has_older);
  EXPECT_FALSE(first.has_newer);
  // The second argument asks for ids below it. The first page holds 1100 to 1051, so this one
  // starts at 1050.
  const auto second = review.List(search, first.rows.back().payout.id, 0, 50);
  EXPECT_EQ(second.rows.front().payout.id, 1050);
  EXPECT_TRUE(second.has_newer);
  // The third argument asks for ids above it: those over 1050 are 1051 to 1100, still listed
  // newest first.
  const auto back = review.List(search, 0, second.rows.front().payout.id, 50);
  EXPECT_EQ(back.rows.front().payout.id, 1100);
  EXPECT_EQ(back.rows.back().payout.id, 1051);
  EXPECT_FALSE(back.has_newer);
  // player10, player100..109, player1000..1099: 111 rows, newest first.
  const auto some = review.List(few, 0, 0, 200);
  EXPECT_EQ(some.matching, 111);
  EXPECT_FALSE(some.more_matching);
  EXPECT_EQ(some.rows.front().payout.id, 1100);  // player1099
  EXPECT_EQ(some.rows.back().payout.id, 11);     // player10
  // All 111 rows fit in the page of 200, so nothing older is left.
  EXPECT_FALSE(some.has_older);
}

TEST_F(PayoutSearchTest, CountsPerStatusAndPerDayFollowEveryWrite) {
  Fill();
  PayoutReview review(database());
  // The page holds one row at most; the total must not depend on that.
  auto matching = [&](const char* status) { return review.List(Filter(status, ""), 0, 0, 1).matching; };
  EXPECT_EQ(matching(""), 137);
  EXPECT_EQ(matching("paid"), 46);
  EXPECT_EQ(matching("rejected"), 0);
  // Request 2 was new, so the new ones go from 137 - 46 = 91 to 90.
  ASSERT_TRUE(review.SetReview(2, protocol::PayoutStatus::kRejected, "", "mira", 1));
  ASSERT_TRUE(review.SetReview(1, protocol::PayoutStatus::kRejected, "", "mira", 1));  // was paid
  // Only the note changes here. The status is already rejected, so a count raised on each call
  // would give 3 instead of 2.
  ASSERT_TRUE(review.SetReview(1, protocol::PayoutStatus::kRejected, "again", "mira", 2));
  EXPECT_EQ(matching(""), 137);
  EXPECT_EQ(matching("paid"), 45);
  EXPECT_EQ(matching("new"), 90);
  EXPECT_EQ(matching("rejected"), 2);
  {
    Database db = Database::OpenForWriting(database());
    // Both changes go past the store and the review. Request 3 was new and 4 paid, which leaves
    // 135 in all.
    db.Exec("DELETE FROM payouts WHERE id IN (3, 4)");
    db.Exec("UPDATE payouts SET email = 'renamed@example.net' WHERE id = 5");
  }
  EXPECT_EQ(matching(""), 135);
  EXPECT_EQ(review.List(Filter("", "AND@or"), 0, 0, 10).matching, 0);
  EXPECT_EQ(review.List(Filter("", "renamed@"), 0, 0, 10).rows.at(0).payout.id, 5);
  // One request an hour from 09:20 UTC on the first day: 15 that day, then 24 a day.
  const int64_t day = 86'400'000, first = int64_t{1'767'000'000'000} / day * day;
  // The end is not part of the range: three days give three entries, although requests go on after
  // them.
  const auto days = review.PerDay(first, first + 3 * day);
  ASSERT_EQ(days.size(), 3u);
  EXPECT_EQ(days.begin()->second, 15 - 2);  // ids 3 and 4 removed
  EXPECT_EQ(std::next(days.begin())->second, 24);
  // Days without requests get no entry, rather than one of zero, and the day starting at the
  // range's end stays out.
  EXPECT_TRUE(review.PerDay(first - 5 * day, first).empty());
}

TEST_F(PayoutSearchTest, ADatabaseOfAnOlderServerGetsItsIndexAndCountsFilled) {
  {
    // The tables as the server before the index left them.
    Database db = Database::OpenForWriting(database());
    // Version 3 is recorded by hand, so that opening the store finds an older database and brings
    // it to version 4. There is no payouts_text table yet.
    db.Exec(
        "CREATE TABLE payouts (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, caller TEXT NOT NULL,"
        " email TEXT NOT NULL, report TEXT NOT NULL, payment_system TEXT NOT NULL,"
        " payment_details TEXT NOT NULL, decodable INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'new',"
        " note TEXT NOT NULL DEFAULT '', reviewed_ms INTEGER NOT NULL DEFAULT 0,"
        " reviewed_by TEXT NOT NULL DEFAULT '');"
        "CREATE INDEX payouts_search ON payouts (id, caller, email, payment_system, payment_details);"
        "INSERT INTO schema_versions VALUES ('payouts', 3)");
    // These rows are written before the index and counts exist, so only the filling on opening can
    // account for them. Just the first is paid.
    for (int i = 0; i < 7; ++i) Insert(db, int64_t{1'767'000'000'000} + i * 3'600'000, kRows[i], i ? "new" : "paid");
  }
  { PayoutStore opened(database()); }
  // Opened after the store in the line above has upgraded the file.
  PayoutReview review(database());
  Database db = Database::OpenForWriting(database());
  EXPECT_EQ(db.ComponentVersion("payouts"), 4);
  // Asks the index directly. It folds "É" too and so returns request 3 ("Élodie" in its details)
  // beside request 2, while the console's search tells the two apart. Index hits therefore still
  // have to be checked against the rows.
  Statement indexed(db, "SELECT rowid FROM payouts_text WHERE payouts_text MATCH '\"élodie\"' ORDER BY rowid");
  ASSERT_TRUE(indexed.Step());
  EXPECT_EQ(indexed.Int(0), 2);
  ASSERT_TRUE(indexed.Step());
  EXPECT_EQ(indexed.Int(0), 3);
  for (const char* text : {"example", "MIRA", "quote\"d", "113.4"}) {
    std::vector<int64_t> listed;
    for (const auto& row : review.List(Filter("", text), 0, 0, 50).rows) listed.push_back(row.payout.id);
    // The filled index must give the same answers as reading the rows, for plain words, capitals,
    // a quote and part of an address.
    EXPECT_EQ(listed, Reference(db, Filter("", text))) << text;
  }
  EXPECT_EQ(review.List(Filter("", ""), 0, 0, 1).matching, 7);
  EXPECT_EQ(review.List(Filter("paid", ""), 0, 0, 1).matching, 1);
  const int64_t day = 86'400'000, first = int64_t{1'767'000'000'000} / day * day;
  // Seven requests an hour apart from 09:20 end at 15:20, all on the first day.
  EXPECT_EQ(review.PerDay(first, first + day).begin()->second, 7);
}

}  // namespace
}  // namespace clicker::ops::testing
