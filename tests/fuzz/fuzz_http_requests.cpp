// Whole HTTP requests, as bytes on a connection, to a clicker-ops running in
// this process on loopback: its parser, router and handlers, the API's or
// the console's (the first byte picks the listener). The connection's
// sending side closes after the bytes, so every input ends in an answer or
// a closed connection; the wait for it is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "fuzz_kit.h"
#include "ops/server.h"

using namespace clicker;

namespace {

struct Running {
  fuzz::QuietLog quiet;
  std::filesystem::path folder;
  std::unique_ptr<ops::OpsServer> server;
};

Running& Server() {
  static Running* running = [] {
    auto* r = new Running;  // lives as long as the process: its threads serve every input
    char folder[] = "/tmp/clicker-fuzz-http-XXXXXX";
    if (!mkdtemp(folder)) std::abort();
    r->folder = folder;
    std::ofstream(r->folder / "config.json")
        << R"({"PromoCodeConfig": [{"Name": "WELCOME", "Reward": 500, "Type": "coin", "Ads": ""}],
               "CountryPriceConfig": [{"Country": "Germany", "Min": 10, "Max": 20, "ToUSD": 0.05, "NeedWatch": 7},
                 {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.01, "NeedWatch": 9}],
               "LatestAppVersionCode": 7})";
    ops::OpsOptions options;
    options.port = 0;
    options.console_port = 0;
    options.data_dir = r->folder / "data";
    options.config_file = r->folder / "config.json";
    options.local_country = "Germany";
    options.threads = 2;
    // Every input comes from 127.0.0.1: the limits must not turn them all into 429s.
    options.account_create_limit = {ops::kMaxLimitBurst, 1'000'000.0};
    options.sign_in_limit = {ops::kMaxLimitBurst, 1'000'000.0};
    options.console_sign_in_limit = {ops::kMaxLimitBurst, 1'000'000.0};
    options.header_timeout = std::chrono::milliseconds(500);
    options.body_timeout = std::chrono::milliseconds(500);
    options.idle_timeout = std::chrono::milliseconds(500);
    r->server = std::make_unique<ops::OpsServer>(options);
    r->server->Start();
    // Stopped before the statics it uses (the text table) go, which were
    // made before this is registered.
    std::atexit([] { Server().server->Stop(); });
    return r;
  }();
  return *running;
}

// Sends the bytes, closes the sending side and reads until the server closes.
void Exchange(int port, std::string_view bytes) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) std::abort();
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, "127.0.0.1", &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) std::abort();
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;  // the server may close first (a 413, a bad request)
    sent += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  char buffer[16384];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      std::fprintf(stderr, "fuzz: no end to the answer within 5 s\n");
      std::abort();
    }
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
  }
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Server();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Running& running = Server();
  const int port = data[0] & 1 ? running.server->console_port() : running.server->port();
  Exchange(port, fuzz::Text(data + 1, size - 1));
  return 0;
}
