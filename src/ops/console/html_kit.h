#pragma once
// The pieces every console page is made of: lists as tables with their
// heads, the pager under a list, the cards that say there is nothing or
// something went wrong, and the numbers a page reads from its address.
// Texts go in as texts and are escaped here (Html); only a Cell made with
// Markup carries HTML, which its caller has escaped.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "ops/console/html.h"
#include "ops/console/page.h"

namespace clicker::ops::console {

struct Cell {
  std::string html;
  std::string_view css;  // the cell's class; none when empty
};
// A cell of text, escaped.
Cell Text(std::string_view text, std::string_view css = {});
// A cell of HTML already escaped where needed.
Cell Markup(std::string html, std::string_view css = {});

// <table class="css" id="id"> with a head row of `heads` (texts); `id`
// may be empty. Rows are added in order; Done() closes the table.
class Table {
 public:
  Table(std::string_view css, std::string_view id, std::initializer_list<std::string_view> heads);
  // `attributes` are written into the <tr> as they are (` data-version="3"`).
  Table& Row(std::initializer_list<Cell> cells, std::string_view attributes = {});
  // The table, inside the scrolling wrapper of lists unless `wrapped` is false.
  std::string Done(bool wrapped = true) const;

 private:
  std::string html_;
};

// The list's pager: a link to newer and one to older entries, each left out
// when its address is empty.
std::string Pager(std::string_view newer, std::string_view older);

// A line of explanation, in grey.
std::string Hint(std::string_view text);
// "Nothing here" under a list or in place of one.
std::string EmptyCard(std::string_view text);
// A refusal or failure, read out by screen readers; `id` may be empty.
std::string ErrorCard(std::string_view text, std::string_view id = {});
// A change that went through, read out as the error is.
std::string NoticeCard(std::string_view text, std::string_view id = {});

// The whole page for something that is not there (404) or a request that
// is refused (`status`).
void SendNotFound(PageRequest& request, Section section, std::string_view text);
void SendRefused(PageRequest& request, std::string_view text, int status);

// A parameter of digits only, at most `max_digits` of them; 0 when absent
// or anything else, so an address typed wrong shows the first page.
int64_t NumberParam(const PageRequest& request, const std::string& name, int max_digits);
int64_t NumberOf(std::string_view text, int max_digits);
// Digits a page reads: an offset or count of a list, and a row's id.
inline constexpr int kCountDigits = 9;
inline constexpr int kIdDigits = 18;
// The n-th group of the route's pattern, which matched digits only (\d{1,18}).
int64_t NumberMatch(const PageRequest& request, int n);

}  // namespace clicker::ops::console
