#pragma once
// An X server of our own for the window's tests; -displayfd lets it pick a
// free display number.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace clicker::e2e {

class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~Xvfb() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace clicker::e2e

// On a developer's machine a missing Xvfb skips; under CI it must not pass
// unseen, since ./test.sh installs it.
#define CLICKER_NEED_XVFB()                                              \
  do {                                                                   \
    if (std::system("command -v Xvfb >/dev/null 2>&1") != 0) {           \
      if (const char* ci = std::getenv("CI"); ci && *ci)                 \
        FAIL() << "Xvfb is not installed (tools/packages.txt lists it)"; \
      GTEST_SKIP() << "Xvfb is not installed";                           \
    }                                                                    \
  } while (0)
