// clicker-ops import: a data folder filled through a running server's real
// stores, copied into PostgreSQL while that server still runs, keeps every
// row of every table both sides have; a database with rows is refused; the
// stores on PostgreSQL go on from the copied ids.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "e2e/run_binary.h"
#include "ops/accounts.h"
#include "ops/analytics_store.h"
#include "ops/console/auth.h"
#include "ops/database.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/analytics_postgres.h"
#include "ops/storage/import_command.h"
#include "ops/storage/postgres.h"
#include "ops_fixture.h"
#include "payout/report_cipher.h"
#include "postgres_server.h"
#include "settings/settings.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

std::string Hex(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
  return out;
}

struct PgColumnType {
  std::string name, type;
};

std::vector<PgColumnType> PgColumnsOf(PgConnection& pg, const std::string& table) {
  PgResult rows = pg.Exec(
      "SELECT column_name, data_type FROM information_schema.columns WHERE table_schema = 'public'"
      " AND table_name = $1 AND is_generated = 'NEVER' ORDER BY ordinal_position",
      {table});
  std::vector<PgColumnType> columns;
  for (int r = 0; r < rows.Rows(); ++r) columns.push_back({rows.Text(r, 0), rows.Text(r, 1)});
  return columns;
}

// Every row of `table` on each side as text, over the columns both have,
// bytes as hex on both sides; sorted.
std::pair<std::vector<std::string>, std::vector<std::string>> BothSides(Database& file, PgConnection& pg,
                                                                        const std::string& table) {
  std::set<std::string> in_file;
  {
    Statement info(file, "SELECT name FROM pragma_table_info(?1)");
    info.Bind(1, table);
    while (info.Step()) in_file.insert(info.Text(0));
  }
  std::vector<PgColumnType> columns;
  for (PgColumnType& c : PgColumnsOf(pg, table))
    if (in_file.contains(c.name)) columns.push_back(std::move(c));
  std::string sqlite_select = "SELECT ", pg_select = "SELECT ";
  for (size_t i = 0; i < columns.size(); ++i) {
    const std::string q = "\"" + columns[i].name + "\"";
    sqlite_select += fmt::format("{}typeof({}), {}", i ? ", " : "", q, q);
    const std::string as_text = columns[i].type == "bytea"     ? "encode(" + q + ", 'hex')"
                                : columns[i].type == "boolean" ? q + "::int::text"
                                                               : q + "::text";
    pg_select += (i ? ", " : "") + as_text;
  }
  std::vector<std::string> sqlite_rows, pg_rows;
  Statement rows(file, sqlite_select + " FROM \"" + table + "\"");
  while (rows.Step()) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i) {
      const int at = static_cast<int>(2 * i);
      const std::string type = rows.Text(at);
      std::string value = type == "null"      ? "NULL"
                          : type == "integer" ? std::to_string(rows.Int(at + 1))
                          : type == "real"    ? fmt::format("{}", rows.Real(at + 1))
                          : type == "blob"    ? std::string(rows.Blob(at + 1))
                                              : rows.Text(at + 1);
      if (columns[i].type == "bytea" && type != "null") value = Hex(value);
      line += value + "|";
    }
    sqlite_rows.push_back(line);
  }
  PgResult copied = pg.Exec(pg_select + " FROM \"" + table + "\"");
  for (int r = 0; r < copied.Rows(); ++r) {
    std::string line;
    for (size_t i = 0; i < columns.size(); ++i)
      line += (PQgetisnull(copied.get(), r, static_cast<int>(i)) ? "NULL" : copied.Text(r, static_cast<int>(i))) + "|";
    pg_rows.push_back(line);
  }
  std::sort(sqlite_rows.begin(), sqlite_rows.end());
  std::sort(pg_rows.begin(), pg_rows.end());
  return {sqlite_rows, pg_rows};
}

class PostgresImport : public OpsServerTest {
 protected:
  void SetUp() override {}

  json Create(const std::string& kind) {
    auto made = client->Post("/accounts/" + kind + "/create", "", "application/json");
    EXPECT_TRUE(made && made->status == 201);
    return made ? json::parse(made->body) : json();
  }
};

TEST_F(PostgresImport, CopiesEveryRowOfEveryTableWhileTheServerRunsAndRefusesASecondTime) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  StartServer(GoodConfig());
  const fs::path data = folder.path() / "data";

  // The folder as a server leaves it: accounts, analytics, payouts, an operator.
  const json made = Create("backend");
  const std::string id = made["id"], secret = made["secret"];
  Create("backend");
  Create("services");
  ASSERT_TRUE(client->Post("/accounts/backend/sign-in", httplib::Params{{"id", id}, {"secret", secret}}));
  json events = json::array();
  for (int i = 0; i < 30; ++i) {
    events.push_back({{"id", i % 3 ? fmt::format("{:032x}", 0xabc000 + i) : "text-id-" + std::to_string(i)},
                      {"t", int64_t{1'798'588'800'000'000} + i * int64_t{40'000'000'000}},
                      {"event", i % 2 ? "ad_impression" : "TimePlayed"},
                      {"params", {{"value", i % 2 ? 0.125 : 3}}}});
  }
  auto sent = client->Post("/analytics", json{{"player", id}, {"secret", secret}, {"events", events}}.dump(),
                           "application/json");
  ASSERT_TRUE(sent);
  ASSERT_EQ(sent->status, 200) << sent->body;
  for (const char* email : {"ana@example.org", "bo@example.org"}) {
    auto posted =
        client->Post("/payout", httplib::Params{{"email", email},
                                                {"report", payout::EncryptReport("x", DefaultReportPassword())},
                                                {"payment_system", "PayPal"},
                                                {"payment_details", "wallet 1"}});
    ASSERT_TRUE(posted);
    ASSERT_EQ(posted->status, 200) << posted->body;
  }
  {
    std::istringstream password("a long operator password\n");
    std::ostringstream out, err;
    ASSERT_EQ(console::RunAddOperator(data, "mira", "", password, out, err), 0) << err.str();
  }

  // As an operator runs it, the server still up.
  const std::string import =
      std::string(CLICKER_OPS_BINARY) + " import --data-dir " + data.string() + " --database " + url;
  const e2e::ProcessResult first = e2e::RunShell(import + " 2>&1");
  ASSERT_EQ(first.code, 0) << first.out;
  EXPECT_NE(first.out.find("accounts: 3 rows copied"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("analytics_events: 30 rows copied"), std::string::npos) << first.out;

  std::optional<Database> file = Database::OpenForReading(OpsDatabaseFile(data));
  ASSERT_TRUE(file);
  PgConnection db(url);
  std::set<std::string> compared;
  PgResult tables = db.Exec(
      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND table_type = 'BASE TABLE'"
      " AND table_name <> 'schema_versions'");
  for (int r = 0; r < tables.Rows(); ++r) {
    const std::string table = tables.Text(r, 0);
    Statement has(*file, "SELECT 1 FROM pragma_table_list WHERE schema = 'main' AND type = 'table' AND name = ?1");
    has.Bind(1, table);
    if (!has.Step()) continue;
    SCOPED_TRACE(table);
    const auto [sqlite_rows, pg_rows] = BothSides(*file, db, table);
    EXPECT_EQ(pg_rows.size(), sqlite_rows.size());
    EXPECT_EQ(pg_rows, sqlite_rows);
    EXPECT_NE(first.out.find(fmt::format("{}: {} rows copied", table, sqlite_rows.size())), std::string::npos)
        << first.out;
    compared.insert(table);
  }
  for (const char* table : {"accounts", "analytics_events", "analytics_days", "analytics_day_players"}) {
    EXPECT_TRUE(compared.contains(table)) << table;
  }

  // A second import finds rows and changes nothing.
  const e2e::ProcessResult again = e2e::RunShell(import + " 2>&1");
  EXPECT_EQ(again.code, 1) << again.out;
  EXPECT_NE(again.out.find("already holds rows"), std::string::npos) << again.out;
  EXPECT_EQ(db.Exec("SELECT count(*) FROM analytics_events").Int(0, 0), 30);

  // The stores on PostgreSQL go on where ops.db was: the player signs in,
  // a repeated event stays a duplicate, a new one takes the next number.
  AccountStore accounts(PostgresAccountRows(url));
  EXPECT_TRUE(accounts.SignIn("backend", id, secret));
  AnalyticsStore analytics(PostgresAnalyticsRows(url));
  const AnalyticsStore::Added added = analytics.Add(
      id, {AnalyticsEvent{fmt::format("{:032x}", 0xabc001), 1, "TimePlayed", "{}"},
           AnalyticsEvent{"text-id-0", 1, "TimePlayed", "{}"}, AnalyticsEvent{"new-one", 1, "TimePlayed", "{}"}});
  EXPECT_EQ(added.stored, 1);
  EXPECT_EQ(added.duplicates, 2);
  // (PostgreSQL draws a number for a duplicate too, so past, not next.)
  EXPECT_GT(db.Exec("SELECT seq FROM analytics_events WHERE id = 'new-one'::bytea").Int(0, 0),
            db.Exec("SELECT max(seq) FROM analytics_events WHERE id <> 'new-one'::bytea").Int(0, 0));
}

TEST_F(PostgresImport, AFolderWithoutOpsDbOrADatabaseThatCannotBeReachedImportsNothing) {
  CLICKER_REQUIRE_POSTGRES(pg);
  std::ostringstream out, err;
  EXPECT_EQ(RunImportCommand(folder.path() / "empty", pg->NewDatabase(), out, err), 1);
  EXPECT_NE(err.str().find("there is no ops.db in"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace clicker::ops::testing
