// clicker-ops killed with SIGKILL again and again under a load of every kind
// of write it acknowledges (payouts, analytics batches, new accounts,
// console reviews and configuration saves), with the operator's commands
// run beside it: after each restart every acknowledged write is there
// exactly once, and a backup holds everything acknowledged before it began.
//
// CLICKER_CRASH_ROUNDS (default 3) and CLICKER_CRASH_ROUND_MS (default 1200)
// size the run; bench/ops_crash.sh runs it long.
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>
#include <vector>

#include "e2e/analytics_load.h"
#include "e2e/run_binary.h"
#include "ops/database.h"

namespace clicker::e2e {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// Goes to add-operator on standard input and into the console's sign-in form. RunOps wraps it in
// single quotes for the shell, so it must not hold one itself.
constexpr const char* kPassword = "correct horse battery";

// Unset and empty both give the fallback. Text that is no number becomes 0 through atoi.
int EnvInt(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::atoi(value) : fallback;
}

// Takes the first `before` and the first `after` that follows it: with `value="` and `"`, the text
// `value="ab12"` gives ab12. Without `before` the result is empty; without `after` the length runs
// past the end and substr cuts it to the rest of the text.
std::string Between(const std::string& text, const std::string& before, const std::string& after) {
  const std::size_t start = text.find(before);
  if (start == std::string::npos) return {};
  const std::size_t end = text.find(after, start + before.size());
  return text.substr(start + before.size(), end - start - before.size());
}

// Reads the answer without testing it, so callers first make sure that there is one. For
// "ops_session=abc; Path=/" the name has 11 characters and the semicolon is at 15, so 15 - 11 - 1
// = 3 characters are taken: abc.
std::string CookieOf(const httplib::Result& answer, const std::string& name) {
  for (std::size_t i = 0; i < answer->get_header_value_count("Set-Cookie"); ++i) {
    const std::string line = answer->get_header_value("Set-Cookie", i);
    if (line.starts_with(name + "=")) return line.substr(name.size() + 1, line.find(';') - name.size() - 1);
  }
  return {};
}

// Runs clicker-ops with `args` (and `input` on its standard input); its exit code and output.
ProcessResult RunOps(const std::string& args, const std::string& input = "") {
  // `input` stands between single quotes, so a quote in it would end the argument early. The
  // timeout turns a command that hangs into exit code 124 after 30 s, where the read loop below
  // would otherwise wait on it.
  const std::string command =
      "printf '%s' '" + input + "' | timeout 30 " + std::string(CLICKER_OPS_BINARY) + " " + args + " 2>&1";
  ProcessResult run{0, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {-1, "popen failed"};
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  // The shell reports the status of the pipeline's last command, so this is the exit code of
  // clicker-ops (or of timeout), not that of printf.
  const int status = pclose(pipe);
  run.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Everything the server answered as done, noted only once the answer came.
struct Acknowledged {
  // Guards the five containers below: the load's threads add to them while the test's thread takes
  // snapshots.
  std::mutex mutex;
  std::map<int64_t, std::string> payouts;  // id -> e-mail
  std::set<std::string> accounts;          // services account ids
  std::set<std::string> events;            // analytics event ids (32 hex digits)
  std::map<int64_t, std::string> reviews;  // payout id -> note
  std::set<int64_t> config_versions;       // LatestAppVersionCode of each save

  // The same five containers without the mutex, which cannot be copied.
  struct Copy {
    std::map<int64_t, std::string> payouts;
    std::set<std::string> accounts, events;
    std::map<int64_t, std::string> reviews;
    std::set<int64_t> config_versions;
  };
  // One lock covers all five copies, so they show a single moment, and the slow comparison with a
  // database then runs without holding up the load. The values must follow the order of Copy's
  // fields: accounts and events have the same type, so swapping them would still compile.
  Copy Snapshot() {
    std::lock_guard lock(mutex);
    return {payouts, accounts, events, reviews, config_versions};
  }
};

// What a database file holds of those writes, each row counted.
struct Stored {
  // PostPayouts uses an address for one request only, so a count above 1 means that one request
  // was stored twice, even under different ids.
  std::map<std::string, int> payout_emails;  // e-mail -> rows
  std::map<int64_t, std::string> payout_ids;
  std::map<std::string, int> accounts;
  std::map<std::string, int> events;
  std::map<int64_t, std::string> notes;
  std::map<int64_t, int> config_versions;
};

// A file that cannot be opened gives an empty result, and ExpectHeld then reports every
// acknowledged write as missing.
Stored Read(const fs::path& file) {
  Stored stored;
  std::optional<ops::Database> db = ops::Database::OpenForReading(file);
  if (!db) return stored;
  ops::Statement payouts(*db, "SELECT id, email, note FROM payouts");
  while (payouts.Step()) {
    ++stored.payout_emails[payouts.Text(1)];
    stored.payout_ids[payouts.Int(0)] = payouts.Text(1);
    // An empty note means no review to compare, so the row is left out of `notes`.
    if (!payouts.Text(2).empty()) stored.notes[payouts.Int(0)] = payouts.Text(2);
  }
  ops::Statement accounts(*db, "SELECT id FROM accounts WHERE kind = 'services'");
  while (accounts.Step()) ++stored.accounts[accounts.Text(0)];
  // SQLite's hex() writes capital digits; lower() brings the ids to lower case for the text
  // comparison with the acknowledged ones.
  ops::Statement events(*db, "SELECT lower(hex(id)) FROM analytics_events");
  while (events.Step()) ++stored.events[events.Text(0)];
  ops::Statement versions(*db, "SELECT body FROM config_versions");
  while (versions.Step()) {
    // With exceptions turned off, a body that does not parse becomes a discarded value, which is
    // no object, so the row is passed over instead of ending the test.
    const json body = json::parse(versions.Text(0), nullptr, false);
    if (body.is_object() && body.contains("LatestAppVersionCode") && body["LatestAppVersionCode"].is_number()) {
      ++stored.config_versions[body["LatestAppVersionCode"].get<int64_t>()];
    }
  }
  return stored;
}

// Every acknowledged write is in `stored`, once.
void ExpectHeld(const Acknowledged::Copy& acked, const Stored& stored, const std::string& where) {
  // Counts every failed write, while the rising limits 3, 6, 9, 12 and 15 keep the output short.
  // With 5 payouts lost, 3 are printed; the first lost account is then number 6 and printed, the
  // next is number 7 and only counted.
  int missing = 0;
  for (const auto& [id, email] : acked.payouts) {
    auto row = stored.payout_ids.find(id);
    auto count = stored.payout_emails.find(email);
    // The id must carry the acknowledged address, and that address must have one row. Rows that
    // nobody acknowledged are no failure: a kill can fall between the commit and the answer.
    if (row == stored.payout_ids.end() || row->second != email || count == stored.payout_emails.end() ||
        count->second != 1) {
      if (++missing <= 3) ADD_FAILURE() << where << ": payout " << id << " (" << email << ") not held once";
    }
  }
  for (const std::string& id : acked.accounts) {
    auto row = stored.accounts.find(id);
    // The count goes up on the right of &&, so only for an account that failed the test on the
    // left. The three checks below work the same way.
    if ((row == stored.accounts.end() || row->second != 1) && ++missing <= 6)
      ADD_FAILURE() << where << ": account " << id << " lost";
  }
  for (const std::string& id : acked.events) {
    auto row = stored.events.find(id);
    if ((row == stored.events.end() || row->second != 1) && ++missing <= 9)
      ADD_FAILURE() << where << ": analytics event " << id << " lost";
  }
  for (const auto& [id, note] : acked.reviews) {
    auto row = stored.notes.find(id);
    // Operate picks no payout whose review is already acknowledged, so the acknowledged note is
    // the last one written and must match exactly.
    if ((row == stored.notes.end() || row->second != note) && ++missing <= 12)
      ADD_FAILURE() << where << ": review of payout " << id << " lost";
  }
  for (int64_t version : acked.config_versions) {
    auto row = stored.config_versions.find(version);
    if ((row == stored.config_versions.end() || row->second != 1) && ++missing <= 15)
      ADD_FAILURE() << where << ": configuration save " << version << " not held once";
  }
  EXPECT_EQ(missing, 0) << where << ": acknowledged writes lost or doubled";
}

// Owns the server process, its folder and the state shared with the load's threads. Start() has to
// come before the threads, since it fills in the ports they connect to, and the threads must be
// joined before the fixture goes, since they use its members.
class OpsCrash : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an earlier process with the same id left.
    folder = fs::temp_directory_path() / ("clicker-ops-crash-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(fs::path(CLICKER_SOURCE_DIR) / "ops" / "config.example.json", folder / "config.json");
  }
  void TearDown() override {
    // The server goes first, so that nothing writes into the folder while it is being removed.
    Kill();
    fs::remove_all(folder);
  }

  std::string Data() const { return (folder / "data").string(); }
  std::string Flags() const {
    // A load from one address, not an attack: the limits are raised.
    return "--data-dir " + Data() + " --config " + (folder / "config.json").string() +
           " --local-country Germany --limit-account-create 100000,100000/s --limit-sign-in 100000,100000/s";
  }

  // On the same port every time, so the load goes on across restarts.
  bool Start() {
    const std::string log = (folder / "ops.log").string();
    // The log is appended to across restarts. Without cutting off this earlier part, the search
    // below would match the previous server's "listening" line and return before the new one is
    // up.
    const std::string before = ReadLog();
    pid = fork();
    if (pid == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
      dup2(fd, STDOUT_FILENO);
      dup2(fd, STDERR_FILENO);
      // exec replaces the shell with the server, so `pid` is the server itself and SIGKILL hits it
      // rather than a shell in front of it. The first start passes port 0, which lets the system
      // choose; later starts pass the ports found in the log.
      const std::string command = std::string("exec ") + CLICKER_OPS_BINARY +
                                  " --listen 127.0.0.1:" + std::to_string(port.load()) +
                                  " --console-listen 127.0.0.1:" + std::to_string(console_port.load()) + " " + Flags();
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      // Reached only if the shell could not be run. _exit ends the child without the exit handlers
      // and buffered output it inherited from the test process.
      _exit(127);
    }
    const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+), console on 127\\.0\\.0\\.1:([0-9]+)");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (std::chrono::steady_clock::now() < until) {
      std::smatch match;
      const std::string text = ReadLog().substr(before.size());
      if (std::regex_search(text, match, listening)) {
        port = std::stoi(match[1]);
        console_port = std::stoi(match[2]);
        return true;
      }
      // A server that has already exited ends the wait at once instead of after the full 15 s.
      if (waitpid(pid, nullptr, WNOHANG) == pid) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << "clicker-ops did not start: " << ReadLog().substr(before.size());
    return false;
  }
  // SIGKILL cannot be caught, so the server gets no chance to flush or close anything. The wait
  // makes sure that it is gone before Start() takes the same ports again. The guard matters:
  // kill() with 0 or -1 would signal a whole group of processes.
  void Kill() {
    if (pid <= 0) return;
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
  }
  std::string ReadLog() const {
    std::ifstream in(folder / "ops.log");
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Threads get clients of their own, built with the ports of the moment. The short connection
  // timeout brings the load back to its retry soon while the server is down.
  std::unique_ptr<httplib::Client> Client(bool console = false) const {
    auto client = std::make_unique<httplib::Client>("127.0.0.1", console ? console_port.load() : port.load());
    client->set_connection_timeout(std::chrono::milliseconds(500));
    client->set_read_timeout(std::chrono::seconds(10));
    return client;
  }
  std::unique_ptr<httplib::Client> ConsoleClient() const { return Client(true); }

  // A request without a good answer is dropped and the next one has a new address. Sending it
  // again could store it twice, as the killed server may have kept it before answering.
  void PostPayouts(int worker) {
    for (int n = 0; !stop; ++n) {
      const std::string email = "p" + std::to_string(worker) + "-" + std::to_string(n) + "@example.org";
      auto answer = Client()->Post("/payout", httplib::Params{{"email", email},
                                                              {"report", "no report"},
                                                              {"payment_system", "PayPal"},
                                                              {"payment_details", "wallet " + std::to_string(n)}});
      if (!answer || answer->status != 200) continue;
      const json body = json::parse(answer->body);
      std::lock_guard lock(acked.mutex);
      acked.payouts[body["id"].get<int64_t>()] = email;
    }
  }

  // A failed call is simply followed by a new one. An account stored but not answered stays out of
  // `acked`, and ExpectHeld does not ask for it.
  void CreateAccounts() {
    while (!stop) {
      auto answer = Client()->Post("/accounts/services/create", "", "application/json");
      if (!answer || answer->status != 201) continue;
      std::lock_guard lock(acked.mutex);
      acked.accounts.insert(json::parse(answer->body)["id"].get<std::string>());
    }
  }

  // One player account is made, and all batches go out under it, so it has to outlive the kills as
  // well.
  void SendAnalytics() {
    std::string player, secret;
    for (int batch = 0; !stop; ++batch) {
      if (player.empty()) {
        auto made = Client()->Post("/accounts/backend/create", "", "application/json");
        if (!made || made->status != 201) continue;
        const json account = json::parse(made->body);
        player = account["id"];
        secret = account["secret"];
      }
      const LoadBatch load = MakeLoadBatch(player, secret, batch);
      auto answer = Client()->Post("/analytics", load.body, "application/json");
      if (!answer || answer->status != 200) {
        // Cancels the loop's ++batch, so the same number goes to MakeLoadBatch again. If the
        // killed server had already stored the batch, the repeat must not add rows: ExpectHeld
        // wants one for each event.
        --batch;  // sent again, as the game does until it is answered
        continue;
      }
      std::lock_guard lock(acked.mutex);
      acked.events.insert(load.ids.begin(), load.ids.end());
    }
  }

  // Signs in once; the session must survive every crash, since its sign-in was answered.
  void Operate() {
    std::string cookie, csrf;
    // The form's cookie value goes back twice, as cookie and as `csrf` field. The payouts page
    // then shows that the session works and supplies the token for all later forms; if any step
    // fails, the whole sign-in is repeated.
    auto sign_in = [&]() -> bool {
      auto client = ConsoleClient();
      auto form = client->Get("/console/sign-in");
      if (!form || form->status != 200) return false;
      const std::string pre = CookieOf(form, "ops_sign_in");
      auto answer = client->Post("/console/sign-in", {{"Cookie", "ops_sign_in=" + pre}},
                                 httplib::Params{{"csrf", pre}, {"name", "mira"}, {"password", kPassword}});
      if (!answer || answer->status != 303) return false;
      cookie = "ops_session=" + CookieOf(answer, "ops_session");
      auto page = client->Get("/console/payouts", {{"Cookie", cookie}});
      if (!page || page->status != 200) return false;
      csrf = Between(page->body, "name=\"csrf\" value=\"", "\"");
      return !csrf.empty();
    };
    while (!stop && !sign_in()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // One number marks the note, the reference and the configuration version of a pass. It rises
    // even when a save gets no answer, so no version is sent twice and each acknowledged one can
    // be expected in exactly one row.
    for (int64_t n = 1000; !stop; ++n) {  // above the example file's own version
      std::optional<int64_t> unreviewed;
      {
        std::lock_guard lock(acked.mutex);
        // Walks from the highest id down to the newest payout without an acknowledged review: with
        // payouts 1 to 5 and reviews of 5 and 4, it picks 3.
        for (auto it = acked.payouts.rbegin(); it != acked.payouts.rend(); ++it) {
          if (!acked.reviews.contains(it->first)) {
            unreviewed = it->first;
            break;
          }
        }
      }
      auto client = ConsoleClient();
      if (unreviewed) {
        const std::string note = "note " + std::to_string(n);
        auto answer = client->Post("/console/payouts/" + std::to_string(*unreviewed) + "/review", {{"Cookie", cookie}},
                                   httplib::Params{{"csrf", csrf},
                                                   {"status", "paid"},
                                                   {"note", note},
                                                   {"reference", "TX-" + std::to_string(n)},
                                                   {"confirm", "1"}});
        if (answer && answer->status == 303) {
          // A stored review and a lost session both answer 303; the target of the redirect tells
          // them apart.
          if (answer->get_header_value("Location").find("sign-in") != std::string::npos) {
            session_lost = true;
            return;
          }
          std::lock_guard lock(acked.mutex);
          acked.reviews[*unreviewed] = note;
        }
      }
      auto saved = client->Post("/console/config", {{"Cookie", cookie}}, ConfigForm(n, csrf));
      if (saved && saved->status == 303) {
        std::lock_guard lock(acked.mutex);
        acked.config_versions.insert(n);
      } else if (saved && saved->status != 303) {
        // A refusal with 401 or 403 means that the session did not survive. Other statuses let the
        // loop go on with the next version, and no answer at all is just a server that is down.
        session_lost = saved->status == 403 || saved->status == 401;
        if (session_lost) return;
      }
    }
  }

  // Sends the complete form on each save, with only the version and its confirmation changing. The
  // row counts say how many numbered fields follow: one promo row, hence the suffix _0, and no
  // price rows.
  static httplib::Params ConfigForm(int64_t version, const std::string& csrf) {
    return {{"csrf", csrf},
            {"promo_rows", "1"},
            {"promo_name_0", "WELCOME"},
            {"promo_reward_0", "500"},
            {"promo_type_0", "coin"},
            {"price_rows", "0"},
            {"other_min", "10"},
            {"other_max", "20"},
            {"other_usd", "0.01"},
            {"other_watch", "9"},
            {"newest_version", std::to_string(version)},
            // Above this build's version: said yes to, as an operator would.
            {"confirm_version", std::to_string(version)}};
  }

  // The operator's commands beside the running server, and a backup
  // checked against what was acknowledged before it began.
  void RunCommands(int round) {
    const ProcessResult listed = RunOps("payouts --data-dir " + Data());
    // The listing grows with the load, so a failure prints its last 400 characters: of 1000 it
    // starts at 600, of 100 at 0.
    EXPECT_EQ(listed.code, 0) << listed.out.substr(listed.out.size() - std::min<std::size_t>(listed.out.size(), 400));
    const ProcessResult added =
        RunOps("add-operator --data-dir " + Data() + " op" + std::to_string(round), std::string(kPassword) + "\n");
    EXPECT_EQ(added.code, 0) << added.out;
    // A second server on the same data folder must refuse to start. Port 0 lets the system pick
    // free ports, so the running server's ports cannot be what stops it.
    const ProcessResult second = RunOps("--listen 127.0.0.1:0 --console-listen 127.0.0.1:0 " + Flags());
    EXPECT_EQ(second.code, 1) << second.out;
    EXPECT_NE(second.out.find("already serves"), std::string::npos) << second.out;
    // Taken before the backup starts. Writes acknowledged while it runs may or may not be in the
    // copy, so they are not asked for.
    const Acknowledged::Copy before = acked.Snapshot();
    const fs::path copy = folder / ("backup-" + std::to_string(round) + ".db");
    const ProcessResult backup = RunOps("backup --data-dir " + Data() + " " + copy.string());
    // ASSERT leaves only this method; the test's loop then stops on HasFailure().
    ASSERT_EQ(backup.code, 0) << backup.out;
    ExpectHeld(before, Read(copy), "backup of round " + std::to_string(round));
    fs::remove(copy);
  }

  fs::path folder;
  pid_t pid = -1;
  // Set again by each restart while the load's threads make clients.
  std::atomic<int> port{0};
  std::atomic<int> console_port{0};
  Acknowledged acked;
  std::atomic<bool> stop{false};
  // Set by Operate() before it gives up; the test reads it after the threads have ended.
  std::atomic<bool> session_lost{false};
};

TEST_F(OpsCrash, EveryAcknowledgedWriteOutlivesKillsAndIsInEveryBackup) {
  const int rounds = EnvInt("CLICKER_CRASH_ROUNDS", 3);
  const auto round_time = std::chrono::milliseconds(EnvInt("CLICKER_CRASH_ROUND_MS", 1200));
  // The operator must exist before Operate() tries to sign in.
  ASSERT_EQ(RunOps("add-operator --data-dir " + Data() + " mira", std::string(kPassword) + "\n").code, 0);
  ASSERT_TRUE(Start());

  std::vector<std::thread> load;
  // `worker` is captured by value, since the loop changes it while the threads run; it also keeps
  // the workers' addresses apart.
  for (int worker = 0; worker < 4; ++worker) load.emplace_back([this, worker] { PostPayouts(worker); });
  load.emplace_back([this] { CreateAccounts(); });
  load.emplace_back([this] { SendAnalytics(); });
  load.emplace_back([this] { Operate(); });

  // A failed check ends the rounds but not the test, so the threads below are still stopped and
  // joined.
  for (int round = 1; round <= rounds && !HasFailure(); ++round) {
    std::this_thread::sleep_for(round_time / 2);
    RunCommands(round);
    std::this_thread::sleep_for(round_time / 2);
    // Writes acknowledged between this snapshot and the kill are not checked in this round. They
    // stay in `acked`, so the following rounds and the last check cover them.
    const Acknowledged::Copy before_kill = acked.Snapshot();
    Kill();
    ASSERT_TRUE(Start());
    // The load is already writing to the restarted server here. That does no harm, since only the
    // writes of the earlier snapshot are looked for.
    ExpectHeld(before_kill, Read(fs::path(Data()) / "ops.db"), "restart " + std::to_string(round));
  }
  // The threads look at this between requests, so joining can take as long as a request still
  // under way.
  stop = true;
  for (std::thread& thread : load) thread.join();
  EXPECT_FALSE(session_lost) << "the console's acknowledged sign-in was lost";

  // The load reached every kind of write.
  const Acknowledged::Copy all = acked.Snapshot();
  EXPECT_GT(all.payouts.size(), 0u);
  EXPECT_GT(all.accounts.size(), 0u);
  EXPECT_GT(all.events.size(), 0u);
  EXPECT_GT(all.reviews.size(), 0u);
  EXPECT_GT(all.config_versions.size(), 0u);
  // The extra one in rounds + 1 is the kill just below: 3 rounds make 4 kills.
  std::printf(
      "%d kills; acknowledged: %zu payouts, %zu accounts, %zu analytics events, %zu reviews, %zu "
      "configuration saves\n",
      rounds + 1, all.payouts.size(), all.accounts.size(), all.events.size(), all.reviews.size(),
      all.config_versions.size());
  // With the threads joined, `acked` no longer changes, so this last kill and restart checks every
  // write of the run, including those made after the last round's snapshot.
  Kill();
  ASSERT_TRUE(Start());
  ExpectHeld(acked.Snapshot(), Read(fs::path(Data()) / "ops.db"), "the end");
}

}  // namespace
}  // namespace clicker::e2e
