#pragma once
// The game's page in the app store, opened with the desktop's opener
// (xdg-open) on a configured address. The opener is started through
// posix_spawn with an argument vector: no shell ever reads the address.
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/store_page_provider.h"

namespace clicker {

struct Settings;

struct SpawnStorePageOptions {
  std::string url;     // the store's page; "?id=<app id>" is added
  std::string opener;  // found on PATH when it has no '/'

  // The loopback clicker-ops.
  static SpawnStorePageOptions Defaults();
  static SpawnStorePageOptions FromSettings(const Settings& settings);
};

class SpawnStorePage : public StorePage {
 public:
  explicit SpawnStorePage(SpawnStorePageOptions options = SpawnStorePageOptions::Defaults());
  // Collects openers that have ended; those still running are left to
  // finish on their own.
  ~SpawnStorePage() override;
  SpawnStorePage(const SpawnStorePage&) = delete;
  SpawnStorePage& operator=(const SpawnStorePage&) = delete;

  bool Open(std::string_view app_id) override;
  // The address Open gives the opener for `app_id`.
  std::string Address(std::string_view app_id) const;

 private:
  void Reap();
  SpawnStorePageOptions options_;
  std::vector<pid_t> children_;
};

}  // namespace clicker
