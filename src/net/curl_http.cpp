#include "net/curl_http.h"

#include <curl/curl.h>
#include <unistd.h>

#include "base/log.h"
#include "base/percent.h"
#include "base/url.h"
#include "net/curl_library.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {

std::string CurlErrorText(std::string_view curl_message) {
  std::string text(curl_message);
  constexpr std::string_view kAfter = " after ";
  constexpr std::string_view kMs = " ms";
  for (std::size_t at = text.find(kAfter); at != std::string::npos; at = text.find(kAfter, at + 1)) {
    std::size_t digits = at + kAfter.size();
    std::size_t end = digits;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    if (end > digits && text.compare(end, kMs.size(), kMs) == 0) text.erase(at, end + kMs.size() - at);
  }
  return text;
}

// One transfer: its curl handle and what came back so far.
struct CurlTransfer {
  const CurlApi* api = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  std::shared_ptr<HttpCall> call;
  size_t max_body = 0;
  bool too_large = false;
  std::string body;
  HttpHeaders response_headers;
  char error[CURL_ERROR_SIZE] = {};

  ~CurlTransfer() {
    if (easy) api->easy_cleanup(easy);
    if (headers) api->slist_free_all(headers);
  }
};

namespace {

CURLM* Multi(void* multi) { return static_cast<CURLM*>(multi); }

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<CurlTransfer*>(user);
  size_t n = size * count;
  if (t.body.size() + n > t.max_body) {
    t.too_large = true;
    return 0;  // curl stops the transfer
  }
  t.body.append(data, n);
  return n;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto& t = *static_cast<CurlTransfer*>(user);
  size_t n = size * count;
  std::string_view line(data, n);
  // Each status line starts an answer (a redirect or a 100 Continue before
  // the final one): only the last answer's headers are kept.
  if (line.starts_with("HTTP/")) {
    t.response_headers.clear();
    return n;
  }
  size_t colon = line.find(':');
  if (colon != std::string_view::npos)
    t.response_headers.emplace_back(std::string(Trim(line.substr(0, colon))),
                                    std::string(Trim(line.substr(colon + 1))));
  return n;
}

}  // namespace

CurlHttpOptions CurlHttpOptions::FromSettings(const Settings& settings) {
  CurlHttpOptions o;
  o.ca_file = settings.http_ca_file;
  return o;
}

namespace {

bool ThreadedResolver(const CurlApi& api) {
  return (api.version_info(CURLVERSION_NOW)->features & CURL_VERSION_ASYNCHDNS) != 0;
}

}  // namespace

bool CurlHttp::HasThreadedResolver() {
  const CurlApi* api = CurlLibrary::Shared().Api();
  return api && ThreadedResolver(*api);
}

// No curl call here: main constructs this before the window opens, and the
// library is loaded only once the frames run (see curl_library.h).
CurlHttp::CurlHttp(CurlHttpOptions options)
    : options_(std::move(options)), library_(options_.library ? options_.library : &CurlLibrary::Shared()) {
  if (!options_.ca_file.empty() && access(options_.ca_file.c_str(), R_OK) != 0)
    Log::Warning(texts::HttpCaFileUnreadable(options_.ca_file));
}

CurlHttp::~CurlHttp() {
  for (auto& [id, t] : transfers_) {
    api_->multi_remove_handle(Multi(multi_), t->easy);
    t->call->Detach();
  }
  for (auto& f : failed_) f.first->Detach();
  for (auto& h : held_) h.call->Detach();
  transfers_.clear();
  if (multi_) api_->multi_cleanup(Multi(multi_));
  // A game that quits during the loading must not reach exit() under it.
  if (!loaded_) library_->Settle();
}

bool CurlHttp::Loaded() {
  if (loaded_) return true;
  if (!library_->Ready()) return false;
  loaded_ = true;
  api_ = library_->Api();  // ended: does not wait
  if (!api_) return true;
  multi_ = api_->multi_init();
  if (!ThreadedResolver(*api_)) Log::Warning(texts::HttpBlockingResolver());
  return true;
}

HttpRequest CurlHttp::Get(std::string url, HttpHeaders headers) {
  return Start(std::move(url), std::move(headers), std::nullopt);
}

HttpRequest CurlHttp::PostForm(std::string url, HttpFields fields) {
  // Escaped as curl_easy_escape does, without needing the library yet.
  std::string form;
  for (const auto& [name, value] : fields) {
    if (!form.empty()) form += '&';
    form += PercentEncode(name);
    form += '=';
    form += PercentEncode(value);
  }
  return Start(std::move(url), {}, std::move(form));
}

HttpRequest CurlHttp::Post(std::string url, std::string content_type, std::string body) {
  return Start(std::move(url), {{"Content-Type", std::move(content_type)}}, std::move(body));
}

HttpRequest CurlHttp::Start(std::string url, HttpHeaders headers, std::optional<std::string> body) {
  auto call = std::make_shared<HttpCall>(this, next_id_++);
  HttpRequest request(call);
  if (Loaded())
    Launch(std::move(call), url, headers, body ? &*body : nullptr);
  else
    held_.push_back(Held{std::move(call), std::move(url), std::move(headers), std::move(body)});
  return request;
}

void CurlHttp::Launch(std::shared_ptr<HttpCall> call, const std::string& url, const HttpHeaders& headers,
                      const std::string* body) {
  // A request that cannot start fails at the next poll, as any other.
  auto fail = [&](std::string error) {
    HttpResponse failed;
    failed.error = std::move(error);
    failed_.emplace_back(std::move(call), std::move(failed));
  };
  if (!multi_) return fail(api_ ? texts::HttpCannotStart(url) : texts::HttpNoLibrary(library_->error()));
  const CurlApi& api = *api_;
  auto t = std::make_unique<CurlTransfer>();
  t->api = api_;
  t->call = call;
  t->max_body = options_.max_body_bytes;
  t->easy = api.easy_init();
  if (!t->easy) return fail(texts::HttpCannotStart(url));
  CURL* e = t->easy;
  api.easy_setopt(e, CURLOPT_URL, url.c_str());
  api.easy_setopt(e, CURLOPT_PRIVATE, t.get());
  api.easy_setopt(e, CURLOPT_ERRORBUFFER, t->error);
  // Signals are the game's own; curl must not use them for its time-outs.
  api.easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  api.easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  api.easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  api.easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  api.easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  api.easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  api.easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!options_.ca_file.empty()) api.easy_setopt(e, CURLOPT_CAINFO, options_.ca_file.c_str());
  api.easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(options_.safety_limit_ms));
  api.easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options_.max_body_bytes));
  api.easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  api.easy_setopt(e, CURLOPT_WRITEDATA, t.get());
  api.easy_setopt(e, CURLOPT_HEADERFUNCTION, OnHeader);
  api.easy_setopt(e, CURLOPT_HEADERDATA, t.get());
  for (const auto& [name, value] : headers) t->headers = api.slist_append(t->headers, (name + ": " + value).c_str());
  if (body) {
    api.easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    api.easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body->c_str());
    // No "Expect: 100-continue" round trip before a longer body.
    t->headers = api.slist_append(t->headers, "Expect:");
  }
  if (t->headers) api.easy_setopt(e, CURLOPT_HTTPHEADER, t->headers);

  if (api.multi_add_handle(Multi(multi_), e) != CURLM_OK) return fail(texts::HttpCannotStart(url));
  transfers_.emplace(call->id(), std::move(t));
  // Under way at once: a quick answer is then in by the next frame's poll,
  // which takes it, instead of that poll only sending the request.
  int running = 0;
  api.multi_perform(Multi(multi_), &running);
}

void CurlHttp::Cancel(HttpCall& call) {
  auto it = transfers_.find(call.id());
  if (it != transfers_.end()) {
    api_->multi_remove_handle(Multi(multi_), it->second->easy);
    transfers_.erase(it);
    return;
  }
  std::erase_if(failed_, [&](auto& f) { return f.first.get() == &call; });
  std::erase_if(held_, [&](auto& h) { return h.call.get() == &call; });
}

void CurlHttp::Poll() {
  // The first frame polls before it draws; the second poll comes after the
  // first picture is out, so the loading's locks hold none of it up.
  if (!loaded_ && ++polls_ == 2) library_->Begin();
  if (!held_.empty() && Loaded()) {
    std::vector<Held> held = std::move(held_);
    held_.clear();
    for (auto& h : held) Launch(std::move(h.call), h.url, h.headers, h.body ? &*h.body : nullptr);
  }
  if (transfers_.empty() && failed_.empty()) return;
  // Everything that ended is taken out first, then finished: a handler may
  // start or drop requests.
  Finished done = std::move(failed_);
  failed_.clear();
  if (!transfers_.empty()) {
    int running = 0;
    api_->multi_perform(Multi(multi_), &running);
    int left = 0;
    while (CURLMsg* msg = api_->multi_info_read(Multi(multi_), &left)) {
      if (msg->msg != CURLMSG_DONE) continue;
      CurlTransfer* t = nullptr;
      api_->easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
      if (t) Finish(*t, msg->data.result, done);
    }
  }
  for (auto& [call, response] : done) call->Complete(std::move(response));
}

void CurlHttp::Finish(CurlTransfer& t, int curl_code, Finished& done) {
  auto code = static_cast<CURLcode>(curl_code);
  HttpResponse r;
  long status = 0;
  api_->easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
  r.status = static_cast<int>(status);
  r.headers = std::move(t.response_headers);
  if (t.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    r.error = texts::HttpBodyTooLarge(static_cast<int64_t>(options_.max_body_bytes));
  } else if (code == CURLE_OPERATION_TIMEDOUT) {
    r.error = texts::HttpSafetyLimit(options_.safety_limit_ms);
  } else if (code != CURLE_OK) {
    r.error = CurlErrorText(t.error[0] ? t.error : api_->easy_strerror(code));
  } else if (r.status >= 400) {
    r.result = HttpResult::ProtocolError;
    r.error = texts::HttpErrorStatus(r.status);
    r.body = std::move(t.body);
  } else {
    r.result = HttpResult::Success;
    r.body = std::move(t.body);
  }
  auto call = t.call;
  uint64_t id = call->id();
  api_->multi_remove_handle(Multi(multi_), t.easy);
  transfers_.erase(id);  // frees t
  done.emplace_back(std::move(call), std::move(r));
}

bool CurlHttp::Wait(int max_ms) {
  // Held requests go at the next poll once the library is in.
  if (!held_.empty()) return loaded_ || library_->WaitReady(max_ms);
  // Requests that failed to start finish at the next poll.
  if (!failed_.empty()) return true;
  if (transfers_.empty()) return false;
  // A quick answer is often read in full by the perform that sent the
  // request: its connection is then back in the pool and no socket would
  // wake the poll below, so an ended transfer is looked for first.
  int running = 0;
  api_->multi_perform(Multi(multi_), &running);
  if (static_cast<size_t>(running) < transfers_.size()) return true;
  int ready = 0;
  api_->multi_poll(Multi(multi_), nullptr, 0, max_ms, &ready);
  return ready > 0;
}

}  // namespace clicker
