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

#include "e2e/analytics_load.h"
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

  void StartServer(const std::string& name, const std::string& url, const fs::path& config = {},
                   bool loads_config = false) {
    auto server = std::make_unique<OpsProcess>(dir / name, config, "Germany");
    // A load from one address, not an attack: the limits are raised.
    server->extra_args = {"--database",     url, "--limit-account-create", "100000,100000/s", "--limit-sign-in",
                          "100000,100000/s"};
    if (loads_config) server->extra_args.push_back("--load-config-file");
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
      const LoadBatch load = MakeLoadBatch(player, secret, batch);
      auto answer = client->Post("/analytics", load.body, "application/json");
      if (!answer || answer->status != 200) continue;
      acked.Add("analytics event", load.ids, killed);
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

constexpr const char* kPassword = "correct horse battery";

// The console's listener of a server, from its start-up line.
int ConsolePort(const OpsProcess& server) {
  std::smatch match;
  static const std::regex line("console on 127\\.0\\.0\\.1:([0-9]+)");
  const std::string log = server.Log();
  return std::regex_search(log, match, line) ? std::stoi(match[1]) : 0;
}

std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const size_t start = text.find(before);
  if (start == std::string::npos) return {};
  const size_t end = text.find(after, start + before.size());
  return text.substr(start + before.size(), end - start - before.size());
}

std::string CookieOf(const httplib::Result& answer, const std::string& name) {
  for (size_t i = 0; i < answer->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = answer->get_header_value("Set-Cookie", i);
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1, line.find(';') - name.size() - 1);
  }
  return {};
}

struct Served {
  int status = 0;  // 0: no answer
  std::string etag;
  std::string body;
  bool Is(const Served& other) const { return status == 200 && etag == other.etag && body == other.body; }
};

// GET /config, as a game asks: with the ETag it holds, if any.
template <typename HttpClient>
Served FetchConfig(HttpClient& client, const std::string& held = {}) {
  httplib::Headers headers;
  if (!held.empty()) headers.emplace("If-None-Match", held);
  auto answer = client.Get("/config", headers);
  if (!answer) return {};
  return {answer->status, answer->get_header_value("ETag"), answer->body};
}

// Seconds from `since` until `done` holds; nothing when it does not within 5 s.
template <typename Done>
std::optional<double> SecondsUntil(std::chrono::steady_clock::time_point since, Done done) {
  const auto until = since + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The configuration lives in the database: a save in one server's console
// is served by the other within a second (told by a notice, its poll at the
// latest), through nginx too, and stays served once the first is killed.
TEST_F(TwoServersOnPostgres, AConsoleSaveOnOneIsServedByTheOtherWithinASecondAndOutlivesIt) {
  CLICKER_REQUIRE_POSTGRES(pg);
  const std::string url = pg->NewDatabase();
  const std::string ops = CLICKER_OPS_BINARY;
  const ProcessResult migrated = RunShell("timeout 60 " + ops + " migrate --database " + url);
  ASSERT_EQ(migrated.code, 0) << migrated.out;
  const ProcessResult added = RunShell("printf '%s\\n' '" + std::string(kPassword) + "' | timeout 30 " + ops +
                                       " add-operator --database " + url + " mira");
  ASSERT_EQ(added.code, 0) << added.out;
  // a loads its file into the database; b's own file is never read.
  json file = json::parse(Read(fs::path(CLICKER_SOURCE_DIR) / "ops" / "config.example.json"));
  std::ofstream(dir / "a.json") << file.dump();
  file["LatestAppVersionCode"] = 3;
  std::ofstream(dir / "b.json") << file.dump();
  StartServer("a", url, dir / "a.json", true);
  StartServer("b", url, dir / "b.json");
  proxy = std::make_unique<TlsProxy>(dir / "nginx");
  ASSERT_TRUE(proxy->Start(servers[0]->port(), servers[1]->port())) << proxy->why();

  httplib::Client a("127.0.0.1", servers[0]->port()), b("127.0.0.1", servers[1]->port());
  httplib::Client console("127.0.0.1", ConsolePort(*servers[0]));
  for (httplib::Client* client : {&a, &b, &console}) {
    client->set_connection_timeout(std::chrono::seconds(2));
    client->set_read_timeout(std::chrono::seconds(5));
  }
  auto through = Client();
  const Served loaded = FetchConfig(a);
  ASSERT_EQ(loaded.status, 200);
  EXPECT_EQ(json::parse(loaded.body).value("LatestAppVersionCode", -1), 100);
  EXPECT_TRUE(FetchConfig(b).Is(loaded)) << "b serves its own file, not the database's";
  EXPECT_TRUE(FetchConfig(*through).Is(loaded));

  auto form = console.Get("/console/sign-in");
  ASSERT_TRUE(form && form->status == 200);
  const std::string pre = CookieOf(form, "ops_sign_in");
  auto signed_in = console.Post("/console/sign-in", {{"Cookie", "ops_sign_in=" + pre}},
                                httplib::Params{{"csrf", pre}, {"name", "mira"}, {"password", kPassword}});
  ASSERT_TRUE(signed_in && signed_in->status == 303) << (signed_in ? signed_in->body : "no answer");
  const std::string cookie = "ops_session=" + CookieOf(signed_in, "ops_session");
  auto page = console.Get("/console/config", {{"Cookie", cookie}});
  ASSERT_TRUE(page && page->status == 200);
  const std::string csrf = Between(page->body, "name=\"csrf\" value=\"", "\"");
  ASSERT_FALSE(csrf.empty()) << page->body;
  auto saved = console.Post("/console/config", {{"Cookie", cookie}},
                            httplib::Params{{"csrf", csrf},
                                            {"promo_rows", "1"},
                                            {"promo_name_0", "WINTER"},
                                            {"promo_reward_0", "900"},
                                            {"promo_type_0", "coin"},
                                            {"price_rows", "0"},
                                            {"other_min", "10"},
                                            {"other_max", "20"},
                                            {"other_usd", "0.01"},
                                            {"other_watch", "9"},
                                            {"newest_version", "101"},
                                            // Above this build's version: said yes to.
                                            {"confirm_version", "101"}});
  const auto answered = std::chrono::steady_clock::now();
  ASSERT_TRUE(saved && saved->status == 303) << (saved ? saved->body : "no answer");
  const Served want = FetchConfig(a);
  ASSERT_NE(want.etag, loaded.etag);
  ASSERT_EQ(json::parse(want.body).value("LatestAppVersionCode", -1), 101);

  const std::optional<double> direct = SecondsUntil(answered, [&] { return FetchConfig(b).Is(want); });
  // nginx takes the two in turn: four answers in a row are both servers'.
  int in_a_row = 0;
  const std::optional<double> proxied = SecondsUntil(answered, [&] {
    in_a_row = FetchConfig(*through).Is(want) ? in_a_row + 1 : 0;
    return in_a_row == 4;
  });
  ASSERT_TRUE(direct && proxied) << "b never served the save";
  std::printf("the save was served by b %.1f ms after its answer, by both through nginx after %.1f ms\n",
              *direct * 1000, *proxied * 1000);
  EXPECT_LE(*direct, 1.0);
  EXPECT_LE(*proxied, 1.0);

  // Past b's next look at the database (each second): the save stays, and a
  // game that holds it is told nothing changed, one with the file's is not.
  servers[0]->Stop(SIGKILL);
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  for (int answers = 0; std::chrono::steady_clock::now() < until && !HasFailure(); ++answers) {
    EXPECT_TRUE(FetchConfig(b).Is(want)) << "answer " << answers << " after the kill";
    EXPECT_EQ(FetchConfig(*through, want.etag).status, 304) << "answer " << answers << " after the kill";
    EXPECT_TRUE(FetchConfig(*through, loaded.etag).Is(want)) << "answer " << answers << " after the kill";
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace
}  // namespace clicker::e2e
