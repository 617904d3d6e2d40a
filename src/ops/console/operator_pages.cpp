// The operators, for admins: their roles, last sign-ins, and disabling,
// enabling or removing one. Operators are added, and passwords set, only by
// `clicker-ops add-operator`, so no password ever travels through a page.

#include "ops/console/html_kit.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/store.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// What IsOperatorName takes, as a route's group.
constexpr const char* kNamePattern = "/([A-Za-z0-9._-]{1,64})";

// Zero or less means the thing has not happened, and `none` is the text for that, such as never
// signed in or not disabled.
std::string When(int64_t ms, const std::string& none) { return ms > 0 ? UtcTime(ms) : none; }

// Posts to /console/operators/{name}/{action}. The action is both a CSS class and the last path
// segment, written unescaped, so it has to be a fixed word that AddOperatorPages has a route for:
// "disable" on operator "ann" goes to /console/operators/ann/disable.
std::string ActionForm(const PageRequest& request, const std::string& name, std::string_view action,
                       const std::string& label, const std::string& confirm) {
  std::string html = "<form method=\"post\" class=\"inline " + std::string(action) + "\" action=\"" +
                     paths::kOperators + "/" + Html(name) + "/" + std::string(action) + "\">" + CsrfInput(request) +
                     "<button type=\"submit\" class=\"secondary\"";
  // An empty `confirm` leaves the attribute out, as enabling does; disabling and removing pass a
  // question.
  if (!confirm.empty()) html += " data-confirm=\"" + Html(confirm) + "\"";
  return html + ">" + Html(label) + "</button></form>";
}

std::string RoleForm(const PageRequest& request, const OperatorInfo& info) {
  std::string html = "<form method=\"post\" class=\"inline role\" action=\"" + paths::kOperators + "/" +
                     Html(info.name) + "/role\">" + CsrfInput(request) + "<select name=\"role\">";
  // The option values are the names that the role route hands back to RoleNamed. The current role
  // is preselected, so submitting the form untouched sends the role the operator already has.
  for (Role role : {Role::kAdmin, Role::kReviewer, Role::kViewer}) {
    html += "<option value=\"" + Html(RoleName(role)) + "\"" + (role == info.role ? " selected" : "") + ">" +
            Html(RoleName(role)) + "</option>";
  }
  return html + "</select><button type=\"submit\" class=\"secondary\">" + Html(texts::ConsoleSetRole()) +
         "</button></form>";
}

// Draws the list both for the plain GET and for a refused change, which adds a card above it and
// its own status.
void OperatorsPage(PageRequest& request, const std::string& error = {}, int status = 200) {
  std::string body;
  if (!error.empty()) body += ErrorCard(error, "operators-message");
  body += Hint(texts::ConsoleOperatorsHint());
  // Read anew for each drawing, so the list after a refusal shows what the store holds and not
  // what was asked for.
  const std::vector<OperatorInfo> operators = request.store.Operators();
  Table table("list", "operators",
              {texts::ConsoleColumnOperator(), texts::ConsoleColumnRole(), texts::ConsoleColumnCreated(),
               texts::ConsoleColumnSignedIn(), texts::ConsoleColumnDisabled(), texts::ConsoleColumnActions()});
  for (const OperatorInfo& info : operators) {
    // Marks the admin's own row and nothing more: the same forms are offered there, and it is the
    // store's answer that stops a change to the last admin.
    const bool self = info.name == request.session.operator_name;
    std::string actions = info.disabled_ms > 0 ? ActionForm(request, info.name, "enable", texts::ConsoleEnable(), "")
                                               : ActionForm(request, info.name, "disable", texts::ConsoleDisable(),
                                                            texts::ConsoleDisableConfirm(info.name));
    actions += ActionForm(request, info.name, "remove", texts::ConsoleRemove(), texts::ConsoleRemoveConfirm(info.name));
    table.Row(
        {Markup(Html(info.name) + (self ? " <span class=\"muted\">(" + Html(texts::ConsoleYou()) + ")</span>" : "")),
         Markup(RoleForm(request, info)), Text(When(info.created_ms, texts::ConsoleUnknownTime()), "nowrap"),
         Text(When(info.signed_in_ms, texts::ConsoleNever()), "nowrap"),
         Text(When(info.disabled_ms, texts::ConsoleNotDisabled()), "nowrap"), Markup(std::move(actions), "nowrap")},
        " data-operator=\"" + Html(info.name) + "\"");
  }
  body += table.Done();
  SendPage(request, texts::ConsoleOperatorsTitle(), Section::kOperators, body, status);
}

// Done: back to the list (where the change shows; an admin who gave
// themselves another role may no longer see it); refused: the list with why.
void Answer(PageRequest& request, OperatorChange change, const std::string& name, std::string_view audited,
            const std::string& detail, bool still_admin = true) {
  // The store has already been asked when this runs, since `change` is its result. Both refusals
  // return before the audit call, so a change that did not happen leaves no entry in the audit
  // list.
  if (change == OperatorChange::kUnknown) {
    SendNotFound(request, Section::kOperators, texts::ConsoleNoSuchOperator(name));
    return;
  }
  if (change == OperatorChange::kLastAdmin) {
    // 409 because the request is well formed but conflicts with the operators as they stand.
    OperatorsPage(request, texts::ConsoleLastAdmin(name), 409);
    return;
  }
  Audit(request, audited, detail);
  // The operators list needs an admin and would answer 403 to someone who just gave that role up;
  // the payouts list opens for a viewer.
  Redirect(request, still_admin ? paths::kOperators : paths::kPayouts);
}

}  // namespace

void AddOperatorPages(Routes& routes) {
  const std::string& path = paths::kOperators;
  routes.Get(path, Role::kAdmin, [](PageRequest& request) { OperatorsPage(request); });
  // The name is the pattern's one group, read as Match(1). Its characters need no URL encoding, so
  // the forms can put the name into the path as it is.
  routes.Post(path + kNamePattern + "/role", Role::kAdmin, [](PageRequest& request) {
    const std::string name = request.Match(1);
    // Parsed before the store is touched, so an unknown or missing role changes nothing.
    const std::optional<Role> role = RoleNamed(request.Param("role"));
    if (!role) {
      // At most 20 bytes of the sent value are repeated in the message.
      SendRefused(request, texts::ConsoleBadRole(request.Param("role").substr(0, 20)), 400);
      return;
    }
    // The last argument uses the new role, as the session still carries the one read before the
    // change. Admin "ann" making "bob" a viewer stays on the list; making herself a viewer gives
    // false and leads to the payouts.
    Answer(request, request.store.SetRole(name, *role), name, texts::ConsoleAuditRoleChanged(),
           texts::ConsoleAuditRoleDetail(name, RoleName(*role)),
           name != request.session.operator_name || *role == Role::kAdmin);
  });
  routes.Post(path + kNamePattern + "/disable", Role::kAdmin, [](PageRequest& request) {
    const std::string name = request.Match(1);
    // Disabling and enabling share one store call, told apart by the flag; the name doubles as the
    // audit detail.
    Answer(request, request.store.SetDisabled(name, true, NowMs()), name, texts::ConsoleAuditOperatorDisabled(), name);
  });
  routes.Post(path + kNamePattern + "/enable", Role::kAdmin, [](PageRequest& request) {
    const std::string name = request.Match(1);
    Answer(request, request.store.SetDisabled(name, false, NowMs()), name, texts::ConsoleAuditOperatorEnabled(), name);
  });
  routes.Post(path + kNamePattern + "/remove", Role::kAdmin, [](PageRequest& request) {
    const std::string name = request.Match(1);
    Answer(request, request.store.RemoveOperator(name), name, texts::ConsoleAuditOperatorRemoved(), name);
  });
}

}  // namespace clicker::ops::console
