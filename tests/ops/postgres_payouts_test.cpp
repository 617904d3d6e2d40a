// The payout requests on PostgreSQL: the contract every back end keeps, the
// migrations, the search through its trigram index, `clicker-ops payouts
// --database`, and a server whose requests and console review live there.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "e2e/run_binary.h"
#include "ops/database.h"
#include "ops/payouts_command.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/payouts_postgres.h"
#include "ops/storage/postgres.h"
#include "payouts_contract.h"
#include "postgres_server.h"
#include "same_columns.h"

namespace clicker::ops::testing {
namespace {

// "testN on 127.0.0.1:PORT", as messages name a database.
std::string Named(const std::string& url) {
  const std::size_t slash = url.rfind('/'), colon = url.rfind(':');
  return url.substr(slash + 1) + " on 127.0.0.1:" + url.substr(colon + 1, slash - colon - 1);
}

std::string MigratedDatabase(PostgresServer& server) {
  const std::string url = server.NewDatabase();
  std::ostringstream out, err;
  EXPECT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  return url;
}

class PostgresPayoutsOn : public PayoutsContract {
 protected:
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = MigratedDatabase(*server);
  }
  std::unique_ptr<PayoutStore> OpenStore(FlagRules rules) override {
    return std::make_unique<PayoutStore>(PostgresPayoutRows(url_), rules);
  }
  std::unique_ptr<console::PayoutReview> OpenReview() override {
    return std::make_unique<console::PayoutReview>(PostgresPayoutReviewRows(url_));
  }
  std::string url_;
};
CLICKER_PAYOUTS_CONTRACT(PostgresPayoutsOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PostgresPayoutsOn, ::testing::Values(BackEnd::Postgres), BackEndName);

TEST(PostgresPayoutsSchema, MigrateMakesSqlitesTablesAndAServerRefusesAnotherSchema) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("\npayouts: schema 0 -> 4 on " + Named(url) + "\n"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("\npayout flags: schema 0 -> 1 on " + Named(url) + "\n"), std::string::npos) << out.str();

  // The same names as in ops.db, in the same order.
  TempFolder folder;
  { PayoutStore sqlite(folder.path() / "ops.db"); }
  Database file = Database::OpenForWriting(folder.path() / "ops.db");
  PgConnection db(url);
  ExpectSameColumns(file, db, {"payouts", "payout_flags", "payouts_per_status", "payouts_per_day"});

  db.Exec("UPDATE schema_versions SET version = 5 WHERE component = 'payouts'");
  for (const auto& open : {+[](const std::string& u) { PostgresPayoutRows(u); },
                           +[](const std::string& u) { PostgresPayoutReviewRows(u); },
                           +[](const std::string& u) { ReadPostgresPayouts(u); }}) {
    try {
      open(url);
      ADD_FAILURE() << "opened a newer schema";
    } catch (const DatabaseError& e) {
      EXPECT_NE(std::string(e.what()).find("newer clicker-ops (payouts schema 5, this one knows 4)"), std::string::npos)
          << e.what();
    }
  }
  db.Exec("UPDATE schema_versions SET version = 0 WHERE component = 'payout flags'");
  db.Exec("UPDATE schema_versions SET version = 4 WHERE component = 'payouts'");
  EXPECT_THROW(PostgresPayoutRows(url), DatabaseError);
}

// The search is looked up in the trigram index, not by reading every row.
TEST(PostgresPayoutsSchema, ASearchOfThreeLettersOrMoreUsesTheTrigramIndex) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = MigratedDatabase(*server);
  PgConnection db(url);
  db.Exec(
      "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details, decodable)"
      " SELECT i, '192.0.2.1', 'player' || i || '@example.org', 'R', 'Bank', 'DE' || i, 1"
      " FROM generate_series(1, 20000) AS i");
  db.Exec("ANALYZE payouts");
  PgResult plan = db.Exec(
      "EXPLAIN SELECT id FROM payouts AS p WHERE (p.id = 0 OR"
      " payouts_searched(p.email, p.payment_system, p.payment_details, p.caller) LIKE '%player4242%')"
      " ORDER BY p.id DESC LIMIT 51");
  std::string text;
  for (int r = 0; r < plan.Rows(); ++r) text += plan.Text(r, 0) + "\n";
  EXPECT_NE(text.find("payouts_text"), std::string::npos) << text;
  console::PayoutReview review(PostgresPayoutReviewRows(url));
  const console::PayoutListPage page = review.List({std::nullopt, "PLAYER4242@", std::nullopt}, 0, 0, 50);
  ASSERT_EQ(page.rows.size(), 1u);
  EXPECT_EQ(page.rows[0].payout.form.email, "player4242@example.org");
}

// A writer whose connection was cut fails that batch only, then opens a
// new one: the requests after it are stored.
TEST(PostgresPayoutsSchema, AWriterWhoseConnectionWasCutStoresTheNextRequest) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = MigratedDatabase(*server);
  PayoutStore store(PostgresPayoutRows(url));
  StoredPayout p;
  p.received_ms = int64_t{1'767'000'000'000};
  p.caller = "203.0.113.7";
  p.form = {"mira@example.org", "R", "PayPal", "mira@pay.example"};
  const int64_t first = store.Add(p);
  PgConnection db(url);
  ASSERT_EQ(db.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                    " WHERE datname = current_database() AND pid <> pg_backend_pid()")
                .Rows(),
            1);
  // The request that meets the cut connection is refused with nothing
  // stored, unless the writer read the database's farewell first and
  // connected again; either way the next one is stored, and each answer
  // says what happened.
  int64_t stored = 1;
  try {
    store.Add(p);
    ++stored;
  } catch (const std::runtime_error&) {
  }
  const int64_t after = store.Add(p);
  ++stored;
  EXPECT_GT(after, first);
  EXPECT_EQ(db.Exec("SELECT count(*) FROM payouts").Int(0, 0), stored);
}

// The writer sends a batch's rows, flags and COMMIT at once: a statement
// failing after the insert (here the shared-details flag, which a check
// refuses) rolls back the whole batch, and the connection serves the next.
TEST(PostgresPayoutsSchema, ABatchFailingAfterItsInsertStoresNothingAndTheNextIsStored) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = MigratedDatabase(*server);
  PgConnection db(url);
  db.Exec("ALTER TABLE payouts ADD CONSTRAINT never_shared CHECK (flags & 16 = 0)");
  PayoutStore store(PostgresPayoutRows(url));
  StoredPayout p;
  p.received_ms = int64_t{1'767'000'000'000};
  p.caller = "203.0.113.7";
  p.form = {"mira@example.org", "R", "PayPal", "mira@pay.example"};
  const int64_t first = store.Add(p);
  p.caller = "198.51.100.4";
  EXPECT_THROW(store.Add(p), std::runtime_error);
  EXPECT_EQ(db.Exec("SELECT count(*) FROM payouts").Int(0, 0), 1);
  EXPECT_EQ(db.Exec("SELECT count(*) FROM payouts_per_day").Int(0, 0), 1);
  EXPECT_EQ(db.Exec("SELECT sum(requests) FROM payouts_per_status").Int(0, 0), 1);
  p.form.payment_details = "olek@pay.example";
  EXPECT_GT(store.Add(p), first);
  EXPECT_EQ(db.Exec("SELECT count(*) FROM payouts").Int(0, 0), 2);
}

// The console's review after the database ended its connection (a
// restart, an operator's pg_terminate_backend): at most the call that
// finds it cut fails, and the review serves again from a new connection.
TEST(PostgresPayoutsSchema, TheReviewConnectsAgainAfterTheDatabaseEndedItsConnection) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = MigratedDatabase(*server);
  StoredPayout p;
  p.received_ms = int64_t{1'767'000'000'000};
  p.caller = "203.0.113.7";
  p.form = {"mira@example.org", "R", "PayPal", "mira@pay.example"};
  const int64_t id = PayoutStore(PostgresPayoutRows(url)).Add(p);
  std::unique_ptr<console::PayoutReviewRows> review = PostgresPayoutReviewRows(url);
  ASSERT_TRUE(review->Get(id));
  PgConnection db(url);
  ASSERT_EQ(db.Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                    " WHERE datname = current_database() AND pid <> pg_backend_pid()")
                .Rows(),
            1);
  try {
    review->Get(id);
  } catch (const DatabaseError&) {
    // It found the connection cut before the database's word of it came.
  }
  const std::optional<console::ReviewedPayout> again = review->Get(id);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->payout.form.email, "mira@example.org");
  EXPECT_TRUE(review->SetReviews({{id, protocol::PayoutStatus::kPaid, "sent", "ref-1"}}, "olek", 5));
  EXPECT_EQ(db.Exec("SELECT status FROM payouts WHERE id = $1", {id}).Text(0, 0), "paid");
}

TEST(PostgresPayoutsCommand, ListsAndDecodesFromTheDatabase) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = MigratedDatabase(*server);
  std::ostringstream out, err;
  PayoutsCommand command{"/nonexistent", std::string(32, 'k'), std::nullopt, url};
  EXPECT_EQ(RunPayoutsCommand(command, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("No payout requests are stored in " + Named(url) + "."), std::string::npos) << out.str();
  int64_t id = 0;
  {
    PayoutStore store(PostgresPayoutRows(url));
    StoredPayout p;
    p.received_ms = int64_t{1'767'000'000'000};
    p.caller = "203.0.113.7";
    p.form = {"mira@example.org", "not a report", "PayPal", "mira@pay.example"};
    store.Add(p);
    p.form.email = "second@example.org";
    id = store.Add(p);
  }
  out.str("");
  EXPECT_EQ(RunPayoutsCommand(command, out, err), 0) << err.str();
  EXPECT_LT(out.str().find("second@example.org"), out.str().find("mira@example.org")) << out.str();
  EXPECT_NE(out.str().find("Payout requests in " + Named(url) + ": 2"), std::string::npos) << out.str();
  out.str("");
  command.decode = id;
  EXPECT_EQ(RunPayoutsCommand(command, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("second@example.org"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("not a report"), std::string::npos) << out.str();
  command.decode = id + 100;
  err.str("");
  EXPECT_EQ(RunPayoutsCommand(command, out, err), 1);
  EXPECT_NE(err.str().find("There is no payout request " + std::to_string(id + 100) + " in " + Named(url) + "."),
            std::string::npos)
      << err.str();
}

// A whole server on PostgreSQL: a posted request is answered with its row
// there, nothing in ops.db, and the binary's `payouts --database` lists it.
class PostgresPayoutsServer : public OpsServerTest {
 protected:
  void SetUp() override {}
};

TEST_F(PostgresPayoutsServer, StoresPostedRequestsThereAndTheCommandListsThem) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = MigratedDatabase(*pg);
  tune = [&](OpsOptions& o) { o.database = url; };
  StartServer(GoodConfig());
  auto posted = client->Post("/payout", httplib::Params{{"email", "mira@example.org"},
                                                        {"report", "garbage"},
                                                        {"payment_system", "PayPal"},
                                                        {"payment_details", "mira@pay.example"}});
  ASSERT_TRUE(posted);
  ASSERT_EQ(posted->status, 200) << posted->body;
  const int64_t id = nlohmann::json::parse(posted->body).at("id").get<int64_t>();
  PgConnection db(url);
  PgResult row = db.Exec("SELECT email, flags FROM payouts WHERE id = $1", {id});
  ASSERT_EQ(row.Rows(), 1);
  EXPECT_EQ(row.Text(0, 0), "mira@example.org");
  EXPECT_EQ(row.Int(0, 1), static_cast<int64_t>(PayoutFlag::kNotDecodable));
  Database file = Database::OpenForWriting(folder.path() / "data" / "ops.db");
  Statement local(file, "SELECT count(*) FROM sqlite_schema WHERE name = 'payouts'");
  ASSERT_TRUE(local.Step());
  EXPECT_EQ(local.Int(0), 0) << "ops.db has a payouts table too";
  server.reset();

  e2e::ProcessResult listed = e2e::RunShell(std::string(CLICKER_OPS_BINARY) + " payouts --database " + url + " 2>&1");
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("mira@example.org"), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace clicker::ops::testing
