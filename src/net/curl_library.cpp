/*
 * Loads libcurl on a background thread and hands out a table of its functions. Begin starts Load
 * once; Load opens the library, looks up the functions, runs curl's global set-up and then
 * announces the end, whether it worked or not. Callers either ask Ready or block on the condition
 * variable until ended_ is set. The results are plain fields that the loader writes before ended_,
 * so they may be read only after that.
 */
#include "net/curl_library.h"

#include <dlfcn.h>

#include <chrono>

#include "base/log.h"
#include "text/texts.h"

namespace clicker {

namespace {

template <typename F>
bool Resolve(void* handle, const char* name, F& into, std::string& error) {
  // Clears an older error, so that the one read below belongs to this look-up.
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    const char* why = dlerror();
    error = texts::HttpLibraryNoFunction(name, why ? why : "");
    return false;
  }
  into = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

CurlLibrary::CurlLibrary(std::string file) : file_(std::move(file)) {}

CurlLibrary::~CurlLibrary() {
  // Destroying a std::thread that is still joinable would terminate the process; one never begun
  // is not joinable.
  if (loader_.joinable()) loader_.join();
}

CurlLibrary& CurlLibrary::Shared() {
  static CurlLibrary library(kCurlLibraryFile);
  return library;
}

void CurlLibrary::Begin() {
  std::call_once(began_, [this] {
    loader_ = std::thread([this] { Load(); });
    began_flag_.store(true, std::memory_order_release);
  });
}

void CurlLibrary::Settle() {
  // With no loader started, nothing would ever set ended_ and the wait below would not return.
  if (!Begun()) return;
  std::unique_lock lock(mutex_);
  ended_cv_.wait(lock, [this] { return ended_; });
}

bool CurlLibrary::Ready() { return ready_.load(std::memory_order_acquire); }

bool CurlLibrary::WaitReady(int max_ms) {
  Begin();
  std::unique_lock lock(mutex_);
  // The predicate is tested before sleeping, so a loading that ended earlier returns true at once,
  // even with max_ms 0.
  return ended_cv_.wait_for(lock, std::chrono::milliseconds(max_ms), [this] { return ended_; });
}

const CurlApi* CurlLibrary::Api() {
  Begin();
  {
    std::unique_lock lock(mutex_);
    ended_cv_.wait(lock, [this] { return ended_; });
  }
  // Read without the mutex: the wait above saw ended_, which the loader sets after its last write
  // to these fields.
  if (loaded_) return &api_;
  std::call_once(reported_, [this] { Log::Error(texts::HttpLibraryNotLoaded(error_)); });
  return nullptr;
}

const std::string& CurlLibrary::error() {
  Api();
  return error_;
}

void CurlLibrary::Load() {
  // RTLD_NOW: every symbol is bound here, none lazily on the frame's thread.
  if (void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL); !handle) {
    const char* why = dlerror();
    error_ = why ? why : file_;
  } else {
    // Filled locally and copied to api_ only after global_init succeeds. The chain stops at the
    // first missing function, so error_ names that one.
    CurlApi api{};
    const bool found = Resolve(handle, "curl_global_init", api.global_init, error_) &&
                       Resolve(handle, "curl_version_info", api.version_info, error_) &&
                       Resolve(handle, "curl_easy_init", api.easy_init, error_) &&
                       Resolve(handle, "curl_easy_cleanup", api.easy_cleanup, error_) &&
                       Resolve(handle, "curl_easy_setopt", api.easy_setopt, error_) &&
                       Resolve(handle, "curl_easy_getinfo", api.easy_getinfo, error_) &&
                       Resolve(handle, "curl_easy_strerror", api.easy_strerror, error_) &&
                       Resolve(handle, "curl_slist_append", api.slist_append, error_) &&
                       Resolve(handle, "curl_slist_free_all", api.slist_free_all, error_) &&
                       Resolve(handle, "curl_multi_init", api.multi_init, error_) &&
                       Resolve(handle, "curl_multi_cleanup", api.multi_cleanup, error_) &&
                       Resolve(handle, "curl_multi_add_handle", api.multi_add_handle, error_) &&
                       Resolve(handle, "curl_multi_remove_handle", api.multi_remove_handle, error_) &&
                       Resolve(handle, "curl_multi_perform", api.multi_perform, error_) &&
                       Resolve(handle, "curl_multi_info_read", api.multi_info_read, error_) &&
                       Resolve(handle, "curl_multi_poll", api.multi_poll, error_);
    if (!found) {
      dlclose(handle);  // nothing of it ran yet
    } else if (CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
      // Once per library, before any other curl call; it sets up TLS, part
      // of the cost kept off the frame's thread.
      error_ = texts::HttpLibraryInitFailed(static_cast<int>(code));
    } else {
      api_ = api;
      loaded_ = true;
    }
  }
  {
    // Set under the mutex, so a waiter between its test and its sleep cannot miss the
    // notification.
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  // Comes after ended_, so once Ready returns true, Api finds its wait already over.
  ready_.store(true, std::memory_order_release);
  ended_cv_.notify_all();
}

}  // namespace clicker
