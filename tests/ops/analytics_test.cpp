// The games' analytics in clicker-ops: the store (each event once, the
// per-day sums, empty days, its schema row) and POST /analytics over real
// loopback HTTP (who may send, what is refused with nothing stored, and a
// server that keeps serving).
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "ops/accounts.h"
#include "ops/analytics_intake.h"
#include "ops/analytics_store.h"
#include "ops/database.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

// 2026-12-30 00:00:00 UTC, in microseconds.
constexpr int64_t kDay = 86'400'000'000;
// Exactly 20817 times kDay, so this is the first microsecond of a UTC day: kDec30 - 1 falls on the
// 29th, and kDec30 + kDay - 1 is still the 30th.
constexpr int64_t kDec30 = 1'798'588'800'000'000;

// The default parameters carry a value of 1, so a TimePlayed event adds one second to its day and
// a gold_level_panel_taps event one tap, which keeps the expected sums easy to count by hand.
AnalyticsEvent Event(std::string id, int64_t t, std::string name, std::string params = R"({"value":1})") {
  return AnalyticsEvent{std::move(id), t, std::move(name), std::move(params)};
}

AnalyticsEvent Impression(std::string id, int64_t t, double revenue) {
  return Event(std::move(id), t, "ad_impression",
               json{{"ad_platform", "simulation"}, {"currency", "USD"}, {"value", revenue}}.dump());
}

class AnalyticsStoreTest : public ::testing::Test {
 protected:
  // Declared before file, which is built from its path when the fixture is constructed.
  TempFolder folder;
  fs::path file = folder.path() / "data" / "ops.db";
};

TEST_F(AnalyticsStoreTest, AnIdIsStoredOnceAndCountsAsADuplicateAfterwards) {
  AnalyticsStore store(file);
  auto first = store.Add("A", {Event("e1", kDec30, "TimePlayed"), Event("e2", kDec30, "TimePlayed")});
  EXPECT_EQ(first.stored, 2);
  EXPECT_EQ(first.duplicates, 0);
  // The batch again after a lost answer, one new event, and one twice in itself.
  auto again = store.Add("A", {Event("e1", kDec30, "TimePlayed"), Event("e2", kDec30, "TimePlayed"),
                               Event("e3", kDec30, "TimePlayed"), Event("e3", kDec30, "TimePlayed")});
  // e1 and e2 are known from the first batch, the first e3 is new and the second repeats an id
  // within its own batch: 1 stored and 3 duplicates, together the 4 sent.
  EXPECT_EQ(again.stored, 1);
  EXPECT_EQ(again.duplicates, 3);
  EXPECT_EQ(store.Count(), 3);
  // Six events were sent, three of them with a new id. A sum of 6 would mean that duplicates were
  // kept out of the count but still added to the day.
  EXPECT_EQ(store.Daily("2026-12-30", "2026-12-30")[0].play_seconds, 3);
}

TEST_F(AnalyticsStoreTest, DailySumsEachUtcDayAndGivesEmptyDaysAsZeros) {
  {
    AnalyticsStore store(file);
    // On the 30th a2 and a3 give 2 seconds, a4 and a5 2 taps, and a6 one impression. Coins, with
    // its large value, and BannerLoadCount must reach none of the sums.
    store.Add("A", {Event("a1", kDec30 - 1, "TimePlayed"),  // the last microsecond of the 29th
                    Event("a2", kDec30, "TimePlayed"), Event("a3", kDec30 + 5, "TimePlayed"),
                    Event("a4", kDec30 + 7, "gold_level_panel_taps"), Event("a5", kDec30 + 8, "gold_level_panel_taps"),
                    Impression("a6", kDec30 + 9, 0.25), Event("a7", kDec30 + 10, "Coins", R"({"value":123456})"),
                    Event("a8", kDec30 + 11, "BannerLoadCount")});
    // b1 lies in the last microsecond of the 30th and must count there. b3 carries 4 taps in one
    // event, so the taps of a day add up values and do not count events.
    store.Add("B", {Impression("b1", kDec30 + kDay - 1, 0.5), Event("b2", kDec30 + 3, "TimePlayed"),
                    Event("b3", kDec30 + 2 * kDay, "gold_level_panel_taps", R"({"value":4})")});
  }
  AnalyticsStore store(file);  // read back from the file
  const std::vector<AnalyticsDay> days = store.Daily("2026-12-28", "2027-01-01");
  ASSERT_EQ(days.size(), 5u);
  EXPECT_EQ(days[0].day, "2026-12-28");
  EXPECT_EQ(days[4].day, "2027-01-01");
  auto expect = [](const AnalyticsDay& d, int64_t players, int64_t taps, int64_t impressions, double revenue,
                   int64_t seconds) {
    EXPECT_EQ(d.players, players) << d.day;
    EXPECT_EQ(d.taps, taps) << d.day;
    EXPECT_EQ(d.ad_impressions, impressions) << d.day;
    EXPECT_DOUBLE_EQ(d.ad_revenue, revenue) << d.day;
    EXPECT_EQ(d.play_seconds, seconds) << d.day;
  };
  expect(days[0], 0, 0, 0, 0, 0);
  expect(days[1], 1, 0, 0, 0, 1);
  // A sent seven events on this day and B two, yet they are two players. The revenue is 0.25 +
  // 0.5, and the seconds come from a2, a3 and b2.
  expect(days[2], 2, 2, 2, 0.75, 3);
  expect(days[3], 0, 0, 0, 0, 0);
  expect(days[4], 1, 4, 0, 0, 0);
  // A range that ends before it starts gives an empty answer, while a date that is not in the
  // calendar or is written in another form throws.
  EXPECT_TRUE(store.Daily("2027-01-02", "2027-01-01").empty());
  EXPECT_THROW(store.Daily("2026-02-30", "2026-03-01"), std::invalid_argument);
  EXPECT_THROW(store.Daily("30.12.2026", "2026-12-31"), std::invalid_argument);
}

TEST_F(AnalyticsStoreTest, KeepsItsVersionInTheSharedTableAndRefusesANewerOne) {
  { AnalyticsStore store(file); }
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(
      sqlite3_prepare_v2(db, "SELECT version FROM schema_versions WHERE component = 'analytics'", -1, &stmt, nullptr),
      SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int64(stmt, 0), 2);
  // Finalized before the close below, because sqlite3_close refuses with SQLITE_BUSY while a
  // statement is open and the connection would stay on the file.
  sqlite3_finalize(stmt);
  ASSERT_EQ(sqlite3_exec(db, "UPDATE schema_versions SET version = 3 WHERE component = 'analytics'", nullptr, nullptr,
                         nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  try {
    AnalyticsStore newer(file);
    // Reached only if the constructor returned. An exception of another type is not caught here
    // and fails the test as well.
    ADD_FAILURE() << "a newer schema was opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer"), std::string::npos) << e.what();
  }
}

// The sums as they were made before the store kept them: from every event.
std::vector<AnalyticsDay> SummedFromEvents(const fs::path& file, int64_t first_day, int64_t last_day) {
  Database db = Database::OpenForWriting(file);
  // A CASE without ELSE gives NULL for the other events, which COUNT and TOTAL skip. TOTAL gives
  // 0.0 where SUM would give NULL, so a day without taps or ads reads as zero.
  Statement sums(db,
                 "SELECT day, COUNT(DISTINCT player), TOTAL(CASE WHEN name = 'gold_level_panel_taps' THEN value END),"
                 " COUNT(CASE WHEN name = 'ad_impression' THEN 1 END),"
                 " TOTAL(CASE WHEN name = 'ad_impression' THEN value END),"
                 " TOTAL(CASE WHEN name = 'TimePlayed' THEN value END)"
                 " FROM analytics_events WHERE day BETWEEN ?1 AND ?2 GROUP BY day");
  sums.Bind(1, first_day).Bind(2, last_day);
  std::vector<AnalyticsDay> days;
  while (sums.Step()) {
    // The day goes in as its bare number, for example 20817, and not as a date, so a caller can
    // compare the sums with those of Daily but not the day field. Taps and seconds are rounded
    // after summing, since TOTAL yields a floating-point number.
    days.push_back({std::to_string(sums.Int(0)), sums.Int(1), std::llround(sums.Real(2)), sums.Int(3), sums.Real(4),
                    std::llround(sums.Real(5))});
  }
  return days;
}

TEST_F(AnalyticsStoreTest, DaySumsAreFilledForAnOlderServersEventsAndKeptAsBatchesCome) {
  const int64_t first = kDec30 / kDay;
  {
    // Events as the server before the sums kept them.
    Database db = Database::OpenForWriting(file);
    // Written out by hand, since opening a store would make the present tables. The schema row
    // says 1, against the 2 that a store writes now.
    db.Exec(
        "CREATE TABLE analytics_events (seq INTEGER PRIMARY KEY, id NOT NULL UNIQUE, player TEXT NOT NULL,"
        " time_us INTEGER NOT NULL, day INTEGER NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL,"
        " value REAL NOT NULL);"
        "CREATE INDEX analytics_events_by_day ON analytics_events (day);"
        "INSERT INTO schema_versions VALUES ('analytics', 1)");
    Statement insert(db,
                     "INSERT INTO analytics_events (id, player, time_us, day, name, params, value)"
                     " VALUES (?1, ?2, ?3, ?4, ?5, '{}', ?6)");
    const char* names[] = {"TimePlayed", "gold_level_panel_taps", "ad_impression", "Coins"};
    // The 4 names and 3 days share no factor, so 12 events in a row cover each pairing of name and
    // day. TimePlayed on the first day, for example, gets i = 0, 12, 24 and 36: 0.125 * 72 = 9
    // seconds.
    for (int i = 0; i < 40; ++i) {
      const int64_t t = kDec30 + (i % 3) * kDay + i;
      // Player B gets the events with i % 4 == 0, which are the TimePlayed ones, and A the rest,
      // so each of the three days starts with two players.
      insert.Bind(1, "old" + std::to_string(i)).Bind(2, i % 4 ? "A" : "B").Bind(3, t).Bind(4, t / kDay);
      // Eighths are exact in binary but leave fractions: the second day's taps come from i = 1,
      // 13, 25 and 37 and sum to 9.5, so the kept sums must round a half to 10 just as llround
      // does.
      insert.Bind(5, names[i % 4]).Bind(6, 0.125 * i).Run();
      // SQLite takes new bindings on a statement that has been stepped only after a reset.
      insert.Reset();
    }
  }
  // Opening the version 1 file has to fill the sums by itself: the first check runs before an
  // event is added through this store.
  AnalyticsStore store(file);
  auto check = [&](const char* when) {
    const std::vector<AnalyticsDay> kept = store.Daily("2026-12-30", "2027-01-03");
    const std::vector<AnalyticsDay> summed = SummedFromEvents(file, first, first + 4);
    std::size_t found = 0;
    for (const AnalyticsDay& day : kept) {
      // Daily lists empty days as zeros while the GROUP BY leaves them out. Skipping them keeps
      // the two lists in step.
      if (day.players == 0) continue;  // a day without events
      // A failed ASSERT leaves the lambda and not the test, but that is enough to prevent a read
      // past the end of summed.
      ASSERT_LT(found, summed.size()) << when;
      const AnalyticsDay& expected = summed[found++];
      EXPECT_EQ(day.players, expected.players) << when << " " << day.day;
      EXPECT_EQ(day.taps, expected.taps) << when << " " << day.day;
      EXPECT_EQ(day.ad_impressions, expected.ad_impressions) << when << " " << day.day;
      // The two ways may add the revenues in a different order, and 0.004 has no exact binary
      // form, so the last digits may differ.
      EXPECT_NEAR(day.ad_revenue, expected.ad_revenue, 1e-9) << when << " " << day.day;
      EXPECT_EQ(day.play_seconds, expected.play_seconds) << when << " " << day.day;
    }
    // Catches a day at the end of the range that the events have and the kept sums lost, which the
    // loop alone would pass over.
    EXPECT_EQ(found, summed.size()) << when;
  };
  check("filled");
  // New players and old ones, on the same days and new ones, a batch sent twice.
  const std::vector<AnalyticsEvent> batch = {Event("n1", kDec30 + 1, "TimePlayed", R"({"value":30})"),
                                             Impression("n2", kDec30 + 2 * kDay, 0.004),
                                             Event("n3", kDec30 + 4 * kDay, "gold_level_panel_taps", R"({"value":9})")};
  store.Add("C", batch);
  store.Add("C", batch);
  // A already has events on the 31st, so n4 must not count A there again, whereas n5 gives 2
  // January its first player.
  store.Add("A", {Event("n4", kDec30 + kDay, "Coins", R"({"value":5})"), Impression("n5", kDec30 + 3 * kDay, 0.5)});
  check("added");
  // Of the events only n3 falls on 3 January, and it was sent twice: counting its player C again
  // would show 2 here.
  EXPECT_EQ(store.Daily("2027-01-03", "2027-01-03")[0].players, 1);
}

// ---- POST /analytics

class AnalyticsUploadTest : public OpsServerTest {
 protected:
  void SetUp() override {
    OpsServerTest::SetUp();
    auto made = client->Post("/accounts/backend/create", "", "application/json");
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on with an
    // empty player and secret.
    ASSERT_TRUE(made);
    const json account = json::parse(made->body);
    player = account["id"];
    secret = account["secret"];
  }

  json Batch(const std::vector<std::string>& ids) const {
    // An explicit array, because with no ids a default json would go out as null and not as an
    // empty list.
    json events = json::array();
    for (const std::string& id : ids)
      events.push_back({{"id", id}, {"t", kDec30}, {"event", "TimePlayed"}, {"params", {{"value", 1}}}});
    return json{{"player", player}, {"secret", secret}, {"events", events}};
  }

  // The result is false when no answer came at all, which is why callers assert on it before they
  // read the status.
  httplib::Result Send(const std::string& body) { return client->Post("/analytics", body, "application/json"); }

  // Counts through a store of its own while the server is down, then starts the server again. The
  // client is dropped first, so a test makes its requests on the present client before this call.
  int64_t Stored() {
    client.reset();
    server->Stop();
    // The store is a temporary that ends with this statement, so it has closed the file before the
    // server is started on it again.
    const int64_t count = AnalyticsStore(folder.path() / "data" / "ops.db").Count();
    StartServer("");
    return count;
  }

  std::string player, secret;
};

TEST_F(AnalyticsUploadTest, ABatchIsStoredOnceAndItsRepeatCountsAsDuplicates) {
  auto first = Send(Batch({"a", "b", "c"}).dump());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200) << first->body;
  EXPECT_EQ(json::parse(first->body), (json{{"stored", 3}, {"duplicates", 0}}));
  auto again = Send(Batch({"b", "c", "d"}).dump());
  ASSERT_TRUE(again);
  EXPECT_EQ(json::parse(again->body), (json{{"stored", 1}, {"duplicates", 2}}));
  EXPECT_EQ(Stored(), 4);
  {
    // Seen as at a sign-in, from the caller's address.
    client.reset();
    server->Stop();
    AccountStore accounts(folder.path() / "data" / "ops.db");
    const auto players = accounts.Players(0, 10);
    ASSERT_EQ(players.size(), 1u);
    EXPECT_EQ(players[0].last_address, "127.0.0.1");
    StartServer("");
  }
  // The secret, the player and the events stay out of the log.
  ASSERT_TRUE(Eventually([&] { return log.Contains("POST /analytics 200"); }));
  for (const auto& line : log.Lines()) {
    EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    EXPECT_EQ(line.text.find(player), std::string::npos) << line.text;
  }
}

struct RefusedBatch {
  const char* name;
  // Takes the batch by value, so a case may change it freely. It returns text and not json,
  // because one case sends what is not valid JSON.
  std::function<std::string(json batch)> body;  // from a good batch of one event
  int status;
  const char* said;  // in the answer's error
};

// GoogleTest finds this through argument-dependent lookup and prints the case's name on a failure
// instead of the struct's raw bytes.
void PrintTo(const RefusedBatch& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds GetParam alone. TestWithParam would bring in a second ::testing::Test
// base beside the one from the fixture.
class RefusedBatches : public AnalyticsUploadTest, public ::testing::WithParamInterface<RefusedBatch> {};

// Nothing of a refused batch is stored, the answer never repeats what was
// sent, and the server goes on serving.
TEST_P(RefusedBatches, AreAnsweredWithNothingStored) {
  const std::string body = GetParam().body(Batch({"only"}));
  auto answer = Send(body);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, GetParam().status) << answer->body;
  const std::string error = json::parse(answer->body)["error"];
  EXPECT_NE(error.find(GetParam().said), std::string::npos) << error;
  // The good batch has the id only and the event name TimePlayed. Sneaky is the mark that many
  // cases put into the part they spoil, as a value or as a key.
  for (const char* sent : {"only", "Sneaky", "TimePlayed"}) EXPECT_EQ(error.find(sent), std::string::npos) << error;
  EXPECT_EQ(error.find(secret), std::string::npos);
  // Asked before Stored(), which stops this server: the one that gave the refusal has to be the
  // one still answering.
  EXPECT_EQ(client->Get("/health")->status, 204);
  EXPECT_EQ(Stored(), 0);
}

// Works on a copy, so the caller's batch stays as it was. A pointer to a missing member creates
// it: /events/0/params/Sneaky adds a parameter beside value.
json With(json batch, const json::json_pointer& where, json value) {
  batch[where] = std::move(value);
  return batch;
}
json Without(json batch, const std::string& event_field) {
  batch["events"][0].erase(event_field);
  return batch;
}

// The status follows the kind of fault: 401 for an id and secret that match no account, 400 for a
// wrong shape, 413 for too many events or bytes. A wrong secret and an unknown player share one
// text, so the answer does not tell which it was.
INSTANTIATE_TEST_SUITE_P(
    Batches, RefusedBatches,
    ::testing::Values(
        RefusedBatch{"WrongSecret", [](json b) { return With(b, "/secret"_json_pointer, "Sneaky").dump(); }, 401,
                     "Wrong id or secret"},
        RefusedBatch{"UnknownPlayer",
                     [](json b) { return With(b, "/player"_json_pointer, "Sneaky000000000000000000000A").dump(); }, 401,
                     "Wrong id or secret"},
        RefusedBatch{"NotJson", [](json) { return std::string("{\"player\": Sneaky"); }, 400, "JSON object"},
        RefusedBatch{"NotAnObject", [](json) { return std::string("[1, 2]"); }, 400, "JSON object"},
        RefusedBatch{"NoSecret",
                     [](json b) {
                       b.erase("secret");
                       return b.dump();
                     },
                     400, "player and secret"},
        RefusedBatch{"PlayerNotText", [](json b) { return With(b, "/player"_json_pointer, 7).dump(); }, 400,
                     "player and secret"},
        RefusedBatch{"NoEvents",
                     [](json b) {
                       b.erase("events");
                       return b.dump();
                     },
                     400, "events must be a list"},
        RefusedBatch{"EventNotObject", [](json b) { return With(b, "/events/0"_json_pointer, "Sneaky").dump(); }, 400,
                     "events[0] must be a JSON object"},
        RefusedBatch{"NoId", [](json b) { return Without(b, "id").dump(); }, 400, "events[0].id"},
        RefusedBatch{"IdWithSpaces", [](json b) { return With(b, "/events/0/id"_json_pointer, "Sneaky id").dump(); },
                     400, "events[0].id"},
        RefusedBatch{"TimeAsText", [](json b) { return With(b, "/events/0/t"_json_pointer, "Sneaky").dump(); }, 400,
                     "events[0].t"},
        RefusedBatch{"TimeWithFraction", [](json b) { return With(b, "/events/0/t"_json_pointer, 1.5).dump(); }, 400,
                     "events[0].t"},
        RefusedBatch{"EmptyName", [](json b) { return With(b, "/events/0/event"_json_pointer, "").dump(); }, 400,
                     "events[0].event"},
        RefusedBatch{"ParamsNotObject",
                     [](json b) { return With(b, "/events/0/params"_json_pointer, json::array({"Sneaky"})).dump(); },
                     400, "events[0].params"},
        RefusedBatch{
            "HugeParams",
            [](json b) { return With(b, "/events/0/params/Sneaky"_json_pointer, std::string(5000, 'x')).dump(); }, 400,
            "events[0].params"},
        RefusedBatch{"ThousandAndOneEvents",
                     [](json b) {
                       json one = b["events"][0];
                       b["events"] = json::array();
                       // One over the limit. The ids differ, so that nothing but the number of
                       // events is wrong.
                       for (int i = 0; i < 1001; ++i) {
                         one["id"] = "id" + std::to_string(i);
                         b["events"].push_back(one);
                       }
                       return b.dump();
                     },
                     413, "at most 1000 events"},
        RefusedBatch{"OverTheBodyCap",
                     [](json b) {
                       // The padding alone is as long as the cap, so the rest of the batch puts
                       // the body over it.
                       b["padding"] = std::string(kMaxAnalyticsBody, 'x');
                       return b.dump();
                     },
                     413, "1048576 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

// A refusal that is one event's fault names it, so the sender can send the
// ones before it and set that one aside.
TEST_F(AnalyticsUploadTest, ARefusedEventIsNamedByItsIndex) {
  // The space makes the last id invalid while the hyphen in the second is accepted, so the answer
  // must name index 2, counted from 0.
  json batch = Batch({"fine", "also-fine", "not fine"});
  auto answer = Send(batch.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_EQ(json::parse(answer->body)["event"], 2);
  // The third event is still wrong, yet the answer must blame the secret: a fault of the whole
  // batch comes before those of single events.
  batch["secret"] = 5;
  answer = Send(batch.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 400);
  EXPECT_FALSE(json::parse(answer->body).contains("event")) << "the whole batch was at fault";
}

// The game services' accounts are of another kind: they send nothing here.
TEST_F(AnalyticsUploadTest, OnlyABackendAccountMaySend) {
  auto made = client->Post("/accounts/services/create", "", "application/json");
  ASSERT_TRUE(made);
  json batch = Batch({"s1"});
  // The id and secret are a matching pair, so the 401 below comes from the kind of account and not
  // from a wrong secret.
  batch["player"] = json::parse(made->body)["id"];
  batch["secret"] = json::parse(made->body)["secret"];
  auto answer = Send(batch.dump());
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 401);
  EXPECT_EQ(Stored(), 0);
}

TEST_F(AnalyticsUploadTest, AFormBodyIsRefusedAsTheWrongType) {
  auto answer = client->Post("/analytics", "player=x&secret=y", "application/x-www-form-urlencoded");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 415);
  auto get = client->Get("/analytics");
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
}

// A batch of the most events a game sends, with the parameters it logs, goes in whole.
TEST_F(AnalyticsUploadTest, AFullBatchIsStoredWhole) {
  json batch = Batch({});
  // An event here takes about 200 bytes, so a full batch is near 200 KB and reaches the limit on
  // events long before the one on the body.
  for (size_t i = 0; i < kMaxAnalyticsEvents; ++i) {
    batch["events"].push_back({{"id", "full" + std::to_string(i)},
                               {"t", kDec30 + static_cast<int64_t>(i)},
                               {"event", "ad_impression"},
                               {"params",
                                {{"ad_platform", "simulation"},
                                 {"ad_source", "simulation"},
                                 {"ad_unit_name", "RewardedVideo"},
                                 {"ad_format", "Rewarded"},
                                 {"currency", "USD"},
                                 {"value", 0.001}}}});
  }
  auto answer = Send(batch.dump());
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  EXPECT_EQ(json::parse(answer->body)["stored"], 1000);
  client.reset();
  server->Stop();
  AnalyticsStore store(folder.path() / "data" / "ops.db");
  const auto days = store.Daily("2026-12-30", "2026-12-30");
  EXPECT_EQ(days[0].ad_impressions, 1000);
  // 0.001 has no exact binary form, so a thousand of them add up to 1 only nearly.
  EXPECT_NEAR(days[0].ad_revenue, 1.0, 1e-9);
  EXPECT_EQ(days[0].players, 1);
}

}  // namespace
}  // namespace clicker::ops::testing
