#include "ops/server.h"

#include <httplib.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "ops/accounts.h"
#include "ops/analytics_store.h"
#include "ops/console/console.h"
#include "ops/analytics_upload.h"
#include "ops/database.h"
#include "ops/geo.h"
#include "ops/payouts.h"
#include "ops/remote_config.h"
#include "ops/request_log.h"
#include "platform/data_folder.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/text_table.h"
#include "platform/texts.h"

namespace clicker::ops {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 16 * 1024;  // the accounts' bodies
constexpr std::size_t kMaxDisplayName = 64;
constexpr std::size_t kMaxSecret = 128;

// Set when a request starts, read when its log line is written (same thread).
thread_local Clock::time_point t_request_start;

void SendJson(httplib::Response& res, int status, const json& body) {
  res.status = status;
  res.set_content(body.dump(), "application/json");
}

void SendError(httplib::Response& res, int status, const std::string& message) {
  SendJson(res, status, json{{"error", message}});
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool FormDecode(std::string_view in, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out.push_back(' ');
    } else if (in[i] == '%') {
      if (i + 2 >= in.size()) return false;
      int hi = HexValue(in[i + 1]), lo = HexValue(in[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(in[i]);
    }
  }
  return true;
}

using Fields = std::map<std::string, std::string>;

bool IsForm(std::string_view type) { return type.starts_with("application/x-www-form-urlencoded"); }

// A request body as text fields: a JSON object of texts, or a URL-encoded
// form (what the game's HTTP client posts). Returns an error for the answer.
std::string ReadFields(std::string_view type, std::string_view text, Fields& fields) {
  if (text.empty()) return {};
  if (type.starts_with("application/json")) {
    json body = json::parse(text, nullptr, false);
    if (body.is_discarded() || !body.is_object()) return texts::OpsBodyNotJsonObject();
    for (const auto& [name, value] : body.items()) {
      if (!value.is_string()) return texts::OpsFieldNotText(name);
      fields[name] = value.get<std::string>();
    }
    return {};
  }
  if (IsForm(type)) {
    std::string_view body = text;
    while (!body.empty()) {
      std::size_t amp = body.find('&');
      std::string_view pair = body.substr(0, amp);
      body = amp == std::string_view::npos ? std::string_view() : body.substr(amp + 1);
      if (pair.empty()) continue;
      std::size_t eq = pair.find('=');
      std::string name, value;
      if (!FormDecode(pair.substr(0, eq), name) ||
          !FormDecode(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1), value)) {
        return texts::OpsBodyBadForm();
      }
      if (!fields.emplace(name, value).second) return texts::OpsFieldTwice(name);
    }
    return {};
  }
  return texts::OpsBodyWrongType();
}

std::string ReadFields(const httplib::Request& req, Fields& fields) {
  return ReadFields(req.get_header_value("Content-Type"), req.body, fields);
}

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Printable UTF-8 without control characters.
bool IsCleanText(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    if (length == 1 && (c < 0x20 || c == 0x7F)) return false;
    for (std::size_t k = 1; k < length; ++k) {
      if ((static_cast<unsigned char>(text[i + k]) >> 6) != 2) return false;
    }
    i += length;
  }
  return true;
}

bool IsAccountId(std::string_view id) {
  return id.size() == 28 && std::all_of(id.begin(), id.end(), [](char c) {
           return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
         });
}

std::string Default(const std::string& chosen, const std::string& fallback) {
  return chosen.empty() ? fallback : chosen;
}

}  // namespace

std::string CallerOf(const httplib::Request& req) { return req.remote_addr; }

void SendTooManyRequests(httplib::Response& res, int64_t retry_after) {
  res.set_header("Retry-After", std::to_string(retry_after));
  SendError(res, 429, texts::OpsTooManyRequests(retry_after));
}

bool IsKnownCountry(const std::string& name) {
  const auto& names = GeoIpCountryNames();
  return name.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

OpsServer::OpsServer(OpsOptions options) : options_(std::move(options)) {}

OpsServer::~OpsServer() { Stop(); }

void OpsServer::Start() {
  // The text table decodes on first read; reading every entry now, before
  // any thread starts, leaves the request threads only reads.
  for (int i = 0; i < TextTable::Count(); ++i) TextTable::Text(i);
  GeoIpCountryNames();
  EmptyConfig();

  if (!IsKnownCountry(options_.local_country)) {
    throw std::runtime_error(texts::OpsUnknownLocalCountry(options_.local_country));
  }
  if (options_.report_password.empty()) options_.report_password = DefaultReportPassword();
  if (!IsReportPassword(options_.report_password)) {
    throw std::runtime_error(texts::OpsBadReportPassword(static_cast<int64_t>(kReportPasswordLength)));
  }
  // One server per data folder: a second one would import, migrate and
  // write beside the first.
  DataFolderLock::Refusal refusal;
  const std::string dir = options_.data_dir.string();
  folder_lock_ = DataFolderLock::Take(dir, texts::OpsLockFileName(), refusal);
  if (!folder_lock_) {
    if (!refusal.held) throw std::runtime_error(texts::OpsCannotLock(dir, refusal.reason));
    throw std::runtime_error(refusal.holder_pid != 0 ? texts::OpsAlreadyServed(refusal.holder_pid, dir)
                                                     : texts::OpsAlreadyServedNoPid(dir));
  }
  if (!folder_lock_->unguarded().empty()) Log::Warning(texts::OpsLockUnsupported(dir, folder_lock_->unguarded()));
  const std::filesystem::path database = OpsDatabaseFile(options_.data_dir);
  accounts_ = std::make_unique<AccountStore>(database);
  payouts_ = std::make_unique<PayoutStore>(database);
  {
    // accounts.db and payouts.db of an older clicker-ops, once.
    Database importer = Database::OpenForWriting(database);
    ImportOlderFiles(importer, options_.data_dir);
  }
  countries_ = std::make_unique<CountryLookup>(Default(options_.geoip_v4, texts::OpsGeoIpV4File()),
                                               Default(options_.geoip_v6, texts::OpsGeoIpV6File()));
  if (!countries_->HasV4()) Log::Warning(texts::OpsNoGeoIp(Default(options_.geoip_v4, texts::OpsGeoIpV4File())));
  config_ = std::make_unique<ConfigSource>(options_.config_file, GeoIpCountryNames());
  config_->Refresh();
  analytics_ = std::make_unique<AnalyticsStore>(database);
  creations_ =
      std::make_unique<RateLimiter>(options_.account_create_limit, options_.limit_addresses, options_.limit_clock);
  failed_sign_ins_ =
      std::make_unique<RateLimiter>(options_.sign_in_limit, options_.limit_addresses, options_.limit_clock);
  console_sign_ins_ =
      std::make_unique<RateLimiter>(options_.console_sign_in_limit, options_.limit_addresses, options_.limit_clock);
  console_ = std::make_unique<console::Console>(console::ConsoleServices{
      database, accounts_.get(), config_.get(), analytics_.get(), options_.report_password, console_sign_ins_.get()});

  request_log_ = std::make_unique<RequestLog>();
  http_ = std::make_unique<httplib::Server>();
  const int threads =
      options_.threads > 0 ? options_.threads : std::max(16, 2 * static_cast<int>(std::thread::hardware_concurrency()));
  // One thread per open connection: keep-alive holds a thread, so idle
  // connections are let go after a second (games poll every two).
  http_->new_task_queue = [threads] { return new httplib::ThreadPool(static_cast<size_t>(threads)); };
  http_->set_keep_alive_max_count(1'000'000);
  http_->set_keep_alive_timeout(1);
  http_->set_read_timeout(5);
  http_->set_write_timeout(5);
  // The largest a route takes; each route checks its own.
  http_->set_payload_max_length(std::max({kMaxBody, kMaxPayoutBody, kMaxAnalyticsBody}));
  http_->set_tcp_nodelay(true);
  Route();

  port_ = options_.port == 0 ? http_->bind_to_any_port(options_.host) : options_.port;
  if (port_ < 0 || (options_.port != 0 && !http_->bind_to_port(options_.host, options_.port))) {
    throw std::runtime_error(texts::OpsCannotListen(options_.host, options_.port));
  }
  started_ = true;
  watcher_ = std::thread([this] { WatchConfig(); });
  listener_ = std::thread([this] {
    http_->listen_after_bind();
    listener_done_ = true;
  });
  // cpp-httplib's stop() does nothing until its loop runs; a Stop right after
  // Start would otherwise leave the loop waiting in accept() for good.
  while (!http_->is_running() && !listener_done_) std::this_thread::sleep_for(std::chrono::microseconds(100));
  Log::Info(texts::OpsListening(options_.host, port_, options_.data_dir.string()));
}

void OpsServer::Stop() {
  if (!started_) return;
  started_ = false;
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  http_->stop();
  if (listener_.joinable()) listener_.join();
  if (watcher_.joinable()) watcher_.join();
  payouts_.reset();      // every request answered: its rows are in
  console_.reset();
  console_sign_ins_.reset();
  analytics_.reset();
  accounts_.reset();     // the last connection closed checkpoints the log
  request_log_.reset();  // its last lines before the one that says we stopped
  folder_lock_.reset();   // after the last connection closed
  Log::Info(texts::OpsStopped());
}

void OpsServer::ReloadConfig() { config_->Refresh(); }

void OpsServer::WatchConfig() {
  std::unique_lock lock(watch_mutex_);
  while (!watch_wake_.wait_for(lock, options_.reload_interval, [this] { return stopping_; })) {
    lock.unlock();
    config_->Refresh();
    lock.lock();
  }
}

void OpsServer::Route() {
  // The read-only routes are answered before cpp-httplib's own routing, which
  // matches a regular expression per route: /config is asked every two
  // seconds by every running game.
  using Get = std::function<void(const httplib::Request&, httplib::Response&)>;
  auto gets = std::make_shared<std::unordered_map<std::string, Get>>();
  // Only our own paths go in the log: another path could carry anything.
  auto logged_paths = std::make_shared<std::unordered_set<std::string>>();
  (*gets)[texts::OpsPathConfig()] = [this](const auto& req, auto& res) { Config(req, res); };
  (*gets)[texts::OpsPathHealth()] = [](const auto&, auto& res) { res.status = 204; };
  for (int shape = 1; shape <= 3; ++shape) {
    (*gets)[texts::OpsPathIp(shape)] = [this, shape](const auto& req, auto& res) { Ip(shape, req, res); };
  }
  http_->set_pre_routing_handler([gets](const httplib::Request& req, httplib::Response& res) {
    t_request_start = Clock::now();
    if (req.method != "GET" && req.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    auto route = gets->find(req.path);
    if (route == gets->end()) return httplib::Server::HandlerResponse::Unhandled;
    route->second(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });

  // Other methods on those paths, after the body was read.
  auto not_allowed = [](const char* allow) {
    return [allow](const httplib::Request&, httplib::Response& res) {
      res.set_header("Allow", allow);
      SendError(res, 405, texts::OpsMethodNotAllowed());
    };
  };
  for (const auto& [path, get] : *gets) {
    logged_paths->insert(path);
    http_->Post(path, not_allowed("GET, HEAD"));
    http_->Put(path, not_allowed("GET, HEAD"));
    http_->Delete(path, not_allowed("GET, HEAD"));
    http_->Patch(path, not_allowed("GET, HEAD"));
  }
  for (const std::string* kind : {&texts::OpsKindBackend(), &texts::OpsKindServices()}) {
    for (const std::string* action :
         {&texts::OpsActionCreate(), &texts::OpsActionSignIn(), &texts::OpsActionDelete()}) {
      const std::string path = texts::OpsPathAccounts(*kind, *action);
      logged_paths->insert(path);
      http_->Post(path, [this, kind, action](const auto& req, auto& res) { Accounts(*kind, *action, req, res); });
      http_->Get(path, not_allowed("POST"));
    }
  }
  logged_paths->insert(texts::OpsPathPayout());
  http_->Post(texts::OpsPathPayout(), [this](const httplib::Request& req, httplib::Response& res,
                                             const httplib::ContentReader& read) { Payout(req, res, read); });
  http_->Get(texts::OpsPathPayout(), not_allowed("POST"));
  console_->Register(*http_);
  for (const std::string& path : console_->Paths()) logged_paths->insert(path);
  logged_paths->insert(texts::OpsPathAnalytics());
  http_->Post(texts::OpsPathAnalytics(),
              [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
                // The sender is seen as at a sign-in: from its address, in that address's country.
                const std::string caller = CallerOf(req);
                const std::string country =
                    IsLocalAddress(caller) ? options_.local_country : countries_->CountryOf(caller);
                ServeAnalytics(req, res, read, *accounts_, *analytics_, *failed_sign_ins_, caller, country);
              });
  http_->Get(texts::OpsPathAnalytics(), not_allowed("POST"));

  http_->set_error_handler([](const httplib::Request& req, httplib::Response& res) {
    if (!res.body.empty()) return;
    if (res.status == 404)
      SendError(res, 404, texts::OpsNotFound());
    else if (res.status == 413)
      SendError(res, 413,
                texts::OpsBodyTooLarge(static_cast<int64_t>(req.path == texts::OpsPathPayout()      ? kMaxPayoutBody
                                                            : req.path == texts::OpsPathAnalytics() ? kMaxAnalyticsBody
                                                                                                    : kMaxBody)));
    else if (res.status == 400)
      SendError(res, 400, texts::OpsBadRequest());
  });
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr error) {
    std::string what;
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
    }
    Log::Error(texts::OpsHandlerFailed(what));
    SendError(res, 500, texts::OpsInternalError());
  });
  // One line per request, with nothing that tells who asked: no address,
  // no query, no body.
  http_->set_logger([this, logged_paths](const httplib::Request& req, const httplib::Response& res) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - t_request_start).count();
    const std::string& path = logged_paths->contains(req.path) ? req.path : texts::OpsOtherPath();
    request_log_->Add(
        texts::OpsRequestLine(req.method, path, res.status, static_cast<int64_t>(res.body.size()), micros));
  });
}

void OpsServer::Config(const httplib::Request& req, httplib::Response& res) {
  const std::shared_ptr<const ConfigDocument>& document = config_->CurrentForThisThread();
  res.set_header("ETag", document->etag);
  // Caches may keep it but must ask again each time.
  res.set_header("Cache-Control", "no-cache");
  auto if_none_match = req.headers.find("If-None-Match");
  if (if_none_match != req.headers.end() && EtagMatches(if_none_match->second, document->etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.set_content(document->body, "application/json");
}

void OpsServer::Ip(int shape, const httplib::Request& req, httplib::Response& res) {
  std::string address = CallerOf(req);
  std::string country;
  if (IsLocalAddress(address)) {
    // No public address to tell: with no local country set the answer is
    // empty, and the game goes on down its list of services.
    if (options_.local_country.empty()) address.clear();
    country = options_.local_country;
  } else {
    country = countries_->CountryOf(address);
  }
  // The three shapes of the public services the game knows.
  json body;
  switch (shape) {
    case 1: body = json{{"ip", address}, {"country_name", country}}; break;
    case 2: body = json{{"query", address}, {"country", country}}; break;
    default: body = json{{"ip", address}, {"country", country}}; break;
  }
  res.set_header("Cache-Control", "no-store");
  SendJson(res, 200, body);
}

void OpsServer::Accounts(const std::string& kind, const std::string& action, const httplib::Request& req,
                         httplib::Response& res) {
  if (req.body.size() > kMaxBody) {
    SendError(res, 413, texts::OpsBodyTooLarge(static_cast<int64_t>(kMaxBody)));
    return;
  }
  Fields fields;
  if (std::string error = ReadFields(req, fields); !error.empty()) {
    SendError(res, error == texts::OpsBodyWrongType() ? 415 : 400, error);
    return;
  }
  auto field = [&](const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  };

  const std::string caller = CallerOf(req);
  if (action == texts::OpsActionCreate()) {
    if (const RateLimiter::Verdict verdict = creations_->Take(caller); !verdict.allowed) {
      SendTooManyRequests(res, verdict.retry_after);
      return;
    }
    const std::string display_name = field("display_name").value_or("");
    if (display_name.size() > kMaxDisplayName || !IsCleanText(display_name)) {
      SendError(res, 400, texts::OpsBadDisplayName(static_cast<int64_t>(kMaxDisplayName)));
      return;
    }
    NewAccount made = accounts_->Create(kind, display_name);
    SendJson(res, 201,
             json{{"id", made.account.id}, {"secret", made.secret}, {"display_name", made.account.display_name}});
    return;
  }

  const std::optional<std::string> id = field("id");
  const std::optional<std::string> secret = field("secret");
  if (!id || !secret) {
    SendError(res, 400, texts::OpsFieldMissing(!id ? "id" : "secret"));
    return;
  }
  if (!IsAccountId(*id) || secret->empty() || secret->size() > kMaxSecret) {
    SendError(res, 400, texts::OpsNotAnAccount());
    return;
  }
  // Each attempt takes a token and a good one gives it back, so only wrong
  // ids and secrets drain the bucket; while it is empty even a right one
  // waits, or guessing would go on between refills.
  if (const RateLimiter::Verdict verdict = failed_sign_ins_->Take(caller); !verdict.allowed) {
    SendTooManyRequests(res, verdict.retry_after);
    return;
  }
  if (action == texts::OpsActionSignIn()) {
    const std::string country = IsLocalAddress(caller) ? options_.local_country : countries_->CountryOf(caller);
    std::optional<Account> account = accounts_->SignIn(kind, *id, *secret, caller, country);
    if (!account) {
      SendError(res, 401, texts::OpsWrongCredentials());
      return;
    }
    failed_sign_ins_->Give(caller);
    SendJson(res, 200, json{{"id", account->id}, {"display_name", account->display_name}});
    return;
  }
  if (!accounts_->Delete(kind, *id, *secret)) {
    SendError(res, 401, texts::OpsWrongCredentials());
    return;
  }
  failed_sign_ins_->Give(caller);
  res.status = 204;
}

// The body is read here, not by cpp-httplib, which caps only a body that
// gives its length: a chunked one it would take whole.
void OpsServer::Payout(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& read) {
  // Past the cap the rest is read and dropped, so the caller gets its 413
  // instead of a reset connection; past this much more it is cut off.
  constexpr std::size_t kMaxDropped = 16 * 1024 * 1024;
  std::string body;
  std::size_t received = 0;
  const bool whole = read([&](const char* data, std::size_t length) {
    received += length;
    if (received <= kMaxPayoutBody) body.append(data, length);
    return received <= kMaxDropped;
  });
  if (received > kMaxPayoutBody || res.status == 413) {
    if (!whole) res.set_header("Connection", "close");
    SendError(res, 413, texts::OpsBodyTooLarge(static_cast<int64_t>(kMaxPayoutBody)));
    return;
  }
  if (!whole) {
    SendError(res, 400, texts::OpsBadRequest());
    return;
  }
  const std::string type = req.get_header_value("Content-Type");
  if (!IsForm(type)) {
    SendError(res, 415, texts::OpsPayoutWrongType());
    return;
  }
  Fields fields;
  if (std::string error = ReadFields(type, body, fields); !error.empty()) {
    SendError(res, 400, error);
    return;
  }
  PayoutFormResult checked = CheckPayoutForm(fields);
  if (!checked.form) {
    SendError(res, 400, checked.error);
    return;
  }
  StoredPayout payout;
  payout.received_ms = NowMilliseconds();
  payout.caller = CallerOf(req);
  payout.form = std::move(*checked.form);
  // One that does not decode is still the player's request: kept, and marked.
  payout.decodable = IsDecodableReport(payout.form.report, options_.report_password);
  const int64_t id = payouts_->Add(payout);  // returns once the row is on disk
  SendJson(res, 200, json{{"id", id}});
}

}  // namespace clicker::ops
