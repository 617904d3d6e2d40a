#pragma once
// Http on libcurl's multi interface, driven by the engine's phase-3 poll: no
// thread of ours for transfers, and curl's threaded resolver keeps name look-ups off the
// frame. TLS peers are always verified. libcurl is loaded at run time (see
// curl_library.h) once the first frame is drawn; requests made before it is
// in are held and go at the first poll after. Without the library every
// request fails with the reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/http.h"

namespace clicker {

struct Settings;
struct CurlTransfer;
struct CurlApi;
class CurlLibrary;

struct CurlHttpOptions {
  // Extra trusted certificates (PEM), read beside the system's own.
  // Initialised, so a designated initializer may leave it out unwarned.
  std::string ca_file{};
  int64_t safety_limit_ms = kHttpSafetyLimitMs;
  size_t max_body_bytes = kHttpMaxBodyBytes;
  // Not owned; null means the game's own, CurlLibrary::Shared().
  CurlLibrary* library = nullptr;

  static CurlHttpOptions FromSettings(const Settings& settings);
};

// libcurl's own message for a failed transfer without the time its connect
// took ("... after 12 ms: ..."): one failure reads the same on every try, so
// a log that says a run of failures once does not say it again.
std::string CurlErrorText(std::string_view curl_message);

class CurlHttp : public Http {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpRequest Get(std::string url, HttpHeaders headers = {}) override;
  HttpRequest PostForm(std::string url, HttpFields fields) override;
  HttpRequest Post(std::string url, std::string content_type, std::string body) override;
  size_t InFlight() const override { return held_.size() + transfers_.size() + failed_.size(); }
  void Poll() override;
  bool Wait(int max_ms) override;

  // Whether the game's libcurl resolves names on a thread of its own (else a
  // slow look-up would stall frames); false without the library.
  static bool HasThreadedResolver();

 protected:
  void Cancel(HttpCall& call) override;

 private:
  using Finished = std::vector<std::pair<std::shared_ptr<HttpCall>, HttpResponse>>;
  // A request made before the library was in.
  struct Held {
    std::shared_ptr<HttpCall> call;
    std::string url;
    HttpHeaders headers;
    std::optional<std::string> body;
  };
  // Whether the library's loading has ended (either way), taking its
  // functions and making the multi handle then; never waits.
  bool Loaded();
  HttpRequest Start(std::string url, HttpHeaders headers, std::optional<std::string> body);
  void Launch(std::shared_ptr<HttpCall> call, const std::string& url, const HttpHeaders& headers,
              const std::string* body);
  void Finish(CurlTransfer& transfer, int curl_code, Finished& done);

  CurlHttpOptions options_;
  CurlLibrary* library_;
  bool loaded_ = false;
  int polls_ = 0;                 // until the one that begins the loading
  const CurlApi* api_ = nullptr;  // null without the library
  void* multi_ = nullptr;         // CURLM*, kept out of this header
  uint64_t next_id_ = 1;
  std::unordered_map<uint64_t, std::unique_ptr<CurlTransfer>> transfers_;
  // Requests that could not start; they finish at the next poll like any other.
  Finished failed_;
  std::vector<Held> held_;
};

}  // namespace clicker
