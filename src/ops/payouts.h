#pragma once
// Gem payout requests as the game posts them: checked, kept in ops.db
// in the data folder (or PostgreSQL), and read back for the operator. A
// request is the player's claim on coins the game takes once we answer 200,
// so the answer waits until its row is committed and synced.
//
// The writer and the flag rules are here; the rows live behind PayoutRows:
// ops.db (SQLite, the default) or PostgreSQL (storage/payouts_postgres.*).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "ops/database.h"
#include "ops/payout_facts.h"
#include "payout/report_cipher.h"

namespace clicker::ops {

// The form's four fields.
struct PayoutForm {
  std::string email;
  std::string report;  // Base64 of the enciphered report, as sent
  std::string payment_system;
  std::string payment_details;
};

// Largest form body taken; a larger one is answered 413.
inline constexpr std::size_t kMaxPayoutBody = 64 * 1024;

// The form's fields out of a decoded form, or the reason for a 400 (which
// names the field, never its value).
struct PayoutFormResult {
  std::optional<PayoutForm> form;
  std::string error;
};
PayoutFormResult CheckPayoutForm(const std::map<std::string, std::string>& fields);

// Valid UTF-8 (no overlong forms, surrogates or code points past U+10FFFF)
// without NUL.
bool IsUtf8Text(std::string_view text);

// Why a deciphered report is not one a sender makes, "" when it is one: it
// is not Base64, it deciphers to bytes above 0x7F (the sender enciphers
// ASCII only), or it is empty.
std::string WhyNotDecodable(const payout::DecryptedReport& report);
bool IsDecodableReport(std::string_view report, std::string_view password);

struct StoredPayout {
  int64_t id = 0;
  int64_t received_ms = 0;  // Unix time
  std::string caller;       // the caller's address
  PayoutForm form;
  bool decodable = false;
  // Read from the report when stored (see ReportFacts); none for a request
  // stored before they were.
  std::optional<int64_t> gems;
  std::optional<std::string> amount_usd;
  std::string country;
  uint32_t flags = 0;  // PayoutFlag bits: its own when added, the store adds those that compare
};

// The requests of one address on one UTC day (its first millisecond), and
// those naming one payment: the groups the comparing flags look at.
struct CallerDay {
  std::string caller;
  int64_t day_ms = 0;
  auto operator<=>(const CallerDay&) const = default;
};
struct PaymentOf {
  std::string system;
  std::string details;
  auto operator<=>(const PaymentOf&) const = default;
};

// The payout tables of one back end; same tables and columns on each.
// Called by the store's writer thread only. Throws DatabaseError.
class PayoutRows {
 public:
  virtual ~PayoutRows() = default;
  // One transaction, on disk when it returns; rolled back when `body`
  // throws. No other writer of the payouts (another server's included)
  // changes them between its first read and its commit.
  virtual void Transaction(const std::function<void()>& body) = 0;
  // Adds the requests in order, each with its own flags (its column and
  // payout_flags); their ids, ascending.
  virtual std::vector<int64_t> Insert(std::span<const StoredPayout* const> batch) = 0;
  // The requests stored of each group, in the groups' order, counted at
  // least up to `at_most` (a back end may stop there).
  virtual std::vector<int64_t> Requests(std::span<const CallerDay> groups, int64_t at_most) = 0;
  // Of each payment, whether it came from more than one address.
  virtual std::vector<bool> FromSeveralAddresses(std::span<const PaymentOf> payments) = 0;
  // Adds `flag` to every request of the groups that lacks it.
  virtual void Flag(PayoutFlag flag, std::span<const CallerDay> groups) = 0;
  virtual void Flag(PayoutFlag flag, std::span<const PaymentOf> payments) = 0;
  // A batch's writes once its busy days are known: Insert, then the busy
  // flag on the requests of `busy`, then the shared-details flag on each of
  // `payments` now from more than one address; the ids, as Insert's. A back
  // end whose round trips are dear sends them together, and may commit with
  // them (Transaction then has nothing left to commit).
  virtual std::vector<int64_t> Write(std::span<const StoredPayout* const> batch, std::span<const CallerDay> busy,
                                     std::span<const PaymentOf> payments);
};

// The SQLite back end: opens, or creates and migrates, its tables in the
// server's database file (see OpsDatabaseFile), synced on every commit.
std::unique_ptr<PayoutRows> SqlitePayoutRows(const std::filesystem::path& database);

// The server's side: one writer thread commits the waiting requests together,
// one sync for all of them, so concurrent callers share the cost of a sync
// and each still gets its answer only once its row is on disk.
class PayoutStore {
 public:
  // Opens, or creates, its tables in the server's database file (see
  // OpsDatabaseFile). Throws std::runtime_error with a message an operator
  // can act on.
  explicit PayoutStore(const std::filesystem::path& database, FlagRules rules = {});
  explicit PayoutStore(std::unique_ptr<PayoutRows> rows, FlagRules rules = {});
  // Commits what is waiting, then closes.
  ~PayoutStore();
  PayoutStore(const PayoutStore&) = delete;
  PayoutStore& operator=(const PayoutStore&) = delete;

  // Called on the writer thread once the request's batch is committed, with
  // its id; or with why it could not be stored (then nothing was).
  using Committed = std::function<void(int64_t id, const std::string& error)>;
  // Queues the request for the writer and returns at once; `done` is never
  // called before the row is on disk.
  void Add(StoredPayout payout, Committed done);
  // The same, waiting: returns the id. Throws std::runtime_error when it
  // could not be stored.
  int64_t Add(const StoredPayout& payout);

 private:
  struct Pending;
  void Run();
  void CommitBatch(std::vector<std::unique_ptr<Pending>>& batch);

  std::unique_ptr<PayoutRows> rows_;  // the writer thread's own connection
  const FlagRules rules_;
  std::mutex mutex_;
  std::condition_variable wake_writer_;
  std::deque<std::unique_ptr<Pending>> pending_;
  bool stopping_ = false;
  std::thread writer_;
};

// The operator's side, read-only, while a server runs or not. Nothing is
// created: without the database there is nothing stored.
struct PayoutsRead {
  bool found = false;  // the database exists
  std::vector<StoredPayout> payouts;
};
// Every stored request, newest first.
PayoutsRead ReadPayouts(const std::filesystem::path& data_dir);
// One request; nothing when there is no such id.
std::optional<StoredPayout> ReadPayout(const std::filesystem::path& data_dir, int64_t id);

}  // namespace clicker::ops
