// The console's pieces on their own: escaping, the page kit, CSV cells, the report's
// labels, the charts, the sign-in brake, sessions and add-operator.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <sstream>
#include <utility>

#include "base/percent.h"
#include "ops/console/auth.h"
#include "ops/console/charts.h"
#include "ops/console/html.h"
#include "ops/console/html_kit.h"
#include "ops/console/report_view.h"
#include "ops/console/store.h"
#include "ops/database.h"
#include "ops/ops_fixture.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

using ops::testing::TempFolder;

// Percent encoding works on UTF-8 bytes, so é, two bytes long, becomes %C3%A9, and the slash is
// encoded too because the result is meant as one value inside an address. HTML escaping leaves
// bytes outside ASCII as they are.
TEST(ConsoleHtml, EscapesEveryCharacterThatEndsATextOrAnAttribute) {
  EXPECT_EQ(Html("<script>alert('x')</script> & \"q\""),
            "&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt; &amp; &quot;q&quot;");
  EXPECT_EQ(Html("plain Ünïcode"), "plain Ünïcode");
  EXPECT_EQ(PercentEncode("a b&c=d/é"), "a%20b%26c%3Dd%2F%C3%A9");
  EXPECT_EQ(Grouped(1234567), "1,234,567");
  EXPECT_EQ(Grouped(-1000), "-1,000");
  // The input is in milliseconds: 86,400,000 is one whole day after the epoch, and 3,723,000 is 1
  // hour, 2 minutes and 3 seconds.
  EXPECT_EQ(UtcTime(86'400'000 + 3'723'000), "1970-01-02 01:02:03");
}

// Texts are escaped wherever they land; only Markup passes as it is.
TEST(ConsoleHtmlKit, TablesEscapeTheirHeadsAndTextCellsAndKeepMarkup) {
  Table table("list", "rows", {"A&B", ""});
  // The last argument goes into the tr tag exactly as given, so it needs its own leading space and
  // must already be valid attribute text.
  table.Row({Text("<b>x</b>", "num"), Markup("<a href=\"/y\">y</a>")}, " data-row=\"1\"");
  EXPECT_EQ(table.Done(),
            "<div class=\"table-wrap\"><table class=\"list\" id=\"rows\"><thead><tr><th>A&amp;B</th><th></th></tr>"
            "</thead><tbody><tr data-row=\"1\"><td class=\"num\">&lt;b&gt;x&lt;/b&gt;</td><td><a href=\"/y\">y</a>"
            "</td></tr></tbody></table></div>");
  // An empty id leaves out the id attribute altogether, and Done(false) leaves out the surrounding
  // div. A table without rows still gets its empty tbody.
  EXPECT_EQ(Table("compact", "", {"D"}).Done(false),
            "<table class=\"compact\"><thead><tr><th>D</th></tr></thead><tbody></tbody></table>");
  // An empty first address drops that link, leaving just the one to older rows. Pager escapes the
  // address itself, so callers pass it raw; one escaped beforehand would come out with &amp;amp;
  // in it.
  EXPECT_EQ(Pager("", "/l?before=3&q=\""),
            "<nav class=\"pager\"><a href=\"/l?before=3&amp;q=&quot;\">" + Html(texts::ConsoleOlder()) + "</a></nav>");
  EXPECT_EQ(ErrorCard("<no>", "why"), "<p class=\"error\" role=\"alert\" id=\"why\">&lt;no&gt;</p>");
  EXPECT_EQ(EmptyCard("a'b"), "<p class=\"empty\">a&#39;b</p>");
}

// A number in an address is digits and no more of them than the page takes;
// anything else is the first page.
TEST(ConsoleHtmlKit, NumbersInAnAddressAreDigitsWithinTheirLength) {
  // The limit counts characters, leading zeros included: "007" fits three digits and gives 7,
  // while "1000" is refused whole and gives 0 instead of being cut to 100. Eighteen digits fit an
  // int64_t whatever they are; nineteen may not. A refused text and a real zero look the same to
  // the caller.
  const struct {
    const char* text;
    int digits;
    int64_t number;
  } cases[] = {{"", 9, 0},
               {"42", 9, 42},
               {"007", 3, 7},
               {"1000", 3, 0},
               {"-5", 9, 0},
               {"5 ", 9, 0},
               {"1e3", 9, 0},
               {"+7", 9, 0},
               {"999999999", 9, 999'999'999},
               {"1234567890", 9, 0},
               {"123456789012345678", 18, 123'456'789'012'345'678}};
  for (const auto& c : cases) EXPECT_EQ(NumberOf(c.text, c.digits), c.number) << c.text << " " << c.digits;
}

TEST(ConsoleHtml, GroupsDigitsInThreesAtEveryLength) {
  // The negative cases catch a comma placed right after the sign, as in "-,999". The minimum of
  // int64_t has no positive counterpart in that type, so negating it before grouping would
  // overflow.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "0"},
      {999, "999"},
      {1000, "1,000"},
      {100'000, "100,000"},
      {-999, "-999"},
      {-100'000, "-100,000"},
      {std::numeric_limits<int64_t>::max(), "9,223,372,036,854,775,807"},
      {std::numeric_limits<int64_t>::min(), "-9,223,372,036,854,775,808"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(Grouped(value), text) << value;
}

// One cell and the exact bytes expected for it in the CSV output. The name becomes the suffix of
// the test's name.
struct CsvCase {
  const char* name;
  const char* cell;
  const char* written;
};

// GoogleTest finds this by argument-dependent lookup and prints the name in its messages; without
// it a failing case would be shown as raw bytes.
void PrintTo(const CsvCase& c, std::ostream* os) { *os << c.name; }

class CsvCells : public ::testing::TestWithParam<CsvCase> {};

TEST_P(CsvCells, AreQuotedAndNeverRunAsFormulas) { EXPECT_EQ(CsvCell(GetParam().cell), GetParam().written); }

// The formula guard comes first and quoting second: "=HYPERLINK(...)" gets a leading apostrophe,
// and then, because it contains quotes, the whole cell is wrapped and its inner quotes doubled.
// "+1 555" needs just the apostrophe. What counts is the first character, so the @ inside an
// e-mail address changes nothing.
INSTANTIATE_TEST_SUITE_P(Console, CsvCells,
                         ::testing::Values(CsvCase{"Plain", "mira@example.org", "mira@example.org"},
                                           CsvCase{"Comma", "Bank, Berlin", "\"Bank, Berlin\""},
                                           CsvCase{"Quote", "say \"hi\"", "\"say \"\"hi\"\"\""},
                                           CsvCase{"LineBreak", "DE89\nline two", "\"DE89\nline two\""},
                                           CsvCase{"EdgeSpace", " padded", "\" padded\""},
                                           CsvCase{"Formula", "=HYPERLINK(\"http://x\")",
                                                   "\"'=HYPERLINK(\"\"http://x\"\")\""},
                                           CsvCase{"Plus", "+1 555", "'+1 555"}, CsvCase{"Minus", "-2+3", "'-2+3"},
                                           CsvCase{"At", "@SUM(A1)", "'@SUM(A1)"}, CsvCase{"Tab", "\t=1", "'\t=1"},
                                           CsvCase{"Empty", "", ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A report as the game writes it, from the game's own line formats.
std::string GameReport() {
  // The pieces are joined with nothing between them, so each format has to bring its own line end.
  // The first thirteen give one line each in the laid-out report.
  std::string report = texts::ReportLine1(10, "2.50", "2026-12-01", "2026-12-30") + texts::ReportLine2("1.2", "0.4") +
                       texts::ReportLine3("0.9", "0.3") + texts::ReportLine4("0.9", "0.3", 14) +
                       texts::ReportLine6(2, 14, 31) + texts::ReportLine7(12, 3, 5400, 1200, "1.5", "0.3") +
                       texts::ReportLine8(1, 10, "0.25", "WELCOME", 500) + texts::ReportLine9(250000000, 50000000) +
                       texts::ReportLine10("Germany", "Germany", "English", "7", 7) +
                       texts::ReportLine11("Player482913") + texts::ReportLine12("203.0.113.9", "203.0.113.9") +
                       texts::ReportLine13("2026-12-01", "never", "never") + texts::ReportLine14("a", "b");
  // Each lair's tally comes as two lines, A and B, which LayOutReport has to merge into one. The
  // values 1 to 10 run on across both halves, so a swapped or lost counter would show.
  report += texts::ReportTallyLine1A(1, 2, 3, 4, 5, 6) + texts::ReportTallyLine1B(7, 8, 9, 10);
  report += texts::ReportTallyLine6A(1, 2, 3, 4, 5, 6) + texts::ReportTallyLine6B(7, 8, 9, 10);
  report += texts::ReportClicksLine0(100) + texts::ReportClicksLine10(1000);
  return report;
}

TEST(ConsoleReport, EveryLineTheGameWritesGetsItsLabel) {
  const std::vector<ReportLine> lines = LayOutReport(GameReport());
  // Thirteen plain lines, two merged tallies and two click lines make 17. The assertion stops the
  // test here if the count is off, before the fixed indexes below could run past the end.
  ASSERT_EQ(lines.size(), 17u);
  for (const ReportLine& line : lines) EXPECT_FALSE(line.label.empty()) << line.text;
  EXPECT_EQ(lines[0].label, texts::ConsoleReportAsked());
  EXPECT_EQ(lines[3].label, texts::ConsoleReportAdPay());  // not taken for the "Ad " line after it
  EXPECT_EQ(lines[4].label, texts::ConsoleReportAds());
  EXPECT_EQ(lines[9].text, "Name Player482913");
  EXPECT_EQ(lines[9].label, texts::ConsoleReportName());
  // A lair's two tally lines are one, each number under its counter's letter.
  EXPECT_EQ(lines[13].label, texts::ConsoleReportLairN("1"));
  EXPECT_EQ(lines[13].text, "A 1 · B 2 · C 3 · D 4 · E 5 · F 6 · G 7 · H 8 · I 9 · J 10");
  // This is the pair from the 6A and 6B formats, yet its label says 11: the label's number is not
  // the one in the format's name.
  EXPECT_EQ(lines[14].label, texts::ConsoleReportLairN("11"));
  EXPECT_EQ(lines[14].text, lines[13].text);
  EXPECT_EQ(lines[16].label, texts::ConsoleReportTaps());
  // A note with a line break of its own: the rest goes on unlabelled.
  const std::vector<ReportLine> noted = LayOutReport("10 gems\nNotes first\nsecond half\n");
  // Three input lines stay three entries. The last one matches no known line, so it keeps its text
  // and gets an empty label instead of being dropped or joined to the note.
  ASSERT_EQ(noted.size(), 3u);
  EXPECT_EQ(noted[2].label, "");
  EXPECT_EQ(noted[2].text, "second half");
}

TEST(ConsoleCharts, DrawEachSeriesFromTheDaysGivenWithATable) {
  // Values differ by day where the checks need to tell days apart: players go 10, 20, 30 and
  // revenue 0, 1.25, 2.50. Play time is a constant 7200 seconds, which the chart has to show as
  // 2.0 h.
  std::vector<AnalyticsDay> days;
  for (int i = 0; i < 3; ++i) {
    AnalyticsDay day;
    day.day = "2026-12-2" + std::to_string(i);
    day.players = 10 * (i + 1);
    day.taps = 1000 * (i + 1);
    day.ad_impressions = 7;
    day.ad_revenue = 1.25 * i;
    day.play_seconds = 7200;
    days.push_back(day);
  }
  // Payout requests come apart from the days and may have gaps. Just the 21st is given here, and
  // the other two days must still be drawn, with 0.
  const std::string html = AnalyticsCharts(days, {{"2026-12-21", 4}});
  // Counts how often a fragment occurs by searching again from one character after each hit.
  auto count = [&](const std::string& fragment) {
    int64_t n = 0;
    for (std::size_t at = html.find(fragment); at != std::string::npos; at = html.find(fragment, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("<svg "), 6);
  // Six charts times three days; a day whose value is zero still gets its rect.
  EXPECT_EQ(count("<rect "), 18);  // a bar a day in each chart
  // The date is cut before its last digit so that it matches all three days: six tables of three
  // rows.
  EXPECT_EQ(count("<tr><td>2026-12-2"), 18);
  EXPECT_NE(html.find("2026-12-22: 30</title>"), std::string::npos);  // players
  EXPECT_NE(html.find("2026-12-21: 4</title>"), std::string::npos);   // payout requests
  EXPECT_NE(html.find("2026-12-20: 0</title>"), std::string::npos);
  EXPECT_NE(html.find("$2.50"), std::string::npos);
  EXPECT_NE(html.find("2.0 h"), std::string::npos);
  // The tallest bar reaches the top of a round axis.
  const std::string chart = BarChart(
      "t", "<T>", {{"d1", 3}, {"d2", 6}}, [](double v) { return Grouped(int64_t(v)); }, 1);
  // The largest value is 6 but the axis carries a label of 8, so its steps come from round numbers
  // and not from the data. Matching from the bracket to the closing tag keeps a label such as 18
  // from passing.
  EXPECT_NE(chart.find(">8</text>"), std::string::npos) << chart;
  EXPECT_EQ(chart.find("<T>"), std::string::npos);
}

TEST(ConsolePasswords, AreArgon2idAndCheckedAsSuch) {
  const std::string hash = HashPassword("a long enough password");
  // The algorithm's name is part of the stored text.
  EXPECT_TRUE(hash.starts_with("$argon2id$")) << hash;
  EXPECT_EQ(hash.find("a long enough password"), std::string::npos);
  EXPECT_NE(HashPassword("a long enough password"), hash);  // salted
  EXPECT_TRUE(VerifyPassword(hash, "a long enough password"));
  // Just the last letter differs, so a comparison that ignored the end of the password would be
  // caught here.
  EXPECT_FALSE(VerifyPassword(hash, "a long enough passwore"));
  EXPECT_FALSE(VerifyPassword("", texts::ConsoleDecoyPassword()));  // an unknown operator never signs in
}

// Gives each test a database path in a folder of its own, so operators and sessions from one test
// can't reach another.
class ConsoleStoreTest : public ::testing::Test {
 protected:
  TempFolder folder;
  // Members are initialised in the order they are declared, so folder has to stay above this one,
  // which uses its path.
  std::filesystem::path database = OpsDatabaseFile(folder.path());
};

TEST_F(ConsoleStoreTest, SessionsEndWhenIdleOrOldAndWithANewPassword) {
  ConsoleStore store(database);
  store.SetOperator("mira", "hash");
  constexpr int64_t kIdle = 1000, kAbsolute = 5000;
  // Each successful lookup also renews the time the session was last seen. Without that, the
  // second lookup in the loop, at 1800 ms, would already be past the idle limit of 1000.
  store.AddSession("token-a", "mira", "csrf-a", 0);
  // Used every 900 ms it lives on, until the absolute limit.
  for (int64_t t = 900; t < kAbsolute; t += 900) ASSERT_TRUE(store.FindSession("token-a", t, kIdle, kAbsolute)) << t;
  // The last lookup was at 4500, so the session has been idle for just 501 ms; it is its age of
  // 5001 ms that ends it.
  EXPECT_FALSE(store.FindSession("token-a", kAbsolute + 1, kIdle, kAbsolute));
  store.AddSession("token-b", "mira", "csrf-b", 10'000);
  // The other limit on its own: 1001 ms without use, at an age far below 5000.
  EXPECT_FALSE(store.FindSession("token-b", 10'000 + kIdle + 1, kIdle, kAbsolute));
  store.AddSession("token-c", "mira", "csrf-c", 20'000);
  const auto found = store.FindSession("token-c", 20'001, kIdle, kAbsolute);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->operator_name, "mira");
  EXPECT_EQ(found->csrf, "csrf-c");
  EXPECT_FALSE(store.FindSession("token-x", 20'001, kIdle, kAbsolute));
  // Setting a password for a name that exists is a change, hence kDone and not kAdded. The lookup
  // after it comes 2 ms into the session's life, so neither time limit can be what ends it.
  EXPECT_EQ(store.SetOperator("mira", "another hash"), OperatorChange::kDone);
  EXPECT_FALSE(store.FindSession("token-c", 20'002, kIdle, kAbsolute));
}

// A console store of the release before roles: its operators could do
// everything, so the migration makes each an admin.
TEST_F(ConsoleStoreTest, OperatorsOfAnOlderStoreBecomeAdmins) {
  {
    // The inner block closes this connection before ConsoleStore opens the same file and migrates
    // it.
    Database db = Database::OpenForWriting(database);
    constexpr MigrationStep kFirstStep[] = {
        "CREATE TABLE operators (name TEXT PRIMARY KEY, password_hash TEXT NOT NULL, created_ms INTEGER NOT NULL);"
        "CREATE TABLE sessions (id INTEGER PRIMARY KEY, token_sha256 BLOB NOT NULL UNIQUE, operator TEXT NOT NULL,"
        " csrf TEXT NOT NULL, created_ms INTEGER NOT NULL, seen_ms INTEGER NOT NULL);"
        "CREATE TABLE audit (id INTEGER PRIMARY KEY, at_ms INTEGER NOT NULL, operator TEXT NOT NULL,"
        " action TEXT NOT NULL, detail TEXT NOT NULL);"
        "CREATE TABLE config_versions (id INTEGER PRIMARY KEY, saved_ms INTEGER NOT NULL, saved_by TEXT NOT NULL,"
        " source TEXT NOT NULL, body TEXT NOT NULL)"};
    // The step is recorded under the console's component name, so the ConsoleStore below finds its
    // first step already done and applies the later ones. Tables created without that record would
    // be met by a second CREATE TABLE.
    ASSERT_EQ(Migrate(db, texts::OpsComponentConsole(), kFirstStep), 1);
    // X'74' is the single byte of the letter t, and the lookup below passes "t". The store thus
    // compares the token column with the value it is handed and does no hashing of its own in
    // FindSession.
    db.Exec(
        "INSERT INTO operators VALUES ('mira', 'hash-m', 0), ('olek', 'hash-o', 0);"
        "INSERT INTO sessions (token_sha256, operator, csrf, created_ms, seen_ms) VALUES (X'74', 'olek', 'c', 5, 5)");
  }
  ConsoleStore store(database);
  const std::vector<OperatorInfo> operators = store.Operators();
  ASSERT_EQ(operators.size(), 2u);
  for (const OperatorInfo& info : operators) {
    EXPECT_EQ(info.role, Role::kAdmin) << info.name;
    EXPECT_EQ(info.disabled_ms, 0) << info.name;
  }
  const auto session = store.FindSession("t", 6, 1000, 1000);  // open sessions stay open
  ASSERT_TRUE(session);
  EXPECT_EQ(session->role, Role::kAdmin);
  // A new operator after them is a viewer.
  EXPECT_EQ(store.SetOperator("nika", "hash-n", std::nullopt, 7), OperatorChange::kAdded);
  // The list puts nika between mira and olek, as in name order, although she was added last; hence
  // index 1.
  EXPECT_EQ(store.Operators()[1].role, Role::kViewer);
}

// The first operator is an admin, later ones viewers; no change leaves the
// console without an enabled admin; disabling or removing ends sessions.
TEST_F(ConsoleStoreTest, RolesKeepOneEnabledAdminAndDisablingEndsSessionsAtOnce) {
  ConsoleStore store(database);
  EXPECT_EQ(store.SetOperator("mira", "hash-m"), OperatorChange::kAdded);
  EXPECT_EQ(store.SetOperator("olek", "hash-o"), OperatorChange::kAdded);
  EXPECT_EQ(store.SetOperator("rhea", "hash-r", Role::kReviewer), OperatorChange::kAdded);
  // Reads the list afresh on each call, so it shows what is stored now, and gives "(none)" for a
  // name that isn't there.
  auto role = [&](const std::string& name) {
    for (const OperatorInfo& info : store.Operators()) {
      if (info.name == name) return RoleName(info.role);
    }
    return std::string("(none)");
  };
  EXPECT_EQ(role("mira"), "admin");
  EXPECT_EQ(role("olek"), "viewer");
  EXPECT_EQ(role("rhea"), "reviewer");
  // Four ways to lose the only admin, each refused: a lower role, disabling, removal, and a
  // password change that carries a lower role. The last is refused as a whole, so neither its role
  // nor its password is stored.
  EXPECT_EQ(store.SetRole("mira", Role::kReviewer), OperatorChange::kLastAdmin);
  EXPECT_EQ(store.SetDisabled("mira", true, 10), OperatorChange::kLastAdmin);
  EXPECT_EQ(store.RemoveOperator("mira"), OperatorChange::kLastAdmin);
  EXPECT_EQ(store.SetOperator("mira", "new hash", Role::kViewer), OperatorChange::kLastAdmin);
  EXPECT_EQ(store.OperatorHash("mira"), "hash-m");  // the refused password change did nothing
  EXPECT_EQ(store.SetRole("nobody", Role::kAdmin), OperatorChange::kUnknown);

  store.AddSession("token-r", "rhea", "csrf-r", 0);
  ASSERT_TRUE(store.FindSession("token-r", 1, 1000, 1000));
  EXPECT_EQ(store.SetRole("rhea", Role::kViewer), OperatorChange::kDone);
  // The role comes from the operator at lookup and not from a copy made at sign-in, so the open
  // session survives the change and carries the new role.
  EXPECT_EQ(store.FindSession("token-r", 2, 1000, 1000)->role, Role::kViewer);  // counts at once
  EXPECT_EQ(store.SetDisabled("rhea", true, 3), OperatorChange::kDone);
  EXPECT_FALSE(store.FindSession("token-r", 4, 1000, 1000));
  EXPECT_FALSE(store.OperatorHash("rhea"));  // signs in as no one
  EXPECT_EQ(store.SetDisabled("rhea", false, 5), OperatorChange::kDone);
  // Disabling hides the hash but keeps it, so the old password works again once the operator is
  // enabled.
  EXPECT_EQ(store.OperatorHash("rhea"), "hash-r");
  EXPECT_FALSE(store.FindSession("token-r", 6, 1000, 1000));  // ended, not paused

  // With a second admin, the first may go.
  EXPECT_EQ(store.SetRole("olek", Role::kAdmin), OperatorChange::kDone);
  // Allowed because mira is still an enabled admin. It makes her the last one again, which the
  // next removal runs into.
  EXPECT_EQ(store.SetDisabled("olek", true, 7), OperatorChange::kDone);
  EXPECT_EQ(store.RemoveOperator("mira"), OperatorChange::kLastAdmin) << "a disabled admin is no admin";
  EXPECT_EQ(store.SetDisabled("olek", false, 8), OperatorChange::kDone);
  // Opened just before the removal, so that the failed lookup at 9, one millisecond later, can
  // come only from the removal.
  store.AddSession("token-m", "mira", "csrf-m", 8);
  EXPECT_EQ(store.RemoveOperator("mira"), OperatorChange::kDone);
  EXPECT_FALSE(store.FindSession("token-m", 9, 1000, 1000));
  EXPECT_EQ(role("mira"), "(none)");
}

// The commands beside a running server share its database: what they do
// counts at the server's next request.
TEST(OperatorCommands, ListDisableEnableAndRemoveOperatorsAndAuditEachChange) {
  TempFolder folder;
  std::ostringstream out, err;
  // Each call gets a new input stream, as the password read would leave a shared one used up. An
  // empty role leaves the choice to the store: admin for the first operator, viewer after that.
  auto add = [&](const char* name, const char* role) {
    std::istringstream in("correct horse battery\n");
    return RunAddOperator(folder.path(), name, role, in, out, err);
  };
  EXPECT_EQ(add("mira", ""), 0);
  EXPECT_EQ(add("olek", ""), 0);
  EXPECT_EQ(add("rhea", "reviewer"), 0);
  // The codes tell two kinds of failure apart: 2 for input that is refused, such as an unknown
  // role, and 1 for a valid command that the store can't carry out, such as disabling the last
  // admin or removing an unknown name.
  EXPECT_EQ(add("nika", "owner"), 2);
  EXPECT_NE(err.str().find("admin, reviewer or viewer, not 'owner'"), std::string::npos) << err.str();
  EXPECT_NE(out.str().find("Operator mira added as admin."), std::string::npos) << out.str();
  EXPECT_NE(out.str().find("Operator olek added as viewer."), std::string::npos) << out.str();
  // Both streams gather the output of all the commands, so they are emptied here to keep the next
  // searches from matching older messages.
  out.str("");
  err.str("");
  EXPECT_EQ(RunOperatorAction(folder.path(), OperatorAction::kDisable, "mira", out, err), 1);
  EXPECT_NE(err.str().find("mira is the last enabled admin"), std::string::npos) << err.str();
  EXPECT_EQ(RunOperatorAction(folder.path(), OperatorAction::kRemove, "ghost", out, err), 1);
  EXPECT_EQ(RunOperatorAction(folder.path(), OperatorAction::kDisable, "rhea", out, err), 0);
  EXPECT_EQ(RunOperatorAction(folder.path(), OperatorAction::kRemove, "olek", out, err), 0);

  out.str("");
  ASSERT_EQ(RunListOperators(folder.path(), out, err), 0);
  std::istringstream lines(out.str());
  std::string head, mira, rhea, end;
  std::getline(lines, head);
  std::getline(lines, mira);
  std::getline(lines, rhea);
  // A fourth line would mean that olek, removed above, or nika, whose role was refused, is still
  // listed.
  EXPECT_FALSE(std::getline(lines, end)) << out.str();
  EXPECT_EQ(head, "NAME\tROLE\tCREATED (UTC)\tLAST SIGN-IN (UTC)\tDISABLED (UTC)");
  // The creation time comes from the real clock, so just the century is checked.
  EXPECT_TRUE(mira.starts_with("mira\tadmin\t20")) << mira;
  EXPECT_TRUE(mira.ends_with("\tnever\tno")) << mira;
  EXPECT_TRUE(rhea.starts_with("rhea\treviewer\t20")) << rhea;
  // The last column holds "no" for an enabled operator and something else for a disabled one.
  EXPECT_FALSE(rhea.ends_with("\tno")) << rhea;

  ConsoleStore store(OpsDatabaseFile(folder.path()));
  std::vector<std::string> audited;
  for (const AuditEntry& entry : store.AuditPage(0, 10)) audited.push_back(entry.action + " " + entry.detail);
  // The newest entry comes first. There are five entries for five changes: the refused role, the
  // refused disabling of mira and the removal of an unknown name leave no trace.
  EXPECT_EQ(audited, (std::vector<std::string>{"operator removed olek", "operator disabled rhea", "operator added rhea",
                                               "operator added olek", "operator added mira"}));
}

// One run of the command: the name and the standard input it gets, the exit code expected, and a
// fragment its output must contain.
struct AddOperatorCase {
  const char* name;
  const char* operator_name;
  const char* input;
  int code;
  const char* says;
};

void PrintTo(const AddOperatorCase& c, std::ostream* os) { *os << c.name; }

class AddOperator : public ::testing::TestWithParam<AddOperatorCase> {
 protected:
  TempFolder folder;
};

TEST_P(AddOperator, TakesTheNameAndAPasswordFromStandardInput) {
  std::istringstream in(GetParam().input);
  std::ostringstream out, err;
  const int code = RunAddOperator(folder.path(), GetParam().operator_name, "", in, out, err);
  EXPECT_EQ(code, GetParam().code) << err.str();
  // The streams are searched together because success is reported on one and failure on the other,
  // and a case doesn't say which.
  EXPECT_NE((out.str() + err.str()).find(GetParam().says), std::string::npos) << out.str() << err.str();
  ConsoleStore store(OpsDatabaseFile(folder.path()));
  const auto hash = store.OperatorHash(GetParam().operator_name);
  // Holds in both directions: success must have stored the operator, and a refused name or
  // password must have stored nothing.
  EXPECT_EQ(hash.has_value(), code == 0);
  if (hash) {
    // The stored password is the line without its end, so the cases with and without a final line
    // break must both verify against the same text.
    EXPECT_TRUE(VerifyPassword(*hash, "correct horse battery"));
    EXPECT_EQ(store.AuditPage(0, 10).size(), 1u);
  }
}

// "short" has 5 characters where at least 12 are needed. "mira holt" is well within 64 characters,
// so it is the space that gets it refused, while the dot in "mira.holt" is accepted. Empty input
// has a message of its own and isn't reported as a password that is too short.
INSTANTIATE_TEST_SUITE_P(
    Console, AddOperator,
    ::testing::Values(AddOperatorCase{"Added", "mira", "correct horse battery\n", 0, "added"},
                      AddOperatorCase{"WithoutLineEnd", "mira.holt", "correct horse battery", 0, "added"},
                      AddOperatorCase{"ShortPassword", "mira", "short\n", 2, "12 to 1024"},
                      AddOperatorCase{"NoPassword", "mira", "", 2, "No password"},
                      AddOperatorCase{"BadName", "mira holt", "correct horse battery\n", 2, "1 to 64"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::ops::console
