// GET /metrics and GET /ready over real loopback HTTP: a scrape after some
// requests counts them by route pattern and status in valid Prometheus text,
// it is served only on the console's listener, and /ready turns 503 while
// ops.db does not answer.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "ops/metrics.h"
#include "ops_fixture.h"
#include "prometheus_text.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;
using Labels = std::map<std::string, std::string>;

class MetricsTest : public OpsServerTest {
 protected:
  PromScrape Scrape() {
    auto answer = console->Get(kMetricsPath);
    EXPECT_TRUE(answer);
    if (!answer) return {};
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    PromScrape scrape = ParsePrometheusText(answer->body);
    for (const std::string& fault : scrape.faults) ADD_FAILURE() << fault << "\n" << answer->body;
    return scrape;
  }

  static Labels Request(const std::string& listener, const std::string& method, const std::string& route,
                        const std::string& status) {
    return {{"listener", listener}, {"method", method}, {"route", route}, {"status", status}};
  }

  int Status(httplib::Client& on, const std::string& path) {
    auto answer = on.Get(path);
    return answer ? answer->status : -1;
  }
};

TEST_F(MetricsTest, AScrapeCountsRequestsByRoutePatternAndStatusAndWhatTheStoresKept) {
  auto first = client->Get("/config");
  ASSERT_TRUE(first);
  const httplib::Headers same = {{"If-None-Match", first->get_header_value("ETag")}};
  for (int i = 0; i < 3; ++i) EXPECT_EQ(client->Get("/config", same)->status, 304);
  // Raw paths a caller makes up never become labels.
  EXPECT_EQ(Status(*client, "/no/such/page"), 404);
  EXPECT_EQ(Status(*client, "/ip/4"), 404);
  EXPECT_EQ(client->Post("/config", "", "text/plain")->status, 405);
  // Two console pages of one pattern are one series.
  const int page = Status(*console, "/console/payouts/5");
  EXPECT_EQ(Status(*console, "/console/payouts/6"), page);

  auto payout = client->Post("/payout", httplib::Params{{"email", "mira@example.org"},
                                                        {"report", "%%%"},
                                                        {"payment_system", "PayPal"},
                                                        {"payment_details", "wallet 12345"}});
  ASSERT_TRUE(payout);
  EXPECT_EQ(payout->status, 200) << payout->body;
  auto made = client->Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(made);
  const json account = json::parse(made->body);
  auto batch = [&](std::vector<std::string> ids) {
    json events = json::array();
    for (const std::string& id : ids)
      events.push_back({{"id", id}, {"t", 1'798'588'800'000'000}, {"event", "TimePlayed"}, {"params", json::object()}});
    return json{{"player", account["id"]}, {"secret", account["secret"]}, {"events", events}}.dump();
  };
  EXPECT_EQ(client->Post("/analytics", batch({"a", "b", "c"}), "application/json")->status, 200);
  EXPECT_EQ(client->Post("/analytics", batch({"c", "d"}), "application/json")->status, 200);

  // A game's connection, kept open over the scrape.
  httplib::Client kept("127.0.0.1", server->port());
  kept.set_keep_alive(true);
  EXPECT_EQ(kept.Get("/health")->status, 204);

  const PromScrape scrape = Scrape();
  EXPECT_EQ(scrape.types.at("clicker_ops_http_requests_total"), "counter");
  EXPECT_EQ(scrape.types.at("clicker_ops_http_request_duration_seconds"), "histogram");
  EXPECT_EQ(scrape.types.at("clicker_ops_open_connections"), "gauge");
  const char* kRequests = "clicker_ops_http_requests_total";
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "GET", "/config", "200")), 1);
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "GET", "/config", "304")), 3);
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "POST", "/payout", "200")), 1);
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "POST", "/analytics", "200")), 2);
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "other", "other", "404")), 2);
  EXPECT_EQ(scrape.Value(kRequests, Request("api", "other", "other", "405")), 1);
  EXPECT_EQ(scrape.Value(kRequests, Request("console", "GET", R"(/console/payouts/(\d{1,18}))", std::to_string(page))),
            2);
  for (const PromSeries& s : scrape.series) {
    for (const char* sent : {"/ip/4", "/console/payouts/5", "/console/payouts/6"}) {
      EXPECT_FALSE(s.labels.count("route") && s.labels.at("route") == sent) << sent;
    }
  }
  // The /config histogram holds its four requests, each under some bucket.
  const Labels config = {{"listener", "api"}, {"method", "GET"}, {"route", "/config"}};
  const char* kTimes = "clicker_ops_http_request_duration_seconds";
  EXPECT_EQ(scrape.Value(std::string(kTimes) + "_count", config), 4);
  Labels inf = config;
  inf["le"] = "+Inf";
  EXPECT_EQ(scrape.Value(std::string(kTimes) + "_bucket", inf), 4);
  EXPECT_GT(scrape.Value(std::string(kTimes) + "_sum", config), 0);

  EXPECT_EQ(scrape.Value("clicker_ops_payouts_stored_total"), 1);
  EXPECT_EQ(scrape.Value("clicker_ops_analytics_events_stored_total"), 4);
  EXPECT_EQ(scrape.Value("clicker_ops_analytics_events_duplicate_total"), 1);
  EXPECT_FALSE(std::isnan(scrape.Value("clicker_ops_database_errors_total")));
  // The scrape's own connection, and the game's.
  EXPECT_GE(scrape.Value("clicker_ops_open_connections", {{"listener", "console"}}), 1);
  EXPECT_GE(scrape.Value("clicker_ops_open_connections", {{"listener", "api"}}), 1);
  const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  const double started = scrape.Value("clicker_ops_process_start_time_seconds");
  EXPECT_LE(started, now);
  EXPECT_GT(started, now - 60);

  // Counted as it goes: the first scrape is in the second.
  const PromScrape again = Scrape();
  EXPECT_EQ(again.Value(kRequests, Request("console", "GET", kMetricsPath, "200")), 1);
}

TEST_F(MetricsTest, MetricsAreOnlyOnTheConsolesListenerAndReadyOnBoth) {
  EXPECT_EQ(Status(*client, kMetricsPath), 404);
  EXPECT_EQ(client->Head(kMetricsPath)->status, 404);
  EXPECT_EQ(Status(*console, kMetricsPath), 200);
  for (httplib::Client* on : {client.get(), console.get()}) {
    auto ready = on->Get(kReadyPath);
    ASSERT_TRUE(ready);
    EXPECT_EQ(ready->status, 200);
    EXPECT_EQ(json::parse(ready->body), (json{{"ready", true}}));
  }
}

// ops.db gone from its folder, or something else in its place: the stores
// keep their open files, but a new connection finds no database, and a load
// balancer should send the players elsewhere. Put back, the server is ready again.
TEST_F(MetricsTest, ReadyIsUnavailableWhileOpsDbDoesNotAnswer) {
  const fs::path db = folder.path() / "data" / "ops.db";
  struct Case {
    const char* name;
    const char* in_its_place;  // nullptr: nothing
  };
  const Case cases[] = {{"removed", nullptr}, {"not a database", "this is not an SQLite file, just some text\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (fs::exists(db.string() + suffix)) fs::rename(db.string() + suffix, db.string() + suffix + ".aside");
    }
    if (c.in_its_place) std::ofstream(db, std::ios::binary) << c.in_its_place;
    // The last answer stands for a moment (DatabaseProbe::kFresh).
    for (httplib::Client* on : {client.get(), console.get()}) {
      EXPECT_TRUE(Eventually([&] { return Status(*on, kReadyPath) == 503; }));
      auto ready = on->Get(kReadyPath);
      ASSERT_TRUE(ready);
      EXPECT_TRUE(json::parse(ready->body).contains("error")) << ready->body;
    }
    // Liveness is another question: the process answers.
    EXPECT_EQ(Status(*client, "/health"), 204);
    fs::remove(db);
    for (const char* suffix : {"", "-wal", "-shm"}) {
      if (fs::exists(db.string() + suffix + ".aside"))
        fs::rename(db.string() + suffix + ".aside", db.string() + suffix);
    }
    EXPECT_TRUE(Eventually([&] { return Status(*client, kReadyPath) == 200; }));
  }
  // A file that is no database is an error of the database, and counted.
  const PromScrape scrape = Scrape();
  EXPECT_GE(scrape.Value("clicker_ops_database_errors_total"), 1);
}

TEST(MetricsText, LabelValuesAreEscapedAndTheReaderRefusesBrokenText) {
  EXPECT_EQ(EscapeLabel(R"(/a"b\c)"), R"(/a\"b\\c)");
  EXPECT_EQ(EscapeLabel("x\ny"), R"(x\ny)");

  // The reader the scrapes go through must itself refuse what is wrong.
  const std::string head = "# HELP a_total A.\n# TYPE a_total counter\n";
  const std::string histogram = "# TYPE h histogram\n";
  struct Case {
    const char* name;
    std::string text;
  };
  const Case broken[] = {
      {"a counter without _total", "# TYPE a counter\na 1\n"},
      {"a sample before its TYPE", "a_total 1\n" + head},
      {"an unknown escape", head + "a_total{x=\"\\t\"} 1\n"},
      {"a quote not escaped", head + "a_total{x=\"a\"b\"} 1\n"},
      {"a series twice", head + "a_total{x=\"1\"} 1\na_total{x=\"1\"} 2\n"},
      {"a family apart", head + "a_total 1\n# TYPE b gauge\nb 1\na_total{x=\"2\"} 1\n"},
      {"not a value", head + "a_total one\n"},
      {"no line break at the end", head + "a_total 1"},
      {"falling buckets", histogram + "h_bucket{le=\"1\"} 3\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 2\n"},
      {"+Inf not the count", histogram + "h_bucket{le=\"1\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 1\nh_count 3\n"},
      {"no +Inf", histogram + "h_bucket{le=\"1\"} 1\nh_sum 1\nh_count 1\n"},
  };
  for (const Case& c : broken) EXPECT_FALSE(ParsePrometheusText(c.text).faults.empty()) << c.name;
  const PromScrape good =
      ParsePrometheusText(head + "a_total{x=\"q\\\"\\\\\\n\"} 1\n" + histogram +
                          "h_bucket{le=\"0.5\"} 1\nh_bucket{le=\"+Inf\"} 2\nh_sum 1.5\nh_count 2\n");
  EXPECT_TRUE(good.faults.empty()) << good.faults.front();
  EXPECT_EQ(good.Value("a_total", {{"x", "q\"\\\n"}}), 1);
}

}  // namespace
}  // namespace clicker::ops::testing
