// The players, the analytics and the audit list.

#include "ops/accounts.h"
#include "ops/analytics_store.h"
#include "ops/console/charts.h"
#include "ops/console/html.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/payout_review.h"
#include "ops/console/store.h"
#include "platform/texts.h"

namespace clicker::ops::console {
namespace {

constexpr int64_t kPageSize = 50;
constexpr int64_t kDayMs = 86'400'000;

int64_t NumberParam(const PageRequest& request, const std::string& name) {
  const std::string text = request.Param(name);
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) return 0;
  return std::stoll(text);
}

std::string Pager(const std::string& path, const char* name, int64_t newer, int64_t older) {
  std::string html = "<nav class=\"pager\">";
  if (newer >= 0) {
    html += "<a href=\"" + Html(Link(path, {{name, newer > 0 ? std::to_string(newer) : ""}})) + "\">" +
            Html(texts::ConsoleNewer()) + "</a>";
  }
  if (older > 0) {
    html += "<a href=\"" + Html(Link(path, {{name, std::to_string(older)}})) + "\">" + Html(texts::ConsoleOlder()) +
            "</a>";
  }
  return html + "</nav>";
}

void PlayersPage(PageRequest& request, AccountStore& accounts) {
  const int64_t offset = NumberParam(request, "from");
  const std::vector<AccountStore::Player> players = accounts.Players(offset, kPageSize + 1);
  const bool more = static_cast<int64_t>(players.size()) > kPageSize;
  std::string body = "<p class=\"muted\">" + Html(texts::ConsolePlayersCount(accounts.CountAll())) + " " +
                     Html(texts::ConsolePlayersHint()) + "</p>";
  if (players.empty()) {
    body += "<p class=\"empty\">" + Html(texts::ConsoleNoPlayers()) + "</p>";
  } else {
    body += "<div class=\"table-wrap\"><table class=\"list\" id=\"players\"><thead><tr><th>" +
            Html(texts::ConsoleColumnAccount()) + "</th><th>" + Html(texts::ConsoleColumnKind()) + "</th><th>" +
            Html(texts::ConsoleColumnFirstSeen()) + "</th><th>" + Html(texts::ConsoleColumnLastSeen()) +
            "</th><th>" + Html(texts::ConsoleColumnCountry()) + "</th><th>" + Html(texts::ConsoleColumnRequests()) +
            "</th></tr></thead><tbody>";
    for (std::size_t i = 0; i < players.size() && static_cast<int64_t>(i) < kPageSize; ++i) {
      const AccountStore::Player& p = players[i];
      body += "<tr><td><code title=\"" + Html(p.id) + "\">" + Html(p.id.substr(0, 9)) + "</code>" +
              (p.display_name.empty() ? "" : " " + Html(p.display_name)) + "</td><td>" + Html(p.kind) +
              "</td><td class=\"nowrap\">" + Html(UtcTime(p.created_at * 1000)) + "</td><td class=\"nowrap\">" +
              Html(UtcTime(p.signed_in_at * 1000)) + "</td><td>" + Html(p.country) + "</td><td class=\"num\">";
      body += p.payout_requests > 0 ? "<a href=\"" + Html(Link(paths::kPayouts, {{"q", p.last_address}})) +
                                          "\">" + std::to_string(p.payout_requests) + "</a>"
                                    : "0";
      body += "</td></tr>";
    }
    body += "</tbody></table></div>";
  }
  body += Pager(paths::kPlayers, "from", offset > 0 ? std::max<int64_t>(0, offset - kPageSize) : -1,
                more ? offset + kPageSize : 0);
  SendPage(request, texts::ConsolePlayersTitle(), Section::kPlayers, body);
}

void AnalyticsPage(PageRequest& request, AnalyticsStore* analytics, PayoutReview& review) {
  int64_t count = NumberParam(request, "days");
  if (count != 7 && count != 30 && count != 90) count = 30;
  const int64_t today = NowMs() / kDayMs * kDayMs;
  const int64_t first = today - (count - 1) * kDayMs;
  const std::vector<std::string> range = DayRange(first, static_cast<int>(count));
  std::vector<AnalyticsDay> days;
  if (analytics) days = analytics->Daily(range.front(), range.back());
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
  body += "</nav><p class=\"muted\">" + Html(texts::ConsoleAnalyticsRange(range.front(), range.back())) + "</p>";
  body += AnalyticsCharts(days, review.PerDay(first, today + kDayMs));
  SendPage(request, texts::ConsoleAnalyticsTitle(), Section::kAnalytics, body);
}

void AuditPage(PageRequest& request) {
  const int64_t before = NumberParam(request, "before");
  std::vector<AuditEntry> entries = request.store.AuditPage(before, kPageSize + 1);
  const bool more = static_cast<int64_t>(entries.size()) > kPageSize;
  if (more) entries.pop_back();
  std::string body;
  if (entries.empty()) {
    body += "<p class=\"empty\">" + Html(texts::ConsoleNoAudit()) + "</p>";
  } else {
    body += "<div class=\"table-wrap\"><table class=\"list\" id=\"audit\"><thead><tr><th>" +
            Html(texts::ConsoleColumnWhen()) + "</th><th>" + Html(texts::ConsoleColumnWho()) + "</th><th>" +
            Html(texts::ConsoleColumnWhat()) + "</th><th>" + Html(texts::ConsoleColumnDetail()) +
            "</th></tr></thead><tbody>";
    for (const AuditEntry& entry : entries) {
      body += "<tr><td class=\"nowrap\">" + Html(UtcTime(entry.at_ms)) + "</td><td>" + Html(entry.operator_name) +
              "</td><td>" + Html(entry.action) + "</td><td class=\"pre\">" + Html(entry.detail) + "</td></tr>";
    }
    body += "</tbody></table></div>";
  }
  body += Pager(paths::kAudit, "before", before > 0 ? 0 : -1, more ? entries.back().id : 0);
  SendPage(request, texts::ConsoleAuditTitle(), Section::kAudit, body);
}

}  // namespace

void AddPlayerPages(Routes& routes, AccountStore& accounts) {
  routes.Get(paths::kPlayers, [&accounts](PageRequest& request) { PlayersPage(request, accounts); });
}

void AddAnalyticsPages(Routes& routes, AnalyticsStore* analytics, PayoutReview& review) {
  routes.Get(paths::kAnalytics,
             [analytics, &review](PageRequest& request) { AnalyticsPage(request, analytics, review); });
}

void AddAuditPages(Routes& routes) {
  routes.Get(paths::kAudit, [](PageRequest& request) { AuditPage(request); });
}

}  // namespace clicker::ops::console
