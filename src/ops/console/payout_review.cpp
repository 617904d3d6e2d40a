#include "ops/console/payout_review.h"

#include <algorithm>

#include "ops/console/html.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

constexpr std::string_view kColumns =
    "SELECT id, received_ms, caller, email, report, payment_system, payment_details, decodable,"
    " status, note, reviewed_ms, reviewed_by, gems, amount_usd, country, flags, reference FROM payouts";
constexpr std::string_view kColumnNames =
    "id, received_ms, caller, email, report, payment_system, payment_details, decodable,"
    " status, note, reviewed_ms, reviewed_by, gems, amount_usd, country, flags, reference";

// The filter's conditions, only those it has, so that SQLite can use the
// status index or the rowid range instead of looking at every row: ?1 the
// status, ?2 the text in lower case, ?3 the text as an id. The text search
// reads the search index, which holds every searched column, so it never
// reads a row's report.
// `joined`: the rows come from From(), which starts at payout_flags for a
// flag filter, so a page of flagged requests reads that index in id order.
std::string Where(const PayoutFilter& filter, bool joined = false) {
  std::string where = " WHERE 1";
  if (filter.status) where += " AND status = ?1";
  if (!filter.text.empty()) {
    where +=
        " AND (id = ?3 OR instr(lower(email), ?2) > 0 OR instr(lower(payment_system), ?2) > 0"
        " OR instr(lower(payment_details), ?2) > 0 OR instr(caller, ?2) > 0)";
  }
  if (filter.flag) where += joined ? " AND flag = ?6" : " AND id IN (SELECT id FROM payout_flags WHERE flag = ?6)";
  return where;
}

std::string From(const PayoutFilter& filter) {
  if (filter.flag) return " FROM payout_flags JOIN payouts USING (id)";
  return filter.text.empty() ? " FROM payouts" : " FROM payouts INDEXED BY payouts_search";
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
  if (filter.flag) statement.Bind(6, static_cast<int64_t>(*filter.flag));
}

}  // namespace

PayoutReview::PayoutReview(const std::filesystem::path& database) : db_(Database::OpenForWriting(database)) {}

PayoutListPage PayoutReview::List(const PayoutFilter& filter, int64_t before, int64_t after, int64_t limit) {
  std::lock_guard lock(mutex_);
  PayoutListPage page;
  const bool newer = after > 0;
  const std::string where = Where(filter, true);
  // The ids of the page first (from an index when filtered), then their rows.
  std::string sql = "SELECT " + std::string(kColumnNames) + " FROM payouts WHERE id IN (SELECT id" + From(filter) +
                    where + (newer ? " AND id > ?4 ORDER BY id ASC" : " AND id < ?4 ORDER BY id DESC") +
                    " LIMIT ?5) ORDER BY id " + (newer ? "ASC" : "DESC");
  Statement rows(db_, sql);
  BindFilter(rows, filter);
  rows.Bind(4, newer ? after : (before > 0 ? before : INT64_MAX)).Bind(5, limit + 1);
  while (rows.Step()) page.rows.push_back(RowOf(rows));
  const bool more = static_cast<int64_t>(page.rows.size()) > limit;
  if (more) page.rows.pop_back();
  if (newer) std::reverse(page.rows.begin(), page.rows.end());
  auto exists = [&](const char* condition, int64_t id) {
    Statement any(db_, "SELECT 1" + From(filter) + where + condition + " LIMIT 1");
    BindFilter(any, filter);
    any.Bind(4, id);
    return any.Step();
  };
  if (newer) {
    page.has_newer = more;
    page.has_older = !page.rows.empty() && exists(" AND id < ?4", page.rows.back().payout.id);
  } else {
    page.has_older = more;
    page.has_newer = before > 0 && !page.rows.empty() && exists(" AND id > ?4", page.rows.front().payout.id);
  }
  // A flag alone is counted in its own index, without a row read.
  const bool flag_only = filter.flag && !filter.status && filter.text.empty();
  Statement count(db_, flag_only ? std::string("SELECT count(*) FROM payout_flags WHERE flag = ?6")
                                 : "SELECT count(*)" + From(filter) + where);
  BindFilter(count, filter);
  count.Step();
  page.matching = count.Int(0);
  return page;
}

void PayoutReview::ForEach(const PayoutFilter& filter, const std::function<void(const ReviewedPayout&)>& each) {
  std::lock_guard lock(mutex_);
  Statement rows(db_, std::string(kColumns) + Where(filter) + " ORDER BY id DESC");
  BindFilter(rows, filter);
  while (rows.Step()) each(RowOf(rows));
}

std::optional<ReviewedPayout> PayoutReview::Get(int64_t id) {
  std::lock_guard lock(mutex_);
  Statement row(db_, std::string(kColumns) + " WHERE id = ?1");
  row.Bind(1, id);
  if (!row.Step()) return std::nullopt;
  return RowOf(row);
}

bool PayoutReview::SetReview(int64_t id, protocol::PayoutStatus status, std::string_view note, std::string_view by,
                             int64_t now_ms) {
  return SetReview(ReviewChange{id, status, std::string(note), {}}, by, now_ms);
}

bool PayoutReview::SetReview(const ReviewChange& change, std::string_view by, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  return SetLocked(change, by, now_ms);
}

bool PayoutReview::SetReviews(const std::vector<ReviewChange>& changes, std::string_view by, int64_t now_ms) {
  std::lock_guard lock(mutex_);
  // Thrown to roll back: one missing request leaves every other as it was.
  struct Missing {};
  try {
    db_.Transaction([&] {
      for (const ReviewChange& change : changes)
        if (!SetLocked(change, by, now_ms)) throw Missing{};
    });
  } catch (const Missing&) {
    return false;
  }
  return true;
}

bool PayoutReview::SetLocked(const ReviewChange& change, std::string_view by, int64_t now_ms) {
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

std::map<PayoutFlag, int64_t> PayoutReview::FlagCounts() {
  std::lock_guard lock(mutex_);
  std::map<PayoutFlag, int64_t> counts;
  for (PayoutFlag flag : kPayoutFlags) {
    Statement count(db_, "SELECT count(*) FROM payout_flags WHERE flag = ?1");
    count.Bind(1, static_cast<int64_t>(flag));
    count.Step();
    counts[flag] = count.Int(0);
  }
  return counts;
}

std::map<std::string, int64_t> PayoutReview::PerDay(int64_t from_ms, int64_t to_ms) {
  std::lock_guard lock(mutex_);
  Statement rows(db_,
                 "SELECT received_ms / 86400000, count(*) FROM payouts WHERE received_ms >= ?1 AND received_ms < ?2"
                 " GROUP BY received_ms / 86400000");
  rows.Bind(1, from_ms).Bind(2, to_ms);
  std::map<std::string, int64_t> days;
  while (rows.Step()) days[UtcDay(rows.Int(0) * 86'400'000)] = rows.Int(1);
  return days;
}

}  // namespace clicker::ops::console
