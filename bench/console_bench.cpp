// The operator console's requests page with 100,000 stored requests.
//
// Goal: the page renders in under 50 ms of server time. Each iteration is
// one signed-in GET over loopback HTTP to a clicker-ops in this process, so
// the figure holds the server's whole work plus a loopback round trip.
// The list pages by id (keyset, an index per status), so a page costs its
// 50 rows and one count, not the rows before it:
//   build/bench/console_bench --benchmark_filter=RequestsPage
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "base/log.h"
#include "ops/console/auth.h"
#include "ops/console/store.h"
#include "ops/database.h"
#include "ops/payout_facts.h"
#include "ops/payouts.h"
#include "ops/server.h"

namespace clicker::ops {
namespace {

constexpr int kRequests = 100'000;

class Stored {
 public:
  Stored() : folder_(std::filesystem::temp_directory_path() / ("console_bench_" + std::to_string(::getpid()))) {
    std::filesystem::remove_all(folder_);
    const std::filesystem::path database = OpsDatabaseFile(folder_ / "data");
    { PayoutStore tables(database); }
    Database db = Database::OpenForWriting(database);
    db.Transaction([&] {
      Statement insert(db,
                       "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
                       " decodable, status, gems, amount_usd, country, flags)"
                       " VALUES (?1, ?2, ?3, ?4, 'Bank transfer', ?5, 1, ?6, 10, '0.10', 'Germany', ?7)");
      // One request in 13 flagged for its busy address, as the writer keeps it.
      Statement flag(db, "INSERT INTO payout_flags (flag, id) VALUES (?1, ?2)");
      const auto busy = static_cast<int64_t>(PayoutFlag::kBusyAddress);
      const std::string report(1400, 'Q');  // about the size of a real one
      const char* statuses[] = {"new", "paid", "rejected"};
      for (int i = 0; i < kRequests; ++i) {
        insert.Bind(1, int64_t{1'767'000'000'000} + int64_t{i} * 60'000)
            .Bind(2, "203.0.113." + std::to_string(i % 250))
            .Bind(3, "player" + std::to_string(i) + "@example.org")
            .Bind(4, report)
            .Bind(5, "DE89 3704 0044 0532 " + std::to_string(i))
            .Bind(6, statuses[i % 7 == 0    ? 1
                              : i % 11 == 0 ? 2
                                            : 0])
            .Bind(7, i % 13 == 0 ? busy : int64_t{0});
        insert.Step();
        insert.Reset();
        if (i % 13 == 0) {
          flag.Bind(1, busy).Bind(2, db.LastInsertId()).Run();
          flag.Reset();
        }
      }
    });
    console::ConsoleStore(database).SetOperator("bench", console::HashPassword("a bench password"));
    OpsOptions options;
    options.port = 0;
    options.data_dir = folder_ / "data";
    options.config_file = folder_ / "none.json";
    options.console_port = 0;
    server_ = std::make_unique<OpsServer>(options);
    server_->Start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->console_port());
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
    std::filesystem::remove_all(folder_);
  }
  httplib::Result Get(const std::string& path) { return client_->Get(path, {{"Cookie", cookie_}}); }

 private:
  static std::string Value(const std::string& text, const std::string& before) {
    const std::size_t start = text.find(before) + before.size();
    return text.substr(start, text.find('"', start) - start);
  }
  std::filesystem::path folder_;
  std::unique_ptr<OpsServer> server_;
  std::unique_ptr<httplib::Client> client_;
  std::string cookie_;
};

Stored& Shared() {
  static ScopedLogSink quiet{*new RecordingLogSink};
  static Stored stored;
  return stored;
}

void RequestsPage(benchmark::State& state, const std::string& path) {
  Stored& stored = Shared();
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto page = stored.Get(path);
    if (!page || page->status != 200) {
      state.SkipWithError("the page did not answer 200");
      return;
    }
    bytes = page->body.size();
  }
  state.counters["page_bytes"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(RequestsPage, Newest, std::string("/console/payouts"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RequestsPage, DeepPage, std::string("/console/payouts?before=20000"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RequestsPage, PaidOnly, std::string("/console/payouts?status=paid&before=50000"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RequestsPage, FlaggedOnly, std::string("/console/payouts?flag=busy-address&before=50000"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(RequestsPage, TextSearch, std::string("/console/payouts?q=player4242"))
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace clicker::ops
