// The HTTP layer on its own, with routes of the test's: answers that are
// written at once, answers too large for the socket's buffer, and requests
// sent many at a time on one connection.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ops/http/router.h"
#include "ops/http/server.h"
#include "raw_client.h"

namespace clicker::ops::http {
namespace {

using namespace std::chrono_literals;

using Connection = testing::RawClient;

std::string Get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: t\r\n\r\n"; }

// Many megabytes, each byte telling where it is, so a piece lost or sent
// twice shows.
std::string Large() {
  std::string body(8 * 1024 * 1024, '\0');
  for (std::size_t i = 0; i < body.size(); ++i) body[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
  return body;
}

class HttpServer : public ::testing::Test {
 protected:
  void SetUp() override {
    router_.Add("GET", "/large", Route::Inline([](Request&, Response& res) { res.SetContent(Large(), "text/plain"); }));
    router_.Add("GET", "/large-later",
                Route::Worker([](Request&, Response& res) { res.SetContent(Large(), "text/plain"); }));
    router_.AddPattern("GET", "/n/([0-9]+)", Route::Inline([](Request& req, Response& res) {
                         res.SetContent(req.matches[1], "text/plain");
                       }));
    router_.AddPattern("GET", "/later/([0-9]+)", Route::Worker([](Request& req, Response& res) {
                         res.SetContent(req.matches[1], "text/plain");
                       }));
    ServerOptions options;
    options.threads = 3;
    options.workers = 2;
    server_ = std::make_unique<Server>(options);
    port_ = server_->Listen("127.0.0.1", 0, router_);
    server_->Start();
  }

  Router router_;
  std::unique_ptr<Server> server_;
  int port_ = 0;
};

// A client that reads nothing for a while still gets the whole of an
// answer too large to be written at once, and its connection goes on.
TEST_F(HttpServer, ALargeAnswerArrivesWholeAndTheConnectionGoesOn) {
  const std::string large = Large();
  for (const char* path : {"/large", "/large-later"}) {
    SCOPED_TRACE(path);
    Connection client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.Send(Get(path) + Get("/n/7")));
    std::this_thread::sleep_for(200ms);
    // 8 MiB is slow to come under a sanitizer on a busy machine.
    EXPECT_TRUE(client.Body(60s) == large);
    EXPECT_EQ(client.Body(), "7");
  }
}

// Requests sent together are answered in their order, however many, and
// whether they are answered on the loop or by the workers.
TEST_F(HttpServer, PipelinedRequestsAreAnsweredInOrder) {
  Connection client(port_);
  ASSERT_TRUE(client.connected());
  std::string batch;
  for (int i = 0; i < 200; ++i) batch += Get((i % 5 == 4 ? "/later/" : "/n/") + std::to_string(i));
  ASSERT_TRUE(client.Send(batch));
  for (int i = 0; i < 200; ++i) ASSERT_EQ(client.Body(), std::to_string(i)) << i;
  // And one more after them, on the same connection.
  ASSERT_TRUE(client.Send(Get("/n/1000")));
  EXPECT_EQ(client.Body(), "1000");
}

// More connections than the loops take before spreading are all served at
// once, and each keeps its own answers.
TEST_F(HttpServer, ManyConnectionsAreServedTogether) {
  std::vector<std::unique_ptr<Connection>> clients;
  for (int i = 0; i < 20; ++i) {
    clients.push_back(std::make_unique<Connection>(port_));
    ASSERT_TRUE(clients.back()->connected());
  }
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < clients.size(); ++i) ASSERT_TRUE(clients[i]->Send(Get("/n/" + std::to_string(i))));
    for (std::size_t i = 0; i < clients.size(); ++i) EXPECT_EQ(clients[i]->Body(), std::to_string(i));
  }
  EXPECT_EQ(server_->Connections(), clients.size());
}

}  // namespace
}  // namespace clicker::ops::http
