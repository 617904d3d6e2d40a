#include "ops/http/server.h"

#include <boost/asio/basic_socket_acceptor.hpp>
#include <boost/asio/basic_stream_socket.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

namespace clicker::ops::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using Socket = asio::basic_stream_socket<tcp, asio::io_context::executor_type>;
using Acceptor = asio::basic_socket_acceptor<tcp, asio::io_context::executor_type>;

// Reads for a request line and headers are small, so an idle connection
// holds little; a body is read in larger pieces.
constexpr std::size_t kHeaderRead = 4 * 1024;
constexpr std::size_t kBodyRead = 64 * 1024;
// What a connection keeps of an earlier large body or answer while it waits.
constexpr std::size_t kKeptCapacity = 64 * 1024;
constexpr std::size_t kHeaderLimit = 8 * 1024;  // what cpp-httplib allowed
// After an answer that closes while the client may still be sending, the
// rest is read and dropped for this long, so the client reads its answer
// instead of a reset.
constexpr std::chrono::milliseconds kLinger{2000};
constexpr Clock::time_point kNever = Clock::time_point::max();
constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
// Answers finished inside one another (pipelined requests) before the
// next one goes through the loop's queue.
constexpr int kMaxNested = 8;
// Connections a loop takes before the next loop is given any (PickLoop).
constexpr int kPack = 4;

// A request body that keeps at most `keep` bytes and counts the rest, so a
// body over its route's limit is read to its end (chunked or not) and
// answered 413 without being held.
struct CappedBody {
  struct value_type {
    std::string data;
    std::size_t keep = 0;
    std::size_t received = 0;
  };

  class reader {
   public:
    template <bool isRequest, class Fields>
    reader(bhttp::header<isRequest, Fields>&, value_type& body) : body_(body) {}

    void init(const boost::optional<std::uint64_t>& length, beast::error_code& ec) {
      ec = {};
      if (length) body_.data.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, body_.keep)));
    }

    template <class ConstBufferSequence>
    std::size_t put(const ConstBufferSequence& buffers, beast::error_code& ec) {
      ec = {};
      std::size_t taken = 0;
      for (auto it = asio::buffer_sequence_begin(buffers); it != asio::buffer_sequence_end(buffers); ++it) {
        const asio::const_buffer part = *it;
        const std::size_t room = body_.received < body_.keep ? body_.keep - body_.received : 0;
        body_.data.append(static_cast<const char*>(part.data()), std::min(room, part.size()));
        body_.received += part.size();
        taken += part.size();
      }
      return taken;
    }

    void finish(beast::error_code& ec) { ec = {}; }

   private:
    value_type& body_;
  };
};

using Parser = bhttp::request_parser<CappedBody>;

// The slot of each status in RouteStats::statuses, the last for any other.
constexpr std::array<uint8_t, 600> kStatusSlots = [] {
  std::array<uint8_t, 600> slots{};
  slots.fill(static_cast<uint8_t>(kCountedStatuses.size()));
  for (std::size_t i = 0; i < kCountedStatuses.size(); ++i) slots[kCountedStatuses[i]] = static_cast<uint8_t>(i);
  return slots;
}();

// One loop's counts for one route. Only its loop writes them, so a count
// is a load and a store, not a locked add; a read from another thread sees
// each count whole.
struct alignas(64) Tally {
  std::array<std::atomic<uint64_t>, kCountedStatuses.size() + 1> statuses{};
  std::array<std::atomic<uint64_t>, kTimeBoundsUs.size() + 1> times{};
  std::atomic<uint64_t> time_us{0};

  static void Bump(std::atomic<uint64_t>& count, uint64_t by) {
    count.store(count.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
  }
  void Count(int status, uint64_t took_us) {
    Bump(statuses[status >= 0 && status < static_cast<int>(kStatusSlots.size()) ? kStatusSlots[status]
                                                                                : kCountedStatuses.size()],
         1);
    const auto bucket = std::lower_bound(kTimeBoundsUs.begin(), kTimeBoundsUs.end(), took_us) - kTimeBoundsUs.begin();
    Bump(times[static_cast<std::size_t>(bucket)], 1);
    Bump(time_us, took_us);
  }
  void AddTo(RouteStats& sum) const {
    for (std::size_t i = 0; i < statuses.size(); ++i) sum.statuses[i] += statuses[i].load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < times.size(); ++i) sum.times[i] += times[i].load(std::memory_order_relaxed);
    sum.time_us += time_us.load(std::memory_order_relaxed);
  }
};

// A loop's tallies for one listener: one per route of its router, and one
// for the requests no route took.
struct Tallies {
  explicit Tallies(std::size_t routes) : count(routes), all(new Tally[routes + 1]) {}
  Tally& For(const Route* route) { return all[route && route->slot < count ? route->slot : count]; }
  std::size_t count;
  std::unique_ptr<Tally[]> all;
};

// Runs the kWorker handlers: database work and password hashing stay off
// the event loops.
class WorkerPool {
 public:
  void Start(int count) {
    for (int i = 0; i < count; ++i) threads_.emplace_back([this] { Run(); });
  }
  void Post(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
  }
  // Runs what is queued, then joins.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;
  bool stopping_ = false;
};

enum class Phase { kIdle, kHeader, kBody, kHandling, kWriting, kLinger };

class Session;

}  // namespace

// One event loop: its io_context, its thread, its connections.
struct Loop {
  explicit Loop(Server::Impl& server) : server(server) {}
  void Add(const std::shared_ptr<Session>& session);
  void Remove(Session* session);
  void Tick();
  void Sweep();
  void BeginStop();
  void MaybeFinish();

  Server::Impl& server;
  asio::io_context io{1};
  asio::steady_timer sweep{io};
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> guard{io.get_executor()};
  std::vector<std::shared_ptr<Session>> sessions;
  std::vector<Tallies> tallies;  // by listener
  std::atomic<int> held{0};      // its connections, as the acceptors see them
  std::chrono::milliseconds period{250};
  bool stopping = false;
  bool finished = false;
  std::thread thread;
};

struct Server::Impl {
  explicit Impl(ServerOptions given) : options(std::move(given)) {}

  struct Listener {
    std::unique_ptr<Acceptor> acceptor;
    const Router* router = nullptr;
    std::unique_ptr<asio::steady_timer> retry;
    std::size_t index = 0;  // in `listeners`, and in each loop's tallies
    std::atomic<std::size_t> open{0};
  };

  void Accept(Listener& listener);
  Loop& PickLoop();
  void Accepted(Listener& listener, Loop& loop, Socket socket);
  void Release(const std::string& address);

  ServerOptions options;
  std::vector<std::unique_ptr<Loop>> loops;
  std::vector<std::unique_ptr<Listener>> listeners;
  WorkerPool workers;
  RequestLogger request_logger;
  FailureLogger failure_logger;
  std::atomic<bool> stopping{false};
  bool started = false;
  std::atomic<std::size_t> connections{0};
  std::mutex address_mutex;
  std::unordered_map<std::string, int> per_address;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(Server::Impl& server, Loop& loop, Socket socket, const Router& router, Tallies& tallies,
          std::atomic<std::size_t>& open, std::string peer, bool trusted, bool counted)
      : server_(server),
        loop_(loop),
        socket_(std::move(socket)),
        router_(router),
        tallies_(tallies),
        open_(open),
        peer_(std::move(peer)),
        trusted_(trusted),
        counted_(counted) {}

  void Start() {
    // Writes are tried at once (Respond) and must not wait for room.
    beast::error_code ignored;
    socket_.non_blocking(true, ignored);
    loop_.Add(shared_from_this());
    if (loop_.stopping) {
      Close();
      return;
    }
    // A connection that never sends has its header deadline from now.
    NewRequest(Clock::now() + server_.options.header_timeout);
  }

  Phase phase() const { return phase_; }
  std::size_t slot = 0;  // in its loop's list
  Clock::time_point deadline() const { return deadline_; }

  void Close() {
    if (closed_) return;
    closed_ = true;
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_both, ignored);
    socket_.close(ignored);
    if (counted_) server_.Release(peer_);
    server_.connections.fetch_sub(1, std::memory_order_relaxed);
    open_.fetch_sub(1, std::memory_order_relaxed);
    loop_.held.fetch_sub(1, std::memory_order_relaxed);
    auto keep = shared_from_this();
    loop_.Remove(this);
    loop_.MaybeFinish();
  }

 private:
  void NewRequest(Clock::time_point header_deadline) {
    // Stopping: an answer that was still being written when the loop began
    // to stop ends its connection here.
    if (loop_.stopping) {
      Close();
      return;
    }
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    parser_->body_limit(server_.options.max_dropped_body);
    route_ = nullptr;
    known_ = false;
    keep_alive_ = false;
    cut_ = false;
    req_.method.clear();
    req_.path.clear();
    req_.matches.clear();
    res_.Clear();
    if (req_.body.capacity() > kKeptCapacity) std::string().swap(req_.body);
    if (res_.body.capacity() > kKeptCapacity) std::string().swap(res_.body);
    if (buffer_.size() == 0 && buffer_.capacity() > kHeaderRead) buffer_.shrink_to_fit();
    // A pipelined request's first bytes are here already.
    first_byte_ = buffer_.size() > 0 ? Clock::now() : Clock::time_point();
    if (buffer_.size() == 0 && header_deadline == kNever) {
      phase_ = Phase::kIdle;
      deadline_ = Clock::now() + server_.options.idle_timeout;
    } else {
      phase_ = Phase::kHeader;
      deadline_ = header_deadline != kNever ? header_deadline : Clock::now() + server_.options.header_timeout;
    }
    Parse();
  }

  // Feeds what is buffered to the parser; reads when it needs more.
  void Parse() {
    while (buffer_.size() > 0) {
      beast::error_code ec;
      const std::size_t used = parser_->put(buffer_.data(), ec);
      buffer_.consume(used);
      if (ec == bhttp::error::need_more || (!ec && used == 0 && !parser_->is_done())) break;
      if (ec) {
        ParseFailed(ec);
        return;
      }
      if (phase_ == Phase::kHeader && parser_->is_header_done()) {
        if (!HeaderDone()) return;  // writing 100 Continue first
      }
      if (parser_->is_done()) {
        RequestDone();
        return;
      }
    }
    Read();
  }

  void Read() {
    // With nothing buffered, a connection waits for bytes without a read
    // buffer (an idle one holds little) and takes one when they come. This
    // also spares the read asio would try at once, which fails (EAGAIN)
    // when the client has not sent its next request yet.
    if (buffer_.size() == 0 && phase_ != Phase::kBody) {
      buffer_.shrink_to_fit();
      socket_.async_wait(tcp::socket::wait_read,
                         [self = shared_from_this()](const beast::error_code& ec) { self->OnReadable(ec); });
      return;
    }
    socket_.async_read_some(
        buffer_.prepare(phase_ == Phase::kBody ? kBodyRead : kHeaderRead),
        [self = shared_from_this()](const beast::error_code& ec, std::size_t n) { self->OnRead(ec, n); });
  }

  void OnReadable(const beast::error_code& ec) {
    if (closed_) return;
    if (ec) {
      Close();
      return;
    }
    beast::error_code read;
    const std::size_t n = socket_.read_some(buffer_.prepare(kHeaderRead), read);
    if (read == asio::error::would_block || read == asio::error::try_again) {
      Read();
      return;
    }
    OnRead(read, n);
  }

  void OnRead(const beast::error_code& ec, std::size_t n) {
    if (closed_) return;
    if (ec) {
      Close();
      return;
    }
    buffer_.commit(n);
    if (first_byte_ == Clock::time_point()) first_byte_ = Clock::now();
    if (phase_ == Phase::kIdle) {
      phase_ = Phase::kHeader;
      deadline_ = Clock::now() + server_.options.header_timeout;
    }
    Parse();
  }

  // The request line and headers are in: find the route, which sets the
  // body's cap. False while a 100 Continue is written.
  bool HeaderDone() {
    const auto& message = parser_->get();
    req_.method.assign(message.method_string().data(), message.method_string().size());
    const auto target = message.target();
    const std::string_view whole(target.data(), target.size());
    const std::size_t question = whole.find('?');
    req_.path.assign(whole.substr(0, question));
    req_.query.assign(question == std::string_view::npos ? std::string_view() : whole.substr(question + 1));
    std::size_t count = 0;
    for (const auto& field : message) {
      const auto name = field.name_string();
      const auto value = field.value();
      if (count < req_.headers.size()) {
        req_.headers[count].first.assign(name.data(), name.size());
        req_.headers[count].second.assign(value.data(), value.size());
      } else {
        req_.headers.emplace_back(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
      }
      ++count;
    }
    req_.headers.resize(count);
    keep_alive_ = message.keep_alive();
    started_ = Clock::now();

    found_ = router_.Find(req_);
    route_ = found_.route;
    known_ = found_.known_path;
    parser_->get().body().keep = route_ ? route_->max_body : 0;
    phase_ = Phase::kBody;
    deadline_ = started_ + server_.options.body_timeout;
    if (!parser_->is_done() && SameName(req_.Header("Expect"), "100-continue")) {
      asio::async_write(socket_, asio::buffer(kContinue.data(), kContinue.size()),
                        [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                          if (self->closed_) return;
                          if (ec) {
                            self->Close();
                            return;
                          }
                          self->Parse();
                        });
      return false;
    }
    return true;
  }

  void ParseFailed(const beast::error_code& ec) {
    cut_ = true;
    res_.Clear();
    if (ec == bhttp::error::body_limit) {
      router_.Error(res_, 413, route_ ? route_->max_body : 0);
    } else {
      router_.Error(res_, 400);
    }
    res_.close = true;
    // Headers that never came whole: the time is counted from their first byte.
    if (started_ == Clock::time_point()) started_ = first_byte_ != Clock::time_point() ? first_byte_ : Clock::now();
    Respond();
  }

  void RequestDone() {
    CappedBody::value_type& body = parser_->get().body();
    if (!route_) {
      router_.Error(res_, found_.status);
      if (found_.status == 405) res_.AddHeader("Allow", found_.allow);
      Respond();
      return;
    }
    // A route that takes no body ignores one (a GET that sends one is still answered).
    if (route_->max_body > 0 && body.received > route_->max_body) {
      router_.Error(res_, 413, route_->max_body);
      Respond();
      return;
    }
    req_.body.swap(body.data);
    req_.peer = peer_;
    req_.over_tls = false;
    if (trusted_) {
      std::optional<std::string> caller =
          ForwardedCaller(server_.options.trusted_proxies, peer_, req_.HeaderList("X-Forwarded-For"));
      if (!caller) {
        router_.Error(res_, 400);
        Respond();
        return;
      }
      req_.caller = std::move(*caller);
      req_.over_tls = req_.Header("X-Forwarded-Proto") == "https";
    } else {
      req_.caller = peer_;
    }
    phase_ = Phase::kHandling;
    deadline_ = kNever;
    switch (route_->run) {
      case Run::kInline:
        RunHandler();
        Respond();
        break;
      case Run::kWorker:
        server_.workers.Post([self = shared_from_this()] {
          self->RunHandler();
          Loop& loop = self->loop_;
          asio::post(loop.io, [self = std::move(self)] { self->Respond(); });
        });
        break;
      case Run::kDeferred:
        try {
          route_->deferred(req_, res_, [self = shared_from_this()] {
            Loop& loop = self->loop_;
            asio::post(loop.io, [self] { self->Respond(); });
          });
        } catch (...) {
          Failed(std::current_exception());
          Respond();
        }
        break;
    }
  }

  void RunHandler() {
    try {
      route_->handler(req_, res_);
    } catch (...) {
      Failed(std::current_exception());
    }
  }

  void Failed(std::exception_ptr error) {
    std::string what;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    if (server_.failure_logger) server_.failure_logger(what);
    res_.Clear();
    router_.Error(res_, 500);
  }

  void Respond() {
    if (closed_) return;
    closing_ = res_.close || !keep_alive_ || loop_.stopping;
    const int status = res_.status;
    const bool no_body = status < 200 || status == 204 || status == 304;
    head_.clear();
    head_ += "HTTP/1.1 ";
    AppendNumber(status);
    head_ += ' ';
    head_ += ReasonPhrase(status);
    head_ += "\r\n";
    for (const auto& [name, value] : res_.headers) {
      head_ += name;
      head_ += ": ";
      head_ += value;
      head_ += "\r\n";
    }
    if (!no_body) {
      head_ += "Content-Length: ";
      AppendNumber(res_.body.size());
      head_ += "\r\n";
    }
    if (closing_) head_ += "Connection: close\r\n";
    head_ += "\r\n";
    phase_ = Phase::kWriting;
    deadline_ = Clock::now() + server_.options.write_timeout;
    std::array<asio::const_buffer, 2> buffers = {asio::buffer(head_), asio::const_buffer()};
    if (!no_body && !req_.IsHead()) buffers[1] = asio::buffer(res_.body);
    // Most answers fit in the socket's buffer at once: written here and
    // finished here, not through the loop's queue (which cost an extra
    // epoll_wait per request). The rest of a larger one goes as before.
    beast::error_code ec;
    std::size_t sent = socket_.write_some(buffers, ec);
    if (ec == asio::error::would_block || ec == asio::error::try_again) {
      ec = {};
      sent = 0;
    }
    if (ec || sent == buffers[0].size() + buffers[1].size()) {
      // Pipelined requests answer inline too, so the nesting is bounded.
      if (nested_ < kMaxNested) {
        ++nested_;
        Written(ec);
        --nested_;
      } else {
        asio::post(loop_.io, [self = shared_from_this(), ec] { self->Written(ec); });
      }
      return;
    }
    const std::size_t from_head = std::min(sent, buffers[0].size());
    buffers[0] += from_head;
    buffers[1] += sent - from_head;
    asio::async_write(socket_, buffers,
                      [self = shared_from_this()](const beast::error_code& ec, std::size_t) { self->Written(ec); });
  }

  void Written(const beast::error_code& ec) {
    if (closed_) return;
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started_);
    tallies_.For(route_).Count(res_.status, static_cast<uint64_t>(std::max<int64_t>(0, took.count())));
    if (server_.request_logger) server_.request_logger(req_, res_, known_, took);
    started_ = Clock::time_point();
    if (ec) {
      Close();
      return;
    }
    if (!closing_) {
      NewRequest(kNever);
      return;
    }
    if (!cut_ || loop_.stopping) {
      Close();
      return;
    }
    beast::error_code ignored;
    socket_.shutdown(tcp::socket::shutdown_send, ignored);
    phase_ = Phase::kLinger;
    deadline_ = Clock::now() + kLinger;
    Drop();
  }

  void Drop() {
    buffer_.clear();
    socket_.async_read_some(buffer_.prepare(kBodyRead),
                            [self = shared_from_this()](const beast::error_code& ec, std::size_t) {
                              if (self->closed_) return;
                              if (ec) {
                                self->Close();
                                return;
                              }
                              self->Drop();
                            });
  }

  template <typename Number>
  void AppendNumber(Number number) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    head_.append(digits, end);
  }

  Server::Impl& server_;
  Loop& loop_;
  Socket socket_;
  const Router& router_;
  Tallies& tallies_;
  std::atomic<std::size_t>& open_;
  const std::string peer_;
  const bool trusted_;
  const bool counted_;
  beast::flat_buffer buffer_;
  std::optional<Parser> parser_;
  Request req_;
  Response res_;
  std::string head_;
  Router::Found found_;
  const Route* route_ = nullptr;
  bool known_ = false;
  bool keep_alive_ = false;
  bool closing_ = false;
  bool cut_ = false;  // the request was not read whole
  bool closed_ = false;
  int nested_ = 0;  // answers finished inline, one inside another
  Phase phase_ = Phase::kHeader;
  Clock::time_point deadline_ = kNever;
  Clock::time_point started_;
  Clock::time_point first_byte_;  // of the request being read
};

std::string PeerText(const tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string();
}

}  // namespace

void Loop::Add(const std::shared_ptr<Session>& session) {
  session->slot = sessions.size();
  sessions.push_back(session);
}

void Loop::Remove(Session* session) {
  const std::size_t slot = session->slot;
  if (slot >= sessions.size() || sessions[slot].get() != session) return;
  sessions[slot] = std::move(sessions.back());
  sessions[slot]->slot = slot;
  sessions.pop_back();
}

void Loop::Tick() {
  sweep.expires_after(period);
  sweep.async_wait([this](const boost::system::error_code& ec) {
    if (ec || finished) return;
    Sweep();
    if (!finished) Tick();
  });
}

void Loop::Sweep() {
  const Clock::time_point now = Clock::now();
  // Backwards: a closed one is replaced by the last, already looked at.
  for (std::size_t i = sessions.size(); i-- > 0;) {
    if (i >= sessions.size()) continue;
    if (sessions[i]->deadline() <= now) {
      std::shared_ptr<Session> expired = sessions[i];
      expired->Close();
    }
  }
}

void Loop::BeginStop() {
  stopping = true;
  for (std::size_t i = sessions.size(); i-- > 0;) {
    if (i >= sessions.size()) continue;
    const Phase phase = sessions[i]->phase();
    if (phase == Phase::kIdle || phase == Phase::kHeader || phase == Phase::kLinger) {
      std::shared_ptr<Session> idle = sessions[i];
      idle->Close();
    }
  }
  MaybeFinish();
}

void Loop::MaybeFinish() {
  if (!stopping || finished || !sessions.empty()) return;
  finished = true;
  sweep.cancel();
  guard.reset();
}

// The first loop with fewer than kPack connections, else the one with the
// fewest. A loop that wakes for one request pays a sleep and a wake-up for
// it (most of a cheap request's CPU); with a few busy connections its wake
// often finds more than one ready. One connection per loop cost /health at
// 16 connections 16-17 us of CPU a request, four per loop 9.
Loop& Server::Impl::PickLoop() {
  Loop* fewest = loops.front().get();
  for (auto& loop : loops) {
    const int held = loop->held.load(std::memory_order_relaxed);
    if (held < kPack) return *loop;
    if (held < fewest->held.load(std::memory_order_relaxed)) fewest = loop.get();
  }
  return *fewest;
}

void Server::Impl::Accept(Listener& listener) {
  Loop& loop = PickLoop();
  listener.acceptor->async_accept(
      loop.io, [this, &listener, &loop](const boost::system::error_code& ec, Socket socket) {
        if (ec == asio::error::operation_aborted || stopping) return;
        if (ec) {
          // Out of descriptors, most likely: wait a little instead of spinning.
          listener.retry->expires_after(std::chrono::milliseconds(50));
          listener.retry->async_wait([this, &listener](const boost::system::error_code& wait) {
            if (!wait && !stopping) Accept(listener);
          });
          return;
        }
        Accepted(listener, loop, std::move(socket));
        Accept(listener);
      });
}

void Server::Impl::Accepted(Listener& listener, Loop& loop, Socket socket) {
  boost::system::error_code ec;
  const tcp::endpoint remote = socket.remote_endpoint(ec);
  if (ec) return;
  std::string peer = PeerText(remote);
  const bool trusted = options.trusted_proxies.Contains(peer);
  if (!trusted) {
    std::lock_guard lock(address_mutex);
    int& held = per_address[peer];
    if (held >= options.max_connections_per_address) {
      if (held == 0) per_address.erase(peer);
      socket.close(ec);
      return;
    }
    ++held;
  }
  socket.set_option(tcp::no_delay(true), ec);
  connections.fetch_add(1, std::memory_order_relaxed);
  listener.open.fetch_add(1, std::memory_order_relaxed);
  loop.held.fetch_add(1, std::memory_order_relaxed);
  auto session =
      std::make_shared<Session>(*this, loop, std::move(socket), *listener.router, loop.tallies[listener.index],
                                listener.open, std::move(peer), trusted, !trusted);
  asio::post(loop.io, [session = std::move(session)] { session->Start(); });
}

void Server::Impl::Release(const std::string& address) {
  std::lock_guard lock(address_mutex);
  auto held = per_address.find(address);
  if (held != per_address.end() && --held->second <= 0) per_address.erase(held);
}

Server::Server(ServerOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {
  const int threads = impl_->options.threads > 0 ? impl_->options.threads
                                                 : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  const auto shortest = std::min({impl_->options.header_timeout, impl_->options.body_timeout,
                                  impl_->options.idle_timeout, impl_->options.write_timeout});
  // A deadline is seen within an eighth of the shortest one, at most 250 ms late.
  const auto period = std::clamp(shortest / 8, std::chrono::milliseconds(2), std::chrono::milliseconds(250));
  for (int i = 0; i < threads; ++i) {
    impl_->loops.push_back(std::make_unique<Loop>(*impl_));
    impl_->loops.back()->period = period;
  }
}

Server::~Server() { Stop(); }

int Server::Listen(const std::string& host, int port, const Router& router) {
  Loop& first = *impl_->loops.front();
  auto listener = std::make_unique<Impl::Listener>();
  listener->router = &router;
  listener->acceptor = std::make_unique<Acceptor>(first.io);
  listener->retry = std::make_unique<asio::steady_timer>(first.io);
  boost::system::error_code ec;
  tcp::resolver resolver(first.io);
  const auto found =
      resolver.resolve(host, std::to_string(port), tcp::resolver::passive | tcp::resolver::numeric_service, ec);
  if (ec || found.empty()) throw std::runtime_error(ec ? ec.message() : host);
  const tcp::endpoint endpoint = found.begin()->endpoint();
  Acceptor& acceptor = *listener->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) throw std::runtime_error(ec.message());
  const int bound = acceptor.local_endpoint().port();
  listener->index = impl_->listeners.size();
  for (auto& loop : impl_->loops) loop->tallies.emplace_back(router.Routes().size());
  impl_->listeners.push_back(std::move(listener));
  return bound;
}

void Server::SetRequestLogger(RequestLogger logger) { impl_->request_logger = std::move(logger); }
void Server::SetFailureLogger(FailureLogger logger) { impl_->failure_logger = std::move(logger); }

void Server::Start() {
  if (impl_->started) return;
  impl_->started = true;
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  impl_->workers.Start(impl_->options.workers > 0 ? impl_->options.workers : std::clamp(cores / 2, 2, 8));
  for (auto& listener : impl_->listeners) impl_->Accept(*listener);
  for (auto& loop : impl_->loops) {
    loop->Tick();
    loop->thread = std::thread([&io = loop->io] { io.run(); });
  }
}

void Server::Stop() {
  if (!impl_->started) return;
  impl_->started = false;
  impl_->stopping = true;
  Loop& first = *impl_->loops.front();
  asio::post(first.io, [this] {
    for (auto& listener : impl_->listeners) {
      boost::system::error_code ignored;
      listener->acceptor->close(ignored);
      listener->retry->cancel();
    }
  });
  for (auto& loop : impl_->loops) asio::post(loop->io, [&loop = *loop] { loop.BeginStop(); });
  for (auto& loop : impl_->loops) {
    if (loop->thread.joinable()) loop->thread.join();
  }
  impl_->workers.Stop();
  impl_->listeners.clear();
}

std::size_t Server::Connections() const { return impl_->connections.load(std::memory_order_relaxed); }

std::vector<ListenerStats> Server::Stats() const {
  std::vector<ListenerStats> all;
  for (const auto& listener : impl_->listeners) {
    ListenerStats stats;
    stats.router = listener->router;
    stats.open = listener->open.load(std::memory_order_relaxed);
    for (const auto& loop : impl_->loops) {
      const Tallies& tallies = loop->tallies[listener->index];
      stats.routes.resize(tallies.count + 1);
      for (std::size_t i = 0; i <= tallies.count; ++i) tallies.all[i].AddTo(stats.routes[i]);
    }
    all.push_back(std::move(stats));
  }
  return all;
}

}  // namespace clicker::ops::http
