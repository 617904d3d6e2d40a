// The payout requests: the list, one request with its decoded report and
// its review, and the CSV export of the list.

#include "ops/console/html_kit.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/payout_review.h"
#include "ops/console/report_view.h"
#include "ops/payouts.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

constexpr int64_t kPageSize = 50;
constexpr std::size_t kMaxNote = 2000;

PayoutFilter FilterOf(const PageRequest& request) {
  PayoutFilter filter;
  filter.status = protocol::ParsePayoutStatus(request.Param("status"));
  filter.text = request.Param("q").substr(0, 200);
  return filter;
}

const std::string& StatusLabel(protocol::PayoutStatus status) {
  switch (status) {
    case protocol::PayoutStatus::kPaid: return texts::ConsoleStatusPaidLabel();
    case protocol::PayoutStatus::kRejected: return texts::ConsoleStatusRejectedLabel();
    case protocol::PayoutStatus::kNew: break;
  }
  return texts::ConsoleStatusNewLabel();
}

std::string StatusBadge(protocol::PayoutStatus status) {
  return "<span class=\"badge " + Html(protocol::ToString(status)) + "\">" + Html(StatusLabel(status)) + "</span>";
}

std::string StatusOptions(std::optional<protocol::PayoutStatus> chosen, bool with_any) {
  std::string html;
  if (with_any) html += "<option value=\"\">" + Html(texts::ConsoleStatusAny()) + "</option>";
  for (protocol::PayoutStatus status : protocol::kPayoutStatuses) {
    html += "<option value=\"" + Html(protocol::ToString(status)) + "\"" + (chosen == status ? " selected" : "") + ">" +
            Html(StatusLabel(status)) + "</option>";
  }
  return html;
}

void ListPage(PageRequest& request, PayoutReview& review) {
  const PayoutFilter filter = FilterOf(request);
  const PayoutListPage page = review.List(filter, NumberParam(request, "before", kIdDigits),
                                          NumberParam(request, "after", kIdDigits), kPageSize);
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"status", filter.status ? std::string(protocol::ToString(*filter.status)) : std::string()}, {"q", filter.text}};
  std::string body;
  body.reserve(32 * 1024);
  body += "<form method=\"get\" action=\"" + paths::kPayouts + "\" class=\"filters\" id=\"filters\">";
  body += "<label>" + Html(texts::ConsoleLabelStatus()) + "<select name=\"status\" data-submit>" +
          StatusOptions(filter.status, true) + "</select></label>";
  body += "<label class=\"grow\">" + Html(texts::ConsoleLabelSearch()) + "<input type=\"search\" name=\"q\" value=\"" +
          Html(filter.text) + "\" placeholder=\"" + Html(texts::ConsoleSearchHint()) + "\"></label>";
  body += "<button type=\"submit\">" + Html(texts::ConsoleFilter()) + "</button>";
  body += "<a class=\"button secondary\" href=\"" + Html(Link(paths::kPayoutsCsv, kept)) + "\">" +
          Html(texts::ConsoleExportCsv()) + "</a></form>";
  const std::string matching =
      page.more_matching ? texts::ConsoleMatchingOver(Grouped(page.matching)) : texts::ConsoleMatching(page.matching);
  body += "<p class=\"muted\">" + Html(matching) + "</p>";
  if (page.rows.empty()) {
    body += EmptyCard(texts::ConsoleNoRequests());
  } else {
    Table table("list", "requests",
                {texts::ConsoleColumnId(), texts::ConsoleColumnReceived(), texts::ConsoleColumnEmail(),
                 texts::ConsoleColumnSystem(), texts::ConsoleColumnReport(), texts::ConsoleColumnStatus()});
    for (const ReviewedPayout& row : page.rows) {
      const std::string id = std::to_string(row.payout.id);
      table.Row({Markup("<a class=\"request-link\" href=\"" + paths::kPayouts + "/" + id + "\">" + id + "</a>", "num"),
                 Text(UtcTime(row.payout.received_ms), "nowrap"), Text(row.payout.form.email, "clip"),
                 Text(row.payout.form.payment_system, "clip"),
                 row.payout.decodable
                     ? Text(texts::OpsPayoutDecodable())
                     : Markup("<span class=\"warn\">" + Html(texts::OpsPayoutNotDecodable()) + "</span>"),
                 Markup(StatusBadge(row.status))});
    }
    body += table.Done();
  }
  // Newer and older than the rows shown, in the same filter.
  auto around = [&](bool shown, const char* name, int64_t id) {
    if (!shown) return std::string();
    auto query = kept;
    query.emplace_back(name, std::to_string(id));
    return Link(paths::kPayouts, query);
  };
  body += page.rows.empty() ? Pager("", "")
                            : Pager(around(page.has_newer, "after", page.rows.front().payout.id),
                                    around(page.has_older, "before", page.rows.back().payout.id));
  SendPage(request, texts::ConsolePayoutsTitle(), Section::kPayouts, body);
}

std::string Field(std::string_view label, std::string_view value_html) {
  return "<dt>" + Html(label) + "</dt><dd>" + std::string(value_html) + "</dd>";
}

void DetailPage(PageRequest& request, PayoutReview& review, const std::string& password) {
  const int64_t id = NumberMatch(request, 1);
  const std::optional<ReviewedPayout> found = review.Get(id);
  if (!found) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoSuchRequest(id));
    return;
  }
  const ReviewedPayout& row = *found;
  std::string body = "<p><a href=\"" + paths::kPayouts + "\">" + Html(texts::ConsoleBackToList()) +
                     "</a></p><div class=\"columns\"><section class=\"card\"><h2>" +
                     Html(texts::ConsoleRequestSection()) + "</h2><dl class=\"fields\">";
  body += Field(texts::ConsoleColumnStatus(), "<span id=\"status\">" + StatusBadge(row.status) + "</span>");
  body += Field(texts::ConsoleColumnReceived(), Html(UtcTime(row.payout.received_ms)));
  body += Field(texts::ConsoleColumnEmail(), Html(row.payout.form.email));
  body += Field(texts::ConsoleColumnSystem(), Html(row.payout.form.payment_system));
  body +=
      Field(texts::ConsoleColumnDetails(), "<span class=\"pre\">" + Html(row.payout.form.payment_details) + "</span>");
  body += Field(texts::ConsoleColumnCaller(), Html(row.payout.caller));
  if (row.reviewed_ms > 0) {
    body += Field(texts::ConsoleColumnReviewed(),
                  Html(texts::ConsoleReviewedBy(UtcTime(row.reviewed_ms), row.reviewed_by)));
  }
  if (!row.note.empty()) body += Field(texts::ConsoleColumnNote(), "<span class=\"pre\">" + Html(row.note) + "</span>");
  body += "</dl>";
  // Only a role that may review gets the form.
  if (request.session.May(Role::kReviewer)) {
    body += "<form method=\"post\" action=\"" + paths::kPayouts + "/" + std::to_string(id) +
            "/review\" id=\"status-form\" class=\"stack\">" + CsrfInput(request);
    body += "<label>" + Html(texts::ConsoleLabelStatus()) + "<select name=\"status\">" +
            StatusOptions(row.status, false) + "</select></label>";
    body += "<label>" + Html(texts::ConsoleColumnNote()) + "<textarea name=\"note\" rows=\"3\" maxlength=\"" +
            std::to_string(kMaxNote) + "\">" + Html(row.note) + "</textarea></label>";
    body += "<button type=\"submit\">" + Html(texts::ConsoleSaveReview()) + "</button></form>";
  }
  body += "</section>";

  body += "<section class=\"card\" id=\"report\"><h2>" + Html(texts::ConsoleReportSection()) + "</h2>";
  const payout::DecryptedReport report = payout::DecryptReport(row.payout.form.report, password);
  const std::string reason = WhyNotDecodable(report);
  if (reason.empty()) {
    body += "<dl class=\"report\">";
    for (const ReportLine& line : LayOutReport(report.text)) {
      body += "<dt>" + Html(line.label) + "</dt><dd>" + Html(line.text) + "</dd>";
    }
    body += "</dl>";
  } else {
    body += ErrorCard(texts::ConsoleReportNoDecode(reason), "not-decodable");
    body += "<pre id=\"raw-report\">" + Html(row.payout.form.report) + "</pre>";
  }
  body += "</section></div>";
  SendPage(request, texts::OpsPayoutTitle(id), Section::kPayouts, body);
}

void Review(PageRequest& request, PayoutReview& review) {
  const int64_t id = NumberMatch(request, 1);
  const std::optional<protocol::PayoutStatus> status = protocol::ParsePayoutStatus(request.Param("status"));
  const std::string note = request.Param("note");
  if (!status || note.size() > kMaxNote || !IsUtf8Text(note)) {
    SendRefused(request, texts::ConsoleBadReview(static_cast<int64_t>(kMaxNote)), 400);
    return;
  }
  if (!review.SetReview(id, *status, note, request.session.operator_name, NowMs())) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoSuchRequest(id));
    return;
  }
  Audit(request, texts::ConsoleAuditReview(),
        texts::ConsoleAuditReviewDetail(id, std::string(protocol::ToString(*status)), note));
  Redirect(request, paths::kPayouts + "/" + std::to_string(id));
}

void Csv(PageRequest& request, PayoutReview& review) {
  std::string out;
  const std::string* heads[] = {&texts::ConsoleColumnId(),      &texts::ConsoleColumnReceived(),
                                &texts::ConsoleColumnEmail(),   &texts::ConsoleColumnSystem(),
                                &texts::ConsoleColumnDetails(), &texts::ConsoleColumnCaller(),
                                &texts::ConsoleColumnReport(),  &texts::ConsoleColumnStatus(),
                                &texts::ConsoleColumnNote(),    &texts::ConsoleColumnReviewed()};
  for (std::size_t i = 0; i < std::size(heads); ++i) out += (i ? "," : "") + CsvCell(*heads[i]);
  out += "\r\n";
  review.ForEach(FilterOf(request), [&](const ReviewedPayout& row) {
    const std::string cells[] = {
        std::to_string(row.payout.id),
        UtcTime(row.payout.received_ms),
        row.payout.form.email,
        row.payout.form.payment_system,
        row.payout.form.payment_details,
        row.payout.caller,
        row.payout.decodable ? texts::OpsPayoutDecodable() : texts::OpsPayoutNotDecodable(),
        std::string(protocol::ToString(row.status)),
        row.note,
        row.reviewed_ms > 0 ? texts::ConsoleReviewedBy(UtcTime(row.reviewed_ms), row.reviewed_by) : std::string()};
    for (std::size_t i = 0; i < std::size(cells); ++i) out += (i ? "," : "") + CsvCell(cells[i]);
    out += "\r\n";
  });
  request.res.AddHeader("Content-Disposition", texts::ConsoleCsvDisposition());
  request.res.SetContent(std::move(out), "text/csv; charset=utf-8");
}

}  // namespace

void AddPayoutPages(Routes& routes, PayoutReview& review, const std::string& report_password) {
  routes.Get(paths::kPayouts, Role::kViewer, [&review](PageRequest& request) { ListPage(request, review); });
  routes.Get(paths::kPayoutsCsv, Role::kViewer, [&review](PageRequest& request) { Csv(request, review); });
  routes.Get(paths::kPayouts + "/(\\d{1,18})", Role::kViewer,
             [&review, report_password](PageRequest& request) { DetailPage(request, review, report_password); });
  routes.Post(paths::kPayouts + "/(\\d{1,18})/review", Role::kReviewer,
              [&review](PageRequest& request) { Review(request, review); });
}

}  // namespace clicker::ops::console
