#pragma once
// Runs the game binary in a shell and collects its exit code and output.
// A run that plays (--headless, --screenshot) talks to a clicker-ops of
// this test process, started on first use, unless it names its own
// addresses: the start scene waits for one that answers.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace clicker::e2e {

// The time a game spends on the start screen before the game scene loads
// (the connectivity test, then the fade), with room to spare.
inline constexpr double kStartUpSeconds = 2.5;

// The real clicker-ops from the build folder on a loopback port, with its
// data in a folder of its own and the repository's example configuration
// (or the given one). Stopped when it goes.
class OpsProcess {
 public:
  explicit OpsProcess(std::filesystem::path folder, std::filesystem::path config = {}, std::string local_country = {})
      : folder_(std::move(folder)),
        config_(config.empty() ? std::filesystem::path(CLICKER_SOURCE_DIR) / "ops" / "config.example.json" : config),
        local_country_(std::move(local_country)) {
    std::filesystem::create_directories(folder_);
  }
  ~OpsProcess() { Stop(SIGKILL); }
  OpsProcess(const OpsProcess&) = delete;
  OpsProcess& operator=(const OpsProcess&) = delete;

  // On `port` (0: a free one, found in its log); true once it listens.
  bool Start(int port = 0) {
    Stop(SIGKILL);
    const std::string log = (folder_ / "ops.log").string();
    const size_t logged = Log().size();
    pid_ = fork();
    if (pid_ == 0) {
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      const std::string listen = "127.0.0.1:" + std::to_string(port);
      const std::string data = (folder_ / "data").string();
      std::vector<const char*> argv{CLICKER_OPS_BINARY, "--listen",        listen.c_str(),        "--console-listen",
                                    "127.0.0.1:0",      "--data-dir",      data.c_str(),          "--config",
                                    config_.c_str(),    "--local-country", local_country_.c_str()};
      for (const std::string& arg : extra_args) argv.push_back(arg.c_str());
      argv.push_back(nullptr);
      execv(CLICKER_OPS_BINARY, const_cast<char* const*>(argv.data()));
      _exit(127);
    }
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      const std::string text = Log().substr(logged);
      std::smatch match;
      if (std::regex_search(text, match, listening)) {
        port_ = std::stoi(match[1]);
        return true;
      }
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Stop(SIGKILL);
    return false;
  }
  // Asks it to stop (SIGTERM: a clean shutdown) and waits; its exit code.
  int Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return -1;
    kill(pid_, signal);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  bool running() const { return pid_ > 0; }
  // More flags for the next Start.
  std::vector<std::string> extra_args;
  int port() const { return port_; }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Log() const {
    std::ifstream in(folder_ / "ops.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Request lines reach the log from a writer thread, a little after the
  // answer: true once the log holds `fragment`, within `seconds`.
  bool WaitForLog(const std::string& fragment, double seconds = 10) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (Log().find(fragment) == std::string::npos) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 private:
  std::filesystem::path folder_;
  std::filesystem::path config_;
  std::string local_country_;  // answered for this loopback caller; "" = none
  pid_t pid_ = -1;
  int port_ = 0;
};

// The clicker-ops of this test process, started on first use.
inline OpsProcess& SharedOps() {
  struct Shared {
    Shared()
        : folder(std::filesystem::temp_directory_path() / ("clicker-e2e-ops-" + std::to_string(getpid()))),
          ops(folder) {
      started = ops.Start();
    }
    ~Shared() {
      ops.Stop();
      std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
    OpsProcess ops;
    bool started = false;
  };
  static Shared shared;
  return shared.ops;
}

// " --ops-url <the shared clicker-ops>" for a run that plays and names no
// addresses of its own, else "".
inline std::string OpsFlag(const std::string& args) {
  const bool plays = args.find("--headless") != std::string::npos || args.find("--screenshot") != std::string::npos;
  const bool own = args.find("--ops-url") != std::string::npos || args.find("--uris") != std::string::npos;
  return plays && !own ? " --ops-url " + SharedOps().Url() : "";
}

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
  return RunShell(prefix + " " + CLICKER_BINARY + " " + args + OpsFlag(args));
}

// Every stored value of the save in `dir`, key -> "type<TAB>value", as
// --print-store prints it; nothing when that fails.
inline std::optional<std::map<std::string, std::string>> PrintStore(const std::filesystem::path& dir) {
  ProcessResult run = RunClicker("--print-store --data-dir " + dir.string());
  if (run.code != 0) return std::nullopt;
  std::map<std::string, std::string> values;
  std::istringstream lines(run.out);
  std::string line;
  while (std::getline(lines, line))
    if (auto tab = line.find('\t'); tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
  return values;
}

// Starts the game binary in the background, its output appended to
// `output` (thrown away by default); with `ignore_hangup`, as nohup would.
// Returns its pid, or -1.
inline pid_t StartClicker(const std::vector<std::string>& args, bool ignore_hangup = false,
                          const std::string& output = "/dev/null") {
  std::string joined;
  for (const auto& a : args) joined += " " + a;
  const std::string ops_flag = OpsFlag(joined);  // before the fork: it may start the server
  const std::string ops_url = ops_flag.empty() ? "" : SharedOps().Url();
  pid_t pid = fork();
  if (pid != 0) return pid;
  if (ignore_hangup) signal(SIGHUP, SIG_IGN);
  int out = open(output.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  dup2(out, STDOUT_FILENO);
  dup2(out, STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>(CLICKER_BINARY)};
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  std::string flag = "--ops-url";
  if (!ops_url.empty()) {
    argv.push_back(flag.data());
    argv.push_back(const_cast<char*>(ops_url.c_str()));
  }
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
