#pragma once
// libcurl, loaded at run time instead of linked: it and the ~25 libraries it
// pulls in (TLS, Kerberos, LDAP, SSH, ...) cost about 11 ms before main, and
// nothing before the first picture needs them.
//
// The loading runs on a thread of its own, but not from the start: glibc
// holds its loader locks for the whole dlopen (mapping, relocating and
// running the constructors of every library), and the main thread's own
// dlopen/dlclose calls (SDL_Init's) and thread starts (the sprite painters
// of the first frame) wait for them. A loading begun before the window
// opens only moved its cost into SDL_Init. So CurlHttp begins it once the
// first picture is out (its second poll), or when it is waited for.
#include <curl/curl.h>

#include <atomic>
#include <condition_variable>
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
  decltype(&curl_easy_strerror) easy_strerror;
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

// Every member may be called from any thread.
class CurlLibrary {
 public:
  // `file` is a name for dlopen. Nothing is loaded before Begin().
  explicit CurlLibrary(std::string file);
  // Waits for a loading under way. The library stays loaded and
  // curl_global_init is never undone: curl and TLS keep process-wide state
  // that must not be unmapped under them.
  ~CurlLibrary();
  CurlLibrary(const CurlLibrary&) = delete;
  CurlLibrary& operator=(const CurlLibrary&) = delete;

  // Starts the loading (dlopen, dlsym, curl_global_init) on a thread, once;
  // returns at once.
  void Begin();
  // Whether Begin() was called.
  bool Begun() const { return began_flag_.load(std::memory_order_acquire); }
  // Whether the loading has ended, either way; never waits.
  bool Ready();
  // Waits up to `max_ms` for the loading to end; whether it has. Begins it.
  bool WaitReady(int max_ms);
  // Waits for a loading under way to end; returns at once if none was begun.
  // Whoever begins it must settle it before the process ends: the loading
  // registers exit handlers (OpenSSL's cleanup) that would otherwise run
  // while curl_global_init is still inside them.
  void Settle();
  // Waits for the loading; null if it failed, and then the first call logs
  // why. Begins it.
  const CurlApi* Api();
  // Why Api() is null (waits like it).
  const std::string& error();

  // The game's one libcurl (kCurlLibraryFile).
  static CurlLibrary& Shared();

 private:
  void Load();

  const std::string file_;
  // Written by the loader before `ended_`, read only after it.
  CurlApi api_{};
  bool loaded_ = false;
  std::string error_;

  std::mutex mutex_;
  std::condition_variable ended_cv_;
  bool ended_ = false;  // under mutex_
  std::atomic<bool> ready_{false};
  std::atomic<bool> began_flag_{false};
  std::once_flag began_;
  std::once_flag reported_;
  std::thread loader_;
};

}  // namespace clicker
