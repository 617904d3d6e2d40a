#pragma once
// Runs the game binary in a shell and collects its exit code and output.
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace clicker::e2e {

struct ProcessResult {
  int code;
  std::string out;
};

// `prefix` goes before the binary (environment assignments).
inline ProcessResult RunClicker(const std::string& args, const std::string& prefix = {}) {
  std::string cmd = prefix + " " + CLICKER_BINARY + " " + args + " 2>&1";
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

}  // namespace clicker::e2e
