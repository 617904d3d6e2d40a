// HTTP against real loopback servers (cpp-httplib, and bare sockets for the
// servers that never answer), driven by the engine's frames.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/log.h"
#include "engine/engine.h"
#include "net/curl_http.h"
#include "net/curl_library.h"
#include "text/texts.h"

namespace clicker {
namespace {

using Clock = std::chrono::steady_clock;

// A cpp-httplib server on a free loopback port, on its own thread.
template <class Server = httplib::Server>
struct LoopbackServer {
  template <class... Args>
  explicit LoopbackServer(Args&&... args) : server(std::forward<Args>(args)...) {}
  ~LoopbackServer() { Stop(); }

  void Start() {
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  void Stop() {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const {
    return std::string(std::is_same_v<Server, httplib::Server> ? "http" : "https") + "://" + host + ":" +
           std::to_string(port) + path;
  }

  Server server;
  int port = 0;
  std::thread thread;
};

// A bound loopback socket: listening, it takes connections (the kernel
// answers the handshake) and never says a word; not listening, it refuses.
struct SilentSocket {
  explicit SilentSocket(bool listening) {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    if (listening) ::listen(fd, 8);
  }
  ~SilentSocket() { ::close(fd); }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/"; }
  int fd;
  int port;
};

// Holds requests until released, so a test can act while one is in flight.
struct Gate {
  void Wait() {
    std::unique_lock lock(mutex);
    entered = true;
    entered_cv.notify_all();
    cv.wait_for(lock, std::chrono::seconds(5), [this] { return open; });
  }
  bool WaitEntered() {
    std::unique_lock lock(mutex);
    return entered_cv.wait_for(lock, std::chrono::seconds(5), [this] { return entered.load(); });
  }
  void Open() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  std::mutex mutex;
  std::condition_variable cv, entered_cv;
  std::atomic<bool> entered = false;  // read by the test without the lock
  bool open = false;
};

// Awaits one request in a routine and keeps what came back.
class Caller : public Component {
 public:
  explicit Caller(std::function<HttpRequest(Http&)> start, std::function<void()> on_resume = {})
      : start_(std::move(start)), on_resume_(std::move(on_resume)) {}
  void Start() override { StartRoutine(Run()); }
  Routine Run() {
    HttpResponse r = co_await start_(engine().http());
    got = std::move(r);
    thread = std::this_thread::get_id();
    if (on_resume_) on_resume_();
  }
  std::optional<HttpResponse> got;
  std::thread::id thread;

 private:
  std::function<HttpRequest(Http&)> start_;
  std::function<void()> on_resume_;
};

class HttpFixture {
 protected:
  // A private CurlHttp for the engine; without a call, the engine's own.
  void UseHttp(CurlHttpOptions options) {
    http_ = std::make_unique<CurlHttp>(std::move(options));
    engine_.SetHttp(http_.get());
  }
  // Frames of 20 ms game time, while real time passes, until `done` holds.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 5) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (Clock::now() > until) return false;
      engine_.http().Wait(5);
      engine_.RunFrame(20'000);
    }
    return true;
  }
  HttpResponse Fetch(std::function<HttpRequest(Http&)> start, double seconds = 5) {
    auto& caller = engine_.CreateObject("caller").AddComponent<Caller>(std::move(start));
    EXPECT_TRUE(PumpUntil([&] { return caller.got.has_value(); }, seconds));
    return caller.got.value_or(HttpResponse{});
  }

  // Servers first: they go last, after the client closed its connections.
  LoopbackServer<> server_;
  std::unique_ptr<CurlHttp> http_;
  Engine engine_;
};

class HttpTest : public HttpFixture, public ::testing::Test {};

TEST_F(HttpTest, GetSendsItsHeadersAndPostSendsItsFieldsEscapedInOrder) {
  server_.server.Get("/hello", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"v7\"");
    res.set_content("hi " + req.get_header_value("X-Probe"), "text/plain");
  });
  std::string form_body, content_type, decoded;
  server_.server.Post("/form", [&](const httplib::Request& req, httplib::Response& res) {
    form_body = req.body;
    content_type = req.get_header_value("Content-Type");
    decoded = req.get_param_value("name") + "|" + req.get_param_value("z&=") + "|" + req.get_param_value("a");
    res.set_content("ok", "text/plain");
  });
  server_.Start();

  // The engine's own provider, made on first use.
  HttpResponse got = Fetch([&](Http& h) { return h.Get(server_.Url("/hello"), {{"X-Probe", "forty two"}}); });
  EXPECT_EQ(got.result, HttpResult::Success);
  EXPECT_EQ(got.status, 200);
  EXPECT_EQ(got.body, "hi forty two");
  EXPECT_EQ(got.Header("etag"), "\"v7\"");
  EXPECT_TRUE(got.error.empty());

  HttpResponse posted = Fetch([&](Http& h) {
    return h.PostForm(server_.Url("/form"), {{"name", "a b&c=d/\xC3\xA9"}, {"z&=", "1"}, {"a", ""}});
  });
  EXPECT_EQ(posted.result, HttpResult::Success);
  EXPECT_EQ(posted.body, "ok");
  EXPECT_EQ(form_body, "name=a%20b%26c%3Dd%2F%C3%A9&z%26%3D=1&a=");
  EXPECT_EQ(content_type, "application/x-www-form-urlencoded");
  EXPECT_EQ(decoded, "a b&c=d/\xC3\xA9|1|");
  EXPECT_EQ(engine_.http().InFlight(), 0u);
}

// A body goes byte for byte under its type, a large one too, and without
// a 100-continue round trip.
TEST_F(HttpTest, PostSendsItsBodyAsItIsUnderItsType) {
  std::vector<std::string> bodies, types, expects;
  server_.server.Post("/json", [&](const httplib::Request& req, httplib::Response& res) {
    bodies.push_back(req.body);
    types.push_back(req.get_header_value("Content-Type"));
    expects.push_back(req.get_header_value("Expect"));
    res.set_content(R"({"stored":1})", "application/json");
  });
  server_.Start();
  const std::string small = std::string(R"({"a":"\u00e9 & = +"})") + '\0' + "tail";
  const std::string large = "[" + std::string(300 * 1024, '1') + "]";
  for (const std::string* body : {&small, &large}) {
    HttpResponse posted = Fetch([&](Http& h) { return h.Post(server_.Url("/json"), "application/json", *body); });
    EXPECT_EQ(posted.result, HttpResult::Success) << posted.error;
    EXPECT_EQ(posted.body, R"({"stored":1})");
  }
  ASSERT_EQ(bodies.size(), 2u);
  EXPECT_EQ(bodies[0], small);
  EXPECT_EQ(bodies[1], large);
  EXPECT_EQ(types, (std::vector<std::string>{"application/json", "application/json"}));
  EXPECT_EQ(expects, (std::vector<std::string>{"", ""}));
}

// One case: where the request goes, and what must come back.
struct OutcomeCase {
  const char* name;
  std::string (*url)(const LoopbackServer<>& server, const SilentSocket& silent, const SilentSocket& closed,
                     const std::string& file);
  HttpResult result;
  int status;
  const char* if_none_match;  // "" sends none
  const char* error_part;     // "" for none
  size_t body_size;
  double max_seconds;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

class HttpOutcomeTest : public HttpFixture, public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(HttpOutcomeTest, EndsAsItShould) {
  const OutcomeCase& c = GetParam();
  auto& s = server_.server;
  s.Get("/ok", [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  s.Get("/missing", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content("no such page", "text/plain");
  });
  s.Get("/etag", [](const httplib::Request& req, httplib::Response& res) {
    res.set_header("ETag", "\"abc\"");
    if (req.get_header_value("If-None-Match") == "\"abc\"")
      res.status = 304;
    else
      res.set_content("fresh", "text/plain");
  });
  auto sized = [](size_t n) {
    return [n](const httplib::Request&, httplib::Response& res) { res.set_content(std::string(n, 'x'), "text/plain"); };
  };
  s.Get("/at-cap", sized(1 << 20));
  s.Get("/over-cap", sized((1 << 20) + 1));
  s.Get("/over-cap-chunked", [](const httplib::Request&, httplib::Response& res) {
    // No length up front: the cap must hold while the body streams in.
    res.set_chunked_content_provider("text/plain", [sent = size_t{0}](size_t, httplib::DataSink& sink) mutable {
      std::string chunk(64 * 1024, 'y');
      if (!sink.write(chunk.data(), chunk.size())) return false;
      sent += chunk.size();
      if (sent > (2u << 20)) sink.done();
      return true;
    });
  });
  s.Get("/to-ok", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/ok"); });
  s.Get("/to-file", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("file:///etc/hostname"); });
  server_.Start();
  SilentSocket silent(true), closed(false);
  auto file = (std::filesystem::temp_directory_path() / ("clicker_http_" + std::to_string(getpid()) + ".txt")).string();
  std::ofstream(file) << "from a file";

  CurlHttpOptions options;
  options.safety_limit_ms = 1000;
  UseHttp(options);
  std::string url = c.url(server_, silent, closed, file);
  HttpHeaders headers;
  if (*c.if_none_match) headers.emplace_back("If-None-Match", c.if_none_match);

  auto began = Clock::now();
  HttpResponse got = Fetch([&](Http& h) { return h.Get(url, headers); });
  double took = std::chrono::duration<double>(Clock::now() - began).count();
  std::filesystem::remove(file);

  EXPECT_EQ(got.result, c.result);
  EXPECT_EQ(got.status, c.status);
  if (*c.error_part) {
    EXPECT_NE(got.error.find(c.error_part), std::string::npos) << got.error;
  } else {
    EXPECT_EQ(got.error, "");
  }
  EXPECT_EQ(got.body.size(), c.body_size);
  EXPECT_LT(took, c.max_seconds);
  EXPECT_EQ(http_->InFlight(), 0u);
}

std::string Path(const LoopbackServer<>& s, const char* path) { return s.Url(path); }

INSTANTIATE_TEST_SUITE_P(
    Http, HttpOutcomeTest,
    ::testing::Values(OutcomeCase{"NotFound", [](auto& s, auto&, auto&, auto&) { return Path(s, "/missing"); },
                                  HttpResult::ProtocolError, 404, "", "404", 12, 5},
                      OutcomeCase{"NotModified", [](auto& s, auto&, auto&, auto&) { return Path(s, "/etag"); },
                                  HttpResult::Success, 304, "\"abc\"", "", 0, 5},
                      OutcomeCase{"BodyAtTheCap", [](auto& s, auto&, auto&, auto&) { return Path(s, "/at-cap"); },
                                  HttpResult::Success, 200, "", "", 1 << 20, 5},
                      OutcomeCase{"BodyOverTheCap", [](auto& s, auto&, auto&, auto&) { return Path(s, "/over-cap"); },
                                  HttpResult::ConnectionError, 200, "", "longer than 1048576", 0, 5},
                      OutcomeCase{"StreamedBodyOverTheCap",
                                  [](auto& s, auto&, auto&, auto&) { return Path(s, "/over-cap-chunked"); },
                                  HttpResult::ConnectionError, 200, "", "longer than 1048576", 0, 5},
                      OutcomeCase{"RedirectFollowed", [](auto& s, auto&, auto&, auto&) { return Path(s, "/to-ok"); },
                                  HttpResult::Success, 200, "", "", 4, 5},
                      OutcomeCase{"RedirectToAFileRefused",
                                  [](auto& s, auto&, auto&, auto&) { return Path(s, "/to-file"); },
                                  HttpResult::ConnectionError, 302, "", "file", 0, 5},
                      OutcomeCase{"FileUrl", [](auto&, auto&, auto&, auto& f) { return "file://" + f; },
                                  HttpResult::Success, 0, "", "", 11, 5},
                      OutcomeCase{"Refused", [](auto&, auto&, auto& closed, auto&) { return closed.Url(); },
                                  HttpResult::ConnectionError, 0, "", "onnect", 0, 5},
                      OutcomeCase{"NeverAnswers", [](auto&, auto& silent, auto&, auto&) { return silent.Url(); },
                                  HttpResult::ConnectionError, 0, "", "no answer within 1000 ms", 0, 3}),
    [](const auto& info) { return std::string(info.param.name); });

struct TlsCase {
  const char* name;
  bool trusted;      // the certificate named in the CA file
  const char* host;  // in the URL
  bool passes;
};

void PrintTo(const TlsCase& c, std::ostream* os) { *os << c.name; }

// A self-signed certificate for 127.0.0.1 only, made once for the suite.
class HttpTlsTest : public HttpFixture, public ::testing::TestWithParam<TlsCase> {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("clicker_tls_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir_);
    std::string command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
        " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
        (dir_ / "key.pem").string() + " -out " + (dir_ / "cert.pem").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << "the openssl command is needed (tools/packages.txt)";
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }
  static inline std::filesystem::path dir_;
};

TEST_P(HttpTlsTest, PeersAreAlwaysVerified) {
  const TlsCase& c = GetParam();
  std::string cert = (dir_ / "cert.pem").string(), key = (dir_ / "key.pem").string();
  LoopbackServer<httplib::SSLServer> tls(cert.c_str(), key.c_str());
  ASSERT_TRUE(tls.server.is_valid());
  tls.server.Get("/secret",
                 [](const httplib::Request&, httplib::Response& res) { res.set_content("s", "text/plain"); });
  tls.Start();
  CurlHttpOptions options;
  if (c.trusted) options.ca_file = cert;
  UseHttp(options);

  HttpResponse got = Fetch([&](Http& h) { return h.Get(tls.Url("/secret", c.host)); });
  EXPECT_EQ(got.result, c.passes ? HttpResult::Success : HttpResult::ConnectionError) << got.error;
  EXPECT_EQ(got.body, c.passes ? "s" : "");
  // Refused by the check itself, not for some other reason.
  if (!c.passes) {
    EXPECT_NE(got.error.find("certificate"), std::string::npos) << got.error;
  }
  http_.reset();  // close the connection before the server stops
  engine_.SetHttp(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Http, HttpTlsTest,
                         ::testing::Values(TlsCase{"SelfSignedRefused", false, "127.0.0.1", false},
                                           TlsCase{"TrustedThroughTheCaFile", true, "127.0.0.1", true},
                                           TlsCase{"TrustedButAnotherName", true, "localhost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HttpTest, ADestroyedOwnersRoutineNeverResumesAndItsTransferIsRemoved) {
  // Shared with the handler, which may still be waking when the test ends:
  // the server's thread is joined only in the fixture's teardown.
  auto held = std::make_shared<Gate>();
  Gate& gate = *held;
  server_.server.Get("/hold", [held](const httplib::Request&, httplib::Response& res) {
    held->Wait();
    res.set_content("late", "text/plain");
  });
  server_.server.Get("/ok",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  server_.Start();
  UseHttp({});
  bool resumed = false;
  auto& object = engine_.CreateObject("caller");
  object.AddComponent<Caller>([&](Http& h) { return h.Get(server_.Url("/hold")); }, [&] { resumed = true; });
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  EXPECT_EQ(http_->InFlight(), 1u);

  engine_.Destroy(object);
  engine_.RunFrame(20'000);
  EXPECT_EQ(http_->InFlight(), 0u);
  gate.Open();  // the answer now goes to a closed connection
  auto until = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < until) engine_.RunFrame(20'000);
  EXPECT_FALSE(resumed);
  // The provider goes on as before.
  EXPECT_EQ(Fetch([&](Http& h) { return h.Get(server_.Url("/ok")); }).body, "fine");
}

TEST_F(HttpTest, ADroppedRequestNeverCallsItsHandler) {
  // Shared with the handler, which may still be waking when the test ends:
  // the server's thread is joined only in the fixture's teardown.
  auto held = std::make_shared<Gate>();
  Gate& gate = *held;
  server_.server.Get("/hold", [held](const httplib::Request&, httplib::Response& res) {
    held->Wait();
    res.set_content("late", "text/plain");
  });
  server_.Start();
  UseHttp({});
  bool called = false;
  HttpRequest request = http_->Get(server_.Url("/hold"));
  request.OnDone([&](const HttpResponse&) { called = true; });
  ASSERT_TRUE(PumpUntil([&] { return gate.entered.load(); }));
  request = HttpRequest();  // dropped while the server holds it
  EXPECT_EQ(http_->InFlight(), 0u);
  gate.Open();
  engine_.Advance(0.3, 0.02);
  EXPECT_FALSE(called);
  EXPECT_FALSE(request.done());
}

// Marks which part of the frame runs: FixedUpdate is phase 2, Update phase 5.
class PhaseMark : public Component {
 public:
  void FixedUpdate() override { phase = "after fixed steps"; }
  void Update() override { phase = "after update"; }
  std::string phase = "between frames";
};

TEST_F(HttpTest, CompletionsArriveOnTheMainThreadInPhaseThree) {
  server_.server.Get("/ok",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  server_.Start();
  UseHttp({});
  auto& mark = engine_.CreateObject("mark").AddComponent<PhaseMark>();
  engine_.RunFrame(20'000);

  // By name, through the threaded resolver, which runs on a thread of curl's.
  std::string url = server_.Url("/ok", "localhost");
  std::string handler_phase, routine_phase;
  std::thread::id handler_thread;
  HttpRequest request = http_->Get(url);
  request.OnDone([&](const HttpResponse&) {
    handler_phase = mark.phase;
    handler_thread = std::this_thread::get_id();
  });
  auto& caller = engine_.CreateObject("caller").AddComponent<Caller>([&](Http& h) { return h.Get(url); },
                                                                     [&] { routine_phase = mark.phase; });
  ASSERT_TRUE(PumpUntil([&] { return request.done() && caller.got.has_value(); }));

  EXPECT_EQ(handler_phase, "after fixed steps");
  EXPECT_EQ(handler_thread, std::this_thread::get_id());
  // Woken in phase 3, the routine resumes in phase 6 with the other routines.
  EXPECT_EQ(routine_phase, "after update");
  EXPECT_EQ(caller.thread, std::this_thread::get_id());
  EXPECT_EQ(caller.got->body, "fine");
  EXPECT_EQ(request.response().body, "fine");
}

// A fast run waits on Wait between its frames of no length. A transfer that
// ended inside the perform that started it (a file, a quick answer on a
// pooled connection) has no socket left to wake the poll: Wait must say so
// at once, else every such request costs the whole wait. Each wait here is
// long enough that sitting it out would fail the test's own time limit.
TEST_F(HttpTest, WaitReturnsOnceATransferHasEndedAndWaitsForNothingIdle) {
  server_.server.Get("/ok",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
  server_.Start();
  UseHttp({});
  ASSERT_EQ(Fetch([&](Http& h) { return h.Get(server_.Url("/ok")); }).body, "fine");  // the library is in
  EXPECT_FALSE(http_->Wait(60'000));  // nothing in flight: no news, and no wait

  const std::filesystem::path file = std::filesystem::path(::testing::TempDir()) / "http_wait_file.txt";
  std::ofstream(file) << "on disk";
  for (const std::string& url : {"file://" + file.string(), server_.Url("/ok")}) {
    for (int round = 0; round < 10; ++round) {
      HttpRequest request = http_->Get(url);
      for (int waits = 0; waits < 50 && !request.done(); ++waits) {
        ASSERT_TRUE(http_->Wait(60'000)) << url << " round " << round;
        http_->Poll();
      }
      ASSERT_TRUE(request.done()) << url;
      EXPECT_EQ(request.response().result, HttpResult::Success) << request.response().error;
    }
  }
  EXPECT_EQ(http_->InFlight(), 0u);
  std::filesystem::remove(file);
}

// A connect that took 0 ms once and 1 ms the next time is the same failure.
TEST(CurlHttp, AFailureReadsTheSameWhateverTheConnectTook) {
  const std::string kSame = "Failed to connect to 127.0.0.1 port 1: Couldn't connect to server";
  for (const char* message : {"Failed to connect to 127.0.0.1 port 1 after 0 ms: Couldn't connect to server",
                              "Failed to connect to 127.0.0.1 port 1 after 1530 ms: Couldn't connect to server"})
    EXPECT_EQ(CurlErrorText(message), kSame) << message;
  for (const char* kept : {"Could not resolve host: ops.example.org", "sent after a while", "after 5 s", " after  ms"})
    EXPECT_EQ(CurlErrorText(kept), kept);
}

TEST(CurlHttp, LooksNamesUpOnAThreadOfItsOwn) { EXPECT_TRUE(CurlHttp::HasThreadedResolver()); }

// libcurl is loaded at run time, and not under the first frame: a request
// made before it is in is held, then goes as any other.
TEST_F(HttpTest, ARequestMadeBeforeTheLibraryIsInGoesOnceItIs) {
  server_.server.Get("/early",
                     [](const httplib::Request&, httplib::Response& res) { res.set_content("early", "text/plain"); });
  server_.Start();
  CurlLibrary library(kCurlLibraryFile);
  UseHttp({.library = &library});
  {
    HttpRequest request = http_->Get(server_.Url("/early"));
    EXPECT_EQ(http_->InFlight(), 1u);
    engine_.RunFrame(20'000);
    EXPECT_FALSE(library.Begun());  // the first frame polls before it draws: nothing loads under it
    engine_.RunFrame(20'000);
    EXPECT_TRUE(library.Begun());
    ASSERT_TRUE(PumpUntil([&] { return request.done(); }));
    EXPECT_EQ(request.response().result, HttpResult::Success);
    EXPECT_EQ(request.response().body, "early");
  }
  engine_.SetHttp(nullptr);
  http_.reset();  // before the library it uses
}

struct NoLibraryCase {
  const char* name;
  const char* file;
  const char* reason;  // a part of the loader's own words
};

void PrintTo(const NoLibraryCase& c, std::ostream* os) { *os << c.name; }

class HttpWithoutLibraryTest : public HttpFixture, public ::testing::TestWithParam<NoLibraryCase> {};

TEST_P(HttpWithoutLibraryTest, EveryRequestFailsWithTheReasonAndTheLogSaysItOnce) {
  RecordingLogSink log;
  ScopedLogSink logging(log);
  CurlLibrary library(GetParam().file);
  UseHttp({.library = &library});
  const std::string url = "http://127.0.0.1:9/";
  for (auto start :
       std::vector<std::function<HttpRequest(Http&)>>{[&](Http& h) { return h.Get(url); },
                                                      [&](Http& h) {
                                                        return h.PostForm(url, {{"a", "b"}});
                                                      },
                                                      [&](Http& h) { return h.Post(url, "application/json", "{}"); }}) {
    HttpResponse r = Fetch(start);
    EXPECT_EQ(r.result, HttpResult::ConnectionError);
    EXPECT_EQ(r.error, texts::HttpNoLibrary(library.error()));
    EXPECT_NE(r.error.find(GetParam().reason), std::string::npos) << r.error;
  }
  EXPECT_EQ(http_->InFlight(), 0u);
  const std::string said = texts::HttpLibraryNotLoaded(library.error());
  int times = 0;
  for (const auto& line : log.Lines()) times += line.text == said && line.level == LogLevel::Error;
  EXPECT_EQ(times, 1);
  engine_.SetHttp(nullptr);
  http_.reset();  // before the library it uses
}

INSTANTIATE_TEST_SUITE_P(Http, HttpWithoutLibraryTest,
                         ::testing::Values(NoLibraryCase{"NoSuchFile", "libclicker-no-such-library.so.0",
                                                         "cannot open shared object file"},
                                           NoLibraryCase{"NotLibcurl", "libc.so.6", "curl_global_init"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker
