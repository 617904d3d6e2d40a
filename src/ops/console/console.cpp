/*
 * Serves the operator console over HTTP: it signs operators in, keeps their sessions and draws the
 * frame around each page. Console builds one Impl, and Register hands it as Routes to the page
 * modules, whose Get and Post calls end in Guard. Guard finds the session by its cookie, checks
 * the role, for a post also the form and its token, and then runs the handler. Handlers answer
 * through SendPage or Redirect and log through Audit. Sign-in stands outside Guard, with its own
 * form token and a brake per caller. Console must outlive the router's use of its routes, since
 * they refer to Impl.
 */
#include "ops/console/console.h"

#include <chrono>

#include "base/log.h"
#include "base/percent.h"
#include "ops/console/assets.h"
#include "ops/console/auth.h"
#include "ops/console/html_kit.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/payout_review.h"
#include "ops/console/store.h"
#include "ops/crypto.h"
#include "ops/handler_kit.h"
#include "ops/http/router.h"
#include "ops/payouts.h"
#include "ops/rate_limit.h"
#include "ops/remote_config.h"
#include "ops/server.h"
#include "ops/storage/console_postgres.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

constexpr int64_t kIdleMs = 30 * 60 * 1000;           // a session unused this long ends
constexpr int64_t kAbsoluteMs = 12 * 60 * 60 * 1000;  // and any session after this long
// In base64 this comes to 43 characters, or 44 with padding, well under the 128 that SessionOf
// accepts.
constexpr std::size_t kTokenBytes = 32;               // 256 random bits
// The largest console form: the configuration with its rows.
constexpr std::size_t kMaxFormBody = 1 << 20;

// A view into the digest, not a copy. Passing a temporary Sha256 result is fine within one call
// expression, but the view must not be kept beyond it.
std::string_view AsBytes(const Digest& digest) { return {reinterpret_cast<const char*>(digest.data()), digest.size()}; }

// Walks a header such as "a=1; b=2" pair by pair and returns the first value whose name matches
// exactly. A missing cookie and an empty one both give an empty string.
std::string Cookie(const http::Request& req, const std::string& name) {
  std::string_view rest = req.Header("Cookie");
  while (!rest.empty()) {
    const std::size_t end = rest.find(';');
    std::string_view pair = rest.substr(0, end);
    // The npos case needs its own branch: npos + 1 wraps to 0, so rest would stay the same and the
    // loop would never end.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
    // Splits at the first '=', so a value may itself contain '=', as padded base64 does.
    const std::size_t eq = pair.find('=');
    if (eq != std::string_view::npos && pair.substr(0, eq) == name) return std::string(pair.substr(eq + 1));
  }
  return {};
}

// Behind a TLS proxy the cookie must not travel over plain HTTP either.
// Only a trusted proxy's X-Forwarded-Proto counts (http/caller.h).
void SetCookie(http::Response& res, const http::Request& req, const std::string& name, const std::string& value,
               int64_t max_age_s) {
  // Callers drop a cookie by passing an empty value with a max age of 0.
  res.AddHeader("Set-Cookie", texts::ConsoleCookie(name, value, max_age_s) +
                                  (req.over_tls ? texts::ConsoleCookieSecure() : std::string()));
}

// The first of duplicate fields wins. The pointer leads into the form and lasts no longer than it;
// nullptr means absent, which differs from present but empty.
const std::string* Field(const FormFields& form, std::string_view name) {
  for (const auto& [key, value] : form) {
    if (key == name) return &value;
  }
  return nullptr;
}

std::string FieldOr(const FormFields& form, std::string_view name) {
  const std::string* value = Field(form, name);
  return value ? *value : std::string();
}

// The form's token, or a script's X-CSRF-Token header.
std::string OfferedCsrf(const http::Request& req, const FormFields& form) {
  // A csrf field that is present but empty still counts as the offer, so the header is not
  // consulted and the callers refuse the request.
  const std::string* field = Field(form, "csrf");
  return field ? *field : req.Header("X-CSRF-Token");
}

// What every console answer carries: nothing cached, framed or sniffed,
// and scripts and styles only from the console itself.
void Harden(http::Response& res) {
  res.AddHeader("Cache-Control", "no-store");
  res.AddHeader("X-Content-Type-Options", "nosniff");
  res.AddHeader("X-Frame-Options", "DENY");
  res.AddHeader("Referrer-Policy", "no-referrer");
  res.AddHeader("Content-Security-Policy", texts::ConsoleSecurityPolicy());
}

const char* NavClass(Section shown, Section link) { return shown == link ? " class=\"on\"" : ""; }

// The name a failed sign-in tried, as the audit list keeps it: at most 64
// bytes of UTF-8.
std::string TriedName(std::string name) {
  // The cut may split a character, so bytes are then dropped from the end until the rest is valid.
  // With 63 ASCII letters and a two-byte letter, the cut at 64 leaves half of that letter, and one
  // more byte goes, leaving 63.
  if (name.size() > 64) name.resize(64);
  while (!name.empty() && !IsUtf8Text(name)) name.pop_back();
  return name;
}

// Escapes the title itself but writes top_right and body as they are, so callers must have escaped
// any outside text in them. No section means the sign-in page, without navigation or a heading
// here.
std::string Shell(std::string_view title, std::string_view top_right, std::optional<Section> section, bool admin,
                  std::string_view body) {
  std::string html;
  html.reserve(body.size() + 2048);
  html +=
      "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>";
  html += Html(title);
  html += texts::ConsoleTitleSuffix();
  html += "</title><link rel=\"stylesheet\" href=\"";
  html += paths::kStyle;
  html += "\"><script src=\"";
  html += paths::kScript;
  html += "\" defer></script></head><body><header class=\"top\"><a class=\"brand\" href=\"";
  html += paths::kPayouts;
  html += "\">";
  html += Html(texts::ConsoleBrand());
  html += "<small>";
  html += Html(texts::ConsoleBrandSub());
  html += "</small></a>";
  if (section) {
    struct Item {
      Section section;
      const std::string& path;
      const std::string& label;
    };
    const Item items[] = {{Section::kPayouts, paths::kPayouts, texts::ConsoleNavPayouts()},
                          {Section::kConfig, paths::kConfig, texts::ConsoleNavConfig()},
                          {Section::kPlayers, paths::kPlayers, texts::ConsoleNavPlayers()},
                          {Section::kAnalytics, paths::kAnalytics, texts::ConsoleNavAnalytics()},
                          {Section::kAudit, paths::kAudit, texts::ConsoleNavAudit()},
                          {Section::kOperators, paths::kOperators, texts::ConsoleNavOperators()}};
    html += "<nav>";
    for (const Item& item : items) {
      // This merely hides the link. Access is decided in Guard by the role the route was
      // registered with.
      if (item.section == Section::kOperators && !admin) continue;
      html += "<a href=\"" + item.path + "\"" + NavClass(*section, item.section) + ">" + Html(item.label) + "</a>";
    }
    html += "</nav>";
  }
  html += top_right;
  html += "</header><main>";
  // The sign-in page has its heading in its card.
  if (section) html += "<h1>" + Html(title) + "</h1>";
  html += body;
  html += "</main></body></html>";
  return html;
}

// The csrf value must equal the sign-in cookie set with the same answer. The name is filled in
// again after a failure, the password never. The maxlength binds only the browser, so SignIn
// checks the name again.
std::string SignInForm(std::string_view csrf, std::string_view name, std::string_view message) {
  std::string body = "<form method=\"post\" action=\"" + paths::kSignIn +
                     "\" id=\"sign-in\" class=\"card narrow\"><h1>" + Html(texts::ConsoleSignInTitle()) + "</h1>";
  if (!message.empty()) body += ErrorCard(message);
  body += "<input type=\"hidden\" name=\"csrf\" value=\"" + Html(csrf) + "\">";
  body += "<label>" + Html(texts::ConsoleLabelName()) +
          "<input name=\"name\" autocomplete=\"username\" required maxlength=\"64\" value=\"" + Html(name) +
          "\" autofocus></label>";
  body += "<label>" + Html(texts::ConsoleLabelPassword()) +
          "<input name=\"password\" type=\"password\" autocomplete=\"current-password\" required></label>";
  body += "<button type=\"submit\">" + Html(texts::ConsoleSignIn()) + "</button></form>";
  return body;
}

}  // namespace

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Leaves out parameters with empty values, so unused filters don't clutter the link: path "/x"
// with a="", b="1", c="2" gives "/x?b=1&c=2". Only values are encoded, so names must be plain, and
// the path must not have a query yet.
std::string Link(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string link = path;
  char joint = '?';
  for (const auto& [name, value] : query) {
    if (value.empty()) continue;
    link += joint + name + "=" + PercentEncode(value);
    joint = '&';
  }
  return link;
}

// A post reads its form alone: a parameter in the query string of a posted URL is ignored here.
std::string PageRequest::Param(const std::string& name) const {
  return http.method == "POST" ? FieldOr(form, name) : http.QueryParam(name);
}

// A group past the end gives an empty string. The index must not be negative, as only the upper
// bound is checked.
std::string PageRequest::Match(int n) const {
  return n < static_cast<int>(http.matches.size()) ? http.matches[n] : std::string();
}

// The body goes in unescaped, so handlers must run outside text through Html first. Signing out is
// a posted form with the session's token because its route is registered with Post.
void SendPage(PageRequest& request, std::string_view title, Section section, std::string_view body, int status) {
  const std::string top_right = "<form method=\"post\" action=\"" + paths::kSignOut +
                                "\" id=\"sign-out\" class=\"who\">" + CsrfInput(request) + "<span>" +
                                Html(request.session.operator_name) + "</span><button type=\"submit\">" +
                                Html(texts::ConsoleSignOut()) + "</button></form>";
  request.res.status = status;
  request.res.SetContent(Shell(title, top_right, section, request.session.May(Role::kAdmin), body),
                         "text/html; charset=utf-8");
}

// Forms posted to a route added with Post need this field, or Guard refuses them with 403, unless
// a script sends the header instead.
std::string CsrfInput(const PageRequest& request) {
  return "<input type=\"hidden\" name=\"csrf\" value=\"" + Html(request.session.csrf) + "\">";
}

void Redirect(PageRequest& request, std::string_view to) {
  // With 303 the browser fetches the target with GET, so reloading the page after a post does not
  // send the form again.
  request.res.status = 303;
  request.res.AddHeader("Location", std::string(to));
}

void Audit(PageRequest& request, std::string_view action, std::string_view detail) {
  request.store.Audit(request.session.operator_name, action, detail, NowMs());
}

// Member order matters, since members are built in the order declared: store, own_review and
// review read services, and review may refer to *own_review.
struct Console::Impl : Routes {
  ConsoleServices services;
  ConsoleStore store;
  std::unique_ptr<PayoutReview> own_review;  // when the server gave none: on ops.db
  PayoutReview& review;
  // Set by Register before any route is added; Add dereferences it unchecked.
  http::Router* router = nullptr;

  explicit Impl(ConsoleServices given)
      : services(std::move(given)),
        store(services.database_url.empty() ? SqliteConsoleRows(services.database)
                                            : PostgresConsoleRows(services.database_url)),
        own_review(services.payout_review ? nullptr : std::make_unique<PayoutReview>(services.database)),
        review(services.payout_review ? *services.payout_review : *own_review) {}

  // Sessions are looked up by the SHA-256 of the cookie's token, the same form in which SignIn
  // stores them. Overlong cookies are turned away before any hashing or database work.
  std::optional<Session> SessionOf(const http::Request& req) {
    const std::string token = Cookie(req, texts::ConsoleCookieSession());
    if (token.empty() || token.size() > 128) return std::nullopt;
    return store.FindSession(AsBytes(Sha256(token)), NowMs(), kIdleMs, kAbsoluteMs);
  }

  // The order of the checks is the rule here: the handler runs only after all of them pass.
  // Without a session even a post is redirected to sign-in, and its form is dropped unread.
  void Guard(const http::Request& req, http::Response& res, Role least, const PageHandler& handler, bool post) {
    Harden(res);
    std::optional<Session> session = SessionOf(req);
    if (!session) {
      res.status = 303;
      res.AddHeader("Location", paths::kSignIn);
      return;
    }
    FormFields form;
    // Built before the remaining checks because SendRefused draws its answer through it.
    PageRequest page{req, res, *session, store, form};
    // Before the form is read: a role that may not post here changes nothing.
    if (!session->May(least)) {
      SendRefused(page, texts::ConsoleForbidden(RoleName(session->role)), 403);
      return;
    }
    if (post) {
      if (const BodyRead read = ReadForm(req, form); !read.ok()) {
        SendRefused(page, read.status == 415 ? texts::ConsoleFormWrongType() : texts::ConsoleFormBroken(), read.status);
        return;
      }
      const std::string offered = OfferedCsrf(req, form);
      // The test for an empty offer means a request without a token is refused whatever the
      // session holds.
      if (offered.empty() || !SameBytes(offered, session->csrf)) {
        SendRefused(page, texts::ConsoleCsrfRefused(), 403);
        return;
      }
    }
    handler(page);
  }

  void Add(const std::string& method, const std::string& pattern, Role least, PageHandler handler, bool post) {
    // Sessions and pages are database work: the worker pool's.
    http::Route route = http::Route::Worker(
        [this, least, handler = std::move(handler), post](const http::Request& req, http::Response& res) {
          Guard(req, res, least, handler, post);
        },
        post ? kMaxFormBody : 0);
    // A parenthesis marks the path as a pattern with capture groups, which handlers read through
    // Match; anything else is added as a fixed path.
    if (pattern.find('(') == std::string::npos) {
      router->Add(method, pattern, std::move(route));
    } else {
      router->AddPattern(method, pattern, std::move(route));
    }
  }
  void Get(const std::string& pattern, Role least, PageHandler handler) override {
    Add("GET", pattern, least, std::move(handler), false);
  }
  // Unlike Get, this has Guard read the form and check its token, so a handler that changes
  // anything belongs here.
  void Post(const std::string& pattern, Role least, PageHandler handler) override {
    Add("POST", pattern, least, std::move(handler), true);
  }

  // Each drawing makes a new token and replaces the cookie, so a sign-in form opened earlier in
  // another tab is refused with 403 when sent. The same happens once the cookie's hour is over.
  void SignInPage(const http::Request& req, http::Response& res, std::string_view name, std::string_view message,
                  int status) {
    Harden(res);
    // Before a session there is no session token to tie the form to: the
    // form's token must match a cookie of its own (only our pages can set it).
    const std::string csrf = Base64Url(RandomBytes(kTokenBytes));
    SetCookie(res, req, texts::ConsoleCookieSignIn(), csrf, 3600);
    res.status = status;
    res.SetContent(Shell(texts::ConsoleSignInTitle(), "", std::nullopt, false, SignInForm(csrf, name, message)),
                   "text/html; charset=utf-8");
  }

  void SignIn(const http::Request& req, http::Response& res) {
    // Every attempt takes a token; all but a wrong name or password give it
    // back. While the bucket is empty even the right password waits.
    const std::string& address = req.caller;
    RateLimiter& brake = *services.sign_ins;
    if (const RateLimiter::Verdict verdict = brake.Take(address); !verdict.allowed) {
      SignInPage(req, res, "", texts::ConsoleSlowDown(verdict.retry_after), 429);
      res.AddHeader("Retry-After", std::to_string(verdict.retry_after));
      return;
    }
    FormFields form;
    if (const BodyRead read = ReadForm(req, form); !read.ok()) {
      brake.Give(address);
      SignInPage(req, res, "", read.status == 415 ? texts::ConsoleFormWrongType() : texts::ConsoleFormBroken(),
                 read.status);
      return;
    }
    const std::string expected = Cookie(req, texts::ConsoleCookieSignIn());
    const std::string offered = OfferedCsrf(req, form);
    // Both empty checks are needed: a request with neither cookie nor field would otherwise
    // compare two equal empty strings.
    if (expected.empty() || offered.empty() || !SameBytes(expected, offered)) {
      brake.Give(address);
      SignInPage(req, res, "", texts::ConsoleCsrfRefused(), 403);
      return;
    }
    const std::string name = FieldOr(form, "name");
    const std::string password = FieldOr(form, "password");
    std::optional<std::string> hash;
    if (IsOperatorName(name)) hash = store.OperatorHash(name);
    // The length is tested first, so an overlong password never reaches the costly hashing. A
    // badly formed name skips the lookup above, yet ends in the same message and status as a wrong
    // password.
    const bool good = password.size() <= kMaxPasswordLength && VerifyPassword(hash.value_or(""), password);
    if (!good) {
      Log::Warning(texts::ConsoleSignInFailedLine());
      // The name tried and the caller; never the password.
      store.Audit(TriedName(name), texts::ConsoleAuditSignInFailed(), texts::ConsoleAuditFrom(address), NowMs());
      SignInPage(req, res, IsOperatorName(name) ? name : "", texts::ConsoleWrongPassword(), 401);
      return;
    }
    brake.Give(address);
    // The two values are separate because the csrf one is written into pages, while the token goes
    // out only in its cookie and is stored as a hash.
    const std::string token = Base64Url(RandomBytes(kTokenBytes));
    const std::string csrf = Base64Url(RandomBytes(kTokenBytes));
    store.AddSession(AsBytes(Sha256(token)), name, csrf, NowMs());
    store.RecordSignIn(name, NowMs());
    store.Audit(name, texts::ConsoleAuditSignedIn(), texts::ConsoleAuditFrom(address), NowMs());
    Harden(res);
    // 43,200,000 ms / 1000 gives 43,200 seconds, so the cookie lives for the 12 hours of the
    // absolute limit. The shorter idle limit is passed to FindSession on each lookup.
    SetCookie(res, req, texts::ConsoleCookieSession(), token, kAbsoluteMs / 1000);
    SetCookie(res, req, texts::ConsoleCookieSignIn(), "", 0);
    res.status = 303;
    res.AddHeader("Location", paths::kPayouts);
  }
};

Console::Console(ConsoleServices services) : impl_(std::make_unique<Impl>(std::move(services))) {
  // Needs the store, which is open once Impl is built. Without a config source this is skipped,
  // and Register adds no configuration pages.
  if (impl_->services.config) TakeOverConfig(*impl_->services.config, impl_->store);
  if (impl_->store.CountOperators() == 0) Log::Warning(texts::ConsoleNoOperators());
}

Console::~Console() {
  // Runs while impl_ is still alive, so the config source, which the console does not own, is left
  // with no callback once the store is gone.
  if (impl_->services.config) impl_->services.config->OnFileAccepted(nullptr);
}

void Console::Register(http::Router& router) {
  Impl& impl = *impl_;
  impl.router = &router;
  // The content is moved into the handler once, so serving it needs neither database nor worker
  // pool. It needs no session either, as the sign-in page uses both files.
  auto fixed = [&](const std::string& path, std::string content, const char* type) {
    router.Add("GET", path,
               http::Route::Inline([content = std::move(content), type](const http::Request&, http::Response& res) {
                 Harden(res);
                 // Must follow Harden, to replace its no-store: these files are the same for
                 // everyone and may be cached for five minutes.
                 res.SetHeader("Cache-Control", "max-age=300");
                 res.SetContent(content, type);
               }));
  };
  fixed(paths::kStyle, std::string(StyleSheet()), "text/css; charset=utf-8");
  fixed(paths::kScript, std::string(Script()), "text/javascript; charset=utf-8");
  router.Add("GET", paths::kRoot, http::Route::Inline([](const http::Request&, http::Response& res) {
               res.status = 303;
               res.AddHeader("Location", paths::kPayouts);
             }));
  // Added to the router directly, as Guard redirects visitors without a session to this very page
  // and would loop.
  router.Add("GET", paths::kSignIn, http::Route::Worker([&impl](const http::Request& req, http::Response& res) {
               if (impl.SessionOf(req)) {
                 res.status = 303;
                 res.AddHeader("Location", paths::kPayouts);
                 return;
               }
               impl.SignInPage(req, res, "", "", 200);
             }));
  // Argon2id takes its time and memory: on the worker pool, never a loop.
  router.Add("POST", paths::kSignIn,
             http::Route::Worker([&impl](const http::Request& req, http::Response& res) { impl.SignIn(req, res); },
                                 kMaxFormBody));
  impl.Post(paths::kSignOut, Role::kViewer, [&impl](PageRequest& page) {
    // Clearing the cookie alone would leave the session in the store. The audit entry can still
    // follow, as the operator's name is held in page.session.
    impl.store.EndSession(page.session.id);
    Audit(page, texts::ConsoleAuditSignedOut(), "");
    SetCookie(page.res, page.http, texts::ConsoleCookieSession(), "", 0);
    Redirect(page, paths::kSignIn);
  });
  // Payout and analytics pages share one review object, either the server's or the console's own.
  AddPayoutPages(impl, impl.review, impl.services.report_password);
  if (impl.services.config) AddConfigPages(impl, *impl.services.config);
  if (impl.services.accounts) AddPlayerPages(impl, *impl.services.accounts);
  AddAnalyticsPages(impl, impl.services.analytics, impl.review);
  AddAuditPages(impl);
  AddOperatorPages(impl);
}

}  // namespace clicker::ops::console
