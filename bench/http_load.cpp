// A small HTTP/1.1 load generator for loopback benchmarks: it holds N
// keep-alive connections and counts the answers each one got, which wrk
// does not report. Every run is bounded by --seconds whatever the server
// does; a server that never answers only makes the counts zero.
//
//   http_load --port P [--host 127.0.0.1] [--path /health] [--header "Name: value"]...
//             [--connections N] [--seconds S] [--threads T] [--mode load|slow|idle]
//             [--byte-ms MS] [--ready-file FILE]
//
// load: each connection sends the same GET, waits for the whole answer and
//       sends it again; a connection the server closes is opened again.
// slow: each connection sends a request's head one byte every --byte-ms and
//       never ends it (slowloris); counts the connections the server cuts.
// idle: each connection is opened and sends nothing.
//
// SIGTERM ends a run before --seconds, with its counts.
// Once every connection is open (or has failed to), "ready" is written to
// --ready-file, so a script can measure the server while they are held.
// The result is one line of name=value pairs on standard output.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// SIGTERM or SIGINT ends the run early, its counts still printed, so a
// script can hold connections for as long as it measures.
std::atomic<bool> g_stop{false};
extern "C" void OnStop(int) { g_stop.store(true); }

enum class Mode { kLoad, kSlow, kIdle };

struct Options {
  std::string host = "127.0.0.1";
  int port = 0;
  std::string path = "/health";
  std::vector<std::string> headers;
  int connections = 1;
  double seconds = 5;
  int threads = 1;
  Mode mode = Mode::kLoad;
  int byte_ms = 1000;
  std::string ready_file;
};

// Latency in microseconds: exact below 1024, then 64 steps per power of
// two (under 1.6% apart), so percentiles cost no sorting of samples.
class Histogram {
 public:
  Histogram() : counts_(kBuckets, 0) {}
  void Add(int64_t us) {
    ++counts_[Bucket(std::max<int64_t>(us, 0))];
    ++total_;
  }
  void Merge(const Histogram& other) {
    for (size_t i = 0; i < counts_.size(); ++i) counts_[i] += other.counts_[i];
    total_ += other.total_;
  }
  int64_t total() const { return total_; }
  // The value below which the given share of samples lies; -1 with none.
  int64_t Percentile(double share) const {
    if (total_ == 0) return -1;
    const auto wanted = static_cast<int64_t>(share * static_cast<double>(total_ - 1)) + 1;
    int64_t seen = 0;
    for (size_t i = 0; i < counts_.size(); ++i) {
      seen += counts_[i];
      if (seen >= wanted) return Upper(i);
    }
    return Upper(counts_.size() - 1);
  }

 private:
  static constexpr int kSub = 64;
  static constexpr size_t kBuckets = 1024 + 40 * kSub;
  static size_t Bucket(int64_t us) {
    if (us < 1024) return static_cast<size_t>(us);
    const int log = 63 - __builtin_clzll(static_cast<uint64_t>(us));  // >= 10
    const int64_t sub = (us >> (log - 6)) & (kSub - 1);
    return std::min(kBuckets - 1, static_cast<size_t>(1024 + (log - 10) * kSub + sub));
  }
  static int64_t Upper(size_t bucket) {
    if (bucket < 1024) return static_cast<int64_t>(bucket);
    const int log = static_cast<int>((bucket - 1024) / kSub) + 10;
    const int64_t sub = static_cast<int64_t>((bucket - 1024) % kSub);
    return ((int64_t{kSub} + sub + 1) << (log - 6)) - 1;
  }
  std::vector<int64_t> counts_;
  int64_t total_ = 0;
};

// What one client connection did over the run.
struct Slot {
  int fd = -1;
  bool connected = false;
  std::string in;
  size_t sent = 0;              // bytes of the request written
  Clock::time_point started{};  // the request's first byte, or the connection's opening
  Clock::time_point next_byte{};
  int64_t answers = 0;
  bool cut = false;  // slow and idle: the server closed it
  double cut_after_s = 0;
};

struct Totals {
  int64_t answers = 0, errors = 0, opens = 0, failed_opens = 0, closes = 0, bad = 0;
  std::vector<int64_t> per_slot;
  std::vector<double> cut_after;
  int64_t cut = 0, still_open = 0, connected = 0;
  Histogram latency;
  std::vector<int64_t> statuses = std::vector<int64_t>(600, 0);
};

// One parsed answer at the front of the buffer: its length, or 0 while it
// is incomplete, or -1 when it is not HTTP this tool understands.
long AnswerLength(const std::string& in, int* status) {
  const size_t head_end = in.find("\r\n\r\n");
  if (head_end == std::string::npos) return in.size() > 65536 ? -1 : 0;
  if (in.compare(0, 9, "HTTP/1.1 ") != 0 && in.compare(0, 9, "HTTP/1.0 ") != 0) return -1;
  *status = std::atoi(in.c_str() + 9);
  long body = 0;
  bool chunked = false;
  size_t line = in.find("\r\n") + 2;
  while (line < head_end) {
    const size_t end = in.find("\r\n", line);
    std::string_view header(in.data() + line, end - line);
    const size_t colon = header.find(':');
    if (colon != std::string_view::npos) {
      std::string name(header.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      std::string_view value = header.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (name == "content-length") std::from_chars(value.data(), value.data() + value.size(), body);
      if (name == "transfer-encoding" && value.find("chunked") != std::string_view::npos) chunked = true;
    }
    line = end + 2;
  }
  const size_t start = head_end + 4;
  if (*status == 204 || *status == 304 || (*status >= 100 && *status < 200)) return static_cast<long>(start);
  if (!chunked) return in.size() >= start + body ? static_cast<long>(start + body) : 0;
  size_t at = start;
  for (;;) {
    const size_t size_end = in.find("\r\n", at);
    if (size_end == std::string::npos) return 0;
    const long size = std::strtol(in.c_str() + at, nullptr, 16);
    at = size_end + 2;
    if (size == 0) {
      const size_t trailer_end = in.find("\r\n", at);
      return trailer_end == std::string::npos ? 0 : static_cast<long>(trailer_end + 2);
    }
    at += static_cast<size_t>(size) + 2;
    if (at > in.size()) return 0;
  }
}

class Worker {
 public:
  Worker(const Options& options, const std::string& request, int first, int count, Clock::time_point end,
         std::atomic<int>* opened)
      : options_(options), request_(request), slots_(count), first_(first), end_(end), opened_(opened) {}

  void Run() {
    epoll_ = epoll_create1(0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(options_.port));
    inet_pton(AF_INET, options_.host.c_str(), &address.sin_addr);
    address_ = address;
    const auto now = Clock::now();
    for (size_t i = 0; i < slots_.size(); ++i) {
      // Slow clients' bytes are spread over the interval, not sent in step.
      const auto spread = std::chrono::microseconds(int64_t{options_.byte_ms} * 1000 *
                                                    static_cast<int64_t>(first_ + static_cast<int>(i)) /
                                                    std::max(1, options_.connections));
      slots_[i].next_byte = now + spread;
      Open(i);
      opened_->fetch_add(1);
    }
    std::vector<epoll_event> events(256);
    for (;;) {
      const auto now_loop = Clock::now();
      if (now_loop >= end_ || g_stop.load()) break;
      int wait_ms =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end_ - now_loop).count()) + 1;
      wait_ms = std::min(wait_ms, options_.mode == Mode::kSlow ? 20 : 100);
      const int n = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), wait_ms);
      for (int e = 0; e < n; ++e) Handle(events[e].data.u32, events[e].events);
      if (options_.mode == Mode::kSlow) Trickle();
    }
    for (Slot& slot : slots_) {
      if (slot.fd >= 0) {
        if (options_.mode != Mode::kLoad) ++totals_.still_open;
        close(slot.fd);
      }
      totals_.per_slot.push_back(slot.answers);
      if (slot.connected || slot.answers > 0) ++totals_.connected;
      if (slot.cut) {
        ++totals_.cut;
        totals_.cut_after.push_back(slot.cut_after_s);
      }
    }
    close(epoll_);
  }

  const Totals& totals() const { return totals_; }

 private:
  void Open(size_t i) {
    Slot& slot = slots_[i];
    slot.fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (slot.fd < 0) {
      ++totals_.failed_opens;
      return;
    }
    int one = 1;
    setsockopt(slot.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ++totals_.opens;
    slot.in.clear();
    slot.sent = 0;
    slot.connected = false;
    slot.started = Clock::now();
    if (connect(slot.fd, reinterpret_cast<const sockaddr*>(&address_), sizeof address_) != 0 && errno != EINPROGRESS) {
      ++totals_.failed_opens;
      close(slot.fd);
      slot.fd = -1;
      return;
    }
    epoll_event event{};
    event.events = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
    event.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(epoll_, EPOLL_CTL_ADD, slot.fd, &event);
  }

  void Close(size_t i, bool by_server) {
    Slot& slot = slots_[i];
    epoll_ctl(epoll_, EPOLL_CTL_DEL, slot.fd, nullptr);
    close(slot.fd);
    slot.fd = -1;
    ++totals_.closes;
    if (options_.mode != Mode::kLoad) {
      if (by_server && !slot.cut) {
        slot.cut = true;
        slot.cut_after_s = std::chrono::duration<double>(Clock::now() - slot.started).count();
      }
      return;  // slow and idle clients stay away once cut
    }
    if (Clock::now() < end_) Open(i);
  }

  void Watch(size_t i, bool out) {
    epoll_event event{};
    event.events = EPOLLIN | EPOLLRDHUP | (out ? EPOLLOUT : 0u);
    event.data.u32 = static_cast<uint32_t>(i);
    epoll_ctl(epoll_, EPOLL_CTL_MOD, slots_[i].fd, &event);
  }

  // Writes what is left of the request; slow clients write in Trickle.
  void Send(size_t i) {
    Slot& slot = slots_[i];
    if (options_.mode != Mode::kLoad) return;
    while (slot.sent < request_.size()) {
      const ssize_t n = send(slot.fd, request_.data() + slot.sent, request_.size() - slot.sent, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EAGAIN) {
          Watch(i, true);
          return;
        }
        ++totals_.errors;
        Close(i, true);
        return;
      }
      slot.sent += static_cast<size_t>(n);
    }
    Watch(i, false);
  }

  void Handle(uint32_t i, uint32_t events) {
    Slot& slot = slots_[i];
    if (slot.fd < 0) return;
    if (!slot.connected) {
      int error = 0;
      socklen_t length = sizeof error;
      getsockopt(slot.fd, SOL_SOCKET, SO_ERROR, &error, &length);
      if (error != 0) {
        ++totals_.failed_opens;
        epoll_ctl(epoll_, EPOLL_CTL_DEL, slot.fd, nullptr);
        close(slot.fd);
        slot.fd = -1;
        if (options_.mode == Mode::kLoad && Clock::now() < end_) Open(i);
        return;
      }
      slot.connected = true;
      slot.started = Clock::now();
      if (options_.mode == Mode::kLoad) {
        Send(i);
        if (slot.fd < 0) return;
      } else {
        Watch(i, false);
      }
    } else if (events & EPOLLOUT) {
      Send(i);
      if (slot.fd < 0) return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) Receive(i);
  }

  void Receive(size_t i) {
    Slot& slot = slots_[i];
    char buffer[16384];
    for (;;) {
      const ssize_t n = recv(slot.fd, buffer, sizeof buffer, 0);
      if (n > 0) {
        slot.in.append(buffer, static_cast<size_t>(n));
        if (static_cast<size_t>(n) < sizeof buffer) break;
        continue;
      }
      if (n < 0 && errno == EAGAIN) break;
      if (n < 0) ++totals_.errors;
      Close(i, true);  // closed by the server, or reset
      return;
    }
    if (options_.mode != Mode::kLoad) {
      slot.in.clear();  // an error answer to a slow client: it is cut when the server closes
      return;
    }
    for (;;) {
      int status = 0;
      const long length = AnswerLength(slot.in, &status);
      if (length == 0) return;
      if (length < 0) {
        ++totals_.bad;
        Close(i, true);
        return;
      }
      const auto now = Clock::now();
      totals_.latency.Add(std::chrono::duration_cast<std::chrono::microseconds>(now - slot.started).count());
      ++totals_.statuses[static_cast<size_t>(std::clamp(status, 0, 599))];
      ++totals_.answers;
      ++slot.answers;
      slot.in.erase(0, static_cast<size_t>(length));
      if (now >= end_) return;
      slot.sent = 0;
      slot.started = now;
      Send(i);
      if (slot.fd < 0) return;
    }
  }

  // Slow clients: the next byte of a head that never ends.
  void Trickle() {
    const auto now = Clock::now();
    const auto step = std::chrono::milliseconds(options_.byte_ms);
    for (size_t i = 0; i < slots_.size(); ++i) {
      Slot& slot = slots_[i];
      if (slot.fd < 0 || !slot.connected || now < slot.next_byte) continue;
      slot.next_byte += step;
      if (slot.next_byte < now) slot.next_byte = now + step;
      const char byte = SlowByte(slot.sent);
      const ssize_t n = send(slot.fd, &byte, 1, MSG_NOSIGNAL);
      if (n == 1) {
        ++slot.sent;
      } else if (n < 0 && errno != EAGAIN) {
        Close(i, true);
      }
    }
  }

  // The request line and head, then one more header line after another.
  char SlowByte(size_t at) const {
    if (at < request_.size() - 2) return request_[at];
    static constexpr std::string_view kMore = "X-Wait: a\r\n";
    return kMore[(at - (request_.size() - 2)) % kMore.size()];
  }

  const Options& options_;
  const std::string& request_;
  std::vector<Slot> slots_;
  int first_;
  Clock::time_point end_;
  std::atomic<int>* opened_;
  int epoll_ = -1;
  sockaddr_in address_{};
  Totals totals_;
};

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "http_load: %s\n(see the head of bench/http_load.cpp)\n", why);
  std::exit(2);
}

Options Parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (i + 1 >= argc) Usage(("no value for " + flag).c_str());
    const std::string value = argv[++i];
    if (flag == "--host")
      options.host = value;
    else if (flag == "--port")
      options.port = std::atoi(value.c_str());
    else if (flag == "--path")
      options.path = value;
    else if (flag == "--header")
      options.headers.push_back(value);
    else if (flag == "--connections")
      options.connections = std::atoi(value.c_str());
    else if (flag == "--seconds")
      options.seconds = std::atof(value.c_str());
    else if (flag == "--threads")
      options.threads = std::atoi(value.c_str());
    else if (flag == "--byte-ms")
      options.byte_ms = std::atoi(value.c_str());
    else if (flag == "--ready-file")
      options.ready_file = value;
    else if (flag == "--mode") {
      if (value == "load")
        options.mode = Mode::kLoad;
      else if (value == "slow")
        options.mode = Mode::kSlow;
      else if (value == "idle")
        options.mode = Mode::kIdle;
      else
        Usage("--mode is load, slow or idle");
    } else {
      Usage(("unknown flag " + flag).c_str());
    }
  }
  if (options.port <= 0 || options.port > 65535) Usage("--port is needed");
  // Only loopback: this tool is for benchmarks on this machine.
  in_addr host{};
  if (inet_pton(AF_INET, options.host.c_str(), &host) != 1 || (ntohl(host.s_addr) >> 24) != 127)
    Usage("--host must be an IPv4 loopback address");
  if (options.connections < 1 || options.connections > 200000) Usage("--connections is 1..200000");
  if (!(options.seconds > 0 && options.seconds <= 3600)) Usage("--seconds is over 0 and at most 3600");
  if (options.byte_ms < 1) Usage("--byte-ms is at least 1");
  options.threads = std::clamp(options.threads, 1, options.connections);
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = Parse(argc, argv);
  std::signal(SIGTERM, OnStop);
  std::signal(SIGINT, OnStop);
  std::string request = "GET " + options.path + " HTTP/1.1\r\nHost: " + options.host + "\r\n";
  for (const std::string& header : options.headers) request += header + "\r\n";
  request += "\r\n";

  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.seconds));
  std::atomic<int> opened{0};
  std::vector<std::unique_ptr<Worker>> workers;
  int first = 0;
  for (int t = 0; t < options.threads; ++t) {
    const int count = options.connections / options.threads + (t < options.connections % options.threads ? 1 : 0);
    workers.push_back(std::make_unique<Worker>(options, request, first, count, end, &opened));
    first += count;
  }
  std::vector<std::thread> threads;
  for (auto& worker : workers) threads.emplace_back([&worker] { worker->Run(); });
  if (!options.ready_file.empty()) {
    // Ready once every socket is made and its connect begun, and the
    // handshakes (loopback: well under a second) had time to finish.
    while (opened.load() < options.connections && Clock::now() < end && !g_stop.load())
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::ofstream(options.ready_file) << "ready\n";
  }
  for (auto& thread : threads) thread.join();
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();

  Totals all;
  for (auto& worker : workers) {
    const Totals& t = worker->totals();
    all.answers += t.answers;
    all.errors += t.errors;
    all.opens += t.opens;
    all.failed_opens += t.failed_opens;
    all.closes += t.closes;
    all.bad += t.bad;
    all.cut += t.cut;
    all.still_open += t.still_open;
    all.connected += t.connected;
    all.per_slot.insert(all.per_slot.end(), t.per_slot.begin(), t.per_slot.end());
    all.cut_after.insert(all.cut_after.end(), t.cut_after.begin(), t.cut_after.end());
    all.latency.Merge(t.latency);
    for (size_t s = 0; s < all.statuses.size(); ++s) all.statuses[s] += t.statuses[s];
  }
  std::sort(all.per_slot.begin(), all.per_slot.end());
  std::sort(all.cut_after.begin(), all.cut_after.end());
  const int64_t answered = std::count_if(all.per_slot.begin(), all.per_slot.end(), [](int64_t n) { return n > 0; });
  std::string statuses;
  for (size_t s = 0; s < all.statuses.size(); ++s)
    if (all.statuses[s] > 0)
      statuses += (statuses.empty() ? "" : ",") + std::to_string(s) + ":" + std::to_string(all.statuses[s]);

  std::printf("seconds=%.3f connections=%d answered=%lld connected=%lld requests=%lld rps=%.0f", elapsed,
              options.connections, static_cast<long long>(answered), static_cast<long long>(all.connected),
              static_cast<long long>(all.answers), static_cast<double>(all.answers) / elapsed);
  std::printf(" p50_us=%lld p90_us=%lld p99_us=%lld max_us=%lld", static_cast<long long>(all.latency.Percentile(0.5)),
              static_cast<long long>(all.latency.Percentile(0.9)), static_cast<long long>(all.latency.Percentile(0.99)),
              static_cast<long long>(all.latency.Percentile(1.0)));
  std::printf(" min_per_conn=%lld median_per_conn=%lld opens=%lld failed_opens=%lld closes=%lld errors=%lld bad=%lld",
              static_cast<long long>(all.per_slot.front()),
              static_cast<long long>(all.per_slot[all.per_slot.size() / 2]), static_cast<long long>(all.opens),
              static_cast<long long>(all.failed_opens), static_cast<long long>(all.closes),
              static_cast<long long>(all.errors), static_cast<long long>(all.bad));
  std::printf(" cut=%lld still_open=%lld cut_median_s=%.1f statuses=%s\n", static_cast<long long>(all.cut),
              static_cast<long long>(all.still_open),
              all.cut_after.empty() ? -1.0 : all.cut_after[all.cut_after.size() / 2],
              statuses.empty() ? "-" : statuses.c_str());
  return 0;
}
