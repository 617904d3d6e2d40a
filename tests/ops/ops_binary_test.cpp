// The real clicker-ops binary: flags, start-up on a free port, and a clean
// exit on SIGTERM and SIGINT.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"
#include "ops_fixture.h"

namespace clicker::ops::testing {
namespace {

// Runs the binary to its end through the shell, which splits the arguments, and collects both
// output streams as one text. It returns only when the output closes, so it suits commands that
// finish, not a server meant to keep running.
e2e::ProcessResult RunOps(const std::string& args) {
  std::string command = std::string(CLICKER_OPS_BINARY) + " " + args + " 2>&1";
  e2e::ProcessResult run{0, {}};
  FILE* pipe = popen(command.c_str(), "r");
  // No process can exit with -1, so this cannot be mistaken for a result of the binary.
  if (!pipe) return {-1, "popen failed"};
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // The output is read to its end first; a child with more to say than the pipe holds would
  // otherwise block or be cut off.
  int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// The entries with "=" also pin the default limits shown in the help, not just the names of the
// flags.
TEST(OpsBinary, HelpListsTheFlags) {
  e2e::ProcessResult help = RunOps("--help");
  EXPECT_EQ(help.code, 0);
  for (const char* flag : {"--listen", "--data-dir", "--config", "--local-country", "127.0.0.1:8470",
                           "--limit-account-create BURST,RATE=20,1/s", "--limit-sign-in BURST,RATE=20,1/s",
                           "--limit-console-sign-in BURST,RATE=5,5/min", "--limit-addresses"}) {
    EXPECT_NE(help.out.find(flag), std::string::npos) << flag;
  }
}

struct BadFlags {
  const char* name;
  const char* args;
  // A part of the output that must appear, not the whole message.
  const char* error;
};

void PrintTo(const BadFlags& c, std::ostream* os) { *os << c.name; }

class OpsBadFlags : public ::testing::TestWithParam<BadFlags> {};

// Code 2 marks a command line that was not understood. Failures of a valid command end with 1, as
// the tests with a missing payout and a folder in use expect.
TEST_P(OpsBadFlags, EndWithCodeTwoAndSayWhy) {
  e2e::ProcessResult run = RunOps(GetParam().args);
  EXPECT_EQ(run.code, 2) << run.out;
  EXPECT_NE(run.out.find(GetParam().error), std::string::npos) << run.out;
}

// Each row breaks one rule: 70000 is over the highest port, 65535, and in "::1:80" the port cannot
// be told from the address without brackets.
INSTANTIATE_TEST_SUITE_P(
    Cases, OpsBadFlags,
    ::testing::Values(BadFlags{"ListenWithoutPort", "--listen 127.0.0.1", "HOST:PORT"},
                      BadFlags{"PortTooLarge", "--listen 127.0.0.1:70000", "HOST:PORT"},
                      BadFlags{"V6WithoutBrackets", "--listen ::1:80", "HOST:PORT"},
                      BadFlags{"UnknownCountry", "--local-country USA", "'USA' is not a country"},
                      BadFlags{"UnknownFlag", "--port 1", "--port"},
                      BadFlags{"ShortReportPassword", "--report-password short", "16 printable"},
                      BadFlags{"DecodeIdZero", "payouts --decode 0", "--decode"},
                      BadFlags{"DecodeNotANumber", "payouts --decode x", "--decode"},
                      BadFlags{"LimitWithoutUnit", "--limit-sign-in 20,1", "--limit-sign-in wants BURST,RATE"},
                      BadFlags{"LimitBurstZero", "--limit-account-create 0,1/s",
                               "--limit-account-create wants BURST,RATE"},
                      BadFlags{"LimitUnknownUnit", "--limit-console-sign-in 5,1/day", "not '5,1/day'"},
                      BadFlags{"LimitAddressesZero", "--limit-addresses 0", "--limit-addresses"},
                      BadFlags{"KeepNoCopy", "backup --keep 0 /tmp/copies", "--keep"}),
    [](const auto& info) { return std::string(info.param.name); });

// Starts the binary with its output in a file, and finds the port it took.
class RunningOps : public ::testing::Test {
 protected:
  // Forks the server and waits up to ten seconds for the line that names its port. Extra flags go
  // after the standard ones.
  void Start(const std::vector<std::string>& more = {}) {
    out = folder.path() / "out.log";
    pid = fork();
    if (pid == 0) {
      int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      // Both streams share one open file and so one write position; neither overwrites the other.
      dup2(fd, 1);
      dup2(fd, 2);
      const std::string data = (folder.path() / "data").string();
      const std::string config = SourceFile("ops/config.example.json").string();
      // Port 0 lets the kernel choose a free port for each listener, so runs do not collide. The
      // port actually taken is read from the log.
      std::vector<std::string> args{
          CLICKER_OPS_BINARY, "--listen", "127.0.0.1:0",     "--console-listen", "127.0.0.1:0", "--data-dir", data,
          "--config",         config,     "--local-country", "Germany"};
      args.insert(args.end(), more.begin(), more.end());
      std::vector<char*> argv;
      // These pointers lead into the strings of args, which must not be changed or moved before
      // execv.
      for (std::string& arg : args) argv.push_back(arg.data());
      argv.push_back(nullptr);
      execv(CLICKER_OPS_BINARY, argv.data());
      // Reached only if execv failed. _exit leaves at once, so the child does not run the exit
      // handlers it inherited from the test process.
      _exit(127);
    }
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::smatch match;
    std::string text;
    while (std::chrono::steady_clock::now() < until) {
      text = ReadText(out);
      if (std::regex_search(text, match, listening)) {
        // The match holds iterators into the text, so it has to be read before the next round
        // replaces that text.
        port = std::stoi(match[1]);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // FAIL leaves only this function, not the test that called it. The port is then still 0, which
    // is why callers check it right after Start.
    FAIL() << "clicker-ops did not start: " << text;
  }

  // Exit code after `signal`, or -1 when it did not exit within five seconds.
  int StopWith(int signal) {
    kill(pid, signal);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
      // WNOHANG makes waitpid return 0 while the process still runs, so the deadline can be kept.
      if (waitpid(pid, &status, WNOHANG) == pid) {
        // Once reaped, the number may be given to another process; -1 keeps TearDown from
        // signalling it.
        pid = -1;
        // A death by signal is told apart from an exit code by adding 128, as shells do: SIGKILL
        // is 9 and gives 137.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The pid is kept here, so TearDown still kills and reaps the process.
    return -1;
  }

  void TearDown() override {
    // The check matters, because kill with -1 would signal every process the user may signal.
    // SIGKILL cannot be caught or ignored, so the wait without a deadline comes to an end.
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
  }

  TempFolder folder;
  std::filesystem::path out;
  // Above zero only while there is a child to be stopped and reaped.
  pid_t pid = -1;
  int port = 0;
};

class OpsSignal : public RunningOps, public ::testing::WithParamInterface<int> {};

// Stopped while a keep-alive connection is open, it still exits at once and cleanly.
TEST_P(OpsSignal, EndsCleanly) {
  Start();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  // The connection stays open between the requests and is still open when the signal arrives.
  client.set_keep_alive(true);
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 204);
  auto ip = client.Get("/ip/1");
  ASSERT_TRUE(ip);
  // A loopback address gets its country from the --local-country flag that Start passes.
  EXPECT_NE(ip->body.find("Germany"), std::string::npos);

  EXPECT_EQ(StopWith(GetParam()), 0);
  const std::string log = ReadText(out);
  EXPECT_NE(log.find("GET /health 204"), std::string::npos) << log;
  EXPECT_NE(log.find("clicker-ops stopped"), std::string::npos) << log;
  // The result is empty because nobody listens on the port any more.
  EXPECT_FALSE(client.Get("/health"));
}

// The operator reads the requests from another process while the server
// runs, and after it stopped.
TEST_F(RunningOps, PayoutsAreListedAndDecodedWhileTheServerRuns) {
  Start();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto garbage = client.Post("/payout", httplib::Params{{"email", "ana@example.org"},
                                                        {"report", "no report at all"},
                                                        {"payment_system", "PayPal"},
                                                        {"payment_details", "wallet 98765"}});
  ASSERT_TRUE(garbage);
  ASSERT_EQ(garbage->status, 200) << garbage->body;
  const std::string data = (folder.path() / "data").string();

  // The data folder is given after the subcommand here and before it further down; both orders
  // have to work.
  e2e::ProcessResult listed = RunOps("payouts --data-dir " + data);
  EXPECT_EQ(listed.code, 0) << listed.out;
  EXPECT_NE(listed.out.find("ana@example.org"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("not decodable"), std::string::npos) << listed.out;
  e2e::ProcessResult decoded = RunOps("--data-dir " + data + " payouts --decode 1");
  EXPECT_EQ(decoded.code, 0) << decoded.out;
  EXPECT_NE(decoded.out.find("it does not decode (not Base64"), std::string::npos) << decoded.out;
  EXPECT_NE(decoded.out.find("as received:\nno report at all"), std::string::npos) << decoded.out;
  // Only one payout was stored, so number 2 does not exist and the command fails with 1.
  EXPECT_EQ(RunOps("payouts --data-dir " + data + " --decode 2").code, 1);

  EXPECT_EQ(StopWith(SIGTERM), 0);
  const std::string log = ReadText(out);
  EXPECT_NE(log.find("POST /payout 200"), std::string::npos) << log;
  // The request is logged, but the player's address must stay out of the log.
  EXPECT_EQ(log.find("ana@example.org"), std::string::npos) << log;
  // The listing must be the same, byte for byte, whether the server is running or stopped.
  EXPECT_EQ(RunOps("payouts --data-dir " + data).out, listed.out);
}

// A second server on the same folder is turned away before it opens the
// database, and the first goes on losing nothing, even when killed.
TEST_F(RunningOps, ASecondServerOnTheFolderIsRefusedAndTheFirstLosesNothing) {
  Start();
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  const httplib::Params form{{"email", "ana@example.org"},
                             {"report", "no report"},
                             {"payment_system", "PayPal"},
                             {"payment_details", "wallet 98765"}};
  auto first = client.Post("/payout", form);
  ASSERT_TRUE(first && first->status == 200);
  const std::string data = (folder.path() / "data").string();

  // RunOps returns because the second server gives up; had it started, the call would wait for it.
  e2e::ProcessResult second =
      RunOps("--listen 127.0.0.1:0 --data-dir " + data + " --config " + SourceFile("ops/config.example.json").string());
  EXPECT_EQ(second.code, 1) << second.out;
  EXPECT_NE(second.out.find("already serves the data folder " + data), std::string::npos) << second.out;
  // execv keeps the process number of the fork, so this pid is the first server's own.
  EXPECT_NE(second.out.find("(process " + std::to_string(pid) + ")"), std::string::npos) << second.out;
  // SQLite removes the write-ahead log when the last connection closes cleanly. It must still be
  // there, in use by the first server.
  EXPECT_TRUE(std::filesystem::exists(data + "/ops.db-wal"));

  auto later = client.Post("/payout", form);
  ASSERT_TRUE(later && later->status == 200);
  // SIGKILL leaves no chance to flush or close anything, so both payouts must already be on disk
  // when their answers are sent.
  EXPECT_EQ(StopWith(SIGKILL), 128 + SIGKILL);
  e2e::ProcessResult listed = RunOps("payouts --data-dir " + data);
  EXPECT_NE(listed.out.find("ops.db: 2\n"), std::string::npos) << listed.out;
}

TEST_F(RunningOps, LimitFlagsReachTheServer) {
  // With a burst of one, the second attempt is refused. The wait is the time for one token: 3600 s
  // at 1/h, and 30 s at 2/min.
  Start({"--limit-account-create", "1,1/h", "--limit-sign-in", "1,2/min"});
  ASSERT_GT(port, 0);
  httplib::Client client("127.0.0.1", port);
  auto made = client.Post("/accounts/backend/create", "", "application/json");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->status, 201);
  // The other kind of account is asked for here, and it is refused because both kinds draw on the
  // same bucket.
  auto refused = client.Post("/accounts/services/create", "", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "3600");
  const httplib::Params wrong{{"id", std::string(28, 'A')}, {"secret", "guessed"}};
  // This wrong guess is answered normally but spends the only token, so the next one is held back.
  EXPECT_EQ(client.Post("/accounts/backend/sign-in", wrong)->status, 401);
  auto held = client.Post("/accounts/backend/sign-in", wrong);
  EXPECT_EQ(held->status, 429);
  EXPECT_EQ(held->get_header_value("Retry-After"), "30");
  EXPECT_EQ(StopWith(SIGTERM), 0);
}

// Both signals must lead to the same orderly end. The lambda names the cases by signal instead of
// by index.
INSTANTIATE_TEST_SUITE_P(Signals, OpsSignal, ::testing::Values(SIGTERM, SIGINT),
                         [](const auto& info) { return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT"); });

}  // namespace
}  // namespace clicker::ops::testing
