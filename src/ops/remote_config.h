#pragma once
// The remote configuration served at /config: the operator's JSON file,
// checked when loaded, turned into the answer games read by key, with an
// ETag so the games' two-second poll costs one header compare.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops {

struct ConfigDocument {
  std::string body;  // a JSON object: the two list keys hold JSON texts, the version an integer
  std::string etag;  // quoted, as it goes in the header
  int promo_codes = 0;
  int pricing_rows = 0;
  int newest_version = 0;
};

struct ConfigCheck {
  std::shared_ptr<const ConfigDocument> document;  // null when refused
  std::string error;                               // why it was refused
};

// Checks an operator's file: the three keys and nothing else, the type of
// every field, no promo code or country listed twice, pricing countries
// under the names the IP lookup answers with, and a last pricing row for
// every other country. `countries` are those names.
ConfigCheck CheckConfig(std::string_view file_text, const std::vector<std::string>& countries);

// The document served while no file was ever loaded: every key absent, so
// games keep their defaults.
std::shared_ptr<const ConfigDocument> EmptyConfig();

// Whether an If-None-Match header names `etag` ("*", lists, weak tags).
bool EtagMatches(std::string_view if_none_match, std::string_view etag);

// The operator's file and the last good document made from it.
class ConfigSource {
 public:
  ConfigSource(std::filesystem::path path, std::vector<std::string> countries);

  // Loads the file again when it changed since the last look (time, size or
  // file). A refused file is logged once and the last good document stays.
  void Refresh();

  // Safe from any thread.
  std::shared_ptr<const ConfigDocument> Current() const { return current_.load(std::memory_order_acquire); }
  // The same for the request path: each thread keeps its own copy of the
  // pointer and reads the shared one only after a reload, so concurrent
  // requests share no lock and no reference count.
  const std::shared_ptr<const ConfigDocument>& CurrentForThisThread() const;

  const std::filesystem::path& path() const { return path_; }
  const std::vector<std::string>& countries() const { return countries_; }

  // Serves `document` from now on (the console's saved version); the file
  // is taken again only once it changes.
  void Publish(std::shared_ptr<const ConfigDocument> document);
  // Called with the text of each file accepted from now on, under the
  // source's lock (so versions are recorded in the order they are served).
  void OnFileAccepted(std::function<void(const std::string& text)> listener);
  // The text of the file last accepted, "" when none was.
  std::string AcceptedFileText();

 private:
  struct Seen {
    bool exists = false;
    int64_t mtime_ns = 0;
    int64_t size = 0;
    uint64_t inode = 0;
    bool operator==(const Seen&) const = default;
  };

  std::filesystem::path path_;
  std::vector<std::string> countries_;
  std::mutex refresh_mutex_;
  Seen seen_;
  bool looked_ = false;
  bool loaded_ = false;  // a file was accepted once
  std::string accepted_text_;
  std::function<void(const std::string&)> on_file_accepted_;
  std::atomic<std::shared_ptr<const ConfigDocument>> current_;
  std::atomic<uint64_t> generation_{0};  // counts stores into current_
  const uint64_t id_;                    // tells sources apart in the threads' copies
};

}  // namespace clicker::ops
