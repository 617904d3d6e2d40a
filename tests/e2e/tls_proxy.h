#pragma once
// A real nginx terminating TLS in front of a clicker-ops, as an operator
// deploys it: the shipped site (deploy/nginx-clicker-ops.conf, made private
// by tests/deploy/nginx_test_conf.sh), a test CA and a server certificate
// for 127.0.0.1 and localhost made with openssl, on a free loopback port.
// Run as root, nginx runs as nobody; its files live in the test's folder.
#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "e2e/run_binary.h"

namespace clicker::e2e {

// A loopback port nothing listens on now (it may be taken before it is used:
// the caller tries again).
inline int FreeLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

// True once something accepts connections on 127.0.0.1:port.
inline bool Accepts(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return connected;
}

class TlsProxy {
 public:
  static constexpr const char* kNginx = "/usr/sbin/nginx";
  static bool Installed() { return ::access(kNginx, X_OK) == 0; }

  explicit TlsProxy(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~TlsProxy() { Stop(); }
  TlsProxy(const TlsProxy&) = delete;
  TlsProxy& operator=(const TlsProxy&) = delete;

  // Starts nginx in front of clicker-ops on 127.0.0.1:ops_port (and with
  // second_ops_port, the site of two servers in front of both); true once it
  // accepts connections, else false with the reason in why().
  bool Start(int ops_port, int second_ops_port = 0) {
    Stop();
    std::filesystem::create_directories(folder_);
    const std::string scripts = std::string(CLICKER_SOURCE_DIR) + "/tests/deploy/";
    if (!std::filesystem::exists(CaFile())) {
      ProcessResult made = RunShell(scripts + "make_test_certificate.sh " + (folder_ / "cert").string());
      if (made.code != 0) return Fail("openssl: " + made.out);
    }
    // A port taken between the look and nginx's bind: another port.
    for (int attempt = 0; attempt < 5; ++attempt) {
      port_ = FreeLoopbackPort();
      const std::filesystem::path conf = folder_ / "conf";
      std::filesystem::remove_all(conf);
      const std::string site = second_ops_port > 0 ? "nginx-clicker-ops-two-servers.conf" : "nginx-clicker-ops.conf";
      ProcessResult written =
          RunShell(scripts + "nginx_test_conf.sh " + CLICKER_SOURCE_DIR + "/deploy/" + site + " " + conf.string() +
                   " " + std::to_string(port_) + " " + std::to_string(ops_port) + " " +
                   (folder_ / "cert" / "server.pem").string() + " " + (folder_ / "cert" / "server.key").string() +
                   (second_ops_port > 0 ? " " + std::to_string(second_ops_port) : std::string()));
      if (written.code != 0) return Fail("nginx_test_conf.sh: " + written.out);
      if (Launch() && WaitUntilAccepting()) return true;
      Stop();
      if (ErrorLog().find("Address already in use") == std::string::npos) return Fail("nginx: " + ErrorLog());
    }
    return Fail("no free port for nginx: " + ErrorLog());
  }

  // A quick stop (SIGTERM), then whatever is left of its process group.
  void Stop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The master waits for its workers before it exits.
    while (::waitpid(pid_, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > until) {
        ::kill(-pid_, SIGKILL);  // the master and its workers
        ::waitpid(pid_, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
  }

  int port() const { return port_; }
  std::string Url() const { return "https://127.0.0.1:" + std::to_string(port_); }
  // The test CA, for the game's --http-ca-file and curl's --cacert.
  std::filesystem::path CaFile() const { return folder_ / "cert" / "ca.pem"; }
  std::string ErrorLog() const { return Read(folder_ / "conf" / "error.log") + Read(folder_ / "nginx.out"); }
  const std::string& why() const { return why_; }

 private:
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  bool Fail(std::string reason) {
    why_ = std::move(reason);
    return false;
  }

  bool Launch() {
    const bool root = ::geteuid() == 0;
    // nobody must read the key and write its logs and buffers.
    if (root) RunShell("chown -R 65534:65534 " + folder_.string());
    const std::string conf = (folder_ / "conf").string();
    const std::string out = (folder_ / "nginx.out").string();
    pid_ = ::fork();
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      ::setpgid(0, 0);  // its workers go with it
      const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      ::dup2(fd, STDOUT_FILENO);
      ::dup2(fd, STDERR_FILENO);
      if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) _exit(126);
      const std::string config = conf + "/nginx.conf";
      const std::string error_log = conf + "/error.log";
      ::execl(kNginx, kNginx, "-p", conf.c_str(), "-c", config.c_str(), "-e", error_log.c_str(),
              static_cast<char*>(nullptr));
      _exit(127);
    }
    ::setpgid(pid_, pid_);
    return true;
  }

  bool WaitUntilAccepting() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      if (Accepts(port_)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  std::filesystem::path folder_;
  pid_t pid_ = -1;
  int port_ = 0;
  std::string why_;
};

}  // namespace clicker::e2e
