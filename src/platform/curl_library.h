#pragma once
// libcurl, loaded at run time instead of linked: it and the ~30 libraries it
// pulls in (TLS, Kerberos, LDAP, SSH, ...) cost about 11 ms before main, and
// nothing before the first picture needs them. The loading runs on a thread
// of its own from the first CurlHttp on; the first request waits for it.
#include <curl/curl.h>

#include <mutex>
#include <string>
#include <thread>

namespace clicker {

// The soname the build's libcurl4-openssl-dev links against.
inline constexpr const char* kCurlLibraryFile = "libcurl.so.4";

// The functions of libcurl the HTTP layer calls, resolved by name.
struct CurlApi {
  decltype(&curl_global_init) global_init;
  decltype(&curl_version_info) version_info;
  decltype(&curl_easy_init) easy_init;
  decltype(&curl_easy_cleanup) easy_cleanup;
  decltype(&curl_easy_setopt) easy_setopt;
  decltype(&curl_easy_getinfo) easy_getinfo;
  decltype(&curl_easy_escape) easy_escape;
  decltype(&curl_easy_strerror) easy_strerror;
  decltype(&curl_free) free;
  decltype(&curl_slist_append) slist_append;
  decltype(&curl_slist_free_all) slist_free_all;
  decltype(&curl_multi_init) multi_init;
  decltype(&curl_multi_cleanup) multi_cleanup;
  decltype(&curl_multi_add_handle) multi_add_handle;
  decltype(&curl_multi_remove_handle) multi_remove_handle;
  decltype(&curl_multi_perform) multi_perform;
  decltype(&curl_multi_info_read) multi_info_read;
  decltype(&curl_multi_poll) multi_poll;
};

class CurlLibrary {
 public:
  // Starts loading `file` (a name for dlopen) and curl_global_init on a
  // thread; returns at once.
  explicit CurlLibrary(std::string file);
  // Waits for the loader. The library stays loaded: curl and TLS keep
  // process-wide state that must not be unmapped under them.
  ~CurlLibrary();
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // Waits for the loading to end; null if it failed, and then the first
  // call logs why. Any thread.
  const CurlApi* Api();
  // Why Api() is null: for the error text of each request.
  const std::string& error();

  // The game's one libcurl (kCurlLibraryFile), loading from the first call on.
  static CurlLibrary& Shared();

 private:
  void Load();
  void Join();

  const std::string file_;
  CurlApi api_{};
  bool loaded_ = false;
  std::string error_;
  std::once_flag joined_;
  std::thread loader_;  // last: started once the fields above exist
};

}  // namespace clicker
