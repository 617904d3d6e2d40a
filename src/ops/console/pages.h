#pragma once
// The console's page modules, each adding its routes.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "ops/console/page.h"

namespace clicker::ops {
class AccountStore;
class AnalyticsStore;
class ConfigSource;
}  // namespace clicker::ops

namespace clicker::ops::console {

class PayoutReview;

void AddPayoutPages(Routes& routes, PayoutReview& review, const std::string& report_password);
void AddConfigPages(Routes& routes, ConfigSource& config);
void AddPlayerPages(Routes& routes, AccountStore& accounts);
void AddAnalyticsPages(Routes& routes, AnalyticsStore* analytics, PayoutReview& review);
void AddAuditPages(Routes& routes);
void AddOperatorPages(Routes& routes);

// The configuration's versions take over from the file: a version saved in
// the console after the file was last taken is served; a file that changed
// since it was last taken is kept as a new version (and served).
void TakeOverConfig(ConfigSource& config, ConsoleStore& store);

// "/console/..." links keep the filter of a list.
std::string Link(const std::string& path, const std::vector<std::pair<std::string, std::string>>& query);

int64_t NowMs();

}  // namespace clicker::ops::console
