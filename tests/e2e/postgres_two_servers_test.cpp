// Two clicker-ops on one PostgreSQL behind nginx, as deploy/ lays them out:
// `clicker-ops migrate`, then both servers on free loopback ports with a data
// folder each, and nginx with the two servers' site in front. The game plays
// through nginx while a load of writes runs; one server is killed with
// SIGKILL in the middle. The game carries on through the other, and every
// write that was answered as done is stored exactly once.
#include <gtest/gtest.h>
#include <httplib.h>
#include <libpq-fe.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"
#include "e2e/tls_proxy.h"
#include "ops/database.h"
#include "ops/postgres_server.h"

namespace clicker::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Each key of the rows `sql` selects, with how many rows have it; nothing
// when the query fails (the table is not there).
std::optional<std::map<std::string, int>> PgKeys(const std::string& url, const std::string& sql) {
  PGconn* conn = PQconnectdb(url.c_str());
  std::optional<std::map<std::string, int>> keys;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* result = PQexec(conn, sql.c_str());
    if (PQresultStatus(result) == PGRES_TUPLES_OK) {
      keys.emplace();
      for (int row = 0; row < PQntuples(result); ++row) ++(*keys)[PQgetvalue(result, row, 0)];
    }
    PQclear(result);
  }
  PQfinish(conn);
  return keys;
}

bool PgHasTable(const std::string& url, const std::string& table) {
  auto found = PgKeys(url,
                      "SELECT table_name FROM information_schema.tables WHERE table_schema = 'public' AND "
                      "table_name = '" +
                          table + "'");
  return found && !found->empty();
}

void AddSqliteKeys(const fs::path& file, const std::string& sql, std::map<std::string, int>& keys) {
  std::optional<ops::Database> db = ops::Database::OpenForReading(file);
  if (!db) return;
  ops::Statement rows(*db, sql);
  while (rows.Step()) ++keys[rows.Text(0)];
}

// What the load was answered as done, noted only once the answer came.
struct Acknowledged {
  std::mutex mutex;
  std::map<std::string, std::set<std::string>> keys;  // check name -> keys
  std::atomic<int> after_kill{0};

  void Add(const std::string& check, const std::vector<std::string>& added, bool killed) {
    std::lock_guard lock(mutex);
    keys[check].insert(added.begin(), added.end());
    if (killed) ++after_kill;
  }
};

// One kind of acknowledged write and where it is kept: in PostgreSQL once
// its store has moved there (`migrate` made its table), until then in the
// data folder of whichever server took it. Payouts and analytics are read
// from the servers' ops.db today; when their stores land on PostgreSQL their
// tables appear there and the same rows are checked in the database.
struct StoredCheck {
  const char* name;
  const char* table;       // the same on both back ends
  const char* pg_key;      // one key per row, on PostgreSQL
  const char* sqlite_key;  // the same key, on SQLite
  // A write the client sends again after a failure (an analytics batch) may
  // be stored by both servers when each keeps its own: exactly once holds
  // only on one shared store.
  bool resent;
};

const StoredCheck kChecks[] = {
    {"account", "accounts", "SELECT kind || '/' || id FROM accounts", "SELECT kind || '/' || id FROM accounts", false},
    {"payout", "payouts", "SELECT email FROM payouts", "SELECT email FROM payouts", false},
    // A BYTEA's text is \x and the hex digits; a TEXT id is the digits.
    {"analytics event", "analytics_events",
     "SELECT lower(substring(id::text from '[0-9a-fA-F]{32}')) FROM analytics_events",
     "SELECT lower(hex(id)) FROM analytics_events", true},
};

class TwoServersOnPostgres : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TlsProxy::Installed()) {
      if (const char* ci = std::getenv("CI"); ci && *ci)
        FAIL() << "nginx is not installed (tools/packages.txt lists it)";
      GTEST_SKIP() << "nginx is not installed";
    }
    dir = fs::temp_directory_path() / ("clicker-e2e-two-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    stop = true;
    for (std::thread& thread : load) thread.join();
    for (pid_t pid : games) WaitForExit(pid, 0);
    proxy.reset();
    servers.clear();
    fs::remove_all(dir);
  }

  void StartServer(const std::string& name, const std::string& url) {
    auto server = std::make_unique<OpsProcess>(dir / name, fs::path(), "Germany");
    // A load from one address, not an attack: the limits are raised.
    server->extra_args = {"--database",     url, "--limit-account-create", "100000,100000/s", "--limit-sign-in",
                          "100000,100000/s"};
    ASSERT_TRUE(server->Start()) << server->Log();
    servers.push_back(std::move(server));
  }

  std::unique_ptr<httplib::SSLClient> Client() const {
    auto client = std::make_unique<httplib::SSLClient>("127.0.0.1", proxy->port());
    client->set_ca_cert_path(proxy->CaFile().c_str());
    client->set_connection_timeout(std::chrono::seconds(2));
    client->set_read_timeout(std::chrono::seconds(10));
    return client;
  }

  void CreateAccounts(const std::string& kind) {
    auto client = Client();
    while (!stop) {
      auto answer = client->Post("/accounts/" + kind + "/create", "", "application/json");
      if (!answer || answer->status != 201) continue;
      acked.Add("account", {kind + "/" + json::parse(answer->body)["id"].get<std::string>()}, killed);
    }
  }

  // A payout is never sent again: a failed one is dropped, as the game does.
  void PostPayouts(int worker) {
    auto client = Client();
    for (int n = 0; !stop; ++n) {
      const std::string email = "p" + std::to_string(worker) + "-" + std::to_string(n) + "@example.org";
      auto answer = client->Post("/payout", httplib::Params{{"email", email},
                                                            {"report", "no report"},
                                                            {"payment_system", "PayPal"},
                                                            {"payment_details", "wallet " + std::to_string(n)}});
      if (answer && answer->status == 200) acked.Add("payout", {email}, killed);
    }
  }

  // A batch is sent again until it is answered, as the game's outbox does.
  void SendAnalytics() {
    auto client = Client();
    std::string player, secret;
    for (int batch = 0; !stop;) {
      if (player.empty()) {
        auto made = client->Post("/accounts/backend/create", "", "application/json");
        if (!made || made->status != 201) continue;
        const json account = json::parse(made->body);
        player = account["id"];
        secret = account["secret"];
      }
      json events = json::array();
      std::vector<std::string> ids;
      for (int i = 0; i < 20; ++i) {
        char id[33];
        std::snprintf(id, sizeof id, "%016x%016x", batch, i);
        ids.push_back(id);
        events.push_back(
            {{"id", id}, {"t", 1'798'588'800'000'000}, {"event", "TimePlayed"}, {"params", {{"value", 1}}}});
      }
      auto answer = client->Post("/analytics", json{{"player", player}, {"secret", secret}, {"events", events}}.dump(),
                                 "application/json");
      if (!answer || answer->status != 200) continue;
      acked.Add("analytics event", ids, killed);
      ++batch;
    }
  }

  // Every acknowledged key of each check is stored once (at least once
  // where a resent write met two stores of its own).
  void ExpectStoredOnce(const std::string& url) {
    std::lock_guard lock(acked.mutex);
    for (const StoredCheck& check : kChecks) {
      const bool on_postgres = PgHasTable(url, check.table);
      std::map<std::string, int> stored;
      if (on_postgres) {
        stored = PgKeys(url, check.pg_key).value_or(stored);
      } else {
        for (const char* name : {"a", "b"}) AddSqliteKeys(dir / name / "data" / "ops.db", check.sqlite_key, stored);
      }
      const bool exactly = on_postgres || !check.resent;
      const std::set<std::string>& keys = acked.keys[check.name];
      EXPECT_FALSE(keys.empty()) << "the load made no " << check.name;
      int wrong = 0;
      for (const std::string& key : keys) {
        const auto row = stored.find(key);
        const int count = row == stored.end() ? 0 : row->second;
        if ((exactly ? count != 1 : count < 1) && ++wrong <= 3) {
          ADD_FAILURE() << check.name << " " << key << " is stored " << count << " times ("
                        << (on_postgres ? "PostgreSQL" : "the servers' ops.db") << ")";
        }
      }
      EXPECT_EQ(wrong, 0) << "of " << keys.size() << " acknowledged " << check.name << "s";
      std::printf("%zu acknowledged %ss, each stored %s in %s\n", keys.size(), check.name,
                  exactly ? "once" : "at least once", on_postgres ? "PostgreSQL" : "the servers' ops.db");
    }
  }

  fs::path dir;
  std::vector<std::unique_ptr<OpsProcess>> servers;
  std::unique_ptr<TlsProxy> proxy;
  std::vector<std::thread> load;
  std::vector<pid_t> games;
  Acknowledged acked;
  std::atomic<bool> stop{false};
  std::atomic<bool> killed{false};
};

std::string GameUserId(const std::string& output) {
  std::smatch match;
  static const std::regex line("Cloud: signed in: display name '[^']*', user id ([^ \\n]+)");
  return std::regex_search(output, match, line) ? match[1].str() : std::string();
}

std::string Read(const fs::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(TwoServersOnPostgres, TheGamePlaysOnThroughTheOtherServerAndEveryAcknowledgedWriteIsStoredOnce) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  const ProcessResult migrated =
      RunShell("timeout 60 " + std::string(CLICKER_OPS_BINARY) + " migrate --database " + url);
  ASSERT_EQ(migrated.code, 0) << migrated.out;
  StartServer("a", url);
  StartServer("b", url);
  proxy = std::make_unique<TlsProxy>(dir / "nginx");
  ASSERT_TRUE(proxy->Start(servers[0]->port(), servers[1]->port())) << proxy->why();
  const std::string game_flags = " --ops-url " + proxy->Url() + " --http-ca-file " + proxy->CaFile().string();

  // A game that plays across the kill, on the real clock.
  const fs::path first_game = dir / "game-1";
  games.push_back(StartClicker({"--headless", "--seconds", "10", "--data-dir", first_game.string(), "--ops-url",
                                proxy->Url(), "--http-ca-file", proxy->CaFile().string()},
                               false, (dir / "game-1.log").string()));
  for (const char* kind : {"services", "backend"}) load.emplace_back([this, kind] { CreateAccounts(kind); });
  for (int worker = 0; worker < 3; ++worker) load.emplace_back([this, worker] { PostPayouts(worker); });
  load.emplace_back([this] { SendAnalytics(); });

  std::this_thread::sleep_for(std::chrono::seconds(4));
  ASSERT_TRUE(servers[0]->WaitForLog("POST /payout 200")) << "the load never reached the first server";
  ASSERT_EQ(waitpid(games[0], nullptr, WNOHANG), 0) << "the game ended before the kill";
  const size_t survivor_logged = servers[1]->Log().size();
  servers[0]->Stop(SIGKILL);
  killed = true;
  // The game asks for its configuration every 2 s, the load never does: its
  // next polls reach the survivor.
  const auto polled_by = std::chrono::steady_clock::now() + std::chrono::seconds(6);
  while (servers[1]->Log().find("GET /config", survivor_logged) == std::string::npos &&
         std::chrono::steady_clock::now() < polled_by) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_NE(servers[1]->Log().find("GET /config", survivor_logged), std::string::npos)
      << "the game's polls stopped with the server";
  EXPECT_EQ(waitpid(games[0], nullptr, WNOHANG), 0) << "the game ended before its polls were seen";

  // A new game after the kill: only the second server answers it.
  const ProcessResult second_game =
      RunClicker("--headless --fast --seconds 6 --data-dir " + (dir / "game-2").string() + game_flags);
  stop = true;
  for (std::thread& thread : load) thread.join();
  load.clear();
  EXPECT_EQ(WaitForExit(games[0], 30), 0) << Read(dir / "game-1.log");
  games.clear();

  EXPECT_GT(acked.after_kill.load(), 0) << "nothing was answered after the kill";
  for (const fs::path& game : {first_game, dir / "game-2"}) {
    auto values = PrintStore(game).value_or(std::map<std::string, std::string>{});
    EXPECT_EQ(values["Initialized"], "int\t1") << game << ": the game scene was never built";
    EXPECT_EQ(values["CloudSignedIn"], "int\t1") << game;
  }
  // The players' accounts are the database's, whichever server made them.
  for (const std::string& output : {Read(dir / "game-1.log"), second_game.out}) {
    const std::string id = GameUserId(output);
    ASSERT_FALSE(id.empty()) << output;
    acked.Add("account", {"backend/" + id}, false);
  }
  ExpectStoredOnce(url);
}

}  // namespace
}  // namespace clicker::e2e
