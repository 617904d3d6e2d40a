// clicker-ops as deployed: behind a real nginx that terminates TLS with the
// shipped site. The game reaches its scene through it over HTTPS, trusting
// only the test CA; the console is not served there; and the caller that
// clicker-ops sees is the one nginx saw, whatever X-Forwarded-For a client
// sends.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "e2e/run_binary.h"
#include "e2e/tls_proxy.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::OpsProcess;
using clicker::e2e::RunShell;
using clicker::e2e::TlsProxy;

class BehindNginx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TlsProxy::Installed()) {
      if (const char* ci = std::getenv("CI"); ci && *ci)
        FAIL() << "nginx is not installed (tools/packages.txt lists it)";
      GTEST_SKIP() << "nginx is not installed";
    }
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::temp_directory_path() / ("clicker-e2e-tls-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override {
    proxy.reset();
    ops.reset();
    fs::remove_all(dir);
  }

  // clicker-ops with `flags`, and nginx in front of it.
  void StartBoth(std::vector<std::string> flags = {}) {
    ops = std::make_unique<OpsProcess>(dir / "ops", fs::path(), "Germany");
    ops->extra_args = std::move(flags);
    ASSERT_TRUE(ops->Start()) << ops->Log();
    proxy = std::make_unique<TlsProxy>(dir / "nginx");
    ASSERT_TRUE(proxy->Start(ops->port())) << proxy->why();
  }

  // curl's answer (body, then the status and HTTP version on a last line).
  std::string Curl(const std::string& args) {
    return RunShell("curl -sS --max-time 10 --cacert " + proxy->CaFile().string() +
                    " -w '\\n%{http_code} %{http_version}' " + args)
        .out;
  }

  // Whether this clicker-ops has the flag that trusts X-Forwarded-For from nginx.
  static bool HasTrustedProxyFlag() {
    return RunShell(std::string(CLICKER_OPS_BINARY) + " --help").out.find("--trusted-proxy") != std::string::npos;
  }

  fs::path dir;
  std::unique_ptr<OpsProcess> ops;
  std::unique_ptr<TlsProxy> proxy;
};

TEST_F(BehindNginx, TheGameReachesItsSceneOverHttpsTrustingTheOperatorsCa) {
  StartBoth();
  const fs::path game = dir / "game";
  auto run = clicker::e2e::RunClicker("--headless --fast --seconds 10 --data-dir " + game.string() + " --ops-url " +
                                      proxy->Url() + " --http-ca-file " + proxy->CaFile().string());
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Connectivity test of " + proxy->Url() + "/health, network error: no"), std::string::npos)
      << run.out;
  auto values = clicker::e2e::PrintStore(game).value_or(std::map<std::string, std::string>{});
  EXPECT_EQ(values["Initialized"], "int\t1") << "the game scene was never built: " << run.out;
  // POSTs (the account, the analytics) and the lookup went through nginx too.
  EXPECT_EQ(values["CloudSignedIn"], "int\t1");
  EXPECT_EQ(values["CurrentCountry"], "string\tGermany");
  EXPECT_TRUE(ops->WaitForLog("GET /health 204")) << ops->Log();
  EXPECT_TRUE(ops->WaitForLog("POST /accounts/backend/create 201")) << ops->Log();
  EXPECT_TRUE(ops->WaitForLog("POST /analytics 200")) << ops->Log();
}

// Without the test CA the game trusts only the system's: it stays on the
// start screen, and nothing turns the check off.
TEST_F(BehindNginx, AGameThatDoesNotTrustTheCertificateGetsNoFurther) {
  StartBoth();
  const fs::path game = dir / "game";
  auto run = clicker::e2e::RunClicker("--headless --fast --seconds 5 --data-dir " + game.string() + " --ops-url " +
                                      proxy->Url());
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Connectivity test of " + proxy->Url() + "/health failed: "), std::string::npos) << run.out;
  auto values = clicker::e2e::PrintStore(game).value_or(std::map<std::string, std::string>{});
  EXPECT_EQ(values["Initialized"], "");
}

TEST_F(BehindNginx, SpeaksHttp2AndKeepsTheConsoleOff) {
  StartBoth();
  EXPECT_EQ(Curl("--http2 " + proxy->Url() + "/health"), "\n204 2");
  // The console is for operators through their own port, never through nginx.
  for (const char* path : {"/console", "/console/", "/console/sign-in"}) {
    const std::string answer = Curl(proxy->Url() + path);
    EXPECT_TRUE(answer.ends_with("\n404 2")) << path << ": " << answer;
    EXPECT_EQ(answer.find("Sign in"), std::string::npos) << answer;
  }
  EXPECT_TRUE(ops->WaitForLog("GET /health 204")) << ops->Log();
  EXPECT_EQ(ops->Log().find("/console"), std::string::npos) << ops->Log();
}

// The caller's address as clicker-ops answers it on /ip/1 (with a local
// country, a loopback caller gets its own address back).
std::string SeenAs(const std::string& answer) {
  const std::string key = "\"ip\":\"";
  const size_t at = answer.find(key);
  if (at == std::string::npos) return "(no ip in " + answer + ")";
  return answer.substr(at + key.size(), answer.find('"', at + key.size()) - at - key.size());
}

TEST_F(BehindNginx, ClickerOpsSeesTheCallerNginxSawAndNoForgedHeader) {
  if (!HasTrustedProxyFlag()) GTEST_SKIP() << "this clicker-ops has no --trusted-proxy yet";
  StartBoth({"--trusted-proxy", "127.0.0.1/32"});
  const std::string ip = proxy->Url() + "/ip/1";
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.2 " + ip)), "127.0.0.2");
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.3 " + ip)), "127.0.0.3");
  // A client that says it speaks for another is still itself.
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.2 -H 'X-Forwarded-For: 203.0.113.9' " + ip)), "127.0.0.2");
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.2 -H 'X-Forwarded-For: 127.0.0.7, 203.0.113.9' " + ip)), "127.0.0.2");
}

TEST_F(BehindNginx, AHeaderSentStraightToClickerOpsFromAnUntrustedPeerIsIgnored) {
  if (!HasTrustedProxyFlag()) GTEST_SKIP() << "this clicker-ops has no --trusted-proxy yet";
  StartBoth({"--trusted-proxy", "127.0.0.1/32"});
  const std::string ip = ops->Url() + "/ip/1";
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.2 -H 'X-Forwarded-For: 127.0.0.9' " + ip)), "127.0.0.2");
  // From the trusted peer the same header counts: the flag is in force.
  EXPECT_EQ(SeenAs(Curl("--interface 127.0.0.1 -H 'X-Forwarded-For: 127.0.0.9' " + ip)), "127.0.0.9");
}

}  // namespace
