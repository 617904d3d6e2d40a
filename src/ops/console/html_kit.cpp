/*
 * Builds the HTML fragments console pages are put together from, as plain strings, and reads the
 * numbers in their addresses. A Table keeps one growing string: the constructor opens it up to
 * <tbody>, Row appends to it, and Done closes a copy. The Send functions wrap a card in a whole
 * page and answer with its status.
 */
#include "ops/console/html_kit.h"

#include "text/texts.h"

namespace clicker::ops::console {
namespace {

std::string Attribute(std::string_view name, std::string_view value) {
  // An empty value drops the whole attribute, so no class="" or id="" is written.
  if (value.empty()) return {};
  return " " + std::string(name) + "=\"" + Html(value) + "\"";
}

}  // namespace

Cell Text(std::string_view text, std::string_view css) { return {Html(text), css}; }

Cell Markup(std::string html, std::string_view css) { return {std::move(html), css}; }

Table::Table(std::string_view css, std::string_view id, std::initializer_list<std::string_view> heads) {
  html_ = "<table" + Attribute("class", css) + Attribute("id", id) + "><thead><tr>";
  for (std::string_view head : heads) html_ += "<th>" + Html(head) + "</th>";
  html_ += "</tr></thead><tbody>";
}

Table& Table::Row(std::initializer_list<Cell> cells, std::string_view attributes) {
  html_ += "<tr";
  // Follows "<tr" directly, so it must bring its own leading space and escaped values.
  html_ += attributes;
  html_ += ">";
  for (const Cell& cell : cells) {
    html_ += "<td" + Attribute("class", cell.css) + ">";
    html_ += cell.html;
    html_ += "</td>";
  }
  html_ += "</tr>";
  return *this;
}

std::string Table::Done(bool wrapped) const {
  std::string table = html_ + "</tbody></table>";
  return wrapped ? "<div class=\"table-wrap\">" + table + "</div>" : table;
}

std::string Pager(std::string_view newer, std::string_view older) {
  std::string html = "<nav class=\"pager\">";
  if (!newer.empty())
    html += "<a href=\"" + console::Html(newer) + "\">" + console::Html(texts::ConsoleNewer()) + "</a>";
  if (!older.empty())
    html += "<a href=\"" + console::Html(older) + "\">" + console::Html(texts::ConsoleOlder()) + "</a>";
  return html + "</nav>";
}

std::string Hint(std::string_view text) { return "<p class=\"muted\">" + Html(text) + "</p>"; }

std::string EmptyCard(std::string_view text) { return "<p class=\"empty\">" + Html(text) + "</p>"; }

std::string ErrorCard(std::string_view text, std::string_view id) {
  return "<p class=\"error\" role=\"alert\"" + Attribute("id", id) + ">" + Html(text) + "</p>";
}

std::string NoticeCard(std::string_view text, std::string_view id) {
  return "<p class=\"notice\" role=\"alert\"" + Attribute("id", id) + ">" + Html(text) + "</p>";
}

void SendNotFound(PageRequest& request, Section section, std::string_view text) {
  SendPage(request, texts::ConsoleNotFoundTitle(), section, EmptyCard(text), 404);
}

void SendRefused(PageRequest& request, std::string_view text, int status) {
  SendPage(request, texts::ConsoleRefusedTitle(), Section::kPayouts, ErrorCard(text), status);
}

int64_t NumberParam(const PageRequest& request, const std::string& name, int max_digits) {
  return NumberOf(request.Param(name), max_digits);
}

int64_t NumberOf(std::string_view text, int max_digits) {
  // Signs and spaces fail the digit test. The length cap keeps stoll in range: 18 digits stay
  // below int64's limit of about 9.2e18, while 20 could make it throw.
  if (text.empty() || text.size() > static_cast<std::size_t>(max_digits) ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return 0;
  }
  return std::stoll(std::string(text));
}

int64_t NumberMatch(const PageRequest& request, int n) {
  // Unlike NumberOf this checks nothing: stoll throws on an empty or non-numeric group, so n must
  // name one that matched digits.
  return std::stoll(request.Match(n).substr(0, static_cast<std::size_t>(kIdDigits)));
}

}  // namespace clicker::ops::console
