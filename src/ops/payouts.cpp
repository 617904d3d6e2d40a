#include "ops/payouts.h"

#include <chrono>
#include <future>
#include <set>
#include <stdexcept>
#include <system_error>

#include "protocol/fields.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker::ops {
namespace {

// A report is some 33 short lines, a few kilobytes in Base64; the details
// are what a payment needs.
constexpr std::size_t kMaxEmail = 254;  // the longest address SMTP carries
constexpr std::size_t kMaxPaymentSystem = 100;
constexpr std::size_t kMaxPaymentDetails = 1000;
constexpr std::size_t kMaxReport = 32 * 1024;
// Rows of one transaction at most, so one sync never waits on a huge batch.
constexpr std::size_t kMaxBatch = 512;

// Only ever appended to: each step takes the tables one version on.
constexpr MigrationStep kSteps[] = {
    "CREATE TABLE IF NOT EXISTS payouts ("
    " id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL, caller TEXT NOT NULL,"
    " email TEXT NOT NULL, report TEXT NOT NULL, payment_system TEXT NOT NULL,"
    " payment_details TEXT NOT NULL, decodable INTEGER NOT NULL)",
    // The operator's review: a status with a note, who set it and when.
    "ALTER TABLE payouts ADD COLUMN status TEXT NOT NULL DEFAULT 'new';"
    "ALTER TABLE payouts ADD COLUMN note TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE payouts ADD COLUMN reviewed_ms INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE payouts ADD COLUMN reviewed_by TEXT NOT NULL DEFAULT '';"
    "CREATE INDEX payouts_by_status ON payouts (status, id);"
    "CREATE INDEX payouts_by_caller ON payouts (caller);"
    "CREATE INDEX payouts_by_day ON payouts (received_ms)",
    // Every column the console's text search looks in: a search reads this,
    // never a row with its report.
    "CREATE INDEX payouts_search ON payouts (id, caller, email, payment_system, payment_details)",
    // What the console's list needs without a scan: a trigram index of the
    // searched columns (the id as text too, so a search by id is one lookup),
    // the requests per status and per UTC day. Triggers keep them in step
    // with every writer, the import of older files included; the searched
    // columns and the day are never changed, but a change would be followed.
    "CREATE VIRTUAL TABLE payouts_text USING fts5(id, caller, email, payment_system, payment_details,"
    " content='payouts', content_rowid='id', tokenize='trigram');"
    "INSERT INTO payouts_text (payouts_text) VALUES ('rebuild');"
    "CREATE TABLE payouts_per_status (status TEXT PRIMARY KEY, requests INTEGER NOT NULL) WITHOUT ROWID;"
    "INSERT INTO payouts_per_status SELECT status, count(*) FROM payouts GROUP BY status;"
    "CREATE TABLE payouts_per_day (day INTEGER PRIMARY KEY, requests INTEGER NOT NULL);"
    "INSERT INTO payouts_per_day SELECT received_ms / 86400000, count(*) FROM payouts GROUP BY 1;"
    "CREATE TRIGGER payouts_added AFTER INSERT ON payouts BEGIN"
    " INSERT INTO payouts_text (rowid, id, caller, email, payment_system, payment_details)"
    "  VALUES (new.id, new.id, new.caller, new.email, new.payment_system, new.payment_details);"
    " INSERT INTO payouts_per_status VALUES (new.status, 1)"
    "  ON CONFLICT (status) DO UPDATE SET requests = requests + 1;"
    " INSERT INTO payouts_per_day VALUES (new.received_ms / 86400000, 1)"
    "  ON CONFLICT (day) DO UPDATE SET requests = requests + 1;"
    " END;"
    "CREATE TRIGGER payouts_removed AFTER DELETE ON payouts BEGIN"
    " INSERT INTO payouts_text (payouts_text, rowid, id, caller, email, payment_system, payment_details)"
    "  VALUES ('delete', old.id, old.id, old.caller, old.email, old.payment_system, old.payment_details);"
    " UPDATE payouts_per_status SET requests = requests - 1 WHERE status = old.status;"
    " UPDATE payouts_per_day SET requests = requests - 1 WHERE day = old.received_ms / 86400000;"
    " END;"
    "CREATE TRIGGER payouts_text_changed AFTER UPDATE OF id, caller, email, payment_system, payment_details"
    " ON payouts BEGIN"
    " INSERT INTO payouts_text (payouts_text, rowid, id, caller, email, payment_system, payment_details)"
    "  VALUES ('delete', old.id, old.id, old.caller, old.email, old.payment_system, old.payment_details);"
    " INSERT INTO payouts_text (rowid, id, caller, email, payment_system, payment_details)"
    "  VALUES (new.id, new.id, new.caller, new.email, new.payment_system, new.payment_details);"
    " END;"
    "CREATE TRIGGER payouts_status_changed AFTER UPDATE OF status ON payouts WHEN old.status IS NOT new.status BEGIN"
    " UPDATE payouts_per_status SET requests = requests - 1 WHERE status = old.status;"
    " INSERT INTO payouts_per_status VALUES (new.status, 1)"
    "  ON CONFLICT (status) DO UPDATE SET requests = requests + 1;"
    " END;"
    "CREATE TRIGGER payouts_day_changed AFTER UPDATE OF received_ms ON payouts"
    " WHEN old.received_ms / 86400000 IS NOT new.received_ms / 86400000 BEGIN"
    " UPDATE payouts_per_day SET requests = requests - 1 WHERE day = old.received_ms / 86400000;"
    " INSERT INTO payouts_per_day VALUES (new.received_ms / 86400000, 1)"
    "  ON CONFLICT (day) DO UPDATE SET requests = requests + 1;"
    " END",
};

// The facts and flags read when a request is stored, and the payment
// reference of its review: a component of their own, so the payout tables'
// steps stay as they were. Requests stored before get their one flag that
// needs no report read.
constexpr MigrationStep kFlagSteps[] = {
    "ALTER TABLE payouts ADD COLUMN gems INTEGER;"
    "ALTER TABLE payouts ADD COLUMN amount_usd TEXT;"
    "ALTER TABLE payouts ADD COLUMN country TEXT NOT NULL DEFAULT '';"
    "ALTER TABLE payouts ADD COLUMN flags INTEGER NOT NULL DEFAULT 0;"
    "ALTER TABLE payouts ADD COLUMN reference TEXT NOT NULL DEFAULT '';"
    "CREATE TABLE payout_flags (flag INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY (flag, id)) WITHOUT ROWID;"
    "CREATE INDEX payouts_by_details ON payouts (payment_details);"
    "UPDATE payouts SET flags = 8 WHERE decodable = 0;"
    "INSERT INTO payout_flags (flag, id) SELECT 8, id FROM payouts WHERE decodable = 0",
};

constexpr int64_t kDayMs = 86'400'000;

constexpr const char* kSelect =
    "SELECT id, received_ms, caller, email, report, payment_system, payment_details, decodable FROM payouts";

StoredPayout RowOf(const Statement& row) {
  StoredPayout payout;
  payout.id = row.Int(0);
  payout.received_ms = row.Int(1);
  payout.caller = row.Text(2);
  payout.form = {row.Text(3), row.Text(4), row.Text(5), row.Text(6)};
  payout.decodable = row.Int(7) != 0;
  return payout;
}

// The payout tables as a reader finds them: nothing when there is no
// database or no server made them yet; a newer schema is refused.
std::optional<Database> OpenForReading(const std::filesystem::path& data_dir) {
  std::optional<Database> db = Database::OpenForReading(OpsDatabaseFile(data_dir));
  if (!db) return std::nullopt;
  if (CheckReadableVersion(*db, texts::OpsComponentPayouts(), std::size(kSteps)) == 0) return std::nullopt;
  return db;
}

class SqliteRows final : public PayoutRows {
 public:
  explicit SqliteRows(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {
    Migrate(db_, texts::OpsComponentPayouts(), kSteps);
    Migrate(db_, texts::OpsComponentPayoutFlags(), kFlagSteps);
    // FULL: each commit syncs the log, so a 200 outlives a power cut, not
    // only a crash. The writer commits waiting requests together, so the
    // sync is shared.
    db_.Exec("PRAGMA synchronous=FULL");
  }

  // BEGIN IMMEDIATE: the one writer of the file.
  void Transaction(const std::function<void()>& body) override { db_.Transaction(body); }

  std::vector<int64_t> Insert(std::span<const StoredPayout* const> batch) override {
    Statement insert(
        db_,
        "INSERT INTO payouts (received_ms, caller, email, report, payment_system, payment_details,"
        " decodable, gems, amount_usd, country, flags) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
    Statement index(db_, "INSERT OR IGNORE INTO payout_flags (flag, id) VALUES (?1, ?2)");
    std::vector<int64_t> ids;
    for (const StoredPayout* payout : batch) {
      insert.Bind(1, payout->received_ms)
          .Bind(2, payout->caller)
          .Bind(3, payout->form.email)
          .Bind(4, payout->form.report)
          .Bind(5, payout->form.payment_system)
          .Bind(6, payout->form.payment_details)
          .Bind(7, int64_t{payout->decodable ? 1 : 0})
          .Bind(10, payout->country)
          .Bind(11, int64_t{payout->flags});
      if (payout->gems)
        insert.Bind(8, *payout->gems);
      else
        insert.BindNull(8);
      if (payout->amount_usd)
        insert.Bind(9, *payout->amount_usd);
      else
        insert.BindNull(9);
      insert.Step();
      insert.Reset();
      ids.push_back(db_.LastInsertId());
      for (PayoutFlag flag : kPayoutFlags) {
        if (!HasFlag(payout->flags, flag)) continue;
        index.Bind(1, static_cast<int64_t>(flag)).Bind(2, ids.back()).Run();
        index.Reset();
      }
    }
    return ids;
  }

  std::vector<int64_t> Requests(std::span<const CallerDay> groups, int64_t) override {
    Statement count(db_, "SELECT count(*) FROM payouts WHERE " + std::string(kSameDay));
    std::vector<int64_t> requests;
    for (const CallerDay& group : groups) {
      BindDay(count, group);
      count.Step();
      requests.push_back(count.Int(0));
      count.Reset();
    }
    return requests;
  }

  std::vector<bool> FromSeveralAddresses(std::span<const PaymentOf> payments) override {
    Statement callers(db_, "SELECT min(caller) <> max(caller) FROM payouts WHERE " + std::string(kSamePayment));
    std::vector<bool> several;
    for (const PaymentOf& payment : payments) {
      BindPayment(callers, payment);
      callers.Step();
      several.push_back(callers.Int(0) != 0);
      callers.Reset();
    }
    return several;
  }

  void Flag(PayoutFlag flag, std::span<const CallerDay> groups) override {
    for (const CallerDay& group : groups) Mark(flag, kSameDay, [&](Statement& s) { BindDay(s, group); });
  }

  void Flag(PayoutFlag flag, std::span<const PaymentOf> payments) override {
    for (const PaymentOf& payment : payments) Mark(flag, kSamePayment, [&](Statement& s) { BindPayment(s, payment); });
  }

 private:
  static constexpr const char* kSameDay = "caller = ?1 AND received_ms >= ?2 AND received_ms < ?3";
  static constexpr const char* kSamePayment = "payment_details = ?1 AND payment_system = ?2";
  static void BindDay(Statement& s, const CallerDay& group) {
    s.Bind(1, group.caller).Bind(2, group.day_ms).Bind(3, group.day_ms + kDayMs);
  }
  static void BindPayment(Statement& s, const PaymentOf& payment) {
    s.Bind(1, payment.details).Bind(2, payment.system);
  }

  void Mark(PayoutFlag flag, const std::string& where, const std::function<void(Statement&)>& bind) {
    const int64_t bit = static_cast<int64_t>(flag);
    Statement set(db_, "UPDATE payouts SET flags = flags | ?9 WHERE " + where);
    bind(set);
    set.Bind(9, bit).Run();
    Statement index(db_, "INSERT OR IGNORE INTO payout_flags (flag, id) SELECT ?9, id FROM payouts WHERE " + where);
    bind(index);
    index.Bind(9, bit).Run();
  }

  Database db_;
};

}  // namespace

std::vector<int64_t> PayoutRows::Write(std::span<const StoredPayout* const> batch, std::span<const CallerDay> busy,
                                       std::span<const PaymentOf> payments) {
  std::vector<int64_t> ids = Insert(batch);
  if (!busy.empty()) Flag(PayoutFlag::kBusyAddress, busy);
  const std::vector<bool> several = FromSeveralAddresses(payments);
  std::vector<PaymentOf> shared;
  for (std::size_t i = 0; i < payments.size(); ++i)
    if (several.at(i)) shared.push_back(payments[i]);
  if (!shared.empty()) Flag(PayoutFlag::kSharedDetails, shared);
  return ids;
}

std::unique_ptr<PayoutRows> SqlitePayoutRows(const std::filesystem::path& database) {
  return std::make_unique<SqliteRows>(database);
}

bool IsUtf8Text(std::string_view text) { return text.find('\0') == std::string_view::npos && utf8::IsValid(text); }

std::string WhyNotDecodable(const payout::DecryptedReport& report) {
  if (!report.ok()) return report.error;
  if (report.non_ascii > 0) return texts::OpsPayoutReasonGarbage(static_cast<int64_t>(report.non_ascii));
  if (report.text.empty()) return texts::OpsPayoutReasonEmpty();
  return {};
}

bool IsDecodableReport(std::string_view report, std::string_view password) {
  return WhyNotDecodable(payout::DecryptReport(report, password)).empty();
}

PayoutFormResult CheckPayoutForm(const std::map<std::string, std::string>& fields) {
  struct Field {
    const char* name;
    std::string PayoutForm::*member;
    std::size_t limit;
    bool may_be_empty;  // a report that does not decode is still kept
  };
  static const Field kFields[] = {
      {protocol::payout::kEmail, &PayoutForm::email, kMaxEmail, false},
      {protocol::payout::kReport, &PayoutForm::report, kMaxReport, true},
      {protocol::payout::kPaymentSystem, &PayoutForm::payment_system, kMaxPaymentSystem, false},
      {protocol::payout::kPaymentDetails, &PayoutForm::payment_details, kMaxPaymentDetails, false},
  };
  PayoutFormResult result;
  PayoutForm form;
  for (const Field& field : kFields) {
    auto found = fields.find(field.name);
    if (found == fields.end()) {
      result.error = texts::OpsFieldMissing(field.name);
      return result;
    }
    const std::string& value = found->second;
    if (value.empty() && !field.may_be_empty) {
      result.error = texts::OpsPayoutFieldEmpty(field.name);
      return result;
    }
    if (value.size() > field.limit) {
      result.error = texts::OpsPayoutFieldTooLong(field.name, static_cast<int64_t>(field.limit));
      return result;
    }
    if (!IsUtf8Text(value)) {
      result.error = texts::OpsPayoutFieldNotUtf8(field.name);
      return result;
    }
    form.*field.member = value;
  }
  result.form = std::move(form);
  return result;
}

// A request waiting for its commit.
struct PayoutStore::Pending {
  StoredPayout payout;
  Committed done;
  int64_t id = 0;
  std::string error;
};

PayoutStore::PayoutStore(const std::filesystem::path& database, FlagRules rules)
    : PayoutStore(SqlitePayoutRows(database), rules) {}

PayoutStore::PayoutStore(std::unique_ptr<PayoutRows> rows, FlagRules rules) : rows_(std::move(rows)), rules_(rules) {
  writer_ = std::thread([this] { Run(); });
}

PayoutStore::~PayoutStore() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_writer_.notify_all();
  writer_.join();
}

void PayoutStore::Add(StoredPayout payout, Committed done) {
  auto pending = std::make_unique<Pending>();
  pending->payout = std::move(payout);
  pending->done = std::move(done);
  {
    std::lock_guard lock(mutex_);
    if (!stopping_) {
      pending_.push_back(std::move(pending));
      wake_writer_.notify_one();
      return;
    }
  }
  pending->done(0, texts::OpsPayoutsFailed(texts::OpsPayoutsClosing()));
}

int64_t PayoutStore::Add(const StoredPayout& payout) {
  std::promise<int64_t> stored;
  std::future<int64_t> id = stored.get_future();
  Add(payout, [&stored](int64_t committed, const std::string& error) {
    if (error.empty()) {
      stored.set_value(committed);
    } else {
      stored.set_exception(std::make_exception_ptr(std::runtime_error(error)));
    }
  });
  return id.get();
}

void PayoutStore::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_writer_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (pending_.empty()) return;  // stopping, and every request answered
    std::vector<std::unique_ptr<Pending>> batch;
    while (!pending_.empty() && batch.size() < kMaxBatch) {
      batch.push_back(std::move(pending_.front()));
      pending_.pop_front();
    }
    // Requests that come meanwhile wait for the next batch.
    lock.unlock();
    CommitBatch(batch);
    // Answered only now that the batch is on disk (or rolled back).
    for (const auto& done : batch) done->done(done->id, done->error);
    lock.lock();
  }
}

void PayoutStore::CommitBatch(std::vector<std::unique_ptr<Pending>>& batch) {
  std::vector<const StoredPayout*> payouts;
  std::map<CallerDay, int64_t> days;  // the batch's requests of each
  std::set<PaymentOf> payments;
  auto day_of = [](const StoredPayout& p) { return CallerDay{p.caller, p.received_ms / kDayMs * kDayMs}; };
  for (const auto& pending : batch) {
    const StoredPayout& payout = pending->payout;
    payouts.push_back(&payout);
    ++days[day_of(payout)];
    payments.insert({payout.form.payment_system, payout.form.payment_details});
  }
  try {
    rows_->Transaction([&] {
      // The flags that compare a request with the others are set on every
      // request concerned, so each of them shows why: more requests from
      // one address in a UTC day than allowed, the same payment details
      // from two addresses. A busy day's new requests are stored with their
      // flag; the ones before get it when the day first goes past.
      std::vector<CallerDay> day_list;
      for (const auto& [day, count] : days) day_list.push_back(day);
      const std::vector<int64_t> stored = rows_->Requests(day_list, rules_.requests_per_day + 1);
      std::set<CallerDay> busy;
      for (std::size_t i = 0; i < day_list.size(); ++i)
        if (stored.at(i) + days[day_list[i]] > rules_.requests_per_day) busy.insert(day_list[i]);
      for (const auto& pending : batch)
        if (busy.count(day_of(pending->payout)) > 0)
          pending->payout.flags |= static_cast<uint32_t>(PayoutFlag::kBusyAddress);
      const std::vector<int64_t> ids = rows_->Write(payouts, std::vector<CallerDay>(busy.begin(), busy.end()),
                                                    std::vector<PaymentOf>(payments.begin(), payments.end()));
      for (std::size_t i = 0; i < batch.size(); ++i) batch[i]->id = ids.at(i);
    });
  } catch (const std::exception& e) {
    // The whole batch is rolled back: none of them is stored, each caller is told.
    for (const auto& pending : batch) {
      pending->id = 0;
      pending->error = e.what();
    }
  }
}

PayoutsRead ReadPayouts(const std::filesystem::path& data_dir) {
  PayoutsRead read;
  read.found = std::filesystem::exists(OpsDatabaseFile(data_dir));
  std::optional<Database> db = OpenForReading(data_dir);
  if (!db) return read;
  Statement rows(*db, std::string(kSelect) + " ORDER BY id DESC");
  while (rows.Step()) read.payouts.push_back(RowOf(rows));
  return read;
}

std::optional<StoredPayout> ReadPayout(const std::filesystem::path& data_dir, int64_t id) {
  std::optional<Database> db = OpenForReading(data_dir);
  if (!db) return std::nullopt;
  Statement row(*db, std::string(kSelect) + " WHERE id = ?1");
  row.Bind(1, id);
  if (!row.Step()) return std::nullopt;
  return RowOf(row);
}

}  // namespace clicker::ops
