// What HTTP costs a frame. Goal: an idle poll (nothing in flight) under
// 5 us a frame; the engine frame with and without a provider shows it
// whole.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "engine/engine.h"
#include "net/curl_http.h"

namespace clicker {
namespace {

constexpr int64_t kFrameUs = 16'667;

void BM_IdleHttpPoll(benchmark::State& state) {
  CurlHttp http;
  for (auto _ : state) http.Poll();
}
BENCHMARK(BM_IdleHttpPoll);

// An empty engine frame; the argument says whether a provider is set.
void BM_EmptyFrame(benchmark::State& state) {
  CurlHttp http;
  Engine engine;
  if (state.range(0)) engine.SetHttp(&http);
  for (auto _ : state) engine.RunFrame(kFrameUs);
}
BENCHMARK(BM_EmptyFrame)->ArgName("with_http")->Arg(0)->Arg(1);

// One request waiting on a loopback socket that never answers: what each
// frame pays while a transfer is in flight.
void BM_PollOneRequestInFlight(benchmark::State& state) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::listen(fd, 4);
  CurlHttp http;
  HttpRequest request = http.Get("http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/");
  // Until libcurl is loaded: the request is held till then.
  http.Wait(5000);
  for (int i = 0; i < 100; ++i) http.Poll();  // connected and sent: now waiting
  for (auto _ : state) http.Poll();
  if (!request.active()) state.SkipWithError("the request ended early");
  request.Cancel();
  ::close(fd);
}
BENCHMARK(BM_PollOneRequestInFlight);

}  // namespace
}  // namespace clicker
