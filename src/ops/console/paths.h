#pragma once
// The console's addresses, on its own listener. Its pages link to each
// other by these, and the cookies are scoped to kRoot.
#include <string>

namespace clicker::ops::console::paths {

inline const std::string kRoot = "/console";
inline const std::string kSignIn = "/console/sign-in";
inline const std::string kSignOut = "/console/sign-out";
inline const std::string kPayouts = "/console/payouts";  // + /{id}, /{id}/review
inline const std::string kPayoutsCsv = "/console/payouts.csv";
inline const std::string kPayoutsBulk = "/console/payouts/bulk";  // the list's review of the ticked requests
inline const std::string kConfig = "/console/config";             // + /versions/{id}/restore
inline const std::string kPlayers = "/console/players";
inline const std::string kAnalytics = "/console/analytics";
inline const std::string kAudit = "/console/audit";
inline const std::string kOperators = "/console/operators";  // + /{name}/role, /disable, ...
inline const std::string kStyle = "/console/style.css";
inline const std::string kScript = "/console/console.js";

}  // namespace clicker::ops::console::paths
