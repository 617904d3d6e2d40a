#pragma once
// Http on libcurl's multi interface, driven by the engine's phase-3 poll: no
// thread of ours, and curl's threaded resolver keeps name look-ups off the
// frame. TLS peers are always verified. libcurl is loaded at run time (see
// curl_library.h): constructing starts the loading, the first request waits
// for it, and without the library every request fails with the reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/http.h"

namespace clicker {

struct Settings;
struct CurlTransfer;
struct CurlApi;
class CurlLibrary;

struct CurlHttpOptions {
  // Extra trusted certificates (PEM), read beside the system's own.
  std::string ca_file;
  int64_t safety_limit_ms = kHttpSafetyLimitMs;
  size_t max_body_bytes = kHttpMaxBodyBytes;
  // Not owned; null means the game's own, CurlLibrary::Shared().
  CurlLibrary* library = nullptr;

  static CurlHttpOptions FromSettings(const Settings& settings);
};

class CurlHttp : public Http {
 public:
  explicit CurlHttp(CurlHttpOptions options = {});
  ~CurlHttp() override;
  CurlHttp(const CurlHttp&) = delete;
  CurlHttp& operator=(const CurlHttp&) = delete;

  HttpRequest Get(std::string url, HttpHeaders headers = {}) override;
  HttpRequest PostForm(std::string url, HttpFields fields) override;
  HttpRequest Post(std::string url, std::string content_type, std::string body) override;
  size_t InFlight() const override { return transfers_.size() + failed_.size(); }
  void Poll() override;
  void Wait(int max_ms) override;

  // Whether the game's libcurl resolves names on a thread of its own (else a
  // slow look-up would stall frames); false without the library.
  static bool HasThreadedResolver();

 protected:
  void Cancel(HttpCall& call) override;

 private:
  using Finished = std::vector<std::pair<std::shared_ptr<HttpCall>, HttpResponse>>;
  // Waits for the library on first use and makes the multi handle; false
  // if there is no library.
  bool Ready();
  HttpRequest Start(std::string url, const HttpHeaders& headers, const std::string* body);
  void Finish(CurlTransfer& transfer, int curl_code, Finished& done);

  CurlHttpOptions options_;
  CurlLibrary* library_;
  const CurlApi* api_ = nullptr;  // set by Ready()
  void* multi_ = nullptr;         // CURLM*, kept out of this header
  uint64_t next_id_ = 1;
  std::unordered_map<uint64_t, std::unique_ptr<CurlTransfer>> transfers_;
  // Requests that could not start; they finish at the next poll like any other.
  Finished failed_;
};

}  // namespace clicker
