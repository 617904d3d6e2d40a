#include "services/store_page.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "base/log.h"
#include "base/url.h"
#include "settings/settings.h"
#include "text/texts.h"

extern char** environ;

namespace clicker {

SpawnStorePageOptions SpawnStorePageOptions::Defaults() {
  SpawnStorePageOptions options;
  options.url = Settings{}.store_url;
  options.opener = texts::StorePageOpener();
  return options;
}

SpawnStorePageOptions SpawnStorePageOptions::FromSettings(const Settings& settings) {
  SpawnStorePageOptions options = Defaults();
  options.url = settings.store_url;
  return options;
}

SpawnStorePage::SpawnStorePage(SpawnStorePageOptions options) : options_(std::move(options)) {}

SpawnStorePage::~SpawnStorePage() { Reap(); }

std::string SpawnStorePage::Address(std::string_view app_id) const {
  return WithQuery(options_.url, {{"id", std::string(app_id)}});
}

bool SpawnStorePage::Open(std::string_view app_id) {
  Reap();
  const std::string address = Address(app_id);
  std::vector<char*> argv{const_cast<char*>(options_.opener.c_str()), const_cast<char*>(address.c_str()), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // The opener reads nothing from the game's terminal and holds none of its
  // files (the save, the data folder's lock, sockets).
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  // Its own session, so a Ctrl+C meant for the game leaves the browser be;
  // the signals the game blocks or catches are back to normal for it.
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGCHLD}) sigaddset(&defaults, signal);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int error = posix_spawnp(&pid, options_.opener.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    Log::Error(texts::StorePageCannotOpen(options_.opener, address, std::strerror(error)));
    return false;
  }
  children_.push_back(pid);
  Log::Info(texts::StorePageOpened(address));
  return true;
}

void SpawnStorePage::Reap() {
  children_.erase(std::remove_if(children_.begin(), children_.end(),
                                 [](pid_t pid) {
                                   int status = 0;
                                   return ::waitpid(pid, &status, WNOHANG) != 0;
                                 }),
                  children_.end());
}

}  // namespace clicker
