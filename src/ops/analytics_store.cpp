// Placeholder until the store is built: keeps nothing.
#include "ops/analytics_store.h"

namespace clicker::ops {

struct AnalyticsStore::Impl {};

AnalyticsStore::AnalyticsStore(const std::filesystem::path&) {}
AnalyticsStore::~AnalyticsStore() = default;

AnalyticsStore::Added AnalyticsStore::Add(std::string_view, const std::vector<AnalyticsEvent>& events) {
  return {static_cast<int64_t>(events.size()), 0};
}

std::vector<AnalyticsDay> AnalyticsStore::Daily(std::string_view, std::string_view) { return {}; }

int64_t AnalyticsStore::Count() { return 0; }

}  // namespace clicker::ops
