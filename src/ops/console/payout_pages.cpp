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
// Both limits are counted in bytes where WhyRefused compares them with size(): a note of 1,001
// two-byte letters makes 2,002 and is refused.
constexpr std::size_t kMaxNote = 2000;
constexpr std::size_t kMaxReference = 200;

// Shared by the list and the CSV export, so the same query selects the same requests in both. A
// status or flag that does not parse leaves its part of the filter unset instead of failing the
// page.
PayoutFilter FilterOf(const PageRequest& request) {
  PayoutFilter filter;
  filter.status = protocol::ParsePayoutStatus(request.Param("status"));
  // Bounds the search text to 200 bytes, as it is repeated in the pager, the export link and the
  // search field.
  filter.text = request.Param("q").substr(0, 200);
  filter.flag = ParseFlagKey(request.Param("flag"));
  return filter;
}

const std::string& StatusLabel(protocol::PayoutStatus status) {
  // With no default case a compiler can warn about a status left out here; kNew leaves the switch
  // and shares the final return.
  switch (status) {
    case protocol::PayoutStatus::kPaid: return texts::ConsoleStatusPaidLabel();
    case protocol::PayoutStatus::kRejected: return texts::ConsoleStatusRejectedLabel();
    case protocol::PayoutStatus::kNew: break;
  }
  return texts::ConsoleStatusNewLabel();
}

// Holds references and no copies, so the texts functions used to fill it must return strings that
// last, not temporaries.
struct FlagTexts {
  const std::string& label;
  const std::string& hint;
};
FlagTexts TextsOf(PayoutFlag flag) {
  // Written like StatusLabel: the last flag breaks out to the final return, so the function has a
  // result on each path.
  switch (flag) {
    case PayoutFlag::kWaiverCode: return {texts::ConsoleFlagWaiver(), texts::ConsoleFlagWaiverHint()};
    case PayoutFlag::kLowRevenue: return {texts::ConsoleFlagLowRevenue(), texts::ConsoleFlagLowRevenueHint()};
    case PayoutFlag::kBusyAddress: return {texts::ConsoleFlagBusyAddress(), texts::ConsoleFlagBusyAddressHint()};
    case PayoutFlag::kNotDecodable: return {texts::ConsoleFlagNotDecodable(), texts::ConsoleFlagNotDecodableHint()};
    case PayoutFlag::kSharedDetails: break;
  }
  return {texts::ConsoleFlagSharedDetails(), texts::ConsoleFlagSharedDetailsHint()};
}

std::string FlagBadges(uint32_t flags) {
  std::string html;
  // The badges come in the order of kPayoutFlags, whatever the bits' positions; flags of 0 give an
  // empty string.
  for (PayoutFlag flag : kPayoutFlags) {
    if (!HasFlag(flags, flag)) continue;
    const FlagTexts shown = TextsOf(flag);
    html += "<span class=\"badge flag " + Html(FlagKey(flag)) + "\" title=\"" + Html(shown.hint) + "\">" +
            Html(shown.label) + "</span>";
  }
  return html;
}

// The flags' labels for a CSV cell.
std::string FlagLabels(uint32_t flags) {
  std::string labels;
  // The separator goes before each label but the first, so two flags read "first; second" and none
  // gives an empty cell.
  for (PayoutFlag flag : kPayoutFlags)
    if (HasFlag(flags, flag)) labels += (labels.empty() ? "" : "; ") + TextsOf(flag).label;
  return labels;
}

// What to pay as the list, the page and the CSV show it.
struct PayShown {
  // These are plain texts, not HTML: the list escapes them with Text, the detail page with Html,
  // and the export passes them to CsvCell.
  std::string gems;
  std::string amount;  // "$0.10"
  std::string country;
};
PayShown ShownPay(const StoredPayout& payout, const std::string& password) {
  // Without a decodable report there is nothing to state, so all three values say so, and the list
  // marks them as a warning by the same flag.
  if (!payout.decodable) {
    return {texts::ConsoleDoesNotDecode(), texts::ConsoleDoesNotDecode(), texts::ConsoleDoesNotDecode()};
  }
  ReportFacts facts;
  // The presence of amount_usd tells that the facts were stored with the request. It may be
  // present and yet empty, which means that the report named no amount; that case is shown as not
  // stated and does not decrypt the report again.
  if (payout.amount_usd) {
    facts.gems = payout.gems;
    facts.amount_usd = *payout.amount_usd;
    facts.country = payout.country;
  } else {
    // Stored before the facts were: read from the report now.
    facts = ReadReportFacts(payout::DecryptReport(payout.form.report, password).text);
  }
  // Returns a string by value, so the result does not depend on `facts`, which ends with this
  // function.
  auto or_not = [](const std::string& text) { return text.empty() ? texts::ConsoleNotStated() : text; };
  // Zero gems are shown as "0", as only an absent count is not stated. The amount gets its dollar
  // sign here: "0.10" becomes "$0.10", which the CSV export takes off again.
  return {facts.gems ? std::to_string(*facts.gems) : texts::ConsoleNotStated(),
          facts.amount_usd.empty() ? texts::ConsoleNotStated() : texts::ConsoleAmountUsd(facts.amount_usd),
          or_not(facts.country)};
}

std::string StatusBadge(protocol::PayoutStatus status) {
  // The protocol's name for the status is the CSS class and the translated label is what is read,
  // so a change of wording leaves the styles alone.
  return "<span class=\"badge " + Html(protocol::ToString(status)) + "\">" + Html(StatusLabel(status)) + "</span>";
}

std::string StatusOptions(std::optional<protocol::PayoutStatus> chosen, bool with_any) {
  std::string html;
  // The filter offers "any" with an empty value, which FilterOf reads as no status. The review
  // form leaves it out, as a review has to name a status.
  if (with_any) html += "<option value=\"\">" + Html(texts::ConsoleStatusAny()) + "</option>";
  for (protocol::PayoutStatus status : protocol::kPayoutStatuses) {
    // Comparing an empty optional with a status is false, so without a choice no option is marked
    // and the browser shows the first one.
    html += "<option value=\"" + Html(protocol::ToString(status)) + "\"" + (chosen == status ? " selected" : "") + ">" +
            Html(StatusLabel(status)) + "</option>";
  }
  return html;
}

std::string FlagOptions(std::optional<PayoutFlag> chosen) {
  // The empty value comes first and stands for no flag, so it is what shows when the filter has
  // none.
  std::string html = "<option value=\"\">" + Html(texts::ConsoleFlagAny()) + "</option>";
  for (PayoutFlag flag : kPayoutFlags) {
    html += "<option value=\"" + Html(FlagKey(flag)) + "\"" + (chosen == flag ? " selected" : "") + ">" +
            Html(TextsOf(flag).label) + "</option>";
  }
  return html;
}

// Each flag with the requests that carry it, a link to them.
std::string FlagCounts(PayoutReview& review) {
  std::string html = "<div class=\"flag-counts\" id=\"flag-counts\"><span class=\"hint\">" +
                     Html(texts::ConsoleFlagsCounted()) + "</span>";
  // The counts take no filter, so they stay the same while the list is narrowed. Each link carries
  // its flag alone and drops the status and search in use. A flag with no requests keeps its link
  // and gets the class "none".
  for (const auto& [flag, count] : review.FlagCounts()) {
    const FlagTexts shown = TextsOf(flag);
    html += "<a class=\"badge flag " + Html(FlagKey(flag)) + (count == 0 ? " none" : "") + "\" href=\"" +
            Html(Link(paths::kPayouts, {{"flag", std::string(FlagKey(flag))}})) + "\" title=\"" + Html(shown.hint) +
            "\" data-flag=\"" + Html(FlagKey(flag)) + "\" data-count=\"" + std::to_string(count) + "\">" +
            Html(texts::ConsoleFlagCount(shown.label, count)) + "</a>";
  }
  return html + "</div>";
}

std::string Filters(const PayoutFilter& filter, const std::vector<std::pair<std::string, std::string>>& kept) {
  // A GET form whose field names are those FilterOf reads. It carries neither "before" nor
  // "after", so a changed filter starts at the first page again.
  std::string html = "<form method=\"get\" action=\"" + paths::kPayouts + "\" class=\"filters\" id=\"filters\">";
  html += "<label>" + Html(texts::ConsoleLabelStatus()) + "<select name=\"status\" data-submit>" +
          StatusOptions(filter.status, true) + "</select></label>";
  html += "<label>" + Html(texts::ConsoleLabelFlag()) + "<select name=\"flag\" data-submit>" +
          FlagOptions(filter.flag) + "</select></label>";
  html += "<label class=\"grow\">" + Html(texts::ConsoleLabelSearch()) + "<input type=\"search\" name=\"q\" value=\"" +
          Html(filter.text) + "\" placeholder=\"" + Html(texts::ConsoleSearchHint()) + "\"></label>";
  html += "<button type=\"submit\">" + Html(texts::ConsoleFilter()) + "</button>";
  // `kept` is the filter that drew this page, so the export follows the list as shown and not
  // edits in the fields that were not submitted.
  html += "<a class=\"button secondary\" href=\"" + Html(Link(paths::kPayoutsCsv, kept)) + "\">" +
          Html(texts::ConsoleExportCsv()) + "</a></form>";
  return html;
}

// The review's fields: the status, the note (a rejection's reason), and
// the confirmation that marking paid needs.
std::string ReviewControls(std::optional<protocol::PayoutStatus> status, const std::string& note,
                           const std::string& confirm) {
  // Used by the detail form and the bulk form, whose handlers read the same names: status, note
  // and confirm. The reference is not among them because the bulk form has one per row.
  std::string html = "<label>" + Html(texts::ConsoleLabelStatus()) + "<select name=\"status\">" +
                     StatusOptions(status, false) + "</select></label>";
  html += "<label>" + Html(texts::ConsoleLabelReason()) + "<textarea name=\"note\" rows=\"2\" maxlength=\"" +
          std::to_string(kMaxNote) + "\">" + Html(note) + "</textarea></label>";
  // A browser leaves an unticked box out of the form; Param then gives "", which is not "1", and
  // marking paid is refused.
  html += "<label class=\"check\"><input type=\"checkbox\" name=\"confirm\" value=\"1\"> " + Html(confirm) + "</label>";
  return html;
}

void ListPage(PageRequest& request, PayoutReview& review, const std::string& password) {
  const PayoutFilter filter = FilterOf(request);
  // Both cursors are request ids and 0 when absent or malformed. The pager sets one of them at a
  // time.
  const PayoutListPage page = review.List(filter, NumberParam(request, "before", kIdDigits),
                                          NumberParam(request, "after", kIdDigits), kPageSize);
  // The parsed filter turned back into query pairs, for the links of the pager and the export. A
  // value that did not parse is empty here and so is not carried on.
  const std::vector<std::pair<std::string, std::string>> kept = {
      {"status", filter.status ? std::string(protocol::ToString(*filter.status)) : std::string()},
      {"flag", filter.flag ? std::string(FlagKey(*filter.flag)) : std::string()},
      {"q", filter.text}};
  std::string body;
  // Fifty rows make a long page; reserving once saves copying the text again and again as it
  // grows.
  body.reserve(48 * 1024);
  body += Filters(filter, kept);
  body += FlagCounts(review);
  // When more requests match than were counted, the number is a lower bound and the text says
  // "over" it.
  body += Hint(page.more_matching ? texts::ConsoleMatchingOver(Grouped(page.matching))
                                  : texts::ConsoleMatching(page.matching));
  if (page.rows.empty()) {
    body += EmptyCard(texts::ConsoleNoRequests());
  } else {
    // One form holds the table and the controls below it, so the tick boxes and reference fields
    // in the rows are sent together with the shared status, note and confirmation. It has to be
    // closed after the controls, not after the table.
    body += "<form method=\"post\" action=\"" + paths::kPayoutsBulk + "\" id=\"bulk-form\">" + CsrfInput(request);
    Table table("list wide", "requests",
                {texts::ConsoleColumnSelect(), texts::ConsoleColumnId(), texts::ConsoleColumnReceived(),
                 texts::ConsoleColumnEmail(), texts::ConsoleColumnCountry(), texts::ConsoleColumnGems(),
                 texts::ConsoleColumnAmount(), texts::ConsoleColumnSystem(), texts::ConsoleColumnFlags(),
                 texts::ConsoleColumnStatus(), texts::ConsoleColumnReference()});
    for (const ReviewedPayout& row : page.rows) {
      const std::string id = std::to_string(row.payout.id);
      // For a request stored without its facts this decrypts the report, so a page of such rows
      // costs up to fifty decryptions.
      const PayShown pay = ShownPay(row.payout, password);
      // The id ties a row's fields together: ticking request 42 sends id=42, and BulkReview then
      // reads reference_42. The references of rows not ticked are sent too but are not looked up.
      table.Row(
          {Markup("<input type=\"checkbox\" name=\"id\" value=\"" + id + "\" aria-label=\"" + id + "\">", "center"),
           Markup("<a class=\"request-link\" href=\"" + paths::kPayouts + "/" + id + "\">" + id + "</a>", "num"),
           Text(UtcTime(row.payout.received_ms), "nowrap"), Text(row.payout.form.email, "clip"),
           Text(pay.country, row.payout.decodable ? "" : "warn"), Text(pay.gems, row.payout.decodable ? "num" : "warn"),
           Text(pay.amount, row.payout.decodable ? "num nowrap" : "warn"), Text(row.payout.form.payment_system, "clip"),
           Markup(FlagBadges(row.payout.flags)), Markup(StatusBadge(row.status)),
           Markup("<input type=\"text\" class=\"reference\" name=\"reference_" + id + "\" value=\"" +
                  Html(row.reference) + "\" maxlength=\"" + std::to_string(kMaxReference) + "\">")},
          " data-id=\"" + id + "\"");
    }
    body += table.Done();
    // The bulk form starts at paid with an empty note, as one note goes to all the ticked
    // requests.
    body += Hint(texts::ConsoleBulkHint()) + "<div class=\"bulk\">" +
            ReviewControls(protocol::PayoutStatus::kPaid, "", texts::ConsoleConfirmBulk()) +
            "<button type=\"submit\">" + Html(texts::ConsoleBulkApply()) + "</button></div></form>";
  }
  // Newer and older than the rows shown, in the same filter.
  auto around = [&](bool shown, const char* name, int64_t id) {
    // An empty address makes Pager leave the link out.
    if (!shown) return std::string();
    // Works on a copy, so the newer link's cursor does not end up in the older link.
    auto query = kept;
    query.emplace_back(name, std::to_string(id));
    return Link(paths::kPayouts, query);
  };
  // front() and back() need at least one row, hence the separate case. Rows run from newest to
  // oldest: with ids 90 down to 41 shown, newer asks for after=90 and older for before=41.
  body += page.rows.empty() ? Pager("", "")
                            : Pager(around(page.has_newer, "after", page.rows.front().payout.id),
                                    around(page.has_older, "before", page.rows.back().payout.id));
  SendPage(request, texts::ConsolePayoutsTitle(), Section::kPayouts, body);
}

// Escapes the label but not the value, which may hold markup; callers pass texts through Html
// first.
std::string Field(std::string_view label, std::string_view value_html) {
  return "<dt>" + Html(label) + "</dt><dd>" + std::string(value_html) + "</dd>";
}

void DetailPage(PageRequest& request, PayoutReview& review, const std::string& password) {
  // The route's pattern let through 1 to 18 digits, which is what NumberMatch relies on.
  const int64_t id = NumberMatch(request, 1);
  const std::optional<ReviewedPayout> found = review.Get(id);
  if (!found) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoSuchRequest(id));
    return;
  }
  // Refers into `found`, which must stay alive until the page is sent.
  const ReviewedPayout& row = *found;
  const PayShown pay = ShownPay(row.payout, password);
  std::string body = "<p><a href=\"" + paths::kPayouts + "\">" + Html(texts::ConsoleBackToList()) +
                     "</a></p><div class=\"columns\"><section class=\"card\"><h2>" +
                     Html(texts::ConsoleRequestSection()) + "</h2><dl class=\"fields\">";
  body += Field(texts::ConsoleColumnStatus(), "<span id=\"status\">" + StatusBadge(row.status) + "</span>");
  // The badges name the flags, and the list under them spells out the hints that are tooltips
  // elsewhere.
  if (row.payout.flags != 0) {
    std::string reasons;
    for (PayoutFlag flag : kPayoutFlags)
      if (HasFlag(row.payout.flags, flag)) reasons += "<li>" + Html(TextsOf(flag).hint) + "</li>";
    body += Field(texts::ConsoleColumnFlags(), "<span id=\"flags\">" + FlagBadges(row.payout.flags) +
                                                   "</span><ul class=\"flag-reasons\">" + reasons + "</ul>");
  }
  body += Field(texts::ConsoleColumnReceived(), Html(UtcTime(row.payout.received_ms)));
  body += Field(texts::ConsoleColumnGems(), "<span id=\"gems\">" + Html(pay.gems) + "</span>");
  body += Field(texts::ConsoleColumnAmount(), "<span id=\"amount\">" + Html(pay.amount) + "</span>");
  body += Field(texts::ConsoleColumnCountry(), "<span id=\"country\">" + Html(pay.country) + "</span>");
  body += Field(texts::ConsoleColumnEmail(), Html(row.payout.form.email));
  body += Field(texts::ConsoleColumnSystem(), Html(row.payout.form.payment_system));
  body +=
      Field(texts::ConsoleColumnDetails(), "<span class=\"pre\">" + Html(row.payout.form.payment_details) + "</span>");
  body += Field(texts::ConsoleColumnCaller(), Html(row.payout.caller));
  // A time of 0 means that the request has not been reviewed, so there is no reviewer to name.
  if (row.reviewed_ms > 0) {
    body += Field(texts::ConsoleColumnReviewed(),
                  Html(texts::ConsoleReviewedBy(UtcTime(row.reviewed_ms), row.reviewed_by)));
  }
  if (!row.reference.empty()) {
    body += Field(texts::ConsoleColumnReference(), "<span id=\"reference\">" + Html(row.reference) + "</span>");
  }
  if (!row.note.empty()) body += Field(texts::ConsoleColumnNote(), "<span class=\"pre\">" + Html(row.note) + "</span>");
  body += "</dl>";
  // Only a role that may review gets the form.
  if (request.session.May(Role::kReviewer)) {
    // Leaving the form out is a matter of display; the review route asks for the reviewer role
    // itself, so a viewer's hand-made POST gets 403.
    body += "<form method=\"post\" action=\"" + paths::kPayouts + "/" + std::to_string(id) +
            "/review\" id=\"status-form\" class=\"stack\">" + CsrfInput(request);
    // The stored reference, status and note are filled in, so a reviewer who changes one field
    // sends the others back as they were.
    body += "<label>" + Html(texts::ConsoleLabelReference()) + "<input type=\"text\" name=\"reference\" value=\"" +
            Html(row.reference) + "\" maxlength=\"" + std::to_string(kMaxReference) + "\"></label>";
    // The confirmation repeats the amount and gems as shown above, so the reviewer agrees to
    // concrete figures and not to a general sentence.
    body += ReviewControls(row.status, row.note, texts::ConsoleConfirmPaid(pay.amount, pay.gems));
    body += "<button type=\"submit\">" + Html(texts::ConsoleSaveReview()) + "</button></form>";
  }
  body += "</section>";

  body += "<section class=\"card\" id=\"report\"><h2>" + Html(texts::ConsoleReportSection()) + "</h2>";
  // Decrypted anew for the full text, as ShownPay keeps just three facts of it.
  const payout::DecryptedReport report = payout::DecryptReport(row.payout.form.report, password);
  // An empty reason means that the report decoded. This result, not the stored `decodable` flag,
  // decides what the section shows.
  const std::string reason = WhyNotDecodable(report);
  if (reason.empty()) {
    body += "<dl class=\"report\">";
    for (const ReportLine& line : LayOutReport(report.text)) {
      body += "<dt>" + Html(line.label) + "</dt><dd>" + Html(line.text) + "</dd>";
    }
    body += "</dl>";
  } else {
    body += ErrorCard(texts::ConsoleReportNoDecode(reason), "not-decodable");
    // The stored report is shown as it came in, escaped, so a person can still look at what could
    // not be decoded.
    body += "<pre id=\"raw-report\">" + Html(row.payout.form.report) + "</pre>";
  }
  body += "</section></div>";
  SendPage(request, texts::OpsPayoutTitle(id), Section::kPayouts, body);
}

// Why a review cannot be taken as given, "" when it can: paid needs a
// reference and the confirmation, rejected a reason.
std::string WhyRefused(const ReviewChange& change, bool confirmed) {
  // Size and encoding are tested first and for any status, so even a note sent along with a new or
  // paid request has to be valid UTF-8 within the limit.
  if (change.note.size() > kMaxNote || !IsUtf8Text(change.note)) {
    return texts::ConsoleBadReview(static_cast<int64_t>(kMaxNote));
  }
  if (change.reference.size() > kMaxReference || !IsUtf8Text(change.reference)) {
    return texts::ConsoleBadReference(static_cast<int64_t>(kMaxReference));
  }
  if (change.status == protocol::PayoutStatus::kPaid) {
    // Blank counts as missing: "" and "  " both give npos and are refused, while " A1" passes. The
    // reference is tested before the confirmation, so with both missing the message is about the
    // reference.
    if (change.reference.find_first_not_of(" \t") == std::string::npos) return texts::ConsoleNeedReference(change.id);
    if (!confirmed) return texts::ConsoleNeedConfirmation();
  }
  // Line breaks count as blank here, since the note comes from a textarea and may hold nothing but
  // empty lines.
  if (change.status == protocol::PayoutStatus::kRejected &&
      change.note.find_first_not_of(" \t\r\n") == std::string::npos) {
    return texts::ConsoleNeedReason();
  }
  return {};
}

// Call it after the store has taken the change, so the audit list holds no review that failed. The
// reference is empty for a status other than paid, which selects the shorter detail text.
void AuditReview(PageRequest& request, const ReviewChange& change) {
  const std::string status(protocol::ToString(change.status));
  Audit(request, texts::ConsoleAuditReview(),
        change.reference.empty()
            ? texts::ConsoleAuditReviewDetail(change.id, status, change.note)
            : texts::ConsoleAuditReviewPaidDetail(change.id, status, change.reference, change.note));
}

void Review(PageRequest& request, PayoutReview& review) {
  const int64_t id = NumberMatch(request, 1);
  const std::optional<protocol::PayoutStatus> status = protocol::ParsePayoutStatus(request.Param("status"));
  // A review without a known status is refused before the request is looked up, as no change could
  // be built from it.
  if (!status) {
    SendRefused(request, texts::ConsoleBadReview(static_cast<int64_t>(kMaxNote)), 400);
    return;
  }
  // Looked up before the fields are checked, so an id that does not exist gets 404 and not a
  // complaint about its note.
  if (!review.Get(id)) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoSuchRequest(id));
    return;
  }
  // Only a paid request keeps a reference.
  const ReviewChange change{id, *status, request.Param("note"),
                            *status == protocol::PayoutStatus::kPaid ? request.Param("reference") : std::string()};
  // Nothing has been written yet, so a refusal leaves the earlier review as it was.
  if (const std::string why = WhyRefused(change, request.Param("confirm") == "1"); !why.empty()) {
    SendRefused(request, why, 400);
    return;
  }
  // The store can still report failure although the request was found above, for instance if it
  // went away in between; no audit entry is written then.
  if (!review.SetReview(change, request.session.operator_name, NowMs())) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoSuchRequest(id));
    return;
  }
  AuditReview(request, change);
  // A redirect to the request's own page, so reloading it does not send the review a second time.
  Redirect(request, paths::kPayouts + "/" + std::to_string(id));
}

// The list's form: the ticked ids, each with the reference in its row, and
// one status, note and confirmation for all. All of them or none.
void BulkReview(PageRequest& request, PayoutReview& review) {
  const std::optional<protocol::PayoutStatus> status = protocol::ParsePayoutStatus(request.Param("status"));
  if (!status) {
    SendRefused(request, texts::ConsoleBadReview(static_cast<int64_t>(kMaxNote)), 400);
    return;
  }
  std::vector<ReviewChange> changes;
  // Goes through the raw fields because "id" comes once per ticked row, while Param returns a
  // single string.
  for (const auto& [name, value] : request.form) {
    if (name != "id") continue;
    // These ids come from the form and not from a route's pattern, so they may be anything: "12x"
    // gives 0 and is skipped, without failing the others.
    const int64_t id = NumberOf(value, kIdDigits);
    if (id <= 0) continue;
    changes.push_back({id, *status, request.Param("note"),
                       *status == protocol::PayoutStatus::kPaid ? request.Param("reference_" + value) : std::string()});
  }
  // Reached when no box was ticked and also when no id sent was usable.
  if (changes.empty()) {
    SendRefused(request, texts::ConsoleNoneSelected(), 400);
    return;
  }
  // The whole batch is checked before anything is stored. With three requests ticked as paid and
  // the second lacking its reference, the answer is 400 and the other two are not marked either.
  for (const ReviewChange& change : changes) {
    if (const std::string why = WhyRefused(change, request.Param("confirm") == "1"); !why.empty()) {
      SendRefused(request, why, 400);
      return;
    }
  }
  // One call takes the whole batch, so the handler has no half-applied state to undo; on failure
  // nothing is audited.
  if (!review.SetReviews(changes, request.session.operator_name, NowMs())) {
    SendNotFound(request, Section::kPayouts, texts::ConsoleNoneSelected());
    return;
  }
  // One audit entry per request, as if each had been reviewed on its own page.
  for (const ReviewChange& change : changes) AuditReview(request, change);
  Redirect(request, paths::kPayouts);
}

void Csv(PageRequest& request, PayoutReview& review, const std::string& password) {
  std::string out;
  // Pointers, since an array cannot hold references, and the strings need not be copied. The order
  // must match that of `cells` below: a column added to one has to be added at the same place in
  // the other.
  const std::string* heads[] = {
      &texts::ConsoleColumnId(),        &texts::ConsoleColumnReceived(), &texts::ConsoleColumnEmail(),
      &texts::ConsoleColumnCountry(),   &texts::ConsoleColumnGems(),     &texts::ConsoleColumnAmount(),
      &texts::ConsoleColumnSystem(),    &texts::ConsoleColumnDetails(),  &texts::ConsoleColumnCaller(),
      &texts::ConsoleColumnReport(),    &texts::ConsoleColumnFlags(),    &texts::ConsoleColumnStatus(),
      &texts::ConsoleColumnReference(), &texts::ConsoleColumnNote(),     &texts::ConsoleColumnReviewed()};
  // The comma goes before each cell but the first, so a line has no trailing empty column.
  for (std::size_t i = 0; i < std::size(heads); ++i) out += (i ? "," : "") + CsvCell(*heads[i]);
  out += "\r\n";
  // Uses the filter alone and ignores the page cursors, so the export holds all matching requests,
  // not the fifty on screen. They are gathered in `out`, whose size grows with the number of
  // matches.
  review.ForEach(FilterOf(request), [&](const ReviewedPayout& row) {
    // For $0.10 the amount cell below is "0.10" either way: a stored amount is used as it is,
    // while one read from the report arrives as "$0.10" and loses its first character. A text
    // without the sign, such as the one for an undecodable report, is kept whole.
    const PayShown pay = ShownPay(row.payout, password);
    // A spreadsheet reads the amount as a number: no dollar sign there.
    const std::string amount = row.payout.decodable && row.payout.amount_usd && !row.payout.amount_usd->empty()
                                   ? *row.payout.amount_usd
                               : pay.amount.starts_with('$') ? pay.amount.substr(1)
                                                             : pay.amount;
    // Fifteen cells in the order of `heads`. The status is the protocol's name and not the
    // translated label, and a request without a review gets an empty last cell, so its line still
    // has all the columns.
    const std::string cells[] = {
        std::to_string(row.payout.id),
        UtcTime(row.payout.received_ms),
        row.payout.form.email,
        pay.country,
        pay.gems,
        amount,
        row.payout.form.payment_system,
        row.payout.form.payment_details,
        row.payout.caller,
        row.payout.decodable ? texts::OpsPayoutDecodable() : texts::OpsPayoutNotDecodable(),
        FlagLabels(row.payout.flags),
        std::string(protocol::ToString(row.status)),
        row.reference,
        row.note,
        row.reviewed_ms > 0 ? texts::ConsoleReviewedBy(UtcTime(row.reviewed_ms), row.reviewed_by) : std::string()};
    // Every cell, the operators' notes and references too, goes through
    // the formula guard.
    for (std::size_t i = 0; i < std::size(cells); ++i) out += (i ? "," : "") + CsvCell(cells[i]);
    out += "\r\n";
  });
  request.res.AddHeader("Content-Disposition", texts::ConsoleCsvDisposition());
  // `out` is moved into the response and must not be used after this.
  request.res.SetContent(std::move(out), "text/csv; charset=utf-8");
}

}  // namespace

// The three reading handlers each capture a copy of the password, so the caller's string may end
// earlier; `review` is held by reference and must outlive the routes.
void AddPayoutPages(Routes& routes, PayoutReview& review, const std::string& report_password) {
  routes.Get(paths::kPayouts, Role::kViewer,
             [&review, report_password](PageRequest& request) { ListPage(request, review, report_password); });
  routes.Get(paths::kPayoutsCsv, Role::kViewer,
             [&review, report_password](PageRequest& request) { Csv(request, review, report_password); });
  // The group takes digits only and the pattern covers the whole path, so neither
  // /console/payouts/bulk nor a path ending in /review is taken for a request's page.
  routes.Get(paths::kPayouts + "/(\\d{1,18})", Role::kViewer,
             [&review, report_password](PageRequest& request) { DetailPage(request, review, report_password); });
  // Both changing routes ask for a reviewer, while the reading ones open for a viewer. They get no
  // password, as a review does not decrypt the report.
  routes.Post(paths::kPayouts + "/(\\d{1,18})/review", Role::kReviewer,
              [&review](PageRequest& request) { Review(request, review); });
  routes.Post(paths::kPayoutsBulk, Role::kReviewer, [&review](PageRequest& request) { BulkReview(request, review); });
}

}  // namespace clicker::ops::console
