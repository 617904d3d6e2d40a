#pragma once
// What a console page gets and gives: the signed-in operator's request, and
// the shell (top bar, navigation, styles) every page is drawn in. Page
// modules add their routes through Routes; the console checks the session
// and the operator's role before any handler runs, and the CSRF token
// before any POST handler runs.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ops/handler_kit.h"
#include "ops/http/message.h"

namespace clicker::ops::console {

class ConsoleStore;

// What an operator may do, each role all that the one below it may:
// a viewer reads, a reviewer also reviews payout requests, an admin also
// edits the configuration and the operators.
enum class Role { kViewer = 0, kReviewer = 1, kAdmin = 2 };

// The stored name ("viewer", "reviewer", "admin"), and back.
const std::string& RoleName(Role role);
std::optional<Role> RoleNamed(std::string_view name);

struct Session {
  int64_t id = 0;
  std::string operator_name;
  std::string csrf;           // the token every form of this session carries
  Role role = Role::kViewer;  // the operator's role now, read with the session

  bool May(Role least) const { return role >= least; }
};

enum class Section { kPayouts, kConfig, kPlayers, kAnalytics, kAudit, kOperators };

struct PageRequest {
  const http::Request& http;
  http::Response& res;
  const Session& session;
  ConsoleStore& store;
  const FormFields& form;  // a POST's URL-encoded body; empty for a GET

  // A GET's query parameter or a POST's form field (never the query: a
  // change comes only from the form); "" when absent.
  std::string Param(const std::string& name) const;
  // The n-th capture of the route's pattern (1 for the first group).
  std::string Match(int n) const;
};

// Sends a whole page: `body` is HTML already escaped where needed.
void SendPage(PageRequest& request, std::string_view title, Section section, std::string_view body, int status = 200);
// The hidden field that every form of the console carries.
std::string CsrfInput(const PageRequest& request);
// 303 to another console page (after a POST).
void Redirect(PageRequest& request, std::string_view to);
// Records a change in the audit list: who (the session's operator), when
// (now), what.
void Audit(PageRequest& request, std::string_view action, std::string_view detail);

using PageHandler = std::function<void(PageRequest&)>;

class Routes {
 public:
  virtual ~Routes() = default;
  // `pattern` is a path under /console, or a regular expression over the
  // whole path when it has a group (read with Match). An operator below
  // `least` gets 403 before the handler runs, and before a POST's form is
  // read.
  virtual void Get(const std::string& pattern, Role least, PageHandler handler) = 0;
  virtual void Post(const std::string& pattern, Role least, PageHandler handler) = 0;
};

}  // namespace clicker::ops::console
