// clicker-ops's HTTP layer over real loopback sockets: deadlines for slow
// and idle clients, the per-address connection limit, the trusted-proxy
// rule, the two listeners, and bodies it will not take.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "ops/http/caller.h"
#include "ops_fixture.h"
#include "raw_client.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// One row of the table below: the X-Forwarded-For text as the server would receive it, and the
// address that must come out as the caller.
struct ForwardedCase {
  const char* name;
  const char* forwarded_for;
  const char* caller;  // nullptr: refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// struct. Without it a failure would print the raw bytes of the parameter instead of its name.
void PrintTo(const ForwardedCase& c, std::ostream* os) { *os << c.name; }

// Trusted: 10.0.0.0/8 and 2001:db8:1::/48; the peer is 10.0.0.1.
class ForwardedFor : public ::testing::TestWithParam<ForwardedCase> {};

TEST_P(ForwardedFor, TheRightmostUntrustedAddressIsTheCaller) {
  http::AddressRanges trusted;
  ASSERT_TRUE(trusted.Add("10.0.0.0/8"));
  ASSERT_TRUE(trusted.Add("2001:db8:1::/48"));
  const std::optional<std::string> caller = http::ForwardedCaller(trusted, "10.0.0.1", GetParam().forwarded_for);
  // The null check comes first because comparing a std::string with a null pointer is undefined.
  if (GetParam().caller) {
    ASSERT_TRUE(caller) << GetParam().forwarded_for;
    EXPECT_EQ(*caller, GetParam().caller);
  } else {
    // The message is evaluated only when the expectation fails, and then the optional does hold a
    // value.
    EXPECT_FALSE(caller) << *caller;
  }
}

// The lambda at the end makes each row's name part of the test's name, so names must be unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardedFor,
    ::testing::Values(ForwardedCase{"NoHeaderIsThePeer", "", "10.0.0.1"},
                      ForwardedCase{"OneClient", "203.0.113.7", "203.0.113.7"},
                      // What the client wrote itself is left of what our proxies saw.
                      ForwardedCase{"ForgedEntryOnTheLeftIsIgnored", "1.2.3.4, 203.0.113.7", "203.0.113.7"},
                      ForwardedCase{"TrustedHopsAreSkipped", "203.0.113.7, 10.1.2.3, 10.9.9.9", "203.0.113.7"},
                      ForwardedCase{"AllTrustedIsTheLeftmost", "10.1.1.1, 10.2.2.2", "10.1.1.1"},
                      ForwardedCase{"Ipv6", "2001:db8:2::5", "2001:db8:2::5"},
                      ForwardedCase{"Ipv6TrustedHop", "2001:db8:2::5, 2001:db8:1::9", "2001:db8:2::5"},
                      ForwardedCase{"BracketsAndPorts", "[2001:db8:2::5]:443, 203.0.113.7:5050", "203.0.113.7"},
                      ForwardedCase{"BracketedIpv6WithPort", "[2001:db8:2::5]:443", "2001:db8:2::5"},
                      ForwardedCase{"MappedIpv4ReadsAsIpv4", "::ffff:203.0.113.7", "203.0.113.7"},
                      ForwardedCase{"EmptyElementsCountForNothing", " , 203.0.113.7 ,", "203.0.113.7"},
                      ForwardedCase{"GarbageBeyondTheCallerIsNotRead", "garbage, 203.0.113.7", "203.0.113.7"},
                      ForwardedCase{"GarbageIsRefused", "203.0.113.7, unknown", nullptr},
                      ForwardedCase{"HostNameIsRefused", "proxy.example.org", nullptr},
                      ForwardedCase{"Ipv6WithoutBracketsAndPortIsRefused", "2001:db8:2::5:443:x", nullptr},
                      ForwardedCase{"Ipv4InBracketsIsRefused", "[203.0.113.7]", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// Parsing and matching are checked apart from any header. A prefix may not be longer than its
// family's address: /33 is over the 32 bits of IPv4, /129 over the 128 of IPv6.
TEST(AddressRanges, TakeCidrOfBothFamiliesAndRefuseTheRest) {
  http::AddressRanges ranges;
  // Every text goes into a fresh object, so no result can depend on a range added before it.
  for (const char* good : {"127.0.0.1", "10.0.0.0/8", "192.168.1.0/25", "::1", "fd00::/8", "0.0.0.0/0"}) {
    EXPECT_TRUE(http::AddressRanges().Add(good)) << good;
  }
  for (const char* bad : {"", "10.0.0.0/33", "::/129", "10.0.0.0/", "10.0.0/8", "localhost", "10.0.0.0/8x"}) {
    EXPECT_FALSE(http::AddressRanges().Add(bad)) << bad;
  }
  ASSERT_TRUE(ranges.Add("192.168.1.0/25"));
  ASSERT_TRUE(ranges.Add("fd00::/8"));
  EXPECT_TRUE(ranges.Contains("192.168.1.127"));
  EXPECT_FALSE(ranges.Contains("192.168.1.128"));
  EXPECT_TRUE(ranges.Contains("fdab::1"));
  EXPECT_FALSE(ranges.Contains("fe80::1"));
  EXPECT_FALSE(ranges.Contains("not an address"));
}

// With no Connection header an HTTP/1.1 connection stays open after the answer. The idle and
// connection-limit tests rely on that.
constexpr const char* kHealth = "GET /health HTTP/1.1\r\nHost: ops\r\n\r\n";

class HttpLayerTest : public OpsServerTest {
 protected:
  void SetUp() override {}  // each test starts its server with its options

  // Nothing runs until a test calls this, so it must come before any use of the server or the
  // clients. The options hook is set before the server starts and stays set for a later Restart;
  // passing nullptr leaves the fixture's options as they are.
  void Start(std::function<void(OpsOptions&)> with) {
    tune = std::move(with);
    StartServer(GoodConfig(), "Germany");
  }
};

// Where the request is split decides which deadline is tested. Whatever is in the head arrives at
// once, so only the part that trickles can run out of time.
struct Trickle {
  const char* name;
  std::string head;      // sent at once
  std::string trickled;  // then a byte every 100 ms
};

void PrintTo(const Trickle& c, std::ostream* os) { *os << c.name; }

// TestWithParam would bring in a second ::testing::Test base; a fixture that already has one takes
// WithParamInterface instead.
class SlowClients : public HttpLayerTest, public ::testing::WithParamInterface<Trickle> {};

// A client that sends a byte every 100 ms is cut at its deadline (0.5 s
// here, for the headers and for the body), long before it is done, while
// /health answers meanwhile.
TEST_P(SlowClients, AreCutAtTheirDeadlineWhileOthersAreServed) {
  Start([](OpsOptions& options) {
    options.header_timeout = 500ms;
    options.body_timeout = 500ms;
  });
  const std::string& sent = GetParam().trickled;
  RawClient slow(server->port());
  ASSERT_TRUE(slow.connected());
  ASSERT_TRUE(slow.Send(GetParam().head));
  // Both counters are shared by two threads: the main loop sets the flag and the sender reads it,
  // while the sender counts the bytes and the main thread reports them.
  std::atomic<bool> cut{false};
  std::atomic<std::size_t> bytes_sent{0};
  const auto started = std::chrono::steady_clock::now();
  std::thread trickle([&] {
    for (char c : sent) {
      // A failed send means the connection is already gone. The flag checked after the pause ends
      // the loop when the main thread saw the close first.
      if (!slow.Send(std::string_view(&c, 1))) break;
      ++bytes_sent;
      std::this_thread::sleep_for(100ms);
      if (cut) break;
    }
  });
  int served = 0;
  // The 3 s cap lies between the 0.5 s deadline and the time the whole trickle would need: 60
  // bytes take about 6 s, the 84 header bytes about 8.4 s. A server without a deadline therefore
  // fails here and cannot pass by receiving everything.
  while (!cut && std::chrono::steady_clock::now() - started < 3s) {
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 204);
    ++served;
    // This wait also paces the loop, so /health is asked roughly every 50 ms while the slow client
    // is still connected.
    if (slow.ClosedWithin(50ms)) cut = true;
  }
  // The sender uses locals by reference, so it has to end before they go out of scope and before
  // its byte count is final.
  trickle.join();
  EXPECT_TRUE(cut) << "not cut after " << bytes_sent << " of " << sent.size() << " bytes";
  // A server that dropped the slow client at once would meet the other expectations; this one
  // demands that it was given its full time.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 500ms);
  EXPECT_LT(bytes_sent, sent.size());
  EXPECT_GT(served, 0);
}

// The header case holds back nearly all of the request line, so the headers are never complete.
// The body case sends complete headers first, and its 60 trickled bytes match the Content-Length.
INSTANTIATE_TEST_SUITE_P(Cases, SlowClients,
                         ::testing::Values(Trickle{"Headers", "G",
                                                   "ET /health HTTP/1.1\r\nHost: ops\r\nX-Slow: " +
                                                       std::string(40, 'a') + "\r\n\r\n"},
                                           Trickle{"Body",
                                                   "POST /payout HTTP/1.1\r\nHost: ops\r\nContent-Type: "
                                                   "application/x-www-form-urlencoded\r\nContent-Length: 60\r\n\r\n",
                                                   std::string(60, 'a')}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpLayerTest, IdleKeepAliveConnectionsAreClosedAndBusyOnesKept) {
  Start([](OpsOptions& options) { options.idle_timeout = 300ms; });
  RawClient busy(server->port());
  // Requests 100 ms apart keep a connection for longer than the idle time.
  for (int i = 0; i < 6; ++i) {
    // Six requests with five pauses span at least 500 ms against an idle limit of 300 ms, so the
    // connection lasts only if each request starts the idle time anew.
    if (i > 0) std::this_thread::sleep_for(100ms);
    ASSERT_TRUE(busy.Send(kHealth));
    const std::string answer = busy.Answer();
    ASSERT_TRUE(answer.starts_with("HTTP/1.1 204")) << i << ": " << answer;
  }
  const auto answered = std::chrono::steady_clock::now();
  EXPECT_TRUE(busy.ClosedWithin(3000ms));
  // The server may start its idle clock before the client has read the answer, so the measured
  // wait can fall a little short of 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - answered, 250ms);
  // The client can see the close before the server has updated its count, hence the polling.
  EXPECT_TRUE(Eventually([&] { return server->Connections() == 0; }));
}

TEST_F(HttpLayerTest, OneAddressHoldsABoundedNumberOfConnections) {
  Start([](OpsOptions& options) { options.max_connections_per_address = 3; });
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(held.back()->Send(kHealth));
    // Connecting alone proves little, since the kernel completes a connection before the server
    // accepts it. An answer shows that the server has taken this one and counts it.
    ASSERT_TRUE(held.back()->Answer().starts_with("HTTP/1.1 204")) << i;
  }
  RawClient over(server->port());
  EXPECT_TRUE(over.ClosedWithin(2000ms));
  // The refusal is a bare close, without a status line or any other byte.
  EXPECT_EQ(over.Answer(100ms), "");
  // Another address is not held back.
  RawClient other(server->port(), "127.0.0.2");
  ASSERT_TRUE(other.Send(kHealth));
  EXPECT_TRUE(other.Answer().starts_with("HTTP/1.1 204"));
  // One closed, one more may come.
  held.pop_back();
  // The server may not have noticed the closed connection yet. Each try opens a new socket,
  // because one that was refused cannot be used again.
  ASSERT_TRUE(Eventually([&] {
    RawClient again(server->port());
    return again.Send(kHealth) && again.Answer(500ms).starts_with("HTTP/1.1 204");
  }));
}

TEST_F(HttpLayerTest, TrustedProxiesHaveNoConnectionLimit) {
  Start([](OpsOptions& options) {
    // Five connections are held at the same time under a limit of two, so three of them would be
    // refused if the limit applied to this peer.
    options.max_connections_per_address = 2;
    options.trusted_proxies = {"127.0.0.1/32"};
  });
  std::vector<std::unique_ptr<RawClient>> held;
  for (int i = 0; i < 5; ++i) {
    held.push_back(std::make_unique<RawClient>(server->port()));
    ASSERT_TRUE(held.back()->Send(kHealth));
    EXPECT_TRUE(held.back()->Answer().starts_with("HTTP/1.1 204")) << i;
  }
}

// Returns only the body, which starts four bytes after the blank line is found. An answer without
// a blank line is returned whole. The connection is left open, so one client can ask several
// times.
std::string IpAnswer(RawClient& raw, const std::string& forwarded_for) {
  raw.Send("GET /ip/1 HTTP/1.1\r\nHost: ops\r\nX-Forwarded-For: " + forwarded_for + "\r\n\r\n");
  const std::string answer = raw.Answer();
  const std::size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? answer : answer.substr(body + 4);
}

// Only the trusted proxy's header is believed; a client straight from
// another address is seen as that address, whatever it forwards.
TEST_F(HttpLayerTest, ForwardedForCountsOnlyFromATrustedProxy) {
  Start([](OpsOptions& options) { options.trusted_proxies = {"127.0.0.1/32"}; });
  RawClient direct(server->port(), "127.0.0.2");
  EXPECT_EQ(json::parse(IpAnswer(direct, "203.0.113.9"))["ip"], "127.0.0.2");
  RawClient proxy(server->port(), "127.0.0.1");
  EXPECT_EQ(json::parse(IpAnswer(proxy, "198.51.100.1, 203.0.113.9"))["ip"], "203.0.113.9");
  // A forwarded address that does not read is refused, not guessed.
  EXPECT_EQ(json::parse(IpAnswer(proxy, "203.0.113.9, not-an-address"))["error"], "The request could not be read.");
  // Without --trusted-proxy nobody's header counts.
  tune = nullptr;
  // The cleared hook leaves no trusted proxy for the new server. Connections to the old one ended
  // with it, so a new client is opened afterwards.
  Restart(GoodConfig(), "Germany");
  RawClient loopback(server->port(), "127.0.0.1");
  EXPECT_EQ(json::parse(IpAnswer(loopback, "203.0.113.9"))["ip"], "127.0.0.1");
}

// The API's listener has no console, the console's listener nothing else.
TEST_F(HttpLayerTest, TheConsoleHasAListenerOfItsOwn) {
  Start(nullptr);
  for (const char* path : {"/console", "/console/sign-in", "/console/style.css", "/console/payouts/1"}) {
    auto answer = client->Get(path);
    // An httplib result is empty when no answer came at all, and must be checked before it is
    // dereferenced.
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }
  for (const char* path : {"/health", "/config", "/ip/1"}) {
    auto answer = console->Get(path);
    ASSERT_TRUE(answer) << path;
    EXPECT_EQ(answer->status, 404) << path;
  }
  // Without this, a console listener that answered 404 to everything would pass the loop above.
  EXPECT_EQ(console->Get("/console/sign-in")->status, 200);
  EXPECT_NE(server->console_port(), server->port());
}

// One route and a Content-Type it does not take. The type decides, so the same body serves all the
// rows.
struct WrongBody {
  const char* name;
  const char* path;
  const char* type;
};

void PrintTo(const WrongBody& c, std::ostream* os) { *os << c.name; }

class WrongBodyTypes : public HttpLayerTest, public ::testing::WithParamInterface<WrongBody> {};

// multipart/form-data included: a body of another type is 415 and stores nothing.
TEST_P(WrongBodyTypes, Answer415) {
  Start(nullptr);
  const WrongBody& wrong = GetParam();
  // The delimiter lines use the boundary "b" that the multipart rows declare, so the body is well
  // formed and only its type can be the reason for the refusal.
  const std::string body =
      std::string("--b\r\nContent-Disposition: form-data; name=\"email\"\r\n\r\nmira@example.org") + "\r\n--b--\r\n";
  auto answer = client->Post(wrong.path, body, wrong.type);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 415) << answer->body;
  // Calling an empty std::function throws std::bad_function_call. The 415 has to come from a
  // decision about the type, with no failed request in the log.
  EXPECT_FALSE(log.Contains("bad_function_call"));
  EXPECT_FALSE(log.Contains("A request failed"));
}

// The form type is wrong only for /analytics, which takes JSON; /payout takes forms, so its rows
// use other types.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongBodyTypes,
    ::testing::Values(WrongBody{"PayoutMultipart", "/payout", "multipart/form-data; boundary=b"},
                      WrongBody{"PayoutText", "/payout", "text/plain"},
                      WrongBody{"AnalyticsMultipart", "/analytics", "multipart/form-data; boundary=b"},
                      WrongBody{"AnalyticsForm", "/analytics", "application/x-www-form-urlencoded"},
                      WrongBody{"AccountsMultipart", "/accounts/backend/create", "multipart/form-data; boundary=b"}),
    [](const auto& info) { return std::string(info.param.name); });

// A body over the route's limit that also passes the most the server
// drops is cut: 413, and the connection is closed.
TEST_F(HttpLayerTest, ABodyPastWhatIsDroppedGets413AndTheConnectionCloses) {
  Start(nullptr);
  RawClient raw(server->port());
  // Only the headers are sent. The declared 100,000,000 bytes never follow, so the server has to
  // answer from the Content-Length alone.
  ASSERT_TRUE(
      raw.Send("POST /payout HTTP/1.1\r\nHost: ops\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: 100000000\r\n\r\n"));
  const std::string answer = raw.Answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 413")) << answer;
  // Body bytes still to come would otherwise be read as the next request on this connection.
  EXPECT_NE(answer.find("Connection: close"), std::string::npos) << answer;
  EXPECT_TRUE(raw.ClosedWithin(5000ms));
}

// Headers that never come whole get a 400, and the request log counts its
// time from their first byte: a slow bad request shows as slow, not as 0 us.
TEST_F(HttpLayerTest, ARequestWhoseHeadersNeverCameWholeIsLoggedWithItsRealTime) {
  Start(nullptr);
  RawClient raw(server->port());
  // The blank line that ends the headers is missing, so the server has to keep waiting through the
  // pause.
  ASSERT_TRUE(raw.Send("GET /health HTTP/1.1\r\nHost: ops\r\n"));
  std::this_thread::sleep_for(300ms);
  // Cleared after the pause and before the rest is sent, so the one request line counted below
  // belongs to this request.
  log.Clear();
  // A header line without a colon makes the request malformed.
  ASSERT_TRUE(raw.Send("Not a header\r\n\r\n"));
  const std::string answer = raw.Answer();
  EXPECT_TRUE(answer.starts_with("HTTP/1.1 400")) << answer;
  server->Stop();  // every line is written

  std::vector<std::string> requests;
  for (const auto& line : log.Lines())
    if (line.text.ends_with(" us")) requests.push_back(line.text);
  ASSERT_EQ(requests.size(), 1u);
  const std::string& line = requests[0];
  EXPECT_NE(line.find(" 400 "), std::string::npos) << line;
  const std::size_t end = line.rfind(" us");
  // The number stands between the last two spaces: for a line ending in "400 300512 us" the search
  // backwards from the space before "us" finds the one before 300512, and stoll stops at the first
  // character that is no digit.
  const int64_t took = std::stoll(line.substr(line.rfind(' ', end - 1) + 1));
  EXPECT_GE(took, 200'000) << line;  // the 300 ms pause, less the first read's delay
  // The upper bound catches a duration measured from a wrong starting point.
  EXPECT_LT(took, 60'000'000) << line;
}

}  // namespace
}  // namespace clicker::ops::testing
