#include "ops/console/payout_review.h"

#include <algorithm>

#include "ops/console/html.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker::ops::console {
namespace {

constexpr std::string_view kColumnNames =
    "p.id, p.received_ms, p.caller, p.email, p.report, p.payment_system, p.payment_details, p.decodable,"
    " p.status, p.note, p.reviewed_ms, p.reviewed_by, p.gems, p.amount_usd, p.country, p.flags, p.reference";

// A text filter's count stops here: past it the list says "over 1,000".
constexpr int64_t kCountedMatches = 1000;

// How a filter's text is looked for. Every request that matches holds the
// text (A-Z in any case) in a searched column, or has it as its id. From
// three characters on the trigram index finds them, with a few more (it
// folds the case of every letter, not only A-Z), and each is then checked
// as below. A shorter text has no trigram, so it reads the searched columns
// of every request, as does a text that is not UTF-8 (cut inside a letter).
enum class Lookup { kAll, kTrigrams, kScan };

Lookup LookupOf(const PayoutFilter& filter) {
  if (filter.text.empty()) return Lookup::kAll;
  if (!IsUtf8Text(filter.text)) return Lookup::kScan;
  return utf8::CountCodePoints(filter.text) >= 3 ? Lookup::kTrigrams : Lookup::kScan;
}

// The text as one FTS5 phrase: quotes doubled, so no character of it is
// query syntax.
std::string Phrase(std::string_view text) {
  std::string phrase = "\"";
  for (char c : text) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
  return phrase + "\"";
}

// The rows a filter looks at and the column they are ordered by, so that
// SQLite pages through the status index, the rowid or the trigram index
// instead of looking at every row. `ids_only`: nothing is read but the id
// and the searched columns, which the search index holds, so no request's
// report is read.
struct Source {
  std::string from;  // FROM ... WHERE ..., the request as p
  std::string key;   // the id, from the table the rows come in order of
};

Source SourceOf(const PayoutFilter& filter, bool ids_only) {
  const bool covered = ids_only && !filter.status;
  switch (LookupOf(filter)) {
    case Lookup::kAll:
      // A flag without a text pages through its own index in id order.
      if (filter.flag)
        return {" FROM payout_flags AS f CROSS JOIN payouts AS p ON p.id = f.id WHERE f.flag = ?7", "f.id"};
      return {" FROM payouts AS p WHERE 1", "p.id"};
    case Lookup::kScan:
      return {std::string(" FROM payouts AS p") + (covered ? " INDEXED BY payouts_search" : "") + " WHERE 1", "p.id"};
    case Lookup::kTrigrams:
      // From the trigram index, newest first; CROSS JOIN keeps it the outer loop.
      return {std::string(" FROM payouts_text CROSS JOIN payouts AS p") +
                  (covered ? " INDEXED BY payouts_search" : "") +
                  " ON p.id = payouts_text.rowid WHERE payouts_text MATCH ?6",
              "payouts_text.rowid"};
  }
  return {};
}

// The filter's conditions, only those it has: ?1 the status, ?2 the text in
// lower case (A-Z only, as SQLite's lower()), ?3 the text as an id, ?7 the
// flag (already in the source when there is no text).
std::string Where(const PayoutFilter& filter) {
  std::string where;
  if (filter.flag && !filter.text.empty()) where += " AND p.id IN (SELECT id FROM payout_flags WHERE flag = ?7)";
  if (filter.status) where += " AND p.status = ?1";
  if (!filter.text.empty()) {
    where +=
        " AND (p.id = ?3 OR instr(lower(p.email), ?2) > 0 OR instr(lower(p.payment_system), ?2) > 0"
        " OR instr(lower(p.payment_details), ?2) > 0 OR instr(p.caller, ?2) > 0)";
  }
  return where;
}

ReviewedPayout RowOf(const Statement& row) {
  ReviewedPayout r;
  r.payout.id = row.Int(0);
  r.payout.received_ms = row.Int(1);
  r.payout.caller = row.Text(2);
  r.payout.form = {row.Text(3), row.Text(4), row.Text(5), row.Text(6)};
  r.payout.decodable = row.Int(7) != 0;
  // Written only as one of the statuses (the column's default is "new").
  r.status = protocol::ParsePayoutStatus(row.Text(8)).value_or(protocol::PayoutStatus::kNew);
  r.note = row.Text(9);
  r.reviewed_ms = row.Int(10);
  r.reviewed_by = row.Text(11);
  if (!row.IsNull(12)) r.payout.gems = row.Int(12);
  if (!row.IsNull(13)) r.payout.amount_usd = row.Text(13);
  r.payout.country = row.Text(14);
  r.payout.flags = static_cast<uint32_t>(row.Int(15));
  r.reference = row.Text(16);
  return r;
}

void BindFilter(Statement& statement, const PayoutFilter& filter) {
  std::string lower = filter.text;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  int64_t id = 0;
  if (!lower.empty() && lower.size() < 18 && std::all_of(lower.begin(), lower.end(), ::isdigit)) id = std::stoll(lower);
  if (filter.status) statement.Bind(1, protocol::ToString(*filter.status));
  if (!filter.text.empty()) statement.Bind(2, lower).Bind(3, id);
  if (LookupOf(filter) == Lookup::kTrigrams) statement.Bind(6, Phrase(filter.text));
  if (filter.flag) statement.Bind(7, static_cast<int64_t>(*filter.flag));
}

class SqliteRows final : public PayoutReviewRows {
 public:
  explicit SqliteRows(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {}

  std::vector<ReviewedPayout> Rows(const PayoutFilter& filter, int64_t below, int64_t above, int64_t limit) override {
    const bool newer = above > 0;
    const Source ids = SourceOf(filter, true);
    // The ids of the page first (from an index), then their rows.
    std::string sql = "SELECT " + std::string(kColumnNames) + " FROM payouts AS p WHERE p.id IN (SELECT " + ids.key +
                      ids.from + Where(filter) +
                      (newer ? " AND " + ids.key + " > ?4 ORDER BY " + ids.key + " ASC"
                             : " AND " + ids.key + " < ?4 ORDER BY " + ids.key + " DESC") +
                      " LIMIT ?5) ORDER BY p.id " + (newer ? "ASC" : "DESC");
    Statement rows(db_, sql);
    BindFilter(rows, filter);
    rows.Bind(4, newer ? above : below).Bind(5, limit);
    std::vector<ReviewedPayout> found;
    while (rows.Step()) found.push_back(RowOf(rows));
    return found;
  }

  bool Any(const PayoutFilter& filter, int64_t below, int64_t above) override {
    const Source ids = SourceOf(filter, true);
    Statement any(
        db_, "SELECT 1" + ids.from + Where(filter) + " AND " + ids.key + (above > 0 ? " > ?4" : " < ?4") + " LIMIT 1");
    BindFilter(any, filter);
    any.Bind(4, above > 0 ? above : below);
    return any.Step();
  }

  int64_t Count(const PayoutFilter& filter, int64_t at_most) override {
    const Source ids = SourceOf(filter, true);
    if (filter.flag && filter.text.empty()) {
      // A flag is counted in its own index, without a row read unless a status is asked too.
      Statement count(db_, filter.status ? "SELECT count(*)" + ids.from + Where(filter)
                                         : std::string("SELECT count(*) FROM payout_flags WHERE flag = ?7"));
      BindFilter(count, filter);
      count.Step();
      return count.Int(0);
    }
    if (filter.text.empty()) {
      // Kept per status by the store, so the count reads a row or three.
      Statement count(db_, !filter.status
                               ? "SELECT coalesce(sum(requests), 0) FROM payouts_per_status"
                               : "SELECT coalesce(sum(requests), 0) FROM payouts_per_status WHERE status = ?1");
      if (filter.status) count.Bind(1, protocol::ToString(*filter.status));
      count.Step();
      return count.Int(0);
    }
    Statement count(db_, "SELECT count(*) FROM (SELECT 1" + ids.from + Where(filter) + " LIMIT ?5)");
    BindFilter(count, filter);
    count.Bind(5, at_most);
    count.Step();
    return count.Int(0);
  }

  void ForEach(const PayoutFilter& filter, const std::function<void(const ReviewedPayout&)>& each) override {
    const Source rows_of = SourceOf(filter, false);
    Statement rows(db_, "SELECT " + std::string(kColumnNames) + rows_of.from + Where(filter) + " ORDER BY " +
                            rows_of.key + " DESC");
    BindFilter(rows, filter);
    while (rows.Step()) each(RowOf(rows));
  }

  std::optional<ReviewedPayout> Get(int64_t id) override {
    Statement row(db_, "SELECT " + std::string(kColumnNames) + " FROM payouts AS p WHERE p.id = ?1");
    row.Bind(1, id);
    if (!row.Step()) return std::nullopt;
    return RowOf(row);
  }

  bool SetReviews(const std::vector<ReviewChange>& changes, std::string_view by, int64_t now_ms) override {
    // One change needs no transaction of its own.
    if (changes.size() == 1) return Set(changes.front(), by, now_ms);
    // Thrown to roll back: one missing request leaves every other as it was.
    struct Missing {};
    try {
      db_.Transaction([&] {
        for (const ReviewChange& change : changes)
          if (!Set(change, by, now_ms)) throw Missing{};
      });
    } catch (const Missing&) {
      return false;
    }
    return true;
  }

  int64_t Flagged(PayoutFlag flag) override {
    Statement count(db_, "SELECT count(*) FROM payout_flags WHERE flag = ?1");
    count.Bind(1, static_cast<int64_t>(flag));
    count.Step();
    return count.Int(0);
  }

  std::map<int64_t, int64_t> PerDay(int64_t first, int64_t last) override {
    // Kept per day by the store: a row a day, however many requests came.
    Statement rows(db_, "SELECT day, requests FROM payouts_per_day WHERE day BETWEEN ?1 AND ?2 AND requests > 0");
    rows.Bind(1, first).Bind(2, last);
    std::map<int64_t, int64_t> days;
    while (rows.Step()) days[rows.Int(0)] = rows.Int(1);
    return days;
  }

 private:
  bool Set(const ReviewChange& change, std::string_view by, int64_t now_ms) {
    Statement set(db_,
                  "UPDATE payouts SET status = ?2, note = ?3, reviewed_by = ?4, reviewed_ms = ?5, reference = ?6"
                  " WHERE id = ?1");
    set.Bind(1, change.id)
        .Bind(2, protocol::ToString(change.status))
        .Bind(3, change.note)
        .Bind(4, by)
        .Bind(5, now_ms)
        .Bind(6, change.reference);
    set.Run();
    return sqlite3_changes(db_.get()) > 0;
  }

  Database db_;
};

}  // namespace

std::unique_ptr<PayoutReviewRows> SqlitePayoutReviewRows(const std::filesystem::path& database) {
  return std::make_unique<SqliteRows>(database);
}

PayoutReview::PayoutReview(const std::filesystem::path& database) : rows_(SqlitePayoutReviewRows(database)) {}

PayoutReview::PayoutReview(std::unique_ptr<PayoutReviewRows> rows) : rows_(std::move(rows)) {}

PayoutReview::~PayoutReview() = default;

PayoutListPage PayoutReview::List(const PayoutFilter& filter, int64_t before, int64_t after, int64_t limit) {
  std::lock_guard lock(mutex_);
  PayoutListPage page;
  const bool newer = after > 0;
  int64_t matching = 0;
  if (before <= 0 && !newer) {
    PayoutReviewRows::Newest newest = rows_->NewestAndCount(filter, limit + 1, kCountedMatches + 1);
    page.rows = std::move(newest.rows);
    matching = newest.matching;
  } else {
    page.rows = rows_->Rows(filter, before > 0 ? before : INT64_MAX, newer ? after : 0, limit + 1);
  }
  const bool more = static_cast<int64_t>(page.rows.size()) > limit;
  if (more) page.rows.pop_back();
  if (newer) std::reverse(page.rows.begin(), page.rows.end());
  if (newer) {
    page.has_newer = more;
    page.has_older = !page.rows.empty() && rows_->Any(filter, page.rows.back().payout.id, 0);
  } else {
    page.has_older = more;
    page.has_newer = before > 0 && !page.rows.empty() && rows_->Any(filter, 0, page.rows.front().payout.id);
  }
  if (before > 0 || newer) matching = rows_->Count(filter, kCountedMatches + 1);
  page.matching = filter.text.empty() ? matching : std::min(matching, kCountedMatches);
  page.more_matching = !filter.text.empty() && matching > kCountedMatches;
  return page;
}

void PayoutReview::ForEach(const PayoutFilter& filter, const std::function<void(const ReviewedPayout&)>& each) {
  std::lock_guard lock(mutex_);
  rows_->ForEach(filter, each);
}

std::optional<ReviewedPayout> PayoutReview::Get(int64_t id) {
  std::lock_guard lock(mutex_);
  return rows_->Get(id);
}

bool PayoutReview::SetReview(int64_t id, protocol::PayoutStatus status, std::string_view note, std::string_view by,
                             int64_t now_ms) {
  return SetReview(ReviewChange{id, status, std::string(note), {}}, by, now_ms);
}

bool PayoutReview::SetReview(const ReviewChange& change, std::string_view by, int64_t now_ms) {
  return SetReviews({change}, by, now_ms);
}

bool PayoutReview::SetReviews(const std::vector<ReviewChange>& changes, std::string_view by, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  return rows_->SetReviews(changes, by, now_ms);
}

std::map<PayoutFlag, int64_t> PayoutReview::FlagCounts() {
  std::lock_guard lock(mutex_);
  std::map<PayoutFlag, int64_t> counts;
  for (PayoutFlag flag : kPayoutFlags) counts[flag] = rows_->Flagged(flag);
  return counts;
}

std::map<std::string, int64_t> PayoutReview::PerDay(int64_t from_ms, int64_t to_ms) {
  std::lock_guard lock(mutex_);
  std::map<std::string, int64_t> days;
  for (const auto& [day, requests] : rows_->PerDay(from_ms / 86'400'000, (to_ms - 1) / 86'400'000))
    days[UtcDay(day * 86'400'000)] = requests;
  return days;
}

}  // namespace clicker::ops::console
