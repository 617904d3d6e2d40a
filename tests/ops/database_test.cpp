// The server's one database: each component's migrations, the import of an
// older server's two files, and the online backup.
#include "ops/database.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <vector>

#include "ops/accounts.h"
#include "ops/ops_fixture.h"
#include "ops/payouts.h"
#include "payout/report_cipher.h"
#include "settings/settings.h"

namespace clicker::ops::testing {
namespace {

int64_t Scalar(Database& db, std::string_view sql) {
  Statement row(db, sql);
  return row.Step() ? row.Int(0) : -1;
}

class DatabaseTest : public ::testing::Test {
 protected:
  fs::path File() const { return folder.path() / "ops.db"; }
  RecordingLogSink log;
  ScopedLogSink log_scope{log};
  TempFolder folder;
};

TEST_F(DatabaseTest, EachComponentRunsOnlyItsNewStepsAndANewerOneIsRefused) {
  constexpr MigrationStep kFirst[] = {"CREATE TABLE things (a INTEGER)"};
  constexpr MigrationStep kBoth[] = {"CREATE TABLE things (a INTEGER)", "ALTER TABLE things ADD COLUMN b TEXT"};
  constexpr MigrationStep kOther[] = {"CREATE TABLE others (x INTEGER)"};
  {
    Database db = Database::OpenForWriting(File());
    EXPECT_EQ(Migrate(db, "things", kFirst), 1);
    EXPECT_EQ(Migrate(db, "others", kOther), 1);
    db.Exec("INSERT INTO things (a) VALUES (5)");
  }
  Database db = Database::OpenForWriting(File());
  // Step 1 again would fail (the table exists): only step 2 runs.
  EXPECT_EQ(Migrate(db, "things", kBoth), 2);
  EXPECT_EQ(Scalar(db, "SELECT count(*) FROM things WHERE a = 5 AND b IS NULL"), 1);
  EXPECT_EQ(db.ComponentVersion("things"), 2);
  EXPECT_EQ(db.ComponentVersion("others"), 1);
  EXPECT_EQ(db.ComponentVersion("unknown"), 0);

  try {
    Migrate(db, "things", kFirst);  // an older server on a newer file
    ADD_FAILURE() << "a newer schema was taken";
  } catch (const DatabaseError& e) {
    EXPECT_NE(std::string(e.what()).find("newer clicker-ops"), std::string::npos) << e.what();
  }
  EXPECT_EQ(db.ComponentVersion("things"), 2);

  // A step that fails leaves its component where it was.
  constexpr MigrationStep kBroken[] = {"CREATE TABLE others (x INTEGER)", "ALTER TABLE nowhere ADD COLUMN y"};
  EXPECT_THROW(Migrate(db, "others", kBroken), DatabaseError);
  EXPECT_EQ(db.ComponentVersion("others"), 1);
}

TEST_F(DatabaseTest, FileIsUserOnlyAndReadingCreatesNothing) {
  EXPECT_FALSE(Database::OpenForReading(File()));
  EXPECT_FALSE(fs::exists(File()));
  { Database db = Database::OpenForWriting(folder.path() / "deeper" / "ops.db"); }
  struct stat st {};
  ASSERT_EQ(::stat((folder.path() / "deeper" / "ops.db").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat((folder.path() / "deeper").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  std::optional<Database> read = Database::OpenForReading(folder.path() / "deeper" / "ops.db");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->ComponentVersion("payouts"), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "deeper" / "ops.db-wal"));
}

TEST_F(DatabaseTest, AnExistingFileKeepsItsMode) {
  { Database db = Database::OpenForWriting(File()); }
  ASSERT_EQ(::chmod(File().c_str(), 0640), 0);
  { Database db = Database::OpenForWriting(File()); }
  struct stat st {};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// What a server does (several stores opening the file in turn, each keeping
// its connection) and what an administrative command does beside it (open,
// write, close: add-operator). The command must not take itself for the last user and
// delete the log the server is writing into.
TEST_F(DatabaseTest, AnotherProcessClosingLeavesTheServersLogInPlace) {
  Database first = Database::OpenForWriting(File());
  first.Exec("CREATE TABLE rows (n INTEGER)");
  first.Exec("INSERT INTO rows VALUES (1)");
  Database second = Database::OpenForWriting(File());  // the next store of the same server
  Database third = Database::OpenForWriting(File());
  const fs::path wal = File().string() + "-wal";
  ASSERT_TRUE(fs::exists(wal));

  // The real command in a process of its own: a forked copy of this one
  // would share SQLite's record of this process's locks and prove nothing.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    const int null = ::open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    const std::string dir = folder.path().string();
    execl(CLICKER_OPS_BINARY, CLICKER_OPS_BINARY, "add-operator", "--data-dir", dir.c_str(), "mira",
          static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  const std::string password = "a long enough password\n";
  ASSERT_EQ(write(input[1], password.data(), password.size()), static_cast<ssize_t>(password.size()));
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::exists(wal)) << "the command deleted the server's write-ahead log";

  second.Exec("INSERT INTO rows VALUES (3)");
  third.Exec("INSERT INTO rows VALUES (4)");
  // A reader of its own, as clicker-ops payouts would be, sees every row.
  std::optional<Database> reader = Database::OpenForReading(File());
  ASSERT_TRUE(reader);
  EXPECT_EQ(Scalar(*reader, "SELECT count(*) FROM rows"), 3);
  EXPECT_EQ(Scalar(*reader, "SELECT count(*) FROM operators"), 1);
}

// The two files of an older server, made the way it made them.
void MakeOlderFiles(const fs::path& dir) {
  fs::create_directories(dir);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "accounts.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE accounts (kind TEXT NOT NULL, id TEXT NOT NULL, secret_sha256 BLOB NOT NULL,"
                         " display_name TEXT NOT NULL DEFAULT '', created_at INTEGER NOT NULL,"
                         " signed_in_at INTEGER NOT NULL, PRIMARY KEY (kind, id)) WITHOUT ROWID;"
                         "INSERT INTO accounts VALUES ('backend', 'A1', x'00', 'Mira', 10, 20);"
                         "INSERT INTO accounts VALUES ('services', 'B2', x'01', '', 11, 21);"
                         "PRAGMA user_version=1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  ASSERT_EQ(sqlite3_open((dir / "payouts.db").c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "PRAGMA journal_mode=WAL;"
                         "CREATE TABLE payouts (id INTEGER PRIMARY KEY, received_ms INTEGER NOT NULL,"
                         " caller TEXT NOT NULL, email TEXT NOT NULL, report TEXT NOT NULL,"
                         " payment_system TEXT NOT NULL, payment_details TEXT NOT NULL, decodable INTEGER NOT NULL);"
                         "INSERT INTO payouts VALUES (7, 1000, '10.0.0.1', 'a@example.org', 'QUJD', 'Bank', 'DE1', 1);"
                         "INSERT INTO payouts VALUES (9, 2000, '10.0.0.2', 'b@example.org', '', 'Card', '4111', 0);"
                         "PRAGMA user_version=1",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
}

class ImportTest : public OpsServerTest {
 protected:
  void SetUp() override {
    MakeOlderFiles(folder.path() / "data");
    StartServer(GoodConfig());
  }
  fs::path Data() const { return folder.path() / "data"; }
};

TEST_F(ImportTest, OlderFilesAreImportedOnceAndKeptRenamed) {
  for (const char* name : {"accounts.db", "payouts.db"}) {
    EXPECT_FALSE(fs::exists(Data() / name)) << name;
    EXPECT_TRUE(fs::exists(Data() / (std::string(name) + ".imported"))) << name;
    EXPECT_TRUE(log.Contains(std::string("Imported ") + (Data() / name).string())) << name;
  }
  // A new request goes on from the imported ids.
  auto posted = client->Post("/payout", httplib::Params{{"email", "c@example.org"},
                                                        {"report", payout::EncryptReport("x", DefaultReportPassword())},
                                                        {"payment_system", "Bank"},
                                                        {"payment_details", "DE2"}});
  ASSERT_TRUE(posted);
  EXPECT_EQ(nlohmann::json::parse(posted->body)["id"], 10);
  Restart(GoodConfig());  // nothing is imported twice

  const PayoutsRead read = ReadPayouts(Data());
  ASSERT_EQ(read.payouts.size(), 3u);
  EXPECT_EQ(read.payouts[1].id, 9);
  EXPECT_EQ(read.payouts[1].form.payment_details, "4111");
  EXPECT_FALSE(read.payouts[1].decodable);
  EXPECT_EQ(read.payouts[2].form.email, "a@example.org");
  server->Stop();
  std::optional<Database> db = Database::OpenForReading(OpsDatabaseFile(Data()));
  ASSERT_TRUE(db);
  EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM accounts"), 2);
  EXPECT_EQ(Scalar(*db, "SELECT signed_in_at FROM accounts WHERE kind = 'services' AND id = 'B2'"), 21);
}

// The copy is taken while requests are being written, and is a whole,
// standalone database of what was committed when it was made.
TEST_F(OpsServerTest, BackupIsWholeWhileTheServerWrites) {
  std::atomic<bool> stop{false};
  std::atomic<int> stored{0};
  std::thread writer([&] {
    httplib::Client poster("127.0.0.1", server->port());
    while (!stop) {
      auto answer = poster.Post(
          "/payout",
          httplib::Params{
              {"email", "w@example.org"}, {"report", ""}, {"payment_system", "Bank"}, {"payment_details", "DE3"}});
      if (answer && answer->status == 200) ++stored;
    }
  });
  while (stored < 20) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const fs::path copy = folder.path() / "copies" / "ops-backup.db";
  fs::create_directories(copy.parent_path());
  const std::string command = std::string(CLICKER_OPS_BINARY) + " backup --data-dir " +
                              (folder.path() / "data").string() + " " + copy.string() + " 2>&1";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  std::array<char, 512> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) output += buffer.data();
  const int status = ::pclose(pipe);
  const int before_stop = stored;
  stop = true;
  writer.join();
  EXPECT_EQ(WEXITSTATUS(status), 0) << output;
  EXPECT_NE(output.find(copy.string()), std::string::npos) << output;

  struct stat st {};
  ASSERT_EQ(::stat(copy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_FALSE(fs::exists(copy.string() + "-wal"));
  EXPECT_FALSE(fs::exists(copy.string() + ".partial"));
  std::optional<Database> db = Database::OpenForReading(copy);
  ASSERT_TRUE(db);
  Statement check(*db, "PRAGMA integrity_check");
  ASSERT_TRUE(check.Step());
  EXPECT_EQ(check.Text(0), "ok");
  const int64_t rows = Scalar(*db, "SELECT count(*) FROM payouts");
  EXPECT_GE(rows, 20);
  EXPECT_LE(rows, before_stop);
  EXPECT_EQ(db->ComponentVersion("payouts"), 4);  // every step of the payouts
}

TEST_F(DatabaseTest, BackupOfNoDatabaseFailsAndWritesNothing) {
  EXPECT_THROW(BackupDatabase(File(), folder.path() / "copy.db"), DatabaseError);
  EXPECT_FALSE(fs::exists(folder.path() / "copy.db"));
}

}  // namespace
}  // namespace clicker::ops::testing
