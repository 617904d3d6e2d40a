// The operator console over real loopback HTTP: sign-in, sessions and
// their tokens, the payout requests' pages and export, the configuration's
// versions, the players.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>

#include "ops/console/auth.h"
#include "ops/console/html.h"
#include "ops/console/store.h"
#include "ops/database.h"
#include "ops/ops_fixture.h"
#include "payout/report_cipher.h"
#include "settings/settings.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;
// Shared by the operators that SetUp and AddOperator create, so SignIn needs a name alone. Two
// tests also search for it, or for a wrong password, as plain text in the stored bytes.
constexpr const char* kPassword = "correct horse battery";

// The text after the first `before`, up to the next `after`. A missing `before` gives an empty
// string. A missing `after` gives the rest of the text, because substr cuts the huge count down to
// what is left. An empty result also satisfies a check that something is absent, so such a check
// means more beside one that finds something in the same part.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(after, start + before.size());
  return text.substr(start + before.size(), end - start - before.size());
}

// The value the answer sets for a cookie, and the whole header.
std::string SetCookie(const httplib::Result& answer, const std::string& name, std::string* header = nullptr) {
  // An answer may set several cookies, each in a header line of its own, so the lines are gone
  // through by index.
  for (std::size_t i = 0; i < answer->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = answer->get_header_value("Set-Cookie", i);
    // The "=" is part of the match, so a cookie whose name merely begins with `name` is passed
    // over.
    if (line.starts_with(name + "=")) {
      if (header) *header = line;
      // For "ops_session=abc; Path=/console" the name has 11 characters, the value starts at 12
      // and the semicolon stands at 15, so 15 - 11 - 1 = 3 characters are taken.
      return line.substr(name.size() + 1, line.find(';') - name.size() - 1);
    }
  }
  // No such cookie gives an empty value, which tests use to show that no session was handed out.
  // `header` then keeps whatever it held before the call.
  return {};
}

// Each test gets its own server and data folder. Requests of the game go through `client`, those
// of the operator through `console`, and the helpers below carry cookies and tokens by hand, so a
// test can leave one out or swap it.
class ConsoleTest : public OpsServerTest {
 protected:
  void SetUp() override {
    StartServer(GoodConfig(), "Germany");
    // Written through a second store on the database of a server that already runs, so the first
    // sign-in also shows that operators are looked up there and not just read at the start. No
    // role is named here; the role test relies on mira being an admin.
    console::ConsoleStore(OpsDatabaseFile(Data())).SetOperator("mira", console::HashPassword(kPassword));
  }
  fs::path Data() const { return folder.path() / "data"; }

  // What a signed-in browser would hold: the cookie as a whole name=value pair, ready for a Cookie
  // header, and the token that its forms must send back.
  struct Signed {
    std::string cookie;  // "ops_session=..."
    // Read from a form on a page of this session. It belongs to this session alone: that of
    // another sign-in by the same operator is refused with 403.
    std::string csrf;
  };

  // Like the set-up of mira, but with the role spelled out. It works on the running server's
  // database, so the operator can sign in without a restart.
  void AddOperator(const std::string& name, console::Role role) {
    console::ConsoleStore(OpsDatabaseFile(Data())).SetOperator(name, console::HashPassword(kPassword), role);
  }

  // Signs in as a browser does: fetches the form, then posts its token together with the cookie
  // that came with it. The answer is returned unjudged, so callers can expect 303, 401 or 429.
  // `extra` goes with both requests, which the proxy test needs because the form and the sign-in
  // must look as if they came the same way.
  httplib::Result TrySignIn(const std::string& name, const std::string& password, const httplib::Headers& extra = {}) {
    auto form = console->Get("/console/sign-in", extra);
    EXPECT_EQ(form->status, 200);
    const std::string pre = SetCookie(form, "ops_sign_in");
    const std::string csrf = Between(form->body, "name=\"csrf\" value=\"", "\"");
    // Before sign-in there is no session to keep a token in, so the form's hidden field and the
    // short-lived cookie carry the same value and the post has to bring both.
    EXPECT_EQ(pre, csrf);
    httplib::Headers headers = extra;
    headers.emplace("Cookie", "ops_sign_in=" + pre);
    return console->Post("/console/sign-in", headers,
                         httplib::Params{{"csrf", csrf}, {"name", name}, {"password", password}});
  }

  // Opens a new session at each call, also for a name that is already signed in. The token is not
  // in the sign-in's answer, so it is read from the payouts page, which all roles may open.
  Signed SignIn(const std::string& name = "mira") {
    auto answer = TrySignIn(name, kPassword);
    EXPECT_EQ(answer->status, 303) << answer->body;
    Signed signed_in{"ops_session=" + SetCookie(answer, "ops_session"), ""};
    auto page = Get(signed_in, "/console/payouts");
    signed_in.csrf = Between(page->body, "name=\"csrf\" value=\"", "\"");
    // Fails here, near the cause, if the page has no form with a token; otherwise later posts
    // would fail with a 403 that is hard to place.
    EXPECT_FALSE(signed_in.csrf.empty());
    return signed_in;
  }

  httplib::Result Get(const Signed& as, const std::string& path) { return console->Get(path, {{"Cookie", as.cookie}}); }
  // `form` is taken by value, so the token is added to a copy and the caller's form can be posted
  // again. Params may hold a name twice, so a test that brings its own token passes false for
  // `with_token`; otherwise both would be sent.
  httplib::Result Post(const Signed& as, const std::string& path, httplib::Params form, bool with_token = true) {
    if (with_token) form.emplace("csrf", as.csrf);
    return console->Post(path, {{"Cookie", as.cookie}}, form);
  }

  // Sends a request as the game does, without any console session, and returns the id the server
  // gave it. In a fresh database the ids count up from 1, which the list test relies on. The
  // default empty report is accepted, but later shows as one that does not decode.
  int64_t PostPayout(const std::string& email, const std::string& report = "",
                     const std::string& details = "DE89 3704") {
    auto answer = client->Post(
        "/payout",
        httplib::Params{
            {"email", email}, {"report", report}, {"payment_system", "Bank transfer"}, {"payment_details", details}});
    EXPECT_EQ(answer->status, 200);
    return json::parse(answer->body)["id"].get<int64_t>();
  }

  // Stands for the configuration being served. Equal tags before and after a refused save show
  // that nothing new went out, and restoring a version brings its old tag back.
  std::string Etag() { return client->Get("/config")->get_header_value("ETag"); }
};

// Rows of a configuration form: the example's, with `change` applied.
httplib::Params ConfigForm(const std::vector<std::pair<std::string, std::string>>& change = {}) {
  httplib::Params form{
      {"promo_rows", "2"},          {"promo_name_0", "WELCOME"},    {"promo_reward_0", "500"}, {"promo_type_0", "coin"},
      {"promo_name_1", "FREEPASS"}, {"promo_reward_1", "0"},        {"promo_type_1", "coin"},  {"promo_waiver_1", "1"},
      {"price_rows", "1"},          {"price_country_0", "Germany"}, {"price_min_0", "10"},     {"price_max_0", "20"},
      {"price_usd_0", "0.05"},      {"price_watch_0", "7"},         {"other_min", "10"},       {"other_max", "20"},
      {"other_usd", "0.01"},        {"other_watch", "9"},           {"newest_version", "8"}};
  for (const auto& [name, value] : change) {
    // Params keeps duplicates, so emplace alone would leave the old value beside the new one. A
    // name the form does not have yet is simply added.
    form.erase(name);
    form.emplace(name, value);
  }
  return form;
}

// Two members of the served configuration are strings that hold JSON themselves. They are parsed a
// second time and put back in place, so tests can compare and index them like the rest.
json Served(httplib::Client& client) {
  json body = json::parse(client.Get("/config")->body);
  body["PromoCodeConfig"] = json::parse(body["PromoCodeConfig"].get<std::string>());
  body["CountryPriceConfig"] = json::parse(body["CountryPriceConfig"].get<std::string>());
  return body;
}

// Follows one token from the cookie to the database file, and checks the cookie's attributes for a
// direct peer, a direct peer that claims https, and a trusted proxy.
TEST_F(ConsoleTest, SignInGivesAStrictHttpOnlyCookieWhoseTokenIsStoredOnlyHashed) {
  auto answer = TrySignIn("mira", kPassword);
  ASSERT_EQ(answer->status, 303);
  EXPECT_EQ(answer->get_header_value("Location"), "/console/payouts");
  std::string header;
  const std::string token = SetCookie(answer, "ops_session", &header);
  // 256 bits at 6 bits a character make 42.7, so 43 characters without padding.
  EXPECT_GE(token.size(), 43u);  // 256 bits in base64url
  // The leading "; " ties each match to an attribute of the cookie, so the same letters inside the
  // token's value would not count.
  for (const char* part : {"; Path=/console", "; HttpOnly", "; SameSite=Strict", "; Max-Age="}) {
    EXPECT_NE(header.find(part), std::string::npos) << header;
  }
  EXPECT_EQ(header.find("Secure"), std::string::npos) << header;
  // X-Forwarded-Proto from a peer that is no trusted proxy counts for nothing.
  auto forged = TrySignIn("mira", kPassword, {{"X-Forwarded-Proto", "https"}});
  SetCookie(forged, "ops_session", &header);
  EXPECT_EQ(header.find("Secure"), std::string::npos) << header;
  // Behind a trusted TLS proxy it travels over TLS only.
  tune = [](OpsOptions& options) { options.trusted_proxies = {"127.0.0.1/32"}; };
  // The changed options take effect in a newly started server. The data folder stays, so mira is
  // still known and can sign in again.
  Restart(GoodConfig(), "Germany");
  auto behind_tls = TrySignIn("mira", kPassword, {{"X-Forwarded-Proto", "https"}});
  SetCookie(behind_tls, "ops_session", &header);
  EXPECT_NE(header.find("; Secure"), std::string::npos) << header;

  // The server is stopped before its files are read, so they no longer change. SQLite may keep
  // recent pages in the -wal file beside the database, so a search of the main file alone could
  // miss what was just written.
  server->Stop();
  const std::string stored = ReadText(OpsDatabaseFile(Data())) + ReadText(OpsDatabaseFile(Data()).string() + "-wal");
  EXPECT_EQ(stored.find(token), std::string::npos);
  EXPECT_EQ(stored.find(kPassword), std::string::npos);
}

TEST_F(ConsoleTest, EveryPageButTheSignInPageNeedsASession) {
  for (const char* path : {"/console", "/console/payouts", "/console/payouts/1", "/console/payouts.csv",
                           "/console/config", "/console/players", "/console/analytics", "/console/audit"}) {
    // The request does carry a session cookie, so what is tested is that its value is looked up,
    // not merely that a cookie is there.
    auto answer = console->Get(path, {{"Cookie", "ops_session=forged-token"}});
    // A Result without an answer must not be dereferenced; the assertion stops the test with the
    // path before the checks below do so.
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 303) << path;
    EXPECT_TRUE(answer->get_header_value("Location").starts_with("/console/")) << path;
    // The bare address may lead to another console page first, so for it the prefix check above is
    // enough.
    if (std::string(path) != "/console") {
      EXPECT_EQ(answer->get_header_value("Location"), "/console/sign-in") << path;
    }
    // The redirect must not carry any of the page that was asked for.
    EXPECT_EQ(answer->body.find("payout"), std::string::npos) << path;
  }
  EXPECT_EQ(console->Get("/console/sign-in")->status, 200);
  const Signed as = SignIn();
  EXPECT_EQ(Get(as, "/console/payouts")->status, 200);
  // Signed out, the same cookie opens nothing.
  EXPECT_EQ(Post(as, "/console/sign-out", {})->status, 303);
  // The test sends the old cookie by hand, so this shows that the session has ended on the server
  // and not just that the browser was told to drop its cookie.
  EXPECT_EQ(Get(as, "/console/payouts")->status, 303);
}

// Tries four posts with three tokens each: none, a made-up one, and a valid one of another
// session. The config and the review forms would be refused as incomplete too, so a 403 also shows
// that the token is checked before the fields.
TEST_F(ConsoleTest, PostsWithoutTheirSessionsTokenAreRefusedAndChangeNothing) {
  const int64_t id = PostPayout("mira@example.org");
  const Signed as = SignIn();
  const std::string etag = Etag();
  const std::string review = "/console/payouts/" + std::to_string(id) + "/review";
  const Signed other = SignIn();  // another session's token is not this one's
  for (const auto& [path, form] : std::vector<std::pair<std::string, httplib::Params>>{
           {review, {{"status", "paid"}, {"note", "x"}}},
           {"/console/config", {{"promo_rows", "0"}, {"price_rows", "0"}, {"other_min", "1"}}},
           {"/console/config/versions/1/restore", {}},
           {"/console/sign-out", {}}}) {
    for (const std::string& token : {std::string(), std::string("forged"), other.csrf}) {
      // Each try starts from the untouched form; adding to one shared copy would pile up the
      // tokens of earlier rounds.
      httplib::Params with = form;
      if (!token.empty()) with.emplace("csrf", token);
      // The helper's own token is switched off, or the right one would travel along and the post
      // could pass.
      auto answer = Post(as, path, with, false);
      EXPECT_EQ(answer->status, 403) << path << " " << token;
    }
  }
  // The badge shows the request's status, so "new" means that none of the refused reviews was
  // stored.
  EXPECT_NE(Get(as, "/console/payouts/" + std::to_string(id))->body.find("badge new"), std::string::npos);
  EXPECT_EQ(Etag(), etag);
  EXPECT_EQ(Get(as, "/console/payouts")->status, 200);  // still signed in
  // The sign-in form needs the token of its own cookie.
  auto no_cookie =
      console->Post("/console/sign-in", httplib::Params{{"csrf", "x"}, {"name", "mira"}, {"password", kPassword}});
  // A token in the form with no cookie to compare it with is refused, although the name and
  // password are right.
  EXPECT_EQ(no_cookie->status, 403);
  EXPECT_TRUE(SetCookie(no_cookie, "ops_session").empty());
}

// The token counts from the form body or an X-CSRF-Token header, never
// from the address, and only a URL-encoded form is read at all.
TEST_F(ConsoleTest, TheCsrfTokenComesFromTheFormOrAHeaderNeverTheQuery) {
  const int64_t id = PostPayout("mira@example.org");
  const Signed as = SignIn();
  const std::string page = "/console/payouts/" + std::to_string(id);
  // A complete and acceptable review. Where the token stands and how the body is encoded are then
  // the only things that differ between the posts below.
  const httplib::Params paid{{"status", "paid"}, {"note", "sent"}, {"reference", "TX-1"}, {"confirm", "1"}};
  // The token is the right one and the session is valid; it is refused because of its place in the
  // address.
  auto in_query = console->Post(page + "/review?csrf=" + as.csrf, {{"Cookie", as.cookie}}, paid);
  EXPECT_EQ(in_query->status, 403);
  // The right token is in the header, so the refusal can only be about the body's type: 415 and
  // not 403.
  auto multipart = console->Post(page + "/review", {{"Cookie", as.cookie}, {"X-CSRF-Token", as.csrf}},
                                 "--b\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\npaid\r\n--b--\r\n",
                                 "multipart/form-data; boundary=b");
  EXPECT_EQ(multipart->status, 415);
  EXPECT_NE(Get(as, page)->body.find("badge new"), std::string::npos);
  // The same form as in the refused query post now goes through, which shows that the refusal was
  // not caused by its fields.
  auto in_header = console->Post(page + "/review", {{"Cookie", as.cookie}, {"X-CSRF-Token", as.csrf}}, paid);
  EXPECT_EQ(in_header->status, 303);
  EXPECT_NE(Get(as, page)->body.find("badge paid"), std::string::npos);

  auto form = console->Get("/console/sign-in");
  const std::string csrf = Between(form->body, "name=\"csrf\" value=\"", "\"");
  // The cookie and the token match, but the token is in the address, so the rule holds before
  // sign-in as well.
  auto sign_in = console->Post("/console/sign-in?csrf=" + csrf, {{"Cookie", "ops_sign_in=" + csrf}},
                               httplib::Params{{"name", "mira"}, {"password", kPassword}});
  EXPECT_EQ(sign_in->status, 403);
  EXPECT_TRUE(SetCookie(sign_in, "ops_session").empty());
}

// Five failed sign-ins at once, then one every 12 s.
TEST_F(ConsoleTest, FailedSignInsSlowTheAddressDown) {
  // Six successes are one more than the five failures allowed at once, so the run would be held if
  // good sign-ins were counted.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(TrySignIn("mira", kPassword)->status, 303) << "good ones cost nothing";
  for (int i = 0; i < 5; ++i) {
    // Known and unknown names take turns: the count belongs to the address and not to a name, and
    // both get the same words, so the answer does not tell which names exist.
    auto answer = TrySignIn(i % 2 ? "mira" : "nobody", "wrong password");
    EXPECT_EQ(answer->status, 401) << i;
    EXPECT_NE(answer->body.find("Wrong name or password"), std::string::npos);
  }
  auto held = TrySignIn("mira", kPassword);  // even the right password waits
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(held->get_header_value("Retry-After"), "12");
  EXPECT_NE(held->body.find("Too many failed sign-ins from this address. Try again in 12 s."), std::string::npos);
  EXPECT_TRUE(SetCookie(held, "ops_session").empty());
  // 0.5 s of the 12 are left here, and the wait is rounded up to whole seconds, so the answer says
  // 1 and not 0.
  Advance(std::chrono::milliseconds(11'500));
  EXPECT_EQ(TrySignIn("mira", kPassword)->get_header_value("Retry-After"), "1");
  // 11.5 s and 0.5 s make the full 12, although two tries were turned away meanwhile: a held try
  // does not lengthen the wait.
  Advance(std::chrono::milliseconds(500));
  EXPECT_EQ(TrySignIn("mira", kPassword)->status, 303);
  // The success just before did not use up the one try that had come free. This failure does, so
  // the next sign-in is held again.
  EXPECT_EQ(TrySignIn("mira", "wrong password")->status, 401);
  EXPECT_EQ(TrySignIn("mira", kPassword)->status, 429);
}

// Tries a known name, an unknown one with markup in it and a disabled operator. The wrong
// passwords share their first words, so one search finds either of them.
TEST_F(ConsoleTest, FailedSignInsAreAuditedWithTheNameTriedAndTheAddressNeverThePassword) {
  AddOperator("olek", console::Role::kViewer);
  console::ConsoleStore(OpsDatabaseFile(Data())).SetDisabled("olek", true, 1);
  EXPECT_EQ(TrySignIn("mira", "not the password 7")->status, 401);
  EXPECT_EQ(TrySignIn("<b>ghost</b>", "not the password 8")->status, 401);
  EXPECT_EQ(TrySignIn("olek", kPassword)->status, 401);  // disabled: as if unknown
  // mira can sign in here because three failures are still below the five that would hold the
  // address.
  const std::string audit = Get(SignIn(), "/console/audit")->body;
  // The unknown name is looked for in its escaped form: it is a stranger's text and the audit page
  // must show it as text.
  for (const char* who : {"mira", "&lt;b&gt;ghost&lt;/b&gt;", "olek"}) {
    EXPECT_NE(
        audit.find("<td>" + std::string(who) + "</td><td>sign-in failed</td><td class=\"pre\">from 127.0.0.1</td>"),
        std::string::npos)
        << who << audit;
  }
  EXPECT_EQ(audit.find("not the password"), std::string::npos);
  // Stopped first, and the -wal file read along, for the same reason as in the cookie test: recent
  // writes may be in either file.
  server->Stop();
  const std::string stored = ReadText(OpsDatabaseFile(Data())) + ReadText(OpsDatabaseFile(Data()).string() + "-wal");
  EXPECT_EQ(stored.find("not the password"), std::string::npos);
}

// Every route names the least role it takes; the check comes before the
// form is read (a forbidden POST is 403 even with a body the console would
// refuse), and pages offer only what the role may do.
TEST_F(ConsoleTest, EachRoleReachesOnlyWhatItMayAndAForbiddenPostChangesNothing) {
  using console::Role;
  AddOperator("rhea", Role::kReviewer);
  AddOperator("vic", Role::kViewer);
  const int64_t id = PostPayout("mira@example.org");
  const std::string request = "/console/payouts/" + std::to_string(id);
  // One request with the least role that may make it. The forms are filled in as an allowed role
  // would send them, so a 403 points at the role and not at a field.
  struct Route {
    const char* method;
    std::string path;
    httplib::Params form;
    Role least;
  };
  const std::vector<Route> routes = {
      {"GET", "/console/payouts", {}, Role::kViewer},
      {"GET", "/console/payouts.csv", {}, Role::kViewer},
      {"GET", request, {}, Role::kViewer},
      {"GET", "/console/config", {}, Role::kViewer},
      {"GET", "/console/players", {}, Role::kViewer},
      {"GET", "/console/analytics", {}, Role::kViewer},
      {"GET", "/console/audit", {}, Role::kViewer},
      {"GET", "/console/operators", {}, Role::kAdmin},
      {"POST", request + "/review", {{"status", "paid"}, {"reference", "TX-9"}, {"confirm", "1"}}, Role::kReviewer},
      {"POST",
       "/console/payouts/bulk",
       {{"id", std::to_string(id)}, {"status", "paid"}, {"reference_" + std::to_string(id), "TX-9"}, {"confirm", "1"}},
       Role::kReviewer},
      {"POST", "/console/config", ConfigForm({{"newest_version", "9"}}), Role::kAdmin},
      {"POST", "/console/config/versions/1/restore", {}, Role::kAdmin},
      {"POST", "/console/operators/vic/role", {{"role", "admin"}}, Role::kAdmin},
      {"POST", "/console/operators/vic/disable", {}, Role::kAdmin},
      {"POST", "/console/operators/rhea/remove", {}, Role::kAdmin},
  };
  const std::string etag = Etag();
  // mira is not in this loop. The posts a role may make are skipped as well, so the request is
  // still new and the operators are unchanged when the checks after the loop look at them.
  for (const auto& [name, role] : {std::pair{"vic", Role::kViewer}, std::pair{"rhea", Role::kReviewer}}) {
    const Signed as = SignIn(name);
    for (const Route& route : routes) {
      // Compares the enum values, so Role has to run from the least to the most powerful: viewer,
      // reviewer, admin. A role added out of that order would break this line.
      const bool may = role >= route.least;
      // `method` is a plain char pointer; the std::string on one side makes this compare the text
      // and not the addresses.
      if (route.method == std::string("GET")) {
        EXPECT_EQ(Get(as, route.path)->status, may ? 200 : 403) << name << " " << route.path;
      } else if (!may) {
        EXPECT_EQ(Post(as, route.path, route.form)->status, 403) << name << " " << route.path;
        // An allowed role would get 415 for this body, as the token test shows. The 403 proves
        // that the role is checked before the body's type. The token goes in the header because
        // the form cannot be read.
        auto unreadable = console->Post(route.path, {{"Cookie", as.cookie}, {"X-CSRF-Token", as.csrf}}, "--b--",
                                        "multipart/form-data; boundary=b");
        EXPECT_EQ(unreadable->status, 403) << name << " " << route.path;
      }
    }
    const std::string nav = Get(as, "/console/payouts")->body;
    EXPECT_EQ(nav.find("href=\"/console/operators\""), std::string::npos) << name;
    // Compares two truths: the status form is on the page exactly when the role is the reviewer's.
    EXPECT_EQ(Get(as, request)->body.find("id=\"status-form\"") != std::string::npos, role == Role::kReviewer) << name;
    const std::string config = Get(as, "/console/config")->body;
    // The configuration can be read by both roles, but its inputs are disabled and the save button
    // is left out.
    EXPECT_NE(config.find("<fieldset class=\"plain\" disabled>"), std::string::npos) << name;
    EXPECT_EQ(config.find("id=\"save-config\""), std::string::npos) << name;
    EXPECT_EQ(config.find("form.restore"), std::string::npos) << name;
    // A refusal for the role must not end the session.
    EXPECT_EQ(Get(as, "/console/payouts")->status, 200) << name << ": still signed in";
  }
  EXPECT_EQ(Etag(), etag);
  const Signed admin = SignIn();
  EXPECT_NE(Get(admin, request)->body.find("badge new"), std::string::npos);
  const std::string operators = Get(admin, "/console/operators")->body;
  // rhea's row is still there, so the refused removal did nothing; the next two checks do the same
  // for vic's role and for disabling him.
  for (const char* row : {"data-operator=\"vic\"", "data-operator=\"rhea\"", "data-operator=\"mira\""}) {
    EXPECT_NE(operators.find(row), std::string::npos) << row;
  }
  // Cut down to vic's own row, because the page has the same controls for other operators. Finding
  // the selected role also shows that the row was found at all, which the check for "Enable" after
  // it needs.
  EXPECT_NE(Between(operators, "data-operator=\"vic\"", "</tr>").find("<option value=\"viewer\" selected>"),
            std::string::npos);
  EXPECT_EQ(Between(operators, "data-operator=\"vic\"", "</tr>").find("Enable"), std::string::npos);
  EXPECT_NE(Get(admin, "/console/payouts")->body.find("href=\"/console/operators\""), std::string::npos);
  // The reviewer reviews; the admin may do it all, but not leave the console without an admin.
  EXPECT_EQ(Post(SignIn("rhea"), request + "/review",
                 {{"status", "paid"}, {"note", "sent"}, {"reference", "TX-9"}, {"confirm", "1"}})
                ->status,
            303);
  EXPECT_NE(Get(admin, request)->body.find("badge paid"), std::string::npos);
  // 409 and not 403: mira's role allows the action, but the state does not, since no enabled admin
  // would remain.
  auto last = Post(admin, "/console/operators/mira/disable", {});
  EXPECT_EQ(last->status, 409);
  EXPECT_NE(last->body.find("mira is the last enabled admin"), std::string::npos);
  EXPECT_EQ(Post(admin, "/console/operators/vic/role", {{"role", "reviewer"}})->status, 303);
  // Three answers kept apart: a change that works redirects, a role that does not exist is 400,
  // and an operator that does not exist is 404.
  EXPECT_EQ(Post(admin, "/console/operators/vic/role", {{"role", "owner"}})->status, 400);
  EXPECT_EQ(Post(admin, "/console/operators/nobody/remove", {})->status, 404);
  const std::string audit = Get(admin, "/console/audit")->body;
  EXPECT_NE(audit.find("<td>operator role changed</td><td class=\"pre\">vic: reviewer</td>"), std::string::npos);
  // With a second admin, the first may step down: the new role counts at the next request.
  EXPECT_EQ(Post(admin, "/console/operators/vic/role", {{"role", "admin"}})->status, 303);
  // The redirect goes to the payouts and not back to the operators, because mira as a viewer may
  // no longer open that page. Her session itself stays valid, with 403 where an ended one would
  // give a redirect.
  auto stepped_down = Post(admin, "/console/operators/mira/role", {{"role", "viewer"}});
  EXPECT_EQ(stepped_down->status, 303);
  EXPECT_EQ(stepped_down->get_header_value("Location"), "/console/payouts");
  EXPECT_EQ(Get(admin, "/console/operators")->status, 403);
}

// The command works on the running server's database: the session it ends
// is refused at the next request, with no restart.
TEST_F(ConsoleTest, TheDisableCommandEndsAnOpenSessionAtTheNextRequest) {
  AddOperator("rhea", console::Role::kReviewer);
  // The session is opened and used once before the command runs, so the refusal afterwards is due
  // to the command and not to a failed sign-in.
  const Signed rhea = SignIn("rhea");
  ASSERT_EQ(Get(rhea, "/console/payouts")->status, 200);
  std::ostringstream out, err;
  // Called with the data folder and not through HTTP, so the server gets no message; it has to
  // notice the change in the database.
  ASSERT_EQ(console::RunOperatorAction(Data(), console::OperatorAction::kDisable, "rhea", out, err), 0) << err.str();
  auto answer = Get(rhea, "/console/payouts");
  EXPECT_EQ(answer->status, 303);
  EXPECT_EQ(answer->get_header_value("Location"), "/console/sign-in");
  EXPECT_EQ(Post(rhea, "/console/sign-out", {})->status, 303);  // to the sign-in page, as for no session
}

TEST_F(ConsoleTest, RequestsAreListedNewestFirstInPagesFilteredAndExported) {
  // These get the ids 1 to 60, and the one below gets 61, so the expected lists can be written as
  // plain numbers.
  for (int i = 1; i <= 60; ++i) PostPayout("player" + std::to_string(i) + "@example.org");
  // Built to be awkward in a CSV: an e-mail that a spreadsheet would take for a formula and that
  // holds quotes, and payment details with a line break and a comma.
  const int64_t formula = PostPayout("=HYPERLINK(\"http://evil\")@example.org", "", "line one\nline, two");
  const Signed as = SignIn();
  // Reads the ids from the links in the order of the page, so comparing the vectors checks the
  // sorting as well as the choice of requests.
  auto ids = [](const std::string& page) {
    std::vector<int64_t> found;
    const std::regex link("class=\"request-link\" href=\"/console/payouts/(\\d+)\"");
    for (auto it = std::sregex_iterator(page.begin(), page.end(), link); it != std::sregex_iterator(); ++it) {
      found.push_back(std::stoll((*it)[1]));
    }
    return found;
  };
  const std::string first = Get(as, "/console/payouts")->body;
  std::vector<int64_t> page = ids(first);
  // A page holds 50: from 61 down to 12, since 61 - 50 + 1 = 12. The link to older ones therefore
  // says before=12, and the second page has the remaining 11.
  ASSERT_EQ(page.size(), 50u);
  EXPECT_EQ(page.front(), formula);
  EXPECT_EQ(page.back(), 12);
  EXPECT_NE(first.find("61 matching"), std::string::npos);
  EXPECT_NE(first.find("before=12"), std::string::npos);
  EXPECT_EQ(first.find("after="), std::string::npos);  // nothing newer
  const std::string second = Get(as, "/console/payouts?before=12")->body;
  EXPECT_EQ(ids(second), (std::vector<int64_t>{11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_NE(second.find("after=11"), std::string::npos);
  // Newer than 11 are 12 to 61, exactly one full page again.
  EXPECT_EQ(ids(Get(as, "/console/payouts?after=11")->body).size(), 50u);

  // Reviewed: the status filter finds it; the text filter looks in the
  // e-mail and the payment details, in any case.
  EXPECT_EQ(Post(as, "/console/payouts/7/review", {{"status", "rejected"}, {"note", "<b>double</b>"}})->status, 303);
  EXPECT_EQ(ids(Get(as, "/console/payouts?status=rejected")->body), (std::vector<int64_t>{7}));
  // Matches part of the text without regard to case: player50 to player59, and player5 itself.
  EXPECT_EQ(ids(Get(as, "/console/payouts?q=PLAYER5")->body),
            (std::vector<int64_t>{59, 58, 57, 56, 55, 54, 53, 52, 51, 50, 5}));
  // The address decodes to "line, two", which stands in the payment details of the last request
  // and in no e-mail.
  EXPECT_EQ(ids(Get(as, "/console/payouts?q=line%2C%20two")->body), (std::vector<int64_t>{formula}));
  EXPECT_EQ(ids(Get(as, "/console/payouts?q=%25")->body), (std::vector<int64_t>{}));  // no wildcard
  const std::string detail = Get(as, "/console/payouts/7")->body;
  EXPECT_NE(detail.find("&lt;b&gt;double&lt;/b&gt;"), std::string::npos);
  EXPECT_EQ(detail.find("<b>double"), std::string::npos);

  const auto csv = Get(as, "/console/payouts.csv?q=HYPERLINK");
  EXPECT_EQ(csv->get_header_value("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_NE(csv->get_header_value("Content-Disposition").find("attachment"), std::string::npos);
  const std::string& text = csv->body;
  EXPECT_TRUE(text.starts_with("Id,Received (UTC),E-mail,")) << text;
  // The apostrophe in front keeps a spreadsheet from running the cell as a formula. Quotes inside
  // are doubled, and the cells with quotes, commas or line breaks are quoted as a whole. The three
  // "does not decode" cells come from the empty report.
  EXPECT_NE(
      text.find(",\"'=HYPERLINK(\"\"http://evil\"\")@example.org\",does not decode,does not decode,does not decode,"
                "Bank transfer,\"line one\nline, two\","),
      std::string::npos)
      << text;
  // Rows end in CR LF, while the line break inside the payment details is a bare LF, so counting
  // CR counts rows and not lines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), 2);  // the head and one request
  const auto all = Get(as, "/console/payouts.csv");
  // 61 requests and the head: the export is not cut into pages as the list is.
  EXPECT_EQ(std::count(all->body.begin(), all->body.end(), '\r'), 62);

  const std::string audit = Get(as, "/console/audit")->body;
  EXPECT_NE(audit.find("payout request reviewed"), std::string::npos);
  EXPECT_NE(audit.find("request 7: rejected; note: &lt;b&gt;double&lt;/b&gt;"), std::string::npos);
}

TEST_F(ConsoleTest, ReportsAreShownDecodedOrAsReceivedAndAlwaysAsText) {
  // Encrypted with the default password so that the server can decode it. The e-mail and the
  // player's name both hold markup, which must come out as text on the list and on the detail
  // page.
  const int64_t good =
      PostPayout("<img src=x onerror=alert(1)>",
                 payout::EncryptReport("10 gems $2.50 a/b\nName <script>x()</script>\n", DefaultReportPassword()));
  // Not an encrypted report, so the page says that it cannot be decoded and shows the text as it
  // came, escaped.
  const int64_t bad = PostPayout("b@example.org", "<script>raw()</script>");
  const Signed as = SignIn();
  const std::string list = Get(as, "/console/payouts")->body;
  EXPECT_EQ(list.find("<img"), std::string::npos);
  EXPECT_NE(list.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
  const std::string decoded = Get(as, "/console/payouts/" + std::to_string(good))->body;
  EXPECT_NE(decoded.find("<dt>Player name</dt><dd>Name &lt;script&gt;x()&lt;/script&gt;</dd>"), std::string::npos)
      << decoded;
  EXPECT_EQ(decoded.find("<script>x()"), std::string::npos);
  const std::string raw = Get(as, "/console/payouts/" + std::to_string(bad))->body;
  EXPECT_NE(raw.find("id=\"not-decodable\""), std::string::npos);
  EXPECT_NE(raw.find("<pre id=\"raw-report\">&lt;script&gt;raw()&lt;/script&gt;</pre>"), std::string::npos) << raw;
  EXPECT_EQ(Get(as, "/console/payouts/999")->status, 404);
  EXPECT_EQ(Post(as, "/console/payouts/999/review", {{"status", "paid"}})->status, 404);
  // Request 1 exists, being the first one posted here, so the 400 is for the unknown status; an
  // unknown request gives 404.
  EXPECT_EQ(Post(as, "/console/payouts/1/review", {{"status", "lost"}})->status, 400);
}

// What paying takes: a reference and the confirmation; a rejection its
// reason. The list's bulk review takes each ticked request's own reference,
// and changes all of them or, when one is refused, none.
TEST_F(ConsoleTest, PayingNeedsAReferenceAndAConfirmationAndRejectingAReason) {
  const int64_t id =
      PostPayout("mira@example.org", payout::EncryptReport("10 gems $0.099999994 EUR/EUR\n", DefaultReportPassword()));
  const Signed as = SignIn();
  const std::string review = "/console/payouts/" + std::to_string(id) + "/review";
  const std::string page = "/console/payouts/" + std::to_string(id);
  // The long fraction in the report is shown as money: 0.099999994 is rounded to two places, 0.10.
  EXPECT_NE(Get(as, page)->body.find("<span id=\"amount\">$0.10</span>"), std::string::npos);
  // In turn: no reference, a reference of blanks, no confirmation, and a rejection whose reason is
  // a blank. Blanks count as empty.
  for (const httplib::Params& refused :
       std::vector<httplib::Params>{{{"status", "paid"}, {"confirm", "1"}},
                                    {{"status", "paid"}, {"confirm", "1"}, {"reference", "  "}},
                                    {{"status", "paid"}, {"reference", "TX-1"}},
                                    {{"status", "rejected"}, {"note", " "}}}) {
    EXPECT_EQ(Post(as, review, refused)->status, 400) << refused.begin()->second;
  }
  EXPECT_NE(Get(as, page)->body.find("badge new"), std::string::npos);
  // The leading "=" is accepted and shown unchanged on the page; it is guarded in the CSV alone.
  EXPECT_EQ(Post(as, review, {{"status", "paid"}, {"reference", "=TX-1"}, {"confirm", "1"}})->status, 303);
  const std::string paid = Get(as, page)->body;
  EXPECT_NE(paid.find("<span id=\"reference\">=TX-1</span>"), std::string::npos);

  const int64_t second = PostPayout("ysolde@example.org");
  const int64_t third = PostPayout("oro@example.org");
  const std::string a = std::to_string(second), b = std::to_string(third);
  // "id" stands twice, once for each ticked request, and each reference has the id in its field
  // name, so references cannot be mixed up between requests.
  httplib::Params bulk{{"id", a}, {"id", b}, {"status", "paid"}, {"confirm", "1"}, {"reference_" + a, "TX-2"}};
  EXPECT_EQ(Post(as, "/console/payouts/bulk", bulk)->status, 400);  // the third has no reference
  // This request had all it needs. That it is still new shows that the whole batch is turned down
  // when one of its requests is refused.
  EXPECT_NE(Get(as, "/console/payouts/" + a)->body.find("badge new"), std::string::npos);
  bulk.emplace("reference_" + b, "@TX-3");
  EXPECT_EQ(Post(as, "/console/payouts/bulk", bulk)->status, 303);
  EXPECT_EQ(Post(as, "/console/payouts/bulk", {{"status", "rejected"}, {"note", "dup"}})->status, 400);  // none ticked

  // References are the operator's text: the CSV guards them as it does the players'.
  const std::string csv = Get(as, "/console/payouts.csv?status=paid")->body;
  // The two references that begin with "=" or "@" get an apostrophe; the plain TX-2 stays as
  // typed.
  for (const char* cell : {",'=TX-1,", ",'@TX-3,", ",TX-2,"})
    EXPECT_NE(csv.find(cell), std::string::npos) << cell << " in\n" << csv;
  EXPECT_NE(csv.find(",10,0.10,"), std::string::npos) << csv;
  EXPECT_NE(Get(as, "/console/audit")->body.find("request " + b + ": paid; reference: @TX-3"), std::string::npos);
}

TEST_F(ConsoleTest, ASavedConfigurationIsServedAtOnceAndKeptAsAVersion) {
  const Signed as = SignIn();
  const std::string file_etag = Etag();
  const std::string page = Get(as, "/console/config")->body;
  EXPECT_NE(page.find("value=\"WELCOME\""), std::string::npos);  // the file's, to edit
  // Renames the first code and ticks the second for removal, so one code must be left in what is
  // served.
  auto saved = Post(as, "/console/config", ConfigForm({{"promo_name_0", "WINTER"}, {"promo_remove_1", "1"}}));
  ASSERT_EQ(saved->status, 303) << saved->body;
  EXPECT_NE(Etag(), file_etag);
  json served = Served(*client);
  EXPECT_EQ(served["PromoCodeConfig"],
            json::parse(R"([{"Name": "WINTER", "Reward": 500, "Type": "coin", "Ads": ""}])"));
  EXPECT_EQ(served["LatestAppVersionCode"], 8);
  // The form has one country row, so the row for the other countries follows it at index 1.
  EXPECT_EQ(served["CountryPriceConfig"][1]["Country"], "Other countries");

  // Version 1 is the file, version 2 the console's; restoring 1 serves the file's again, as version 3.
  EXPECT_EQ(Post(as, "/console/config/versions/1/restore", {})->status, 303);
  // The tag equals that of the file from the start, so the restored content is the same and not
  // merely similar.
  EXPECT_EQ(Etag(), file_etag);
  const std::string versions = Get(as, "/console/config")->body;
  // Restoring adds a version at the end and leaves the earlier ones in place, so the history stays
  // whole.
  EXPECT_NE(versions.find("data-version=\"3\""), std::string::npos);
  EXPECT_NE(versions.find("mira, restored"), std::string::npos);
  EXPECT_NE(versions.find("the configuration file"), std::string::npos);
  EXPECT_EQ(Post(as, "/console/config/versions/99/restore", {})->status, 400);
}

// One faulty change to a form that is otherwise accepted. Each case must cause exactly one fault,
// because the test expects the count 1 in the message.
struct RefusedConfig {
  // Also the end of the test's name, so it has to be unique and made of letters and digits.
  const char* name;
  std::vector<std::pair<std::string, std::string>> change;
  const char* field;  // the input the fault is shown beside
  // Plain text, as an operator would read it; the test escapes it before looking. It may be just
  // the start of the message, since nothing is matched after it.
  const char* says;
};

// GoogleTest finds this through the type's namespace and prints the name in its output; without it
// the struct would be shown as raw bytes.
void PrintTo(const RefusedConfig& c, std::ostream* os) { *os << c.name; }

class RefusedConfigForms : public ConsoleTest, public ::testing::WithParamInterface<RefusedConfig> {};

TEST_P(RefusedConfigForms, AreShownAgainWithTheFaultBesideItsFieldAndServeNothingNew) {
  const Signed as = SignIn();
  const std::string etag = Etag();
  auto answer = Post(as, "/console/config", ConfigForm(GetParam().change));
  EXPECT_EQ(answer->status, 400);
  // The message has to follow directly after the opening tag of the error with that field's id, so
  // the right words beside another field would not pass.
  const std::string beside = "id=\"error-" + std::string(GetParam().field) + "\">" + console::Html(GetParam().says);
  EXPECT_NE(answer->body.find(beside), std::string::npos) << answer->body;
  EXPECT_NE(answer->body.find("Not saved: 1 to put right"), std::string::npos);
  EXPECT_EQ(Etag(), etag);
  // What was typed comes back, escaped.
  for (const auto& [name, value] : GetParam().change) {
    if (name.find("remove") == std::string::npos) {
      EXPECT_NE(answer->body.find("value=\"" + console::Html(value) + "\""), std::string::npos) << name;
    }
  }
}

// "welcome" clashes with WELCOME, so codes are compared without regard to case. 2147483648 is one
// more than a signed 32-bit number holds. MinOverMax sets 30 against the form's Max of 20.
// CountryTwice fills in a whole second row and raises price_rows, so that the repeated country is
// its only fault. The last argument builds each test's name from the case.
INSTANTIATE_TEST_SUITE_P(
    Console, RefusedConfigForms,
    ::testing::Values(
        RefusedConfig{"RewardNotANumber", {{"promo_reward_0", "5e2"}}, "promo_reward_0", "A whole number from 0"},
        RefusedConfig{"NegativeMin", {{"price_min_0", "-1"}}, "price_min_0", "A whole number from 0"},
        RefusedConfig{"RateWithAComma", {{"other_usd", "0,01"}}, "other_usd", "A number of at least 0, with a dot"},
        RefusedConfig{"VersionTooLarge", {{"newest_version", "2147483648"}}, "newest_version", "A whole number"},
        RefusedConfig{"CodeTwice", {{"promo_name_1", "welcome"}}, "promo_name_1", "welcome is listed twice"},
        RefusedConfig{"CountryTwice",
                      {{"price_rows", "2"},
                       {"price_country_1", "Germany"},
                       {"price_min_1", "1"},
                       {"price_max_1", "2"},
                       {"price_usd_1", "1"},
                       {"price_watch_1", "1"}},
                      "price_country_1",
                      "Germany is listed twice."},
        RefusedConfig{"UnknownCountry",
                      {{"price_country_0", "Russia\"><b>"}},
                      "price_country_0",
                      "Russia\"><b> is not a country"},
        RefusedConfig{"OtherCountriesAboveTheLastRow",
                      {{"price_country_0", "Other countries"}},
                      "price_country_0",
                      "Other countries is the last row"},
        RefusedConfig{"MinOverMax", {{"price_min_0", "30"}}, "price_min_0", "Min is above Max."},
        RefusedConfig{"LastRowEmpty", {{"other_watch", ""}}, "other_watch", "A whole number"},
        RefusedConfig{"CodeWithoutName",
                      {{"promo_name_0", ""}, {"promo_reward_0", "5"}},
                      "promo_name_0",
                      "A code needs a name."}),
    [](const auto& info) { return std::string(info.param.name); });

// One save with faults in every part: each is listed at once, beside its
// field, by the names the page shows (never the file's keys).
TEST_F(ConsoleTest, EveryFaultOfASaveIsShownAtOnceInThePagesWords) {
  const Signed as = SignIn();
  // Lowering Max to 5 under the form's Min of 10 is one of the six faults, and it is reported at
  // price_min_0, not at the field that was changed.
  const std::string body = Post(as, "/console/config",
                                ConfigForm({{"promo_reward_0", "x"},
                                            {"promo_type_1", ""},
                                            {"price_country_0", "Atlantis"},
                                            {"price_max_0", "5"},
                                            {"other_usd", ""},
                                            {"newest_version", "1.0.1"}}))
                               ->body;
  EXPECT_NE(body.find("Not saved: 6 to put right"), std::string::npos) << body;
  for (const char* field :
       {"promo_reward_0", "promo_type_1", "price_country_0", "price_min_0", "other_usd", "newest_version"}) {
    EXPECT_NE(body.find("id=\"error-" + std::string(field) + "\""), std::string::npos) << field;
  }
  // The message counts rows from 1, while the field names count from 0: price_min_0 is in row 1.
  EXPECT_NE(body.find("<li>pricing row 1, Min: Min is above Max.</li>"), std::string::npos) << body;
  EXPECT_NE(body.find("<li>Other countries, To USD: "), std::string::npos) << body;
  EXPECT_NE(body.find("<li>Newest version number: The digits without the dots: 1.0.1 is 101.</li>"), std::string::npos);
  // The bracket is on the list to catch a path into the JSON, such as a key with an index.
  for (const char* key : {"PromoCodeConfig", "CountryPriceConfig", "LatestAppVersionCode", "["}) {
    // Looks in the message alone, because these words could stand elsewhere on the page.
    EXPECT_EQ(Between(body, "id=\"config-message\">", "</div>").find(key), std::string::npos) << key;
  }
}

// This build is 1.0.0 (100): a newest version above it turns the update
// panel on for every game of this build, so it is served only once the
// operator confirmed that very number.
TEST_F(ConsoleTest, ANewestVersionAboveThisBuildIsServedOnlyOnceConfirmed) {
  const Signed as = SignIn();
  EXPECT_NE(Get(as, "/console/config")->body.find("means version 7;"), std::string::npos);
  const std::string etag = Etag();
  // 101 is above the build's 100, so the answer is a question, 409, and not a fault in the form,
  // which would be 400.
  auto asked = Post(as, "/console/config", ConfigForm({{"newest_version", "101"}}));
  EXPECT_EQ(asked->status, 409);
  EXPECT_NE(asked->body.find("Every running game older than 1.0.1 will show the update panel"), std::string::npos)
      << asked->body;
  EXPECT_NE(asked->body.find("means version 1.0.1; this server&#39;s game is 1.0.0"), std::string::npos);
  // The question carries the number it was asked about. Sent back with the form, it has to equal
  // the newest version being saved.
  EXPECT_NE(asked->body.find("name=\"confirm_version\" value=\"101\""), std::string::npos);
  // A yes to another number is no yes to this one.
  EXPECT_EQ(Post(as, "/console/config", ConfigForm({{"newest_version", "102"}, {"confirm_version", "101"}}))->status,
            409);
  EXPECT_EQ(Etag(), etag);
  EXPECT_EQ(Served(*client)["LatestAppVersionCode"], 7);
  EXPECT_EQ(Get(as, "/console/config")->body.find("data-version=\"2\""), std::string::npos);  // nothing kept

  // Up to this build's number no question is asked.
  ASSERT_EQ(Post(as, "/console/config", ConfigForm({{"newest_version", "100"}}))->status, 303);
  ASSERT_EQ(Post(as, "/console/config", ConfigForm({{"newest_version", "101"}, {"confirm_version", "101"}}))->status,
            303);
  EXPECT_EQ(Served(*client)["LatestAppVersionCode"], 101);
  // Served already, the same number asks nothing again.
  EXPECT_EQ(Post(as, "/console/config", ConfigForm({{"newest_version", "101"}, {"promo_name_0", "WINTER"}}))->status,
            303);
}

TEST_F(ConsoleTest, TheNewestVersionWinsOverAnUnchangedFileAndAChangedFileIsANewVersion) {
  const Signed as = SignIn();
  // Becomes version 2, after the file's own version 1.
  ASSERT_EQ(Post(as, "/console/config", ConfigForm({{"newest_version", "42"}}))->status, 303);
  // The file still says 7. It is not new, so it must not push aside the version saved in the
  // console.
  Restart(GoodConfig());  // the same file: the console's version stays served
  EXPECT_EQ(Served(*client)["LatestAppVersionCode"], 42);
  WriteConfig(GoodConfig(9));  // a changed file while running: served, and kept
  // The running server picks up the changed file in its own time, so the test asks repeatedly
  // instead of once.
  ASSERT_TRUE(Eventually([&] { return Served(*client)["LatestAppVersionCode"] == 9; }));
  Restart(GoodConfig(9));
  EXPECT_EQ(Served(*client)["LatestAppVersionCode"], 9);
  const Signed again = SignIn();
  const std::string page = Get(again, "/console/config")->body;
  // Version 1 is the first file, 2 the console's save and 3 the changed file. The restart with
  // that same file must not add a fourth.
  EXPECT_NE(page.find("data-version=\"3\""), std::string::npos);
  EXPECT_EQ(page.find("data-version=\"4\""), std::string::npos);  // not taken twice
  EXPECT_NE(page.find("value=\"9\""), std::string::npos);
}

TEST_F(ConsoleTest, PlayersShowTheirSignInsCountryAndRequests) {
  auto created = client->Post("/accounts/backend/create", "", "application/json");
  const json account = json::parse(created->body);
  // A player appears with country and kind of sign-in, so the new account is signed in once with
  // the id and secret it was just given.
  ASSERT_EQ(client
                ->Post("/accounts/backend/sign-in", json{{"id", account["id"]}, {"secret", account["secret"]}}.dump(),
                       "application/json")
                ->status,
            200);
  // Two different e-mails from one address: the count on the players' page goes by the address, so
  // both belong to the account's row.
  PostPayout("a@example.org");
  PostPayout("b@example.org");
  const Signed as = SignIn();
  const std::string page = Get(as, "/console/players")->body;
  // The row is found by the first nine characters of the id, and the text is cut at the row's end
  // so that other cells of the page cannot match.
  const std::string row = Between(page, account["id"].get<std::string>().substr(0, 9), "</tr>");
  // The country is the one the server was started with in SetUp.
  EXPECT_NE(row.find("<td>Germany</td>"), std::string::npos) << row;
  EXPECT_NE(row.find("<td>Game backend</td>"), std::string::npos) << row;  // the kind in words
  EXPECT_NE(page.find("<th>Requests from the same address</th>"), std::string::npos);
  EXPECT_NE(row.find(">2</a>"), std::string::npos) << row;
  EXPECT_NE(page.find("1 anonymous accounts"), std::string::npos);
}

}  // namespace
}  // namespace clicker::ops::testing
