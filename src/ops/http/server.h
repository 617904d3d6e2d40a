#pragma once
// An event-driven HTTP/1.1 server on Boost.Beast's parser and Boost.Asio:
// a few event-loop threads hold every connection, so an idle or slow client
// costs a little memory, not a thread. Each loop has its own io_context;
// one acceptor per listener hands a new connection to the first loop that
// holds fewer than four (else to the one with the fewest), and a connection
// stays on its loop, so its state needs no lock. Deadlines
// (reading the headers, the body, writing, keep-alive idle) are checked by a
// sweep on each loop, so moving one is a store, not a timer call.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ops/http/caller.h"
#include "ops/http/router.h"
#include "ops/http/stats.h"

namespace clicker::ops::http {

struct ServerOptions {
  int threads = 0;  // event loops; 0: one per core
  int workers = 0;  // the pool for kWorker routes; 0: a few
  // From a connection's first byte (or its opening) to the end of the headers.
  std::chrono::milliseconds header_timeout{10'000};
  // From the end of the headers to the end of the body.
  std::chrono::milliseconds body_timeout{10'000};
  // A keep-alive connection with no request started.
  std::chrono::milliseconds idle_timeout{15'000};
  // To hand an answer to a client that does not read it.
  std::chrono::milliseconds write_timeout{10'000};
  // Connections one address may hold; a further one is closed at once.
  // Peers in `trusted_proxies` have no limit.
  int max_connections_per_address = 256;
  AddressRanges trusted_proxies;
  // A body past its route's limit is still read (and dropped) up to this
  // much, so the client gets its 413; past it the connection is closed.
  std::size_t max_dropped_body = 16 * 1024 * 1024;
};

// After each answer has gone out: the request, the answer, whether the path
// is an exact route of ours, and the time from the end of the headers.
using RequestLogger =
    std::function<void(const Request&, const Response&, bool known_path, std::chrono::microseconds took)>;
// A handler threw: its message (the answer is a 500).
using FailureLogger = std::function<void(const std::string& what)>;

class Server {
 public:
  explicit Server(ServerOptions options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and listens now (throws std::runtime_error); port 0 takes any
  // free one. Returns the port. Before Start; `router` must outlive the server.
  int Listen(const std::string& host, int port, const Router& router);
  void SetRequestLogger(RequestLogger logger);
  void SetFailureLogger(FailureLogger logger);

  void Start();
  // Closes the listeners and idle connections, lets the requests in
  // progress be answered (each with Connection: close), then returns.
  void Stop();

  // Connections open now, over all loops.
  std::size_t Connections() const;
  // Per listener, in the order of Listen: its requests so far and its
  // connections now. Any thread; the loops' counts are read as they stand.
  std::vector<ListenerStats> Stats() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace clicker::ops::http
