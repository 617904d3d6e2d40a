// The operator console at the size of a game that has run a while: stored
// payout requests and analytics events generated into the real schema.
//
// Goals: the requests list, a filtered page, the free-text search and the
// 90-day analytics page each under 20 ms of server time at 1,000,000
// requests and 10,000,000 events, and the search within 2x of the same
// query on a plain FTS5 table. The pages are one signed-in GET over loopback
// HTTP to a clicker-ops in this process (the server's whole work plus a
// round trip); Store* and PlainFts5 are the store's calls alone, side by
// side. By default 10,000 requests and 100,000 events (./test.sh runs each
// benchmark once); the goals' size with --full:
//   build/bench/console_bench --full
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "ops/analytics_store.h"
#include "ops/console/auth.h"
#include "ops/console/html.h"
#include "ops/console/payout_review.h"
#include "ops/console/store.h"
#include "ops/database.h"
#include "ops/payout_facts.h"
#include "ops/payouts.h"
#include "ops/server.h"

namespace clicker::ops {
namespace {

struct Sizes {
  int64_t requests = 10'000;
  int64_t events = 100'000;
};
Sizes g_sizes;

constexpr int64_t kDayMs = 86'400'000;
constexpr int64_t kDays = 100;                   // the events and requests go back this far from today
constexpr const char* kSearched = "player4242";  // 1 request at 10,000, 111 at 1,000,000
constexpr const char* kCommon = "example.org";   // every request

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The requests as a server before the trigram index kept them (the third
// version of the payout tables), so that opening the store runs its
// migration over them; and the same searched columns into a plain FTS5
// table of their own file.
void GenerateRequests(const std::filesystem::path& database, const std::filesystem::path& plain_file) {
  Database db = Database::OpenForWriting(database);
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec(
      "CREATE TABLE payouts (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, caller TEXT NOT NULL,"
      " email TEXT NOT NULL, report TEXT NOT NULL, payment_system TEXT NOT NULL, payment_details TEXT NOT NULL,"
      " decodable INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'new', note TEXT NOT NULL DEFAULT '',"
      " reviewed_ms INTEGER NOT NULL DEFAULT 0, reviewed_by TEXT NOT NULL DEFAULT '');"
      "CREATE INDEX payouts_by_status ON payouts (status, id);"
      "CREATE INDEX payouts_by_caller ON payouts (caller);"
      "CREATE INDEX payouts_by_day ON payouts (received_ms);"
      "CREATE INDEX payouts_search ON payouts (id, caller, email, payment_system, payment_details);"
      "INSERT INTO schema_versions VALUES ('payouts', 3)");
  Database plain = Database::OpenForWriting(plain_file);
  plain.Exec("PRAGMA synchronous=OFF");
  plain.Exec(
      "CREATE VIRTUAL TABLE plain USING fts5(id, caller, email, payment_system, payment_details,"
      " tokenize='trigram')");
  const int64_t first_ms = NowMs() / kDayMs * kDayMs - (kDays - 1) * kDayMs;
  const int64_t step_ms = std::max<int64_t>(1, kDays * kDayMs / g_sizes.requests);
  const std::string report(1400, 'Q');  // about the size of a real one
  const char* statuses[] = {"new", "paid", "rejected"};
  constexpr int64_t kPerTransaction = 50'000;
  for (int64_t from = 0; from < g_sizes.requests; from += kPerTransaction) {
    db.Transaction([&] {
      plain.Transaction([&] {
        Statement insert(db,
                         "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
                         " decodable, status) VALUES (?1, ?2, ?3, ?4, 'Bank transfer', ?5, 1, ?6)");
        Statement copy(plain,
                       "INSERT INTO plain (rowid, id, caller, email, payment_system, payment_details)"
                       " VALUES (?1, ?1, ?2, ?3, 'Bank transfer', ?4)");
        for (int64_t i = from; i < std::min(g_sizes.requests, from + kPerTransaction); ++i) {
          const std::string caller = "203.0.113." + std::to_string(i % 250);
          const std::string email = "player" + std::to_string(i) + "@example.org";
          const std::string details = "DE89 3704 0044 0532 " + std::to_string(i);
          insert.Bind(1, first_ms + i * step_ms).Bind(2, caller).Bind(3, email).Bind(4, report).Bind(5, details);
          insert.Bind(6, statuses[i % 7 == 0 ? 1 : i % 11 == 0 ? 2 : 0]).Run();
          insert.Reset();
          copy.Bind(1, db.LastInsertId()).Bind(2, caller).Bind(3, email).Bind(4, details).Run();
          copy.Reset();
        }
      });
    });
  }
}

// The events as a server before the day sums kept them (the first version
// of the analytics tables), interleaved across the days, so that opening
// the store runs its migration over them: the figure of that is printed.
void GenerateEvents(const std::filesystem::path& database) {
  Database db = Database::OpenForWriting(database);
  db.Exec("PRAGMA synchronous=OFF");
  db.Exec(
      "CREATE TABLE analytics_events (seq INTEGER PRIMARY KEY, id NOT NULL UNIQUE, player TEXT NOT NULL,"
      " time_us INTEGER NOT NULL, day INTEGER NOT NULL, name TEXT NOT NULL, params TEXT NOT NULL,"
      " value REAL NOT NULL);"
      "CREATE INDEX analytics_events_by_day ON analytics_events (day);"
      "INSERT INTO schema_versions VALUES ('analytics', 1)");
  const int64_t first_day = NowMs() / kDayMs - (kDays - 1);
  constexpr int64_t kPerTransaction = 200'000;
  for (int64_t from = 0; from < g_sizes.events; from += kPerTransaction) {
    db.Transaction([&] {
      Statement insert(db,
                       "INSERT INTO analytics_events (id, player, time_us, day, name, params, value)"
                       " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
      for (int64_t i = from; i < std::min(g_sizes.events, from + kPerTransaction); ++i) {
        char id[16] = {};
        for (int b = 0; b < 8; ++b) id[15 - b] = static_cast<char>((i >> (8 * b)) & 0xFF);
        const int64_t day = first_day + i % kDays;
        const int64_t time_us = day * kDayMs * 1000 + (i / kDays) % (kDayMs * 1000);
        const int kind = static_cast<int>(i % 4);
        const double value = kind == 0 ? 12 : kind == 1 ? 0.004 : kind == 2 ? 60 : 1;
        const char* names[] = {"gold_level_panel_taps", "ad_impression", "TimePlayed", "BannerLoadCount"};
        const std::string params = kind == 1 ? R"({"ad_platform":"simulation","currency":"USD","value":0.004})"
                                             : "{\"value\":" + std::to_string(static_cast<int>(value)) + "}";
        insert.BindBlob(1, std::string_view(id, sizeof id))
            .Bind(2, "player-" + std::to_string(i % 2000))
            .Bind(3, time_us)
            .Bind(4, day)
            .Bind(5, names[kind])
            .Bind(6, params)
            .Bind(7, value)
            .Run();
        insert.Reset();
      }
    });
  }
}

class Stored {
 public:
  Stored() : folder_(std::filesystem::temp_directory_path() / ("console_bench_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    const std::filesystem::path database = OpsDatabaseFile(folder_ / "data");
    auto start = std::chrono::steady_clock::now();
    GenerateRequests(database, folder_ / "plain.db");
    std::fprintf(stderr, "%lld requests generated in %.1f s\n", static_cast<long long>(g_sizes.requests),
                 SecondsSince(start));
    start = std::chrono::steady_clock::now();
    { PayoutStore tables(database); }
    std::fprintf(stderr, "the payouts' trigram index and counts filled by their migration in %.1f s\n",
                 SecondsSince(start));
    start = std::chrono::steady_clock::now();
    GenerateEvents(database);
    std::fprintf(stderr, "%lld events generated in %.1f s\n", static_cast<long long>(g_sizes.events),
                 SecondsSince(start));
    start = std::chrono::steady_clock::now();
    analytics_ = std::make_unique<AnalyticsStore>(database);
    std::fprintf(stderr, "the analytics day sums filled by their migration in %.1f s\n", SecondsSince(start));
    review_ = std::make_unique<console::PayoutReview>(database);
    plain_ = std::make_unique<Database>(Database::OpenForWriting(folder_ / "plain.db"));
    console::ConsoleStore(database).SetOperator("bench", console::HashPassword("a bench password"));
    OpsOptions options;
    options.port = 0;
    options.data_dir = folder_ / "data";
    options.config_file = folder_ / "none.json";
    options.console_port = 0;
    server_ = std::make_unique<OpsServer>(options);
    server_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->console_port());
    client_->set_read_timeout(std::chrono::seconds(60));
    auto form = client_->Get("/console/sign-in");
    const std::string csrf = Value(form->body, "name=\"csrf\" value=\"");
    auto signed_in =
        client_->Post("/console/sign-in", {{"Cookie", "ops_sign_in=" + csrf}},
                      httplib::Params{{"csrf", csrf}, {"name", "bench"}, {"password", "a bench password"}});
    const std::string cookie = signed_in->get_header_value("Set-Cookie");
    cookie_ = cookie.substr(0, cookie.find(';'));
  }
  ~Stored() {
    client_.reset();
    server_.reset();
    analytics_.reset();
    review_.reset();
    plain_.reset();
    std::filesystem::remove_all(folder_);
  }
  httplib::Result Get(const std::string& path) { return client_->Get(path, {{"Cookie", cookie_}}); }
  console::PayoutReview& review() { return *review_; }
  AnalyticsStore& analytics() { return *analytics_; }
  Database& plain() { return *plain_; }

 private:
  static std::string Value(const std::string& text, const std::string& before) {
    const std::size_t start = text.find(before) + before.size();
    return text.substr(start, text.find('"', start) - start);
  }
  std::filesystem::path folder_;
  std::unique_ptr<AnalyticsStore> analytics_;
  std::unique_ptr<console::PayoutReview> review_;
  std::unique_ptr<Database> plain_;
  std::unique_ptr<OpsServer> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
};

Stored& Shared() {
  static ScopedLogSink quiet{*new RecordingLogSink};
  static Stored stored;
  return stored;
}

void Page(benchmark::State& state, const std::string& path) {
  Stored& stored = Shared();
  std::string query = path;
  // Deep pages are the same share of the rows at any size.
  if (const auto at = query.find("before=%"); at != std::string::npos) {
    const int64_t percent = std::stoll(query.substr(at + 8));
    query = query.substr(0, at) + "before=" + std::to_string(g_sizes.requests * percent / 100);
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto page = stored.Get(query);
    if (!page || page->status != 200) {
      state.SkipWithError("the page did not answer 200");
      return;
    }
    bytes = page->body.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

// The newest page of a search and its count, as the list asks them.
void StoreSearch(benchmark::State& state, const std::string& text) {
  Stored& stored = Shared();
  int64_t matching = 0;
  for (auto _ : state) matching = stored.review().List({std::nullopt, text, std::nullopt}, 0, 0, 50).matching;
  state.counters["matching"] = static_cast<double>(matching);
}

// The same on a plain FTS5 trigram table of the searched columns: the
// newest 51 ids and a count up to 1,001.
void PlainFts5(benchmark::State& state, const std::string& text) {
  Stored& stored = Shared();
  const std::string phrase = "\"" + text + "\"";
  int64_t matching = 0;
  for (auto _ : state) {
    Statement page(stored.plain(), "SELECT rowid FROM plain WHERE plain MATCH ?1 ORDER BY rowid DESC LIMIT 51");
    page.Bind(1, phrase);
    std::vector<int64_t> ids;
    while (page.Step()) ids.push_back(page.Int(0));
    Statement count(stored.plain(), "SELECT count(*) FROM (SELECT 1 FROM plain WHERE plain MATCH ?1 LIMIT 1001)");
    count.Bind(1, phrase);
    count.Step();
    matching = count.Int(0);
    benchmark::DoNotOptimize(ids.data());
  }
  state.counters["matching"] = static_cast<double>(matching);
}

void StoreDaily90(benchmark::State& state) {
  Stored& stored = Shared();
  const int64_t today = NowMs() / kDayMs;
  const std::string first = console::UtcDay((today - 89) * kDayMs), last = console::UtcDay(today * kDayMs);
  for (auto _ : state) benchmark::DoNotOptimize(stored.analytics().Daily(first, last));
}

BENCHMARK_CAPTURE(Page, Newest, std::string("/console/payouts"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, DeepPage, std::string("/console/payouts?before=%20"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, PaidOnly, std::string("/console/payouts?status=paid&before=%50"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, TextSearch, std::string("/console/payouts?q=") + kSearched)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, TextSearchCommon, std::string("/console/payouts?q=") + kCommon)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, PaidTextSearch, std::string("/console/payouts?status=paid&q=") + kCommon)
    ->Unit(benchmark::kMillisecond);
// Two characters have no trigram: the searched columns are read until a
// page and 1,001 matches are found, all of them for a rare text.
BENCHMARK_CAPTURE(Page, ShortTextScan, std::string("/console/payouts?q=42"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, ShortTextScanRare, std::string("/console/payouts?q=zq"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Page, Analytics90Days, std::string("/console/analytics?days=90"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StoreSearch, Rare, std::string(kSearched))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainFts5, Rare, std::string(kSearched))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(StoreSearch, Common, std::string(kCommon))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PlainFts5, Common, std::string(kCommon))->Unit(benchmark::kMillisecond);
BENCHMARK(StoreDaily90)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clicker::ops

// --full is this program's own; the rest is Google Benchmark's.
int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--full") {
      clicker::ops::g_sizes = {1'000'000, 10'000'000};
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
  benchmark::AddCustomContext("requests", std::to_string(clicker::ops::g_sizes.requests));
  benchmark::AddCustomContext("events", std::to_string(clicker::ops::g_sizes.events));
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
