// The plain batch writer bench/ops_payout.sh holds clicker-ops's payouts
// against: SQLite alone, the server's payouts table with its indexes, WAL
// and synchronous=FULL, one writer thread committing every waiting row in
// one transaction (at most 512), and N producer threads that each hand it
// a row, wait until it is committed and hand the next, as N keep-alive
// clients posting forms do. No HTTP, no parsing, no cipher: the most the
// disk's syncs allow for that table.
//
//   payout_writer --db FILE --form FILE [--producers N] [--seconds S]
//
// --form is the URL-encoded form the benchmark posts; its four fields are
// stored as the server stores them. Prints one line of name=value pairs.
#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The table as the server's migrations leave it (src/ops/payouts.cpp).
constexpr const char* kSchema =
    "CREATE TABLE payouts ("
    " id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, caller TEXT NOT NULL,"
    " email TEXT NOT NULL, report TEXT NOT NULL, payment_system TEXT NOT NULL,"
    " payment_details TEXT NOT NULL, decodable INTEGER NOT NULL,"
    " status TEXT NOT NULL DEFAULT 'new', note TEXT NOT NULL DEFAULT '',"
    " reviewed_ms INTEGER NOT NULL DEFAULT 0, reviewed_by TEXT NOT NULL DEFAULT '');"
    "CREATE INDEX payouts_by_status ON payouts (status, id);"
    "CREATE INDEX payouts_by_caller ON payouts (caller);"
    "CREATE INDEX payouts_by_day ON payouts (received_ms);"
    "CREATE INDEX payouts_search ON payouts (id, caller, email, payment_system, payment_details);"
    // The trigram index and the counts, with the trigger that fills them as
    // a row is added (the others follow changes and removals).
    "CREATE VIRTUAL TABLE payouts_text USING fts5(id, caller, email, payment_system, payment_details,"
    " content='payouts', content_rowid='id', tokenize='trigram');"
    "CREATE TABLE payouts_per_status (status TEXT PRIMARY KEY, requests INTEGER NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE payouts_per_day (day INTEGER PRIMARY KEY, requests INTEGER NOT NULL);"
    "CREATE TRIGGER payouts_added AFTER INSERT ON payouts BEGIN"
    " INSERT INTO payouts_text (rowid, id, caller, email, payment_system, payment_details)"
    "  VALUES (new.id, new.id, new.caller, new.email, new.payment_system, new.payment_details);"
    " INSERT INTO payouts_per_status VALUES (new.status, 1)"
    "  ON CONFLICT (status) DO UPDATE SET requests = requests + 1;"
    " INSERT INTO payouts_per_day VALUES (new.received_ms / 86400000, 1)"
    "  ON CONFLICT (day) DO UPDATE SET requests = requests + 1;"
    " END";

// Caps one transaction. Each producer has at most one row waiting, so the cap only matters above
// 512 producers: 1000 waiting rows go out as 512, and the other 488 join the next batch.
constexpr size_t kMaxBatch = 512;

// Owned by the producer that fills it; the queue and the batch hold only pointers. It must
// therefore stay alive and unchanged until done is true, and done is read and written under the
// writer's mutex.
struct Row {
  int64_t received_ms = 0;
  std::string caller, email, report, payment_system, payment_details;
  bool done = false;
};

// SQLITE_ROW and SQLITE_DONE are the normal results of sqlite3_step, so they pass as well as
// SQLITE_OK. The message is the connection's latest error, so call this before anything else uses
// db.
void Check(sqlite3* db, int rc, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
    throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

// sqlite3_exec runs every statement in a semicolon-separated string, which kSchema relies on. The
// SQL itself becomes the label of the exception.
void Exec(sqlite3* db, const char* sql) { Check(db, sqlite3_exec(db, sql, nullptr, nullptr, nullptr), sql); }

// Undoes URL encoding: "a%40b+c" becomes "a@b c". A percent sign with fewer than two characters
// after it is kept as it stands, so "5%" stays "5%".
std::string Decode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits on & and = before decoding, so an encoded separator stays inside its value: "a=1&b=x%26y"
// gives a as "1" and b as "x&y". A pair without = is dropped, and a repeated name keeps its last
// value.
std::map<std::string, std::string> ParseForm(const std::string& body) {
  std::map<std::string, std::string> fields;
  std::istringstream in(body);
  std::string pair;
  while (std::getline(in, pair, '&')) {
    const size_t equals = pair.find('=');
    if (equals != std::string::npos) fields[Decode(pair.substr(0, equals))] = Decode(pair.substr(equals + 1));
  }
  return fields;
}

// Producers queue row pointers in Add and sleep; one thread takes whatever has gathered, commits
// it as a single transaction and wakes them. Once the constructor is done, only that thread uses
// the connection until the destructor has joined it.
class Writer {
 public:
  explicit Writer(const std::string& file) {
    const int opened = sqlite3_open(file.c_str(), &db_);
    Check(db_, opened, "open");
    Exec(db_, "PRAGMA journal_mode=WAL");
    Exec(db_, "PRAGMA synchronous=FULL");
    // The schema has no IF NOT EXISTS, so the file must not already hold these tables; if it does,
    // this throws.
    Exec(db_, kSchema);
    Check(db_,
          sqlite3_prepare_v2(db_,
                             "INSERT INTO payouts (received_ms, caller, email, report, payment_system,"
                             " payment_details, decodable) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)",
                             -1, &insert_, nullptr),
          "prepare");
    // Started last, because Run needs the open connection, the tables and the prepared insert.
    thread_ = std::thread([this] { Run(); });
  }
  ~Writer() {
    {
      // Set under the mutex so that the change cannot fall between the thread's check of its
      // condition and its going to sleep, which would lose the wake-up.
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    // The thread must have ended before its statement is finalized, and the statement must be
    // finalized before the close, since sqlite3_close refuses while one is outstanding.
    thread_.join();
    sqlite3_finalize(insert_);
    sqlite3_close(db_);
  }

  // Returns once the row is committed, as a request is answered.
  void Add(Row* row) {
    std::unique_lock lock(mutex_);
    pending_.push_back(row);
    wake_.notify_one();
    // Waiting releases the mutex, so other producers can queue meanwhile. The check of this row's
    // own flag covers spurious wake-ups and those meant for another batch.
    committed_.wait(lock, [&] { return row->done; });
  }

  // The counters have no lock. Read them only after the producers are joined: each saw its row
  // done under the mutex, after the counts for that batch were written.
  int64_t rows() const { return rows_; }
  int64_t batches() const { return batches_; }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
      // Tests the queue, not stopping_, so rows still waiting at shutdown are committed before the
      // thread ends.
      if (pending_.empty()) return;
      std::vector<Row*> batch;
      while (!pending_.empty() && batch.size() < kMaxBatch) {
        batch.push_back(pending_.front());
        pending_.pop_front();
      }
      // Producers can queue during the commit, and those rows form the next batch; this is how
      // batches grow when syncs are slow.
      lock.unlock();
      Commit(batch);
      lock.lock();
      // The last touch of these rows: once the mutex is released, a producer may return from Add
      // and destroy its row.
      for (Row* row : batch) row->done = true;
      // All producers share this condition, so waking just one could pick a row outside the batch.
      committed_.notify_all();
    }
  }

  void Commit(const std::vector<Row*>& batch) {
    Exec(db_, "BEGIN IMMEDIATE");
    for (const Row* row : batch) {
      sqlite3_bind_int64(insert_, 1, row->received_ms);
      // SQLITE_STATIC makes SQLite use the row's own memory without copying. That holds because
      // the producer stays blocked in Add until after the commit.
      sqlite3_bind_text(insert_, 2, row->caller.data(), static_cast<int>(row->caller.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert_, 3, row->email.data(), static_cast<int>(row->email.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert_, 4, row->report.data(), static_cast<int>(row->report.size()), SQLITE_STATIC);
      sqlite3_bind_text(insert_, 5, row->payment_system.data(), static_cast<int>(row->payment_system.size()),
                        SQLITE_STATIC);
      sqlite3_bind_text(insert_, 6, row->payment_details.data(), static_cast<int>(row->payment_details.size()),
                        SQLITE_STATIC);
      Check(db_, sqlite3_step(insert_), "insert");
      // A stepped statement must be reset before it can be bound again for the next row.
      sqlite3_reset(insert_);
    }
    // With WAL and synchronous=FULL the log is synced at each commit, so the whole batch shares
    // that cost.
    Exec(db_, "COMMIT");
    rows_ += static_cast<int64_t>(batch.size());
    ++batches_;
  }

  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  std::mutex mutex_;
  std::condition_variable wake_, committed_;
  std::deque<Row*> pending_;
  bool stopping_ = false;
  int64_t rows_ = 0, batches_ = 0;
  std::thread thread_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string db_file, form_file;
  int producers = 16;
  double seconds = 5;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--db")
      db_file = value;
    else if (flag == "--form")
      form_file = value;
    else if (flag == "--producers")
      producers = std::atoi(value.c_str());
    else if (flag == "--seconds")
      seconds = std::atof(value.c_str());
    else {
      std::fprintf(stderr, "payout_writer: unknown flag %s\n", flag.c_str());
      return 2;
    }
  }
  // Text that is not a number parses as 0 and is rejected here; the negated range test also
  // rejects NaN.
  if (db_file.empty() || form_file.empty() || producers < 1 || producers > 4096 || !(seconds > 0 && seconds <= 600)) {
    std::fprintf(stderr, "payout_writer --db FILE --form FILE [--producers 1..4096] [--seconds 0..600]\n");
    return 2;
  }
  std::ifstream in(form_file, std::ios::binary);
  const auto fields = ParseForm(std::string(std::istreambuf_iterator<char>(in), {}));
  // Gives an empty string for a field the form lacks. The threads share the map without a lock
  // because they only read it.
  auto get = [&](const char* name) {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
  };

  try {
    Writer writer(db_file);
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p) {
      threads.emplace_back([&] {
        // The deadline is checked only before a new row, so the last commits can finish after it.
        while (Clock::now() < end) {
          // A fresh row per "request", as the server makes one per form.
          Row row;
          row.received_ms =
              std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
                  .count();
          row.caller = "127.0.0.1";
          row.email = get("email");
          row.report = get("report");
          row.payment_system = get("payment_system");
          row.payment_details = get("payment_details");
          writer.Add(&row);
        }
      });
    }
    for (auto& thread : threads) thread.join();
    // Taken after the joins, so the rate includes that overrun.
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "producers=%d seconds=%.3f committed=%lld rows_per_s=%.0f batches=%lld mean_batch=%.1f\n", producers, elapsed,
        static_cast<long long>(writer.rows()), static_cast<double>(writer.rows()) / elapsed,
        static_cast<long long>(writer.batches()),
        writer.batches() > 0 ? static_cast<double>(writer.rows()) / static_cast<double>(writer.batches()) : 0.0);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "payout_writer: %s\n", e.what());
    return 1;
  }
  return 0;
}
