#pragma once
// Runs the game binary in a shell and collects its exit code and output.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace clicker::e2e {

struct ProcessResult {
  int code;
  std::string out;
};

// Runs a shell command line; the output is stdout and stderr together.
inline ProcessResult RunShell(const std::string& command) {
  std::string cmd = "(" + command + ") 2>&1";
  ProcessResult run{0, {}};
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), pipe)) > 0) run.out.append(buf.data(), n);
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// `prefix` goes before the binary (environment assignments).
inline ProcessResult RunClicker(const std::string& args, const std::string& prefix = {}) {
  return RunShell(prefix + " " + CLICKER_BINARY + " " + args);
}

// Starts the game binary in the background, output thrown away; with
// `ignore_hangup`, as nohup would. Returns its pid, or -1.
inline pid_t StartClicker(const std::vector<std::string>& args, bool ignore_hangup = false) {
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (ignore_hangup) signal(SIGHUP, SIG_IGN);
  int null = open("/dev/null", O_WRONLY);
  dup2(null, STDOUT_FILENO);
  dup2(null, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(CLICKER_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(CLICKER_BINARY, argv.data());
  _exit(127);
}

// The exit code of `pid` once it ends within `seconds`; -1 if it was killed
// by a signal, -2 if it was still running (it is killed then).
inline int WaitForExit(pid_t pid, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -2;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace clicker::e2e
