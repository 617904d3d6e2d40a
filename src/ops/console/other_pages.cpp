// The players, the analytics and the audit list.

#include "ops/accounts.h"
#include "ops/analytics_store.h"
#include "ops/console/charts.h"
#include "ops/console/html_kit.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/payout_review.h"
#include "ops/console/store.h"
#include "protocol/routes.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// The lists ask for one row more than this, and that extra row tells whether an older page exists.
constexpr int64_t kPageSize = 50;
// 24 * 60 * 60 * 1000 milliseconds.
constexpr int64_t kDayMs = 86'400'000;

// The first page has no offset in its address.
std::string PageLink(const std::string& path, const char* name, int64_t at) {
  return Link(path, {{name, at > 0 ? std::to_string(at) : ""}});
}

const std::string& KindLabel(std::string_view kind) {
  // A kind that does not parse is labelled as a backend account. There is no default case, so a
  // compiler can warn when a new kind is left out here.
  switch (protocol::ParseAccountKind(kind).value_or(protocol::AccountKind::kBackend)) {
    case protocol::AccountKind::kServices: return texts::ConsoleKindServices();
    case protocol::AccountKind::kBackend: break;
  }
  return texts::ConsoleKindBackend();
}

void PlayersPage(PageRequest& request, AccountStore& accounts) {
  // Counts rows to skip. Absent or malformed it is 0, the first page; nine digits at most keep the
  // sums with kPageSize far from overflow.
  const int64_t offset = NumberParam(request, "from", kCountDigits);
  const std::vector<AccountStore::Player> players = accounts.Players(offset, kPageSize + 1);
  const bool more = static_cast<int64_t>(players.size()) > kPageSize;
  std::string body = Hint(texts::ConsolePlayersCount(accounts.CountAll()) + " " + texts::ConsolePlayersHint());
  if (players.empty()) {
    body += EmptyCard(texts::ConsoleNoPlayers());
  } else {
    Table table("list", "players",
                {texts::ConsoleColumnAccount(), texts::ConsoleColumnKind(), texts::ConsoleColumnFirstSeen(),
                 texts::ConsoleColumnLastSeen(), texts::ConsoleColumnLastCountry(), texts::ConsoleColumnRequests()});
    // Stops at 50 even when 51 rows came, as the last one served for `more` and belongs to the
    // next page.
    for (std::size_t i = 0; i < players.size() && static_cast<int64_t>(i) < kPageSize; ++i) {
      const AccountStore::Player& p = players[i];
      // The count links to the payout list searched by the player's last address; without requests
      // it is a plain 0, with nothing to open.
      const std::string requests = p.payout_requests > 0
                                       ? "<a href=\"" + Html(Link(paths::kPayouts, {{"q", p.last_address}})) + "\">" +
                                             std::to_string(p.payout_requests) + "</a>"
                                       : "0";
      // The cell shows the first nine characters of the id and keeps the whole of it in the
      // tooltip. The account times are in seconds, hence the factor 1000 for UtcTime, which takes
      // milliseconds.
      table.Row({Markup("<code title=\"" + Html(p.id) + "\">" + Html(p.id.substr(0, 9)) + "</code>" +
                        (p.display_name.empty() ? "" : " " + Html(p.display_name))),
                 Text(KindLabel(p.kind)), Text(UtcTime(p.created_at * 1000), "nowrap"),
                 Text(UtcTime(p.signed_in_at * 1000), "nowrap"),
                 p.country.empty() ? Markup("<span class=\"hint\">" + Html(texts::ConsoleCountryUnknown()) + "</span>")
                                   : Text(p.country),
                 Markup(requests, "num")});
    }
    body += table.Done();
  }
  const std::string& path = paths::kPlayers;
  // From offset 100 the links go to 50 and 150. An offset typed as 30 would give -20 for the newer
  // page, so it is held at 0.
  body += Pager(offset > 0 ? PageLink(path, "from", std::max<int64_t>(0, offset - kPageSize)) : "",
                more ? PageLink(path, "from", offset + kPageSize) : "");
  SendPage(request, texts::ConsolePlayersTitle(), Section::kPlayers, body);
}

void AnalyticsPage(PageRequest& request, AnalyticsStore* analytics, PayoutReview& review) {
  int64_t count = NumberParam(request, "days", kCountDigits);
  // Three spans are accepted, and an absent or other value becomes 30. This also bounds the work:
  // a typed days=999999999 never reaches DayRange.
  if (count != 7 && count != 30 && count != 90) count = 30;
  // Integer division drops the time of day and leaves midnight UTC: 1,000,000,000 ms is 11 whole
  // days, so 950,400,000.
  const int64_t today = NowMs() / kDayMs * kDayMs;
  // Today is one of the days counted, so a span of 7 starts 6 days back.
  const int64_t first = today - (count - 1) * kDayMs;
  const std::vector<std::string> range = DayRange(first, static_cast<int>(count));
  std::vector<AnalyticsDay> days;
  // The store may be null; `days` then stays empty and the fill below makes an entry for each day
  // of the range.
  if (analytics) days = analytics->Daily(range.front(), range.back());
  // With 28 entries for a range of 30, the list is rebuilt in the range's order and the two
  // missing days get an entry holding just their date.
  if (days.size() != range.size()) {
    // Whatever the store has, one entry per day of the range.
    std::vector<AnalyticsDay> full;
    for (const std::string& day : range) {
      auto found = std::find_if(days.begin(), days.end(), [&](const AnalyticsDay& d) { return d.day == day; });
      full.push_back(found != days.end() ? *found : AnalyticsDay{day});
    }
    days = std::move(full);
  }
  std::string body = "<nav class=\"tabs\">";
  for (int64_t choice : {7, 30, 90}) {
    body += "<a href=\"" + paths::kAnalytics + "?days=" + std::to_string(choice) + "\"" +
            (choice == count ? " class=\"on\"" : "") + ">" + Html(texts::ConsoleLastDays(choice)) + "</a>";
  }
  body += "</nav>" + Hint(texts::ConsoleAnalyticsRange(range.front(), range.back()));
  // The span ends at the next midnight, so requests received today fall inside it.
  body += AnalyticsCharts(days, review.PerDay(first, today + kDayMs));
  SendPage(request, texts::ConsoleAnalyticsTitle(), Section::kAnalytics, body);
}

void AuditPage(PageRequest& request) {
  // Pages by entry id and not by offset, so entries added meanwhile do not shift the older pages.
  const int64_t before = NumberParam(request, "before", kCountDigits);
  std::vector<AuditEntry> entries = request.store.AuditPage(before, kPageSize + 1);
  const bool more = static_cast<int64_t>(entries.size()) > kPageSize;
  // The extra entry has to go before the pager is built: left in, it would be drawn as a 51st row
  // and its id would become the older link's starting point.
  if (more) entries.pop_back();
  std::string body;
  if (entries.empty()) {
    body += EmptyCard(texts::ConsoleNoAudit());
  } else {
    Table table("list", "audit",
                {texts::ConsoleColumnWhen(), texts::ConsoleColumnWho(), texts::ConsoleColumnWhat(),
                 texts::ConsoleColumnDetail()});
    for (const AuditEntry& entry : entries) {
      table.Row({Text(UtcTime(entry.at_ms), "nowrap"), Text(entry.operator_name), Text(entry.action),
                 Text(entry.detail, "pre")});
    }
    body += table.Done();
  }
  // Newer goes back to the first page: the list starts at the newest.
  const std::string& path = paths::kAudit;
  // back() is reached only when `more` is set, which means that 50 entries are left after the pop.
  body += Pager(before > 0 ? PageLink(path, "before", 0) : "", more ? PageLink(path, "before", entries.back().id) : "");
  SendPage(request, texts::ConsoleAuditTitle(), Section::kAudit, body);
}

}  // namespace

void AddPlayerPages(Routes& routes, AccountStore& accounts) {
  // The handler keeps a reference, so the account store must outlive the routes.
  routes.Get(paths::kPlayers, Role::kViewer, [&accounts](PageRequest& request) { PlayersPage(request, accounts); });
}

void AddAnalyticsPages(Routes& routes, AnalyticsStore* analytics, PayoutReview& review) {
  // The pointer is copied and may be null, which AnalyticsPage handles; the review is held by
  // reference and must outlive the routes.
  routes.Get(paths::kAnalytics, Role::kViewer,
             [analytics, &review](PageRequest& request) { AnalyticsPage(request, analytics, review); });
}

void AddAuditPages(Routes& routes) {
  routes.Get(paths::kAudit, Role::kViewer, [](PageRequest& request) { AuditPage(request); });
}

}  // namespace clicker::ops::console
