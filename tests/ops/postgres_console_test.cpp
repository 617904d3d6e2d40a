// The console's store on PostgreSQL: the contract every back end keeps, its
// migration, the operator commands with --database, and two servers on one
// database sharing sessions and the configuration.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "base/log.h"
#include "console_contract.h"
#include "ops/console/auth.h"
#include "ops/database.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/console_postgres.h"
#include "ops/storage/migrate_command.h"
#include "ops/storage/postgres.h"
#include "postgres_server.h"
#include "same_columns.h"

namespace clicker::ops::testing {
namespace {

class PostgresConsoleOn : public ConsoleContract {
 protected:
  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(server);
    url_ = server->NewDatabase();
    PgConnection db(url_);
    MigratePostgresConsole(db);
  }
  std::unique_ptr<console::ConsoleStore> Open() override {
    return std::make_unique<console::ConsoleStore>(PostgresConsoleRows(url_));
  }
  std::string url_;
};
CLICKER_CONSOLE_CONTRACT(PostgresConsoleOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, PostgresConsoleOn, ::testing::Values(BackEnd::Postgres), BackEndName);

TEST(PostgresConsoleSchema, MigrateMakesSqlitesTablesInPublicAndAServerRefusesAnotherVersion) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  EXPECT_THROW(PostgresConsoleRows(url), DatabaseError) << "never migrated";
  std::ostringstream out, err;
  ASSERT_EQ(RunMigrateCommand(url, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("console: schema 0 -> 2 on test1"), std::string::npos) << out.str();

  // The same names as in ops.db, in the same order.
  TempFolder folder;
  console::ConsoleStore sqlite(folder.path() / "ops.db");
  Database file = Database::OpenForWriting(folder.path() / "ops.db");
  PgConnection db(url);
  ExpectSameColumns(file, db, {"operators", "sessions", "audit", "config_versions"});
  db.Exec("UPDATE schema_versions SET version = 3 WHERE component = 'console'");
  try {
    PostgresConsoleRows(url);
    ADD_FAILURE() << "opened a database ahead";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("console schema 3, this one knows 2"), std::string::npos) << e.what();
  }
}

// The commands an operator runs beside the servers work on their database.
TEST(PostgresOperatorCommands, AddListDisableAndRemoveOnTheDatabase) {
  CLICKER_REQUIRE_POSTGRES(server);
  const std::string url = server->NewDatabase();
  {
    PgConnection db(url);
    MigratePostgresConsole(db);
  }
  TempFolder unused;  // no ops.db is made in it
  std::ostringstream out, err;
  for (const char* name : {"mira", "olek"}) {
    std::istringstream password("correct horse battery\n");
    ASSERT_EQ(console::RunAddOperator(unused.path(), name, "", password, out, err, url), 0) << err.str();
  }
  ASSERT_EQ(console::RunOperatorAction(unused.path(), console::OperatorAction::kDisable, "olek", out, err, url), 0)
      << err.str();
  EXPECT_EQ(console::RunOperatorAction(unused.path(), console::OperatorAction::kRemove, "mira", out, err, url), 1)
      << "the last enabled admin";
  out.str("");
  ASSERT_EQ(console::RunListOperators(unused.path(), out, err, url), 0) << err.str();
  EXPECT_NE(out.str().find("mira\tadmin\t"), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("olek\tviewer\t"), std::string::npos) << out.str();
  EXPECT_FALSE(std::filesystem::exists(OpsDatabaseFile(unused.path())));

  console::ConsoleStore store(PostgresConsoleRows(url));
  EXPECT_TRUE(store.OperatorHash("mira"));
  EXPECT_FALSE(store.OperatorHash("olek")) << "disabled";
  const std::vector<console::AuditEntry> audit = store.AuditPage(0, 10);
  ASSERT_EQ(audit.size(), 3u);
  EXPECT_EQ(audit[0].action, "operator disabled");
  EXPECT_EQ(audit[0].operator_name, "(command line)");

  // An unmigrated database is refused with what to do.
  const std::string bare = server->NewDatabase();
  err.str("");
  EXPECT_EQ(console::RunListOperators(unused.path(), out, err, bare), 1);
  EXPECT_NE(err.str().find("run clicker-ops migrate"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace clicker::ops::testing

namespace clicker::ops::testing {
namespace {

constexpr const char* kPassword = "correct horse battery";

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(after, start + before.size());
  return text.substr(start + before.size(), end - start - before.size());
}

std::string CookieSet(const httplib::Result& answer, const std::string& name) {
  for (std::size_t i = 0; i < answer->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = answer->get_header_value("Set-Cookie", i);
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1, line.find(';') - name.size() - 1);
  }
  return {};
}

// Two servers on one PostgreSQL, each with its own data folder, as behind a
// load balancer: "a" loads the configuration file, "b" serves what the
// database has.
class PostgresTwoServers : public ::testing::Test {
 protected:
  struct Node {
    std::unique_ptr<OpsServer> server;
    std::unique_ptr<httplib::Client> api;
    std::unique_ptr<httplib::Client> console;
  };

  void SetUp() override {
    CLICKER_REQUIRE_POSTGRES(pg);
    url_ = pg->NewDatabase();
    std::ostringstream out, err;
    ASSERT_EQ(RunMigrateCommand(url_, out, err), 0) << err.str();
    console::ConsoleStore(PostgresConsoleRows(url_)).SetOperator("mira", console::HashPassword(kPassword));
    std::ofstream(folder_.path() / "a.json") << GoodConfig(7);
    std::ofstream(folder_.path() / "b.json") << GoodConfig(3);  // never read: b loads no file
  }

  void TearDown() override {
    for (Node* node : {&a_, &b_}) {
      node->api.reset();
      node->console.reset();
      if (node->server) node->server->Stop();
    }
  }

  // `poll` is how often each looks at the database besides the notices.
  void Start(Node& node, const std::string& name, bool loads_file, std::chrono::milliseconds poll) {
    OpsOptions options;
    options.port = 0;
    options.console_port = 0;
    options.data_dir = folder_.path() / name;
    options.config_file = folder_.path() / (name + ".json");
    options.database = url_;
    options.load_config_file = loads_file;
    options.reload_interval = poll;
    options.threads = 2;
    node.server = std::make_unique<OpsServer>(options);
    node.server->Start();
    node.api = std::make_unique<httplib::Client>("127.0.0.1", node.server->port());
    node.console = std::make_unique<httplib::Client>("127.0.0.1", node.server->console_port());
    node.api->set_read_timeout(5);
    node.console->set_read_timeout(5);
  }

  static std::string Etag(Node& node) { return node.api->Get("/config")->get_header_value("ETag"); }
  static int Newest(Node& node) {
    return nlohmann::json::parse(node.api->Get("/config")->body).value("LatestAppVersionCode", -1);
  }

  // Waits, at most five seconds, until `done` holds.
  template <typename Done>
  static bool Eventually(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  static bool Serves(Node& node, const std::string& etag) {
    return Eventually([&] { return Etag(node) == etag; });
  }

  struct Signed {
    std::string cookie;  // "ops_session=..."
    std::string csrf;
  };
  static Signed SignIn(Node& node) {
    auto form = node.console->Get("/console/sign-in");
    const std::string pre = CookieSet(form, "ops_sign_in");
    auto answer = node.console->Post("/console/sign-in", {{"Cookie", "ops_sign_in=" + pre}},
                                     httplib::Params{{"csrf", pre}, {"name", "mira"}, {"password", kPassword}});
    EXPECT_EQ(answer->status, 303) << answer->body;
    Signed as{"ops_session=" + CookieSet(answer, "ops_session"), ""};
    as.csrf = CsrfOn(node, as);
    return as;
  }
  // The token a signed-in page carries; "" when the session is no session there.
  static std::string CsrfOn(Node& node, const Signed& as) {
    auto page = node.console->Get("/console/payouts", {{"Cookie", as.cookie}});
    return page->status == 200 ? Between(page->body, "name=\"csrf\" value=\"", "\"") : std::string();
  }

  RecordingLogSink log_;
  ScopedLogSink log_scope_{log_};
  TempFolder folder_;
  std::string url_;
  Node a_, b_;
};

TEST_F(PostgresTwoServers, ASaveOnOneIsServedByTheOtherAsSoonAsItIsNotified) {
  // b looks at the database once an hour: only the notice can tell it.
  Start(a_, "a", true, std::chrono::milliseconds(20));
  Start(b_, "b", false, std::chrono::hours(1));
  EXPECT_EQ(Newest(a_), 7);
  EXPECT_EQ(Newest(b_), 7) << "the file a took into the database, not b's own";
  EXPECT_EQ(Etag(b_), Etag(a_));

  const Signed as = SignIn(a_);
  ASSERT_FALSE(as.csrf.empty());
  httplib::Params form{
      {"csrf", as.csrf},        {"promo_rows", "1"},     {"promo_name_0", "WINTER"},     {"promo_reward_0", "900"},
      {"promo_type_0", "coin"}, {"price_rows", "1"},     {"price_country_0", "Germany"}, {"price_min_0", "10"},
      {"price_max_0", "20"},    {"price_usd_0", "0.05"}, {"price_watch_0", "7"},         {"other_min", "10"},
      {"other_max", "20"},      {"other_usd", "0.01"},   {"other_watch", "9"},           {"newest_version", "8"}};
  ASSERT_EQ(a_.console->Post("/console/config", {{"Cookie", as.cookie}}, form)->status, 303);
  ASSERT_EQ(Newest(a_), 8);
  EXPECT_TRUE(Serves(b_, Etag(a_)));
  EXPECT_EQ(Newest(b_), 8);

  // A change of a's file is one more version, served by b too.
  std::ofstream(folder_.path() / "a.json.new") << GoodConfig(9);
  std::filesystem::rename(folder_.path() / "a.json.new", folder_.path() / "a.json");
  ASSERT_TRUE(Eventually([&] { return Newest(a_) == 9; }));
  EXPECT_TRUE(Serves(b_, Etag(a_)));
  console::ConsoleStore store(PostgresConsoleRows(url_));
  const std::vector<console::ConfigVersion> versions = store.ConfigVersions(10);
  ASSERT_EQ(versions.size(), 3u) << "the file, the save, the file again";
  EXPECT_EQ(versions[0].source, protocol::ConfigVersionSource::kFile);
  EXPECT_EQ(versions[1].source, protocol::ConfigVersionSource::kConsole);
}

// Should a notice be lost, the poll finds the new version.
TEST_F(PostgresTwoServers, AVersionWrittenWithoutANoticeIsFoundByThePoll) {
  Start(a_, "a", true, std::chrono::milliseconds(50));
  Start(b_, "b", false, std::chrono::milliseconds(50));
  const std::string before = Etag(b_);
  PgConnection db(url_);
  db.Exec("INSERT INTO config_versions (saved_ms, saved_by, source, body) VALUES (1, 'mira', 'console', $1)",
          {GoodConfig(11)});
  ASSERT_TRUE(Eventually([&] { return Newest(b_) == 11 && Newest(a_) == 11; }));
  EXPECT_NE(Etag(b_), before);
  EXPECT_EQ(Etag(b_), Etag(a_));
}

// The database drops every connection (a restart, a failover): the
// follower connects again and finds what was saved meanwhile.
TEST_F(PostgresTwoServers, TheFollowerConnectsAgainAfterTheDatabaseDroppedIt) {
  Start(a_, "a", true, std::chrono::milliseconds(50));
  Start(b_, "b", false, std::chrono::milliseconds(50));
  PgConnection db(url_);
  db.Exec(
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
      " WHERE datname = current_database() AND pid <> pg_backend_pid()");
  db.Exec("INSERT INTO config_versions (saved_ms, saved_by, source, body) VALUES (1, 'mira', 'console', $1)",
          {GoodConfig(12)});
  ASSERT_TRUE(Eventually([&] { return Newest(b_) == 12; }));
  EXPECT_TRUE(Eventually([&] { return log_.Contains("answers again"); }));
  // The console's own connections too (its store, the shared sign-in
  // limits): each finds its connection ended and makes it again, so the
  // first request after is served.
  EXPECT_FALSE(SignIn(b_).csrf.empty());
}

// One session for every server: signed in on a, the cookie and its token
// work on b; signed out on b, it is gone on a too.
TEST_F(PostgresTwoServers, ASessionMadeOnOneWorksOnTheOtherAndASignOutEndsItOnBoth) {
  Start(a_, "a", true, std::chrono::hours(1));
  Start(b_, "b", false, std::chrono::hours(1));
  const Signed as = SignIn(a_);
  ASSERT_FALSE(as.csrf.empty());
  EXPECT_EQ(CsrfOn(b_, as), as.csrf);
  const Signed other = SignIn(b_);
  EXPECT_EQ(CsrfOn(a_, other), other.csrf);
  // b takes a's token for a post: a sign-out there.
  auto out = b_.console->Post("/console/sign-out", {{"Cookie", as.cookie}}, httplib::Params{{"csrf", as.csrf}});
  EXPECT_EQ(out->status, 303);
  EXPECT_EQ(CsrfOn(a_, as), "") << "signed out on b, still in on a";
  EXPECT_EQ(CsrfOn(b_, as), "");
  EXPECT_EQ(CsrfOn(a_, other), other.csrf) << "the other session stays";
  // Disabled on one, the operator's sessions end on every server.
  console::ConsoleStore(PostgresConsoleRows(url_))
      .SetOperator("olek", console::HashPassword(kPassword), console::Role::kAdmin);
  ASSERT_EQ(console::ConsoleStore(PostgresConsoleRows(url_)).SetDisabled("mira", true, 1),
            console::OperatorChange::kDone);
  EXPECT_EQ(CsrfOn(a_, other), "");
  EXPECT_EQ(CsrfOn(b_, other), "");
}

}  // namespace
}  // namespace clicker::ops::testing
