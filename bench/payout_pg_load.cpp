// What bench/ops_payout_pg.sh measures of the payout requests on a
// PostgreSQL it started: the store's writer (PayoutStore on PostgreSQL, its
// batches, flags and durable commits, no HTTP) fed by N producer threads
// that each add a request, wait for its commit and add the next, as N
// keep-alive clients do; and the console's search over many stored
// requests on PostgreSQL and on SQLite, filled alike.
//
//   payout_pg_load writer --database URL [--producers N] [--seconds S]
//   payout_pg_load search --database URL --sqlite FILE [--rows N] [--runs R]
//
// The database must be migrated (clicker-ops migrate). Prints lines of
// name=value pairs.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "ops/console/payout_review.h"
#include "ops/database.h"
#include "ops/payouts.h"
#include "ops/storage/payouts_postgres.h"
#include "ops/storage/postgres.h"

namespace {

using namespace clicker::ops;
using Clock = std::chrono::steady_clock;

std::string Flag(int argc, char** argv, const std::string& name, const std::string& otherwise) {
  for (int i = 2; i + 1 < argc; ++i)
    if (argv[i] == name) return argv[i + 1];
  return otherwise;
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// A report about the size of the game's (33 lines in Base64).
const std::string kReport(1400, 'Q');

int Writer(const std::string& url, int producers, double seconds) {
  PgConnection db(url);
  const int64_t before = db.Exec("SELECT count(*) FROM payouts").Int(0, 0);
  std::atomic<int64_t> committed{0}, failed{0};
  const Clock::time_point start = Clock::now();
  const Clock::time_point end =
      start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  {
    PayoutStore store(PostgresPayoutRows(url));
    std::vector<std::thread> threads;
    for (int t = 0; t < producers; ++t) {
      threads.emplace_back([&, t] {
        StoredPayout p;
        p.caller = "203.0.113." + std::to_string(t % 250);
        p.form = {"player" + std::to_string(t) + "@example.org", kReport, "Bank transfer", ""};
        p.decodable = true;
        p.gems = 10;
        p.amount_usd = "0.10";
        p.country = "Germany";
        for (int64_t i = 0; Clock::now() < end; ++i) {
          p.received_ms = NowMs();
          p.form.payment_details = "DE89 3704 " + std::to_string(t) + " " + std::to_string(i);
          try {
            store.Add(p);
            ++committed;
          } catch (const std::exception&) {
            ++failed;
          }
        }
      });
    }
    for (std::thread& t : threads) t.join();
  }
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  const int64_t stored = db.Exec("SELECT count(*) FROM payouts").Int(0, 0) - before;
  std::printf("producers=%d seconds=%.2f committed=%lld failed=%lld stored=%lld committed_per_s=%.0f\n", producers,
              elapsed, static_cast<long long>(committed.load()), static_cast<long long>(failed.load()),
              static_cast<long long>(stored), static_cast<double>(committed.load()) / elapsed);
  return committed.load() == stored && failed.load() == 0 ? 0 : 1;
}

// The same requests on both: player{i}@example.org from 250 addresses over
// 100 days, a seventh of them paid.
void FillPostgres(const std::string& url, int64_t rows) {
  PgConnection db(url);
  // The trigram index is built once at the end rather than row by row.
  db.Exec("DROP INDEX payouts_text");
  db.Exec("SET maintenance_work_mem TO '512MB'");
  db.Exec(
      "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details, decodable, status)"
      " SELECT $1::bigint + i * 8640, '203.0.113.' || (i % 250), 'player' || i || '@example.org', $3,"
      " 'Bank transfer', 'DE89 3704 0044 0532 ' || i, 1, CASE WHEN i % 7 = 0 THEN 'paid' ELSE 'new' END"
      " FROM generate_series(0, $2::bigint - 1) AS i",
      {NowMs() - 100 * int64_t{86'400'000}, rows, kReport});
  db.Exec(
      "CREATE INDEX payouts_text ON payouts"
      " USING gin (payouts_searched(email, payment_system, payment_details, caller) gin_trgm_ops)");
  db.Exec("VACUUM ANALYZE payouts");
}

void FillSqlite(const std::filesystem::path& file, int64_t rows) {
  { PayoutStore tables(file); }
  Database db = Database::OpenForWriting(file);
  db.Exec("PRAGMA synchronous=OFF");
  const int64_t first = NowMs() - 100 * int64_t{86'400'000};
  for (int64_t from = 0; from < rows; from += 100'000) {
    db.Transaction([&] {
      Statement insert(db,
                       "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
                       " decodable, status) VALUES (?1, ?2, ?3, ?4, 'Bank transfer', ?5, 1, ?6)");
      for (int64_t i = from; i < std::min(rows, from + 100'000); ++i) {
        insert.Bind(1, first + i * 8640)
            .Bind(2, "203.0.113." + std::to_string(i % 250))
            .Bind(3, "player" + std::to_string(i) + "@example.org")
            .Bind(4, kReport)
            .Bind(5, "DE89 3704 0044 0532 " + std::to_string(i))
            .Bind(6, i % 7 == 0 ? "paid" : "new")
            .Run();
        insert.Reset();
      }
    });
  }
}

// The newest page of a search and its count, as the console's list asks
// them: the median and the slowest of `runs`.
void Search(const char* back_end, console::PayoutReview& review, const std::string& text, bool paid, int runs) {
  std::vector<double> ms;
  int64_t matching = 0;
  console::PayoutFilter filter{std::nullopt, text, std::nullopt};
  if (paid) filter.status = clicker::protocol::PayoutStatus::kPaid;
  for (int r = 0; r < runs; ++r) {
    const Clock::time_point start = Clock::now();
    matching = review.List(filter, 0, 0, 50).matching;
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  std::printf("back_end=%s search=%s%s matching=%lld median_ms=%.2f max_ms=%.2f\n", back_end, text.c_str(),
              paid ? " status=paid" : "", static_cast<long long>(matching), ms[ms.size() / 2], ms.back());
}

int SearchBoth(const std::string& url, const std::filesystem::path& sqlite, int64_t rows, int runs) {
  Clock::time_point start = Clock::now();
  FillPostgres(url, rows);
  std::printf("filled=postgres rows=%lld seconds=%.1f\n", static_cast<long long>(rows),
              std::chrono::duration<double>(Clock::now() - start).count());
  start = Clock::now();
  FillSqlite(sqlite, rows);
  std::printf("filled=sqlite rows=%lld seconds=%.1f\n", static_cast<long long>(rows),
              std::chrono::duration<double>(Clock::now() - start).count());
  console::PayoutReview on_postgres(PostgresPayoutReviewRows(url));
  console::PayoutReview on_sqlite(sqlite);
  // One request at 10,000, 111 at 1,000,000; every request; two letters.
  for (const auto& [text, paid] : std::vector<std::pair<std::string, bool>>{
           {"player4242", false}, {"PLAYER4242@", false}, {"example.org", false}, {"example.org", true}}) {
    Search("postgres", on_postgres, text, paid, runs);
    Search("sqlite", on_sqlite, text, paid, runs);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  const std::string url = Flag(argc, argv, "--database", "");
  try {
    if (mode == "writer" && !url.empty()) {
      return Writer(url, std::atoi(Flag(argc, argv, "--producers", "16").c_str()),
                    std::atof(Flag(argc, argv, "--seconds", "5").c_str()));
    }
    if (mode == "search" && !url.empty()) {
      return SearchBoth(url, Flag(argc, argv, "--sqlite", "search.db"),
                        std::atoll(Flag(argc, argv, "--rows", "1000000").c_str()),
                        std::atoi(Flag(argc, argv, "--runs", "21").c_str()));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  std::fprintf(stderr,
               "usage: payout_pg_load writer --database URL [--producers N] [--seconds S]\n"
               "       payout_pg_load search --database URL --sqlite FILE [--rows N] [--runs R]\n");
  return 2;
}
