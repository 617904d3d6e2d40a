#pragma once
// The operator's side of the payout requests: pages of them (newest first,
// by id, so a page costs its rows and not the rows before it), one with its
// review, and the review set by an operator. The paging is here; the rows
// live behind PayoutReviewRows: ops.db (SQLite, the default) or PostgreSQL
// (storage/payouts_postgres.*).
#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ops/database.h"
#include "ops/payouts.h"
#include "protocol/values.h"

namespace clicker::ops::console {

struct ReviewedPayout {
  StoredPayout payout;
  protocol::PayoutStatus status = protocol::PayoutStatus::kNew;
  std::string note;
  int64_t reviewed_ms = 0;
  std::string reviewed_by;
  std::string reference;  // the payment's reference, set when marked paid
};

// A review as an operator sets it, on one request or on several at once.
struct ReviewChange {
  int64_t id = 0;
  protocol::PayoutStatus status = protocol::PayoutStatus::kNew;
  std::string note;
  std::string reference;
};

struct PayoutFilter {
  std::optional<protocol::PayoutStatus> status;  // none: every status
  // "": no text; else in the e-mail, payment fields or caller (A-Z in any
  // case), or the id. Three characters or more are looked up in a trigram
  // index; one or two read every request's searched columns.
  std::string text;
  std::optional<PayoutFlag> flag;  // none: flagged or not
};

struct PayoutListPage {
  std::vector<ReviewedPayout> rows;  // newest first
  bool has_newer = false;
  bool has_older = false;
  int64_t matching = 0;  // rows matching the filter in all
  // A text filter is counted up to 1,000: true when more match.
  bool more_matching = false;
};

// The review's rows on one back end, same tables on each. Called under the
// review's lock, one call at a time. Throws DatabaseError.
class PayoutReviewRows {
 public:
  virtual ~PayoutReviewRows() = default;
  // Up to `limit` matching requests: with ids below `below`, newest first;
  // or, when `above` > 0, with ids above it, oldest first.
  virtual std::vector<ReviewedPayout> Rows(const PayoutFilter& filter, int64_t below, int64_t above, int64_t limit) = 0;
  // Whether a matching request has an id below `below` or, when `above` >
  // 0, above it.
  virtual bool Any(const PayoutFilter& filter, int64_t below, int64_t above) = 0;
  // The matching requests; with a text, counted up to `at_most` only.
  virtual int64_t Count(const PayoutFilter& filter, int64_t at_most) = 0;
  // The newest page (as Rows with neither bound) and the count, which a
  // back end may find in one look at its index.
  struct Newest {
    std::vector<ReviewedPayout> rows;
    int64_t matching = 0;
  };
  virtual Newest NewestAndCount(const PayoutFilter& filter, int64_t limit, int64_t at_most) {
    std::vector<ReviewedPayout> rows = Rows(filter, INT64_MAX, 0, limit);
    return {std::move(rows), Count(filter, at_most)};
  }
  virtual void ForEach(const PayoutFilter& filter, const std::function<void(const ReviewedPayout&)>& each) = 0;
  virtual std::optional<ReviewedPayout> Get(int64_t id) = 0;
  // In one transaction: all of them or, when one request is not there, none
  // (false).
  virtual bool SetReviews(const std::vector<ReviewChange>& changes, std::string_view by, int64_t now_ms) = 0;
  virtual int64_t Flagged(PayoutFlag flag) = 0;
  // Requests per UTC day number (days since 1970), for the days from
  // `first` to `last`, those with none left out.
  virtual std::map<int64_t, int64_t> PerDay(int64_t first, int64_t last) = 0;
};

// On SQLite: a connection of its own to the database the PayoutStore made.
std::unique_ptr<PayoutReviewRows> SqlitePayoutReviewRows(const std::filesystem::path& database);

class PayoutReview {
 public:
  // Opens a connection of its own to the database the PayoutStore made.
  explicit PayoutReview(const std::filesystem::path& database);
  explicit PayoutReview(std::unique_ptr<PayoutReviewRows> rows);
  ~PayoutReview();

  // `before` > 0: the page older than that id; `after` > 0: the page newer
  // than that id; neither: the newest page.
  PayoutListPage List(const PayoutFilter& filter, int64_t before, int64_t after, int64_t limit);
  // Every matching request, newest first, without holding them all.
  void ForEach(const PayoutFilter& filter, const std::function<void(const ReviewedPayout&)>& each);
  std::optional<ReviewedPayout> Get(int64_t id);
  // False when there is no such request.
  bool SetReview(int64_t id, protocol::PayoutStatus status, std::string_view note, std::string_view by, int64_t now_ms);
  bool SetReview(const ReviewChange& change, std::string_view by, int64_t now_ms);
  // All of them or, when one of the requests is not there, none: false.
  bool SetReviews(const std::vector<ReviewChange>& changes, std::string_view by, int64_t now_ms);
  // Requests with each flag, of every status.
  std::map<PayoutFlag, int64_t> FlagCounts();
  // Requests received per UTC day ("YYYY-MM-DD"), for the whole days from
  // the one of `from_ms` to the one before `to_ms` (both on a day's start).
  std::map<std::string, int64_t> PerDay(int64_t from_ms, int64_t to_ms);

 private:
  std::mutex mutex_;
  std::unique_ptr<PayoutReviewRows> rows_;
};

}  // namespace clicker::ops::console
