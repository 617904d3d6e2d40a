// The game and clicker-ops agree on the protocol: every address the game
// calls, built as the game builds it, is a route the server registered,
// and the server serves nothing the game does not call.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "ops/http/router.h"
#include "ops/ops_fixture.h"
#include "ops/server.h"
#include "protocol/routes.h"
#include "protocol/values.h"
#include "services/ops_account.h"
#include "settings/settings.h"

namespace clicker {
namespace {

using Call = std::pair<std::string, std::string>;  // method, path

// What the game asks of clicker-ops with its default settings, as paths under
// the default base address.
std::set<Call> GameCalls() {
  const Settings s;
  const std::string base = DefaultOpsUrl();
  auto path = [&base](const std::string& url) {
    EXPECT_TRUE(url.starts_with(base)) << url;
    return url.substr(base.size());
  };
  const std::string get(protocol::ToString(protocol::Method::kGet));
  const std::string post(protocol::ToString(protocol::Method::kPost));
  std::set<Call> calls;
  for (const std::string& probe : s.connectivity_uris) calls.emplace(get, path(probe));
  for (const std::string* lookup : {&s.ip_lookup_url_1, &s.ip_lookup_url_2, &s.ip_lookup_url_3})
    calls.emplace(get, path(*lookup));
  calls.emplace(get, path(s.remote_config_url));
  for (protocol::AccountKind kind : protocol::kAccountKinds) {
    for (protocol::AccountAction action : protocol::kAccountActions)
      calls.emplace(post, path(OpsAccountUrl(s.accounts_url, kind, action)));
  }
  calls.emplace(post, path(s.payout_url));
  calls.emplace(post, path(s.analytics_url));
  return calls;
}

class ProtocolAgreement : public ops::testing::OpsServerTest {};

TEST_F(ProtocolAgreement, TheGameCallsExactlyTheRoutesTheServerServes) {
  const auto served = server->api().ExactRoutes();
  std::set<Call> server_routes(served.begin(), served.end());
  EXPECT_EQ(served.size(), server_routes.size()) << "a route registered twice";
  // Beside the game's: the load balancer's readiness probe.
  EXPECT_EQ(server_routes.erase({"GET", ops::kReadyPath}), 1u);
  const std::set<Call> game = GameCalls();
  // The probe, three IP lookups, the configuration, six account calls, the
  // payout and the analytics upload.
  EXPECT_EQ(game.size(), 13u);
  EXPECT_EQ(game, server_routes);
  // The store page is opened in a browser, not asked of the server.
  ops::http::Request store;
  store.method = "GET";
  store.path = protocol::kStorePagePath;
  EXPECT_EQ(server->api().Find(store).route, nullptr);
}

// The spellings on the wire, written out once here: changing one changes
// what players' installed games and operators' files already use.
TEST(Protocol, NamesOnTheWireReadBackAsTheirValues) {
  EXPECT_EQ(protocol::AccountPath(protocol::AccountKind::kServices, protocol::AccountAction::kSignIn),
            "/accounts/services/sign-in");
  EXPECT_EQ(protocol::IpPath(protocol::IpShape::kQuery), "/ip/2");
  const std::pair<protocol::AccountKind, const char*> kinds[] = {{protocol::AccountKind::kBackend, "backend"},
                                                                 {protocol::AccountKind::kServices, "services"}};
  for (const auto& [kind, text] : kinds) {
    EXPECT_EQ(protocol::ToString(kind), text);
    EXPECT_EQ(protocol::ParseAccountKind(text), kind);
  }
  const std::pair<protocol::AccountAction, const char*> actions[] = {{protocol::AccountAction::kCreate, "create"},
                                                                     {protocol::AccountAction::kSignIn, "sign-in"},
                                                                     {protocol::AccountAction::kDelete, "delete"}};
  for (const auto& [action, text] : actions) {
    EXPECT_EQ(protocol::ToString(action), text);
    EXPECT_EQ(protocol::ParseAccountAction(text), action);
  }
  const std::pair<protocol::PayoutStatus, const char*> statuses[] = {{protocol::PayoutStatus::kNew, "new"},
                                                                     {protocol::PayoutStatus::kPaid, "paid"},
                                                                     {protocol::PayoutStatus::kRejected, "rejected"}};
  for (const auto& [status, text] : statuses) {
    EXPECT_EQ(protocol::ToString(status), text);
    EXPECT_EQ(protocol::ParsePayoutStatus(text), status);
  }
  using protocol::ConfigVersionSource;
  const std::pair<ConfigVersionSource, const char*> sources[] = {{ConfigVersionSource::kFile, "file"},
                                                                 {ConfigVersionSource::kConsole, "console"},
                                                                 {ConfigVersionSource::kRestore, "restore"}};
  for (const auto& [source, text] : sources) {
    EXPECT_EQ(protocol::ToString(source), text);
    EXPECT_EQ(protocol::ParseConfigVersionSource(text), source);
  }
  // Case and neighbours are not names.
  for (const char* other : {"", "Backend", "sign_in", "signin", "NEW", "files"}) {
    EXPECT_FALSE(protocol::ParseAccountKind(other)) << other;
    EXPECT_FALSE(protocol::ParseAccountAction(other)) << other;
    EXPECT_FALSE(protocol::ParsePayoutStatus(other)) << other;
    EXPECT_FALSE(protocol::ParseConfigVersionSource(other)) << other;
  }
}

}  // namespace
}  // namespace clicker
