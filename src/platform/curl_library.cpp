#include "platform/curl_library.h"

#include <dlfcn.h>

#include "platform/log.h"
#include "platform/texts.h"

namespace clicker {

namespace {

// Each entry of CurlApi with the name it is exported under.
template <typename F>
bool Resolve(void* handle, const char* name, F& into, std::string& error) {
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

CurlLibrary::CurlLibrary(std::string file) : file_(std::move(file)), loader_([this] { Load(); }) {}

CurlLibrary::~CurlLibrary() {
  if (loader_.joinable()) loader_.join();
}

CurlLibrary& CurlLibrary::Shared() {
  static CurlLibrary library(kCurlLibraryFile);
  return library;
}

void CurlLibrary::Load() {
  // RTLD_NOW: every symbol is bound here, none lazily on the frame's thread.
  void* handle = dlopen(file_.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = dlerror();
    error_ = why ? why : file_;
    return;
  }
  CurlApi api{};
  bool ok = Resolve(handle, "curl_global_init", api.global_init, error_) &&
            Resolve(handle, "curl_version_info", api.version_info, error_) &&
            Resolve(handle, "curl_easy_init", api.easy_init, error_) &&
            Resolve(handle, "curl_easy_cleanup", api.easy_cleanup, error_) &&
            Resolve(handle, "curl_easy_setopt", api.easy_setopt, error_) &&
            Resolve(handle, "curl_easy_getinfo", api.easy_getinfo, error_) &&
            Resolve(handle, "curl_easy_escape", api.easy_escape, error_) &&
            Resolve(handle, "curl_easy_strerror", api.easy_strerror, error_) &&
            Resolve(handle, "curl_free", api.free, error_) &&
            Resolve(handle, "curl_slist_append", api.slist_append, error_) &&
            Resolve(handle, "curl_slist_free_all", api.slist_free_all, error_) &&
            Resolve(handle, "curl_multi_init", api.multi_init, error_) &&
            Resolve(handle, "curl_multi_cleanup", api.multi_cleanup, error_) &&
            Resolve(handle, "curl_multi_add_handle", api.multi_add_handle, error_) &&
            Resolve(handle, "curl_multi_remove_handle", api.multi_remove_handle, error_) &&
            Resolve(handle, "curl_multi_perform", api.multi_perform, error_) &&
            Resolve(handle, "curl_multi_info_read", api.multi_info_read, error_) &&
            Resolve(handle, "curl_multi_poll", api.multi_poll, error_);
  if (!ok) {
    dlclose(handle);  // nothing of it ran yet
    return;
  }
  // Once per library, before any other curl call, and on this thread: it
  // sets up TLS, which is part of the start-up cost moved off the frame.
  if (CURLcode code = api.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK) {
    error_ = texts::HttpLibraryInitFailed(static_cast<int>(code));
    return;
  }
  api_ = api;
  loaded_ = true;
}

void CurlLibrary::Join() {
  std::call_once(joined_, [this] {
    loader_.join();
    if (!loaded_) Log::Error(texts::HttpLibraryNotLoaded(error_));
  });
}

const CurlApi* CurlLibrary::Api() {
  Join();
  return loaded_ ? &api_ : nullptr;
}

const std::string& CurlLibrary::error() {
  Join();
  return error_;
}

}  // namespace clicker
