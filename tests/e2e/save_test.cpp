// The save seen from outside, with the real binary: two games on one folder,
// reading without writing, read-only media, a full disk, a value of another
// type, backups and putting one back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_binary.h"

namespace {

namespace fs = std::filesystem;

using clicker::e2e::ProcessResult;
using clicker::e2e::RunClicker;
using clicker::e2e::RunShell;

// Single quotes keep spaces in a path together in the shell. Inside the double-quoted sh -c
// scripts below, the outer shell passes them on as they are and the inner one honours them. A path
// that itself holds a single quote would end the quoting early.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The whole file as raw bytes. A file that cannot be opened gives an empty string, not an error.
std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Sorted, because directory order is unspecified: two listings can then be compared, and the last
// backup name can be taken as the newest. With the error code, a folder that does not exist gives
// an empty list instead of an exception.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// The permission bits alone, without the file type. 0 when stat fails, so a file that is not there
// cannot pass a check for 0600 or 0700.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The ASSERTs return from this helper only; the calling test records the failure and goes on.
void RawExec(const fs::path& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(db_path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  // Copied before sqlite3_free releases the text; err stays null on success.
  std::string message = err ? err : "";
  sqlite3_free(err);
  // Closed before the result is checked, so a failing statement leaves no connection open on the
  // save the game is about to use.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// A private tmpfs or a read-only bind mount, inside a user namespace.
bool CanMount() {
  // The probe runs once per test process; later calls reuse its answer.
  static const bool ok = RunShell("unshare -rm true").code == 0;
  return ok;
}

// Gives each test a folder of its own and short ways to run the game on it, read its values and
// list its backups.
class SaveRun : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // The name of a parameterized test holds a slash, as in "IsRefused.../Coins", which would make
    // a nested folder; it becomes "IsRefused..._Coins".
    std::replace(name.begin(), name.end(), '/', '_');
    dir = fs::temp_directory_path() / ("clicker-save-e2e-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Named but not created: the game has to make it, and the first test checks that --print-store
    // does not.
    data = dir / "data";
  }
  void TearDown() override { fs::remove_all(dir); }

  ProcessResult Clicker(const std::string& args, const fs::path& folder) {
    return RunClicker(args + " --data-dir " + Quoted(folder));
  }
  ProcessResult Clicker(const std::string& args) { return Clicker(args, data); }
  // Seconds of play in the game scene, after the start screen, on the
  // virtual clock: a start, its backup and its save need no real time.
  ProcessResult Play(double seconds = 1) {
    // The start screen uses up part of the run, so its time is added: Play() asks for 1 + 2.5 =
    // 3.5 seconds, Play(0.1) for 2.6.
    return Clicker("--headless --fast --seconds " + std::to_string(seconds + clicker::e2e::kStartUpSeconds));
  }

  // key -> "type\tvalue"
  std::map<std::string, std::string> Values(const fs::path& folder) {
    // With no save yet the command still exits with 0 and prints a message without a tab, so the
    // map is empty. The loops that wait for a game's first values rely on this.
    ProcessResult run = Clicker("--print-store", folder);
    EXPECT_EQ(run.code, 0) << run.out;
    std::map<std::string, std::string> values;
    std::istringstream lines(run.out);
    std::string line;
    while (std::getline(lines, line)) {
      // Split at the first tab only: "LaunchCount\tint\t1" gives the key "LaunchCount" and the
      // value "int\t1".
      auto tab = line.find('\t');
      if (tab != std::string::npos) values[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return values;
  }
  std::map<std::string, std::string> Values() { return Values(data); }

  fs::path Save() const { return data / "save.db"; }
  std::vector<std::string> Backups() const { return Names(data / "backups"); }

  fs::path dir;
  fs::path data;
};

// A macro, not a function, because GTEST_SKIP returns from the function it stands in, which must
// be the test itself.
#define REQUIRE_MOUNTS()                                                                              \
  if (!CanMount()) {                                                                                  \
    GTEST_SKIP() << "needs unshare -rm (user and mount namespaces) for a tmpfs or a read-only mount"; \
  }

// --- Reading the save writes nothing --------------------------------------------

TEST_F(SaveRun, PrintStoreOnAMissingFolderCreatesNothing) {
  ProcessResult run = Clicker("--print-store");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("There is no save file at " + Save().string()), std::string::npos) << run.out;
  EXPECT_FALSE(fs::exists(data));

  // The same with a folder that exists but is empty: reading must not leave a database or a lock
  // file in it.
  fs::create_directories(data);
  EXPECT_EQ(Clicker("--print-store").code, 0);
  EXPECT_TRUE(Names(data).empty());
}

TEST_F(SaveRun, PrintStoreReadsAReadOnlyCopy) {
  REQUIRE_MOUNTS();
  ASSERT_EQ(Play().code, 0);
  // A game killed while running leaves its log beside the save.
  const fs::path crashed = dir / "crashed";
  // Without --fast the game runs in real time, so it is still playing when the loop below sees its
  // first values and the kill comes.
  pid_t game = clicker::e2e::StartClicker({"--headless", "--seconds", "30", "--data-dir", crashed.string()});
  ASSERT_GT(game, 0);
  for (int i = 0; i < 100 && Values(crashed)["TimePlayed"].empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  ASSERT_TRUE(fs::exists(crashed / "save.db-wal"));

  for (const fs::path& folder : {data, crashed}) {
    SCOPED_TRACE(folder.filename().string());
    const fs::path mounted = dir / "readonly";
    fs::create_directories(mounted);
    // What the read-only run must print, read while the folder can be written. The listing comes
    // after this read, so anything the read itself leaves there is not blamed on the mount.
    const std::string writable = Clicker("--print-store", folder).out;
    const auto files = Names(folder);
    // A bind mount becomes read-only only through the second, remounting call. The touch tests
    // that: if it succeeded, "probe" would show up in the folder's listing below. If a mount
    // fails, the game finds an empty folder and its output differs. The mounts end with the
    // namespace, so both rounds can use the same mount point.
    ProcessResult run =
        RunShell("unshare -rm sh -c \"mount --bind " + Quoted(folder) + " " + Quoted(mounted) +
                 " && mount -o remount,bind,ro " + Quoted(mounted) + " && touch " + Quoted(mounted / "probe") +
                 " 2>/dev/null; " + CLICKER_BINARY + " --print-store --data-dir " + Quoted(mounted) + "\"");
    EXPECT_EQ(run.code, 0) << run.out;
    EXPECT_NE(writable.find("Initialized\tint\t1"), std::string::npos) << writable;
    EXPECT_EQ(run.out, writable);
    EXPECT_EQ(Names(folder), files) << "the read-only mount was written";
  }
}

// --- One game per folder ----------------------------------------------------------

TEST_F(SaveRun, ASecondGameOnTheFolderIsRefusedUntilTheFirstOneDies) {
  // Real time and far longer than the test needs, so that the first game still holds the folder
  // when the second one starts.
  pid_t first = clicker::e2e::StartClicker({"--headless", "--seconds", "90", "--data-dir", data.string()});
  ASSERT_GT(first, 0);
  // Its first values reach the file within about a second; a loaded machine may take longer.
  for (int i = 0; i < 400 && Values()["LaunchCount"].empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(Values()["LaunchCount"], "int\t1");

  ProcessResult second = Play();
  EXPECT_EQ(second.code, 1) << second.out;
  EXPECT_NE(second.out.find("Another game is already running on the save in " + data.string()), std::string::npos)
      << second.out;
  // StartClicker's child becomes the game through execv and keeps its pid, so the process named in
  // the message must be the one fork returned.
  EXPECT_NE(second.out.find("(process " + std::to_string(first) + ")"), std::string::npos) << second.out;
  EXPECT_EQ(Values()["LaunchCount"], "int\t1") << "--print-store still reads; the refused game counted nothing";

  // A killed game leaves no stale lock.
  ::kill(first, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(first, &status, 0), first);
  // Shows that the game was running until the kill; one that had already exited by itself would
  // prove nothing about a stale lock.
  ASSERT_TRUE(WIFSIGNALED(status));
  ProcessResult third = Play();
  EXPECT_EQ(third.code, 0) << third.out;
  // The first game counted 1, the refused one nothing, this one makes it 2.
  EXPECT_EQ(Values()["LaunchCount"], "int\t2");
}

// --- Damaged saves and backups ------------------------------------------------------

// The command the message gives to put the newest backup back, as run here.
std::string RestoreCommand(const std::string& message) {
  // The message calls the program "clicker"; the path of the binary under test takes its place:
  // "run: clicker --restore-backup X" becomes that path followed by "--restore-backup X". Without
  // the marker the result is empty, which the shell rejects, so the caller's check of the exit
  // code fails.
  const std::string marker = "run: clicker ";
  size_t at = message.find(marker);
  if (at == std::string::npos) return "";
  size_t end = message.find('\n', at);
  return std::string(CLICKER_BINARY) + " " + message.substr(at + marker.size(), end - at - marker.size());
}

// One way to damage a save: the row to change and the text put after SET in the UPDATE statement.
struct WrongType {
  const char* key;
  const char* stored;  // SQL: type, value
};

// GoogleTest finds this by its name and prints the key in failure messages instead of the struct's
// raw bytes.
void PrintTo(const WrongType& c, std::ostream* os) { *os << c.key; }

class WrongTypeRun : public SaveRun, public ::testing::WithParamInterface<WrongType> {};

TEST_P(WrongTypeRun, IsRefusedNamingTheKeyAndTheFileIsKeptUntilABackupIsPutBack) {
  ASSERT_EQ(Play().code, 0);
  ASSERT_EQ(Play().code, 0);  // backs up the save of the first run
  const auto good = Values();
  // For the first case: UPDATE stored_values SET type = 2, value = 250.5 WHERE key = 'Coins'. The
  // row stays and only its type and value change, so the database itself remains readable.
  RawExec(Save(),
          std::string("UPDATE stored_values SET ") + GetParam().stored + " WHERE key = '" + GetParam().key + "'");
  const std::string damaged = Bytes(Save());
  const auto backups = Backups();
  // The first start had nothing to back up, the second copied the first run's save. This one good
  // backup must survive the refused start.
  ASSERT_EQ(backups.size(), 1u);

  ProcessResult run = Play();
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("The save file " + Save().string() + " is damaged: \"" + GetParam().key + "\" holds a"),
            std::string::npos)
      << run.out;
  // Compared inside EXPECT_TRUE so that a failure does not print two whole databases.
  EXPECT_TRUE(Bytes(Save()) == damaged) << "the file was written";
  EXPECT_EQ(Backups(), backups) << "a copy of the damaged save pushed out a good backup";
  EXPECT_NE(run.out.find("newest backup of the save is " + (data / "backups" / backups[0]).string()), std::string::npos)
      << run.out;

  ProcessResult restore = RunShell(RestoreCommand(run.out));
  ASSERT_EQ(restore.code, 0) << restore.out;
  // Only the type is checked: the backup is one run older than the values in `good`, so the number
  // may differ. Each key in the list of cases is stored as an int when undamaged.
  EXPECT_EQ(Values()[GetParam().key].substr(0, 4), "int\t");
  ASSERT_EQ(Play().code, 0);
  EXPECT_EQ(Values()["PlayerName"], good.at("PlayerName")) << "the first-run set-up ran again";
  bool kept = false;
  // The rest of the name after "replaced-" is not known here, so the damaged file is recognised by
  // its content.
  for (const auto& name : Names(data))
    kept = kept || (name.starts_with("save.db.replaced-") && Bytes(data / name) == damaged);
  EXPECT_TRUE(kept) << "the damaged save was not kept beside the restored one";
}

// The last argument names each case by its key. GoogleTest wants these names unique and made of
// letters, digits and underscores, so a second case for the same key would need another naming.
INSTANTIATE_TEST_SUITE_P(Save, WrongTypeRun,
                         ::testing::Values(WrongType{"Coins", "type = 2, value = 250.5"},
                                           WrongType{"Initialized", "type = 2, value = 1.0"},
                                           WrongType{"CurrentLevel", "type = 3, value = CAST('3' AS BLOB)"}),
                         [](const auto& info) { return std::string(info.param.key); });

TEST_F(SaveRun, ADamagedSaveNamesTheNewestBackupAndTheCommandPutsItBack) {
  ASSERT_EQ(Play().code, 0);
  ASSERT_EQ(Play().code, 0);
  ASSERT_EQ(Backups().size(), 1u);
  const std::string junk = "this is not a save file\n";
  // The stream is a temporary: it is closed at the end of the statement, so the text is in the
  // file before the game starts.
  std::ofstream(Save(), std::ios::trunc) << junk;

  ProcessResult run = Play();
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find(Save().string() + " is not a save file"), std::string::npos) << run.out;
  const std::string command = RestoreCommand(run.out);
  EXPECT_NE(command.find("--restore-backup " + (data / "backups" / Backups()[0]).string()), std::string::npos)
      << run.out;
  // The refused start must leave even an unreadable file as it was.
  EXPECT_EQ(Bytes(Save()), junk);

  ProcessResult restore = RunShell(command);
  ASSERT_EQ(restore.code, 0) << restore.out;
  ASSERT_EQ(Play().code, 0);
  // The backup holds LaunchCount 1 and the start after the restore adds one. A save begun afresh
  // would show 1.
  EXPECT_EQ(Values()["LaunchCount"], "int\t2") << "the backup of the second start holds the first run";
  bool kept = false;
  for (const auto& name : Names(data))
    kept = kept || (name.starts_with("save.db.replaced-") && Bytes(data / name) == junk);
  EXPECT_TRUE(kept);
}

TEST_F(SaveRun, EachStartBacksUpAndTheLastFiveAreKept) {
  // Seven starts make six backups, as the first finds no save to copy; keeping five means the
  // oldest one was dropped.
  for (int i = 0; i < 7; ++i) ASSERT_EQ(Play(0.1).code, 0) << "run " << i;
  const auto names = Backups();
  ASSERT_EQ(names.size(), 5u);
  EXPECT_EQ(Mode(data / "backups"), 0700u);
  for (const auto& name : names) {
    EXPECT_EQ(Mode(data / "backups" / name), 0600u) << name;
    EXPECT_TRUE(name.starts_with("save-") && name.ends_with("Z.db")) << name;
  }
  // The newest holds the save as the last start found it: six launches.
  fs::create_directories(dir / "newest");
  // Copied under the name the game looks for in a data folder, so that --print-store can read the
  // backup. It is the newest because the names sort by age.
  fs::copy_file(data / "backups" / names.back(), dir / "newest" / "save.db");
  EXPECT_EQ(Values(dir / "newest")["LaunchCount"], "int\t6");
}

// SQLite applies any log it finds beside a save: restoring over a killed
// game leaves none of its log beside the backup, and the save set aside
// keeps its log, so putting it back brings back every value it held.
TEST_F(SaveRun, RestoringOverAKilledGameLeavesItsLogWithTheSaveSetAside) {
  ASSERT_EQ(Play().code, 0);
  pid_t game = clicker::e2e::StartClicker({"--headless", "--seconds", "90", "--data-dir", data.string()});
  ASSERT_GT(game, 0);
  // Waits for 2, not just for some value: the first run has already left a 1 in this folder.
  for (int i = 0; i < 400 && Values()["LaunchCount"] != "int\t2"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ::kill(game, SIGKILL);
  ::waitpid(game, nullptr, 0);
  // Read after the kill, so these are the values the save and its log hold together. The next
  // check shows that reading them did not empty the log.
  const auto killed = Values();
  ASSERT_EQ(killed.at("LaunchCount"), "int\t2");
  ASSERT_GT(fs::file_size(data / "save.db-wal"), 0u) << "the killed game's last values are in its log";
  ASSERT_EQ(Backups().size(), 1u);

  // Without a path the newest backup is taken, here the only one.
  ProcessResult restore = Clicker("--restore-backup");
  ASSERT_EQ(restore.code, 0) << restore.out;
  EXPECT_FALSE(fs::exists(data / "save.db-wal"));
  EXPECT_FALSE(fs::exists(data / "save.db-shm"));
  EXPECT_EQ(Values()["LaunchCount"], "int\t1") << "the backup holds the first run alone";
  const std::string marker = "is kept as ";
  const std::size_t at = restore.out.find(marker);
  ASSERT_NE(at, std::string::npos) << restore.out;
  // The path ends at the full stop that closes the line. A plain "." would not do as the end mark,
  // since the path has dots of its own, as in "save.db".
  const std::string aside = restore.out.substr(at + marker.size(), restore.out.find(".\n", at) - at - marker.size());
  EXPECT_TRUE(fs::exists(aside + "-wal")) << "the log went with its save";

  // Here the save set aside is itself the backup to restore, with its log lying next to it.
  ProcessResult back = Clicker("--restore-backup " + Quoted(aside));
  ASSERT_EQ(back.code, 0) << back.out;
  EXPECT_FALSE(fs::exists(data / "save.db-wal"));
  EXPECT_FALSE(fs::exists(data / "save.db-shm"));
  EXPECT_EQ(Values(), killed) << "put back, the save set aside holds what its log held";
  ASSERT_EQ(Play().code, 0);
  // The killed game had counted 2, and this start goes on from there.
  EXPECT_EQ(Values()["LaunchCount"], "int\t3");
}

TEST_F(SaveRun, RestoringRefusesABackupThatIsNotASave) {
  ASSERT_EQ(Play().code, 0);
  const std::string save = Bytes(Save());
  const fs::path bad = dir / "bad.db";
  std::ofstream(bad) << "not a save";
  ProcessResult run = Clicker("--restore-backup " + Quoted(bad));
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("Nothing was restored"), std::string::npos) << run.out;
  // A refused restore must leave the current save byte for byte as it was.
  EXPECT_TRUE(Bytes(Save()) == save);

  // A single run makes no backup, so there is none to choose when no path is given.
  ProcessResult none = Clicker("--restore-backup");
  EXPECT_EQ(none.code, 1) << none.out;
  EXPECT_NE(none.out.find("There is no backup in"), std::string::npos) << none.out;
}

// --- A full disk ----------------------------------------------------------------------

TEST_F(SaveRun, AFullDiskSaysSoAndTheLastMessagePromisesNoLaterSave) {
  REQUIRE_MOUNTS();
  const fs::path disk = dir / "disk";
  fs::create_directories(disk);
  const fs::path folder = disk / "data";
  // The disk fills while the game plays.
  const double start_up = clicker::e2e::kStartUpSeconds;
  // In real time, since the disk has to fill during play: the game runs 5.5 seconds and the filler
  // starts after 4. The escaped dollar signs leave $! and $pid to the inner shell, and the final
  // wait makes the game's exit code that of the whole command. RunShell adds no server address,
  // hence OpsFlag; the new namespaces leave the network alone, so the address still answers.
  ProcessResult run =
      RunShell("unshare -rm sh -c \"mount -t tmpfs -o size=512k tmpfs " + Quoted(disk) + " && (" + CLICKER_BINARY +
               " --headless --seconds " + std::to_string(3 + start_up) + " --data-dir " + Quoted(folder) +
               clicker::e2e::OpsFlag("--headless") + " & pid=\\$!; sleep " + std::to_string(1.5 + start_up) +
               "; cat /dev/zero > " + Quoted(disk / "filler") + " 2>/dev/null; wait \\$pid)\"");
  EXPECT_EQ(run.code, 1) << run.out;
  EXPECT_NE(run.out.find("Could not write the save file " + (folder / "save.db").string() + " (the disk is full)"),
            std::string::npos)
      << run.out;
  // The plain SQLite text must not appear in place of the real reason.
  EXPECT_EQ(run.out.find("disk I/O error"), std::string::npos) << run.out;
  // The search starts before the final newline, or it would find that one and leave nothing. For
  // "a\nb\n" it finds the newline after "a" and gives "b\n".
  std::string last = run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1);
  EXPECT_NE(last.find("The save could not be written"), std::string::npos) << run.out;
  EXPECT_EQ(last.find("will be saved again"), std::string::npos) << last;
}

TEST_F(SaveRun, ABackupThatFailsOnAFullDiskIsLoggedAndTheGamePlaysOn) {
  REQUIRE_MOUNTS();
  // Leaves a save behind, as a start without one has nothing to back up.
  ASSERT_EQ(Play().code, 0);
  fs::create_directories(data / "backups");
  // Only the backups folder lies on the tiny full disk; the save beside it can still be written.
  // The cat ends with an error once the disk is full, so a semicolon, not &&, leads to the game.
  // The disk is full before the start, so nothing depends on real time and --fast will do.
  ProcessResult run =
      RunShell("unshare -rm sh -c \"mount -t tmpfs -o size=8k tmpfs " + Quoted(data / "backups") +
               " && cat /dev/zero > " + Quoted(data / "backups" / "filler") + " 2>/dev/null; " + CLICKER_BINARY +
               " --headless --fast --seconds " + std::to_string(1.5 + clicker::e2e::kStartUpSeconds) + " --data-dir " +
               Quoted(data) + clicker::e2e::OpsFlag("--headless") + "\"");
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find("Could not back up the save file " + Save().string()), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("(the disk is full); the game goes on"), std::string::npos) << run.out;
  auto values = Values();
  EXPECT_EQ(values["LaunchCount"], "int\t2");
  // substr(4) drops "int\t", so "int\t2" is read as 2. Were the key absent, the empty string would
  // make substr throw, which fails the test too.
  EXPECT_GE(std::stoi(values["TimePlayed"].substr(4)), 2);
}

}  // namespace
