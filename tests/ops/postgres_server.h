#pragma once
// A PostgreSQL of the test's own: initdb and pg_ctl (Debian's postgresql,
// /usr/lib/postgresql/*/bin) on a temporary folder and a free loopback port,
// run as `nobody` when the tests run as root (PostgreSQL refuses root).
// Stopped and its folder removed when dropped. One per test process: ctest
// runs each case in a process of its own, so a case starts one and the
// clusters of two cases never meet.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace clicker::ops::testing {

class PostgresServer {
 public:
  // The newest installed server's bin folder; empty when there is none.
  static std::filesystem::path FindBinaries() {
    std::vector<std::filesystem::path> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
      const std::filesystem::path bin = entry.path() / "bin";
      if (std::filesystem::exists(bin / "initdb") && std::filesystem::exists(bin / "pg_ctl")) found.push_back(bin);
    }
    if (found.empty()) return {};
    // "9.6" < "15" as numbers, not as text.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::atof(a.parent_path().filename().c_str()) < std::atof(b.parent_path().filename().c_str());
    });
    return found.back();
  }

  // Nothing, with `error` saying why, when the server would not start.
  static std::unique_ptr<PostgresServer> Start(std::string& error) {
    auto server = std::unique_ptr<PostgresServer>(new PostgresServer());
    if (!server->Init(error)) return nullptr;
    // A port found free may be taken before the server binds it: a few tries.
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (server->Launch(error)) return server;
    }
    return nullptr;
  }

  ~PostgresServer() {
    if (running_) {
      if (Run({(bin_ / "pg_ctl").string(), "-D", data_.string(), "-m", "immediate", "-w", "-t", "20", "stop"}) != 0) {
        KillPostmaster();
      }
    }
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }
  std::string Url(const std::string& database = "postgres") const {
    return "postgresql://postgres@127.0.0.1:" + std::to_string(port_) + "/" + database;
  }

  // A fresh, empty database; its URL.
  std::string NewDatabase() {
    const std::string name = "test" + std::to_string(++databases_);
    Sql("CREATE DATABASE " + name);
    return Url(name);
  }

  // Runs SQL as the superuser on `database`; false (and ADD_FAILURE) when it fails.
  bool Sql(const std::string& sql, const std::string& database = "postgres") const {
    PGconn* conn = PQconnectdb(Url(database).c_str());
    bool ok = PQstatus(conn) == CONNECTION_OK;
    if (ok) {
      PGresult* result = PQexec(conn, sql.c_str());
      const ExecStatusType status = PQresultStatus(result);
      ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
      PQclear(result);
    }
    if (!ok) ADD_FAILURE() << sql << ": " << PQerrorMessage(conn);
    PQfinish(conn);
    return ok;
  }

 private:
  PostgresServer() = default;

  bool Init(std::string& error) {
    bin_ = FindBinaries();
    if (bin_.empty()) {
      error = "no PostgreSQL under /usr/lib/postgresql/*/bin (Debian's postgresql package)";
      return false;
    }
    std::string pattern = (std::filesystem::temp_directory_path() / "clicker-pg-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      error = "cannot make a temporary folder";
      return false;
    }
    folder_ = pattern;
    data_ = folder_ / "data";
    log_ = folder_ / "server.log";
    if (geteuid() == 0) {
      const passwd* nobody = getpwnam("nobody");
      if (!nobody) {
        error = "running as root and there is no user `nobody` to run PostgreSQL as";
        return false;
      }
      as_nobody_ = true;
      // The log too: pg_ctl, as nobody, appends to the file our runs write.
      std::ofstream(log_).close();
      if (chown(folder_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0 ||
          chown(log_.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        error = "cannot hand " + folder_.string() + " to nobody";
        return false;
      }
    }
    if (Run({(bin_ / "initdb").string(), "-D", data_.string(), "-U", "postgres", "-A", "trust", "-E", "UTF8",
             "--locale=C", "--no-sync"}) != 0) {
      error = "initdb failed: " + LogTail();
      return false;
    }
    return true;
  }

  bool Launch(std::string& error) {
    port_ = FreePort();
    {
      // Loopback TCP only (no socket file), and no fsync: a test's data dies with it.
      std::ofstream conf(data_ / "postgresql.auto.conf", std::ios::trunc);
      conf << "port = " << port_ << "\nlisten_addresses = '127.0.0.1'\nunix_socket_directories = ''\n"
           << "fsync = off\nsynchronous_commit = off\nfull_page_writes = off\nmax_connections = 60\n";
    }
    if (Run({(bin_ / "pg_ctl").string(), "-D", data_.string(), "-l", log_.string(), "-w", "-t", "30", "start"}) != 0) {
      error = "pg_ctl start failed on port " + std::to_string(port_) + ": " + LogTail();
      return false;
    }
    running_ = true;
    return true;
  }

  static int FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof addr;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &size) == 0) {
      port = ntohs(addr.sin_port);
    }
    close(fd);
    return port;
  }

  // Runs a program of the server in its folder (as nobody under root), its
  // output appended to the log; its exit code.
  int Run(std::vector<std::string> args) const {
    if (as_nobody_) args.insert(args.begin(), {"/usr/sbin/runuser", "-u", "nobody", "--"});
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      const int out = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (out >= 0) {
        dup2(out, 1);
        dup2(out, 2);
      }
      if (chdir(folder_.c_str()) != 0) _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // pg_ctl could not stop it: its pid is the first line of postmaster.pid.
  void KillPostmaster() const {
    std::ifstream pid_file(data_ / "postmaster.pid");
    long pid = 0;
    if (pid_file >> pid && pid > 1) kill(static_cast<pid_t>(pid), SIGKILL);
    for (int i = 0; i < 100 && pid > 1 && kill(static_cast<pid_t>(pid), 0) == 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::string LogTail() const {
    std::ifstream in(log_);
    std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
  }

  std::filesystem::path bin_, folder_, data_, log_;
  bool as_nobody_ = false;
  bool running_ = false;
  int port_ = 0;
  int databases_ = 0;
};

// The process's server, started by the first case that asks; nullptr (and
// `why`) when it cannot start.
inline PostgresServer* SharedPostgres(std::string* why = nullptr) {
  static std::string error;
  static std::unique_ptr<PostgresServer> server = PostgresServer::Start(error);
  if (why) *why = error;
  return server.get();
}

}  // namespace clicker::ops::testing

// In a test body: `server` is the process's PostgreSQL. Without one installed
// the case is skipped, unless CI is set, where that fails; one that is
// installed and will not start always fails.
#define CLICKER_REQUIRE_POSTGRES(server)                                                             \
  ::clicker::ops::testing::PostgresServer* server = nullptr;                                         \
  do {                                                                                               \
    std::string why_;                                                                                \
    server = ::clicker::ops::testing::SharedPostgres(&why_);                                         \
    if (!server) {                                                                                   \
      if (::clicker::ops::testing::PostgresServer::FindBinaries().empty() && !std::getenv("CI")) {   \
        GTEST_SKIP() << "PostgreSQL is not installed (tools/install-deps.sh installs it): " << why_; \
      }                                                                                              \
      FAIL() << "no PostgreSQL for the test: " << why_;                                              \
    }                                                                                                \
  } while (false)
