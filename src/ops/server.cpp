#include "ops/server.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "base/log.h"
#include "ops/accounts.h"
#include "ops/analytics_intake.h"
#include "ops/analytics_store.h"
#include "ops/console/console.h"
#include "ops/database.h"
#include "ops/geo.h"
#include "ops/handler_kit.h"
#include "ops/http/server.h"
#include "ops/json_text.h"
#include "ops/payouts.h"
#include "ops/remote_config.h"
#include "ops/request_log.h"
#include "ops/storage/accounts_postgres.h"
#include "ops/storage/analytics_postgres.h"
#include "ops/storage/console_postgres.h"
#include "ops/storage/payouts_postgres.h"
#include "ops/storage/postgres.h"
#include "ops/storage/rate_limit_postgres.h"
#include "protocol/fields.h"
#include "protocol/routes.h"
#include "settings/settings.h"
#include "store/data_folder.h"
#include "text/text_table.h"
#include "text/texts.h"
#include "text/utf8.h"

namespace clicker::ops {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBody = 16 * 1024;  // the accounts' bodies
constexpr std::size_t kMaxDisplayName = 64;
constexpr std::size_t kMaxSecret = 128;

// The error answers of the HTTP layer, in the shape of ours.
void ErrorAnswer(http::Response& res, int status, std::size_t limit) {
  switch (status) {
    case 404: SendError(res, 404, texts::OpsNotFound()); break;
    case 405: SendError(res, 405, texts::OpsMethodNotAllowed()); break;
    case 413: SendError(res, 413, texts::OpsBodyTooLarge(static_cast<int64_t>(limit > 0 ? limit : kMaxBody))); break;
    case 500: SendError(res, 500, texts::OpsInternalError()); break;
    default: SendError(res, status, texts::OpsBadRequest()); break;
  }
}

int64_t NowMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Printable UTF-8 without control characters.
bool IsCleanText(std::string_view text) {
  return utf8::IsValid(text) && std::none_of(text.begin(), text.end(),
                                             [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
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

// The socket's peer, or behind a trusted proxy the address it forwarded
// (http/caller.h).
const std::string& CallerOf(const http::Request& req) { return req.caller; }

bool IsKnownCountry(const std::string& name) {
  const auto& names = GeoIpCountryNames();
  return name.empty() || std::find(names.begin(), names.end(), name) != names.end();
}

OpsServer::OpsServer(OpsOptions options) : options_(std::move(options)) {}

OpsServer::~OpsServer() { Stop(); }

void OpsServer::Start() {
  start_time_ = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  // The text table decodes on first read; reading every entry now, before
  // any thread starts, leaves the request threads only reads.
  for (int i = 0; i < TextTable::Count(); ++i) TextTable::Text(i);
  GeoIpCountryNames();
  EmptyConfig();

  if (!IsKnownCountry(options_.local_country)) {
    throw std::runtime_error(texts::OpsUnknownLocalCountry(options_.local_country));
  }
  if (!options_.database.empty() && !IsPostgresUrl(options_.database)) {
    throw std::runtime_error(texts::OpsBadDatabase());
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
  accounts_ = IsPostgresUrl(options_.database) ? std::make_unique<AccountStore>(PostgresAccountRows(options_.database))
                                               : std::make_unique<AccountStore>(database);
  if (IsPostgresUrl(options_.database)) {
    payouts_ = std::make_unique<PayoutStore>(PostgresPayoutRows(options_.database), options_.flag_rules);
    payout_review_ = std::make_unique<console::PayoutReview>(PostgresPayoutReviewRows(options_.database));
  } else {
    payouts_ = std::make_unique<PayoutStore>(database, options_.flag_rules);
  }
  if (!IsPostgresUrl(options_.database)) {
    // accounts.db and payouts.db of an older clicker-ops, once.
    Database importer = Database::OpenForWriting(database);
    ImportOlderFiles(importer, options_.data_dir);
  } else {
    // Their rows would be missing from the database: they go into ops.db
    // first, then with it into PostgreSQL (clicker-ops import).
    if (const auto older = OlderFilesIn(options_.data_dir); !older.empty()) {
      throw std::runtime_error(texts::OpsOlderFileOnPostgres(older.front().string(), dir));
    }
  }
  countries_ = std::make_unique<CountryLookup>(Default(options_.geoip_v4, texts::OpsGeoIpV4File()),
                                               Default(options_.geoip_v6, texts::OpsGeoIpV6File()));
  if (!countries_->HasV4()) Log::Warning(texts::OpsNoGeoIp(Default(options_.geoip_v4, texts::OpsGeoIpV4File())));
  config_ = std::make_unique<ConfigSource>(options_.config_file, GeoIpCountryNames());
  // On PostgreSQL one server takes the file into the database and every
  // server serves the database's newest version.
  loads_config_file_ = !IsPostgresUrl(options_.database) || options_.load_config_file;
  if (loads_config_file_) {
    config_->Refresh();
  } else {
    Log::Info(texts::OpsConfigFromDatabase(options_.config_file.string()));
  }
  analytics_ = IsPostgresUrl(options_.database)
                   ? std::make_unique<AnalyticsStore>(PostgresAnalyticsRows(options_.database))
                   : std::make_unique<AnalyticsStore>(database);
  if (IsPostgresUrl(options_.database)) {
    // Shared by every server on the database: one burst per address, not one per server.
    PostgresRateLimits limits(options_.database);
    creations_ = std::make_unique<RateLimiter>(options_.account_create_limit,
                                               limits.Buckets(texts::OpsLimitAccountCreations()), options_.limit_clock);
    failed_sign_ins_ = std::make_unique<RateLimiter>(options_.sign_in_limit, limits.Buckets(texts::OpsLimitSignIns()),
                                                     options_.limit_clock);
    console_sign_ins_ = std::make_unique<RateLimiter>(
        options_.console_sign_in_limit, limits.Buckets(texts::OpsLimitConsoleSignIns()), options_.limit_clock);
  } else {
    creations_ =
        std::make_unique<RateLimiter>(options_.account_create_limit, options_.limit_addresses, options_.limit_clock);
    failed_sign_ins_ =
        std::make_unique<RateLimiter>(options_.sign_in_limit, options_.limit_addresses, options_.limit_clock);
    console_sign_ins_ =
        std::make_unique<RateLimiter>(options_.console_sign_in_limit, options_.limit_addresses, options_.limit_clock);
  }
  console_ = std::make_unique<console::Console>(console::ConsoleServices{
      database, accounts_.get(), config_.get(), analytics_.get(), options_.report_password, console_sign_ins_.get(),
      IsPostgresUrl(options_.database) ? options_.database : std::string(), payout_review_.get()});
  if (IsPostgresUrl(options_.database)) {
    config_follower_ = std::make_unique<PostgresConfigFollower>(options_.database, *config_, options_.reload_interval);
  }
  // The stores' database: ops.db, or on PostgreSQL that one (ops.db is
  // then no store's home, and may not even be there).
  probe_ = IsPostgresUrl(options_.database) ? std::make_unique<DatabaseProbe>("", options_.database)
                                            : std::make_unique<DatabaseProbe>(database, "");

  request_log_ = std::make_unique<RequestLog>();
  http::ServerOptions http_options;
  http_options.threads = options_.threads;
  http_options.header_timeout = options_.header_timeout;
  http_options.body_timeout = options_.body_timeout;
  http_options.idle_timeout = options_.idle_timeout;
  http_options.max_connections_per_address = options_.max_connections_per_address;
  for (const std::string& range : options_.trusted_proxies) {
    if (!http_options.trusted_proxies.Add(range)) throw std::runtime_error(texts::OpsBadTrustedProxy(range));
  }
  http_ = std::make_unique<http::Server>(std::move(http_options));
  Route();
  try {
    port_ = http_->Listen(options_.host, options_.port, api_);
  } catch (const std::exception&) {
    throw std::runtime_error(texts::OpsCannotListen(options_.host, options_.port));
  }
  try {
    console_port_ = http_->Listen(options_.console_host, options_.console_port, console_routes_);
  } catch (const std::exception&) {
    throw std::runtime_error(texts::OpsCannotListen(options_.console_host, options_.console_port));
  }
  started_ = true;
  watcher_ = std::thread([this] { WatchConfig(); });
  http_->Start();
  Log::Info(
      texts::OpsListening(options_.host, port_, options_.console_host, console_port_, options_.data_dir.string()));
}

void OpsServer::Stop() {
  if (!started_) return;
  started_ = false;
  {
    std::lock_guard lock(watch_mutex_);
    stopping_ = true;
  }
  watch_wake_.notify_all();
  http_->Stop();  // every request answered
  if (watcher_.joinable()) watcher_.join();
  config_follower_.reset();
  payouts_.reset();  // every request answered: its rows are in
  console_.reset();
  payout_review_.reset();
  probe_.reset();
  console_sign_ins_.reset();
  analytics_.reset();
  accounts_.reset();     // the last connection closed checkpoints the log
  request_log_.reset();  // its last lines before the one that says we stopped
  folder_lock_.reset();  // after the last connection closed
  Log::Info(texts::OpsStopped());
}

void OpsServer::ReloadConfig() {
  if (loads_config_file_) config_->Refresh();
}

std::size_t OpsServer::Connections() const { return http_ ? http_->Connections() : 0; }

std::string OpsServer::Metrics() const {
  MetricsInput input;
  for (http::ListenerStats& stats : http_->Stats()) {
    std::string name = stats.router == &api_ ? "api" : "console";
    input.listeners.emplace_back(std::move(name), std::move(stats));
  }
  input.payouts = counts_.payouts.load(std::memory_order_relaxed);
  input.events = counts_.events.load(std::memory_order_relaxed);
  input.duplicates = counts_.duplicates.load(std::memory_order_relaxed);
  input.database_errors = DatabaseError::Raised();
  input.start_time = start_time_;
  return MetricsText(input);
}

void OpsServer::Ready(http::Response& res) {
  res.AddHeader("Cache-Control", "no-store");
  if (probe_->Answers()) {
    SendJson(res, 200, json{{"ready", true}});
  } else {
    SendError(res, 503, texts::OpsNotReady());
  }
}

void OpsServer::WatchConfig() {
  std::unique_lock lock(watch_mutex_);
  while (!watch_wake_.wait_for(lock, options_.reload_interval, [this] { return stopping_; })) {
    lock.unlock();
    if (loads_config_file_) config_->Refresh();
    lock.lock();
  }
}

void OpsServer::Route() {
  api_.SetErrorAnswer(ErrorAnswer);
  console_routes_.SetErrorAnswer(ErrorAnswer);
  // Every route of the API, by the protocol's paths (protocol/routes.h).
  // Answered on the event loop: nothing here waits on anything.
  api_.Add("GET", protocol::kConfigPath, http::Route::Inline([this](auto& req, auto& res) { Config(req, res); }));
  api_.Add("GET", protocol::kHealthPath, http::Route::Inline([](auto&, auto& res) { res.status = 204; }));
  for (protocol::IpShape shape : protocol::kIpShapes) {
    api_.Add("GET", protocol::IpPath(shape),
             http::Route::Inline([this, shape](auto& req, auto& res) { Ip(shape, req, res); }));
  }
  // The database's routes run on the worker pool.
  for (protocol::AccountKind kind : protocol::kAccountKinds) {
    for (protocol::AccountAction action : protocol::kAccountActions) {
      api_.Add("POST", protocol::AccountPath(kind, action),
               http::Route::Worker([this, kind, action](auto& req, auto& res) { Accounts(kind, action, req, res); },
                                   kMaxBody));
    }
  }
  // Answered from the payout writer, once its batch is committed.
  api_.Add("POST", protocol::kPayoutPath,
           http::Route::Deferred([this](auto& req, auto& res, http::Done done) { Payout(req, res, std::move(done)); },
                                 kMaxPayoutBody));
  api_.Add("POST", protocol::kAnalyticsPath,
           http::Route::Worker(
               [this](const http::Request& req, http::Response& res) {
                 // The sender is seen as at a sign-in: from its address, in
                 // that address's country.
                 const std::string& caller = CallerOf(req);
                 const AnalyticsStore::Added added =
                     ServeAnalytics(req, res, *accounts_, *analytics_, *failed_sign_ins_, caller, CountryOf(caller));
                 counts_.events.fetch_add(static_cast<uint64_t>(added.stored), std::memory_order_relaxed);
                 counts_.duplicates.fetch_add(static_cast<uint64_t>(added.duplicates), std::memory_order_relaxed);
               },
               kMaxAnalyticsBody));
  // For a load balancer, on both listeners; a query, so on the worker pool.
  api_.Add("GET", kReadyPath, http::Route::Worker([this](auto&, auto& res) { Ready(res); }));
  console_routes_.Add("GET", kReadyPath, http::Route::Worker([this](auto&, auto& res) { Ready(res); }));
  // For the operator's scraper, on the private listener only and without a
  // session: it reads counts, never a row.
  console_routes_.Add("GET", kMetricsPath, http::Route::Worker([this](auto&, auto& res) {
                        res.AddHeader("Cache-Control", "no-store");
                        res.SetContent(Metrics(), "text/plain; version=0.0.4; charset=utf-8");
                      }));
  console_->Register(console_routes_);

  // Only our own paths go in the log: another path could carry anything.
  // One line per request, with nothing that tells who asked: no address,
  // no query, no body.
  http_->SetRequestLogger(
      [this](const http::Request& req, const http::Response& res, bool known_path, std::chrono::microseconds took) {
        request_log_->Add(texts::OpsRequestLine(req.method, known_path ? req.path : texts::OpsOtherPath(), res.status,
                                                static_cast<int64_t>(res.body.size()), took.count()));
      });
  http_->SetFailureLogger([](const std::string& what) { Log::Error(texts::OpsHandlerFailed(what)); });
}

void OpsServer::Config(const http::Request& req, http::Response& res) {
  const std::shared_ptr<const ConfigDocument>& document = config_->CurrentForThisThread();
  res.AddHeader("ETag", document->etag);
  // Caches may keep it but must ask again each time.
  res.AddHeader("Cache-Control", "no-cache");
  if (req.HasHeader("If-None-Match") && EtagMatches(req.Header("If-None-Match"), document->etag)) {
    res.status = 304;
    return;
  }
  res.status = 200;
  res.SetContent(document->body, "application/json");
}

std::string OpsServer::CountryOf(const std::string& address) const {
  return IsLocalAddress(address) ? options_.local_country : countries_->CountryOf(address);
}

void OpsServer::Ip(protocol::IpShape shape, const http::Request& req, http::Response& res) {
  std::string address = CallerOf(req);
  const std::string country = CountryOf(address);
  // No public address to tell: with no local country set the answer is
  // empty, and the game goes on down its list of services.
  if (IsLocalAddress(address) && options_.local_country.empty()) address.clear();
  // The three shapes of the public services the game knows, written by
  // hand (a json document per request cost more than the rest of the
  // answer); the keys in nlohmann's order, so the bytes are the same.
  std::string body = "{\"";
  body += shape == protocol::IpShape::kCountryName ? protocol::ip::kCountryName : protocol::ip::kCountry;
  body += "\":";
  AppendJsonString(body, country);
  body += ",\"";
  body += shape == protocol::IpShape::kQuery ? protocol::ip::kQuery : protocol::ip::kIp;
  body += "\":";
  AppendJsonString(body, address);
  body += '}';
  res.AddHeader("Cache-Control", "no-store");
  res.status = 200;
  res.SetContent(std::move(body), "application/json");
}

void OpsServer::Accounts(protocol::AccountKind kind, protocol::AccountAction action, const http::Request& req,
                         http::Response& res) {
  Fields fields;
  if (const BodyRead read = ReadFields(req, fields); !read.ok()) {
    SendError(res, read.status, read.error);
    return;
  }
  // Stored by name: an id signs in only under the kind it was made for.
  const std::string_view kind_name = protocol::ToString(kind);
  auto field = [&](const char* name) {
    auto it = fields.find(name);
    return it == fields.end() ? std::optional<std::string>() : std::optional<std::string>(it->second);
  };

  const std::string caller = CallerOf(req);
  if (action == protocol::AccountAction::kCreate) {
    if (const RateLimiter::Verdict verdict = creations_->Take(caller); !verdict.allowed) {
      SendTooManyRequests(res, verdict.retry_after);
      return;
    }
    const std::string display_name = field(protocol::account::kDisplayName).value_or("");
    if (display_name.size() > kMaxDisplayName || !IsCleanText(display_name)) {
      SendError(res, 400, texts::OpsBadDisplayName(static_cast<int64_t>(kMaxDisplayName)));
      return;
    }
    NewAccount made = accounts_->Create(kind_name, display_name);
    SendJson(res, 201,
             json{{protocol::account::kId, made.account.id},
                  {protocol::account::kSecret, made.secret},
                  {protocol::account::kDisplayName, made.account.display_name}});
    return;
  }

  const std::optional<std::string> id = field(protocol::account::kId);
  const std::optional<std::string> secret = field(protocol::account::kSecret);
  if (!id || !secret) {
    SendError(res, 400, texts::OpsFieldMissing(!id ? protocol::account::kId : protocol::account::kSecret));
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
  if (action == protocol::AccountAction::kSignIn) {
    std::optional<Account> account = accounts_->SignIn(kind_name, *id, *secret, caller, CountryOf(caller));
    if (!account) {
      SendError(res, 401, texts::OpsWrongCredentials());
      return;
    }
    failed_sign_ins_->Give(caller);
    SendJson(res, 200,
             json{{protocol::account::kId, account->id}, {protocol::account::kDisplayName, account->display_name}});
    return;
  }
  if (!accounts_->Delete(kind_name, *id, *secret)) {
    SendError(res, 401, texts::OpsWrongCredentials());
    return;
  }
  failed_sign_ins_->Give(caller);
  res.status = 204;
}

// The body came whole and within kMaxPayoutBody (the HTTP layer answers 413
// past it, chunked or not). The answer waits for the writer's commit.
void OpsServer::Payout(const http::Request& req, http::Response& res, http::Done done) {
  const std::string& type = req.Header("Content-Type");
  if (!IsForm(type)) {
    SendError(res, 415, texts::OpsPayoutWrongType());
    done();
    return;
  }
  Fields fields;
  if (const BodyRead read = ReadFields(req, fields); !read.ok()) {
    SendError(res, read.status, read.error);
    done();
    return;
  }
  PayoutFormResult checked = CheckPayoutForm(fields);
  if (!checked.form) {
    SendError(res, 400, checked.error);
    done();
    return;
  }
  StoredPayout payout;
  payout.received_ms = NowMilliseconds();
  payout.caller = CallerOf(req);
  payout.form = std::move(*checked.form);
  // One that does not decode is still the player's request: kept, and marked.
  const payout::DecryptedReport report = payout::DecryptReport(payout.form.report, options_.report_password);
  payout.decodable = WhyNotDecodable(report).empty();
  const ReportFacts facts = payout.decodable ? ReadReportFacts(report.text) : ReportFacts{};
  payout.gems = facts.gems;
  payout.amount_usd = facts.amount_usd;
  payout.country = facts.country;
  payout.flags = OwnFlags(payout.decodable, facts, WaiverCodes(*config_->Current()), options_.flag_rules);
  payouts_->Add(std::move(payout), [this, &res, done = std::move(done)](int64_t id, const std::string& error) {
    if (error.empty()) {
      counts_.payouts.fetch_add(1, std::memory_order_relaxed);
      SendJson(res, 200, json{{protocol::payout::kId, id}});
    } else {
      Log::Error(texts::OpsHandlerFailed(error));
      SendError(res, 500, texts::OpsInternalError());
    }
    done();
  });
}

}  // namespace clicker::ops
