/*
 * Checks how backups of the save file are named, made, pruned and restored, using real SQLite
 * files in a temporary folder. Times are passed in as microseconds since 1970, so kNoon and
 * offsets from it replace the clock and expected file names can be computed with NameFor. BackUp
 * returns the path of the copy, or an empty string when none was made; Newest, Prune and Restore
 * then work on the backups folder. The start backup is hooked into SqliteStore through
 * before_first_write, so some tests drive both classes.
 */
#include "store/save_backups.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "store/sqlite_store.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using Values = std::map<std::string, StoredValue>;

constexpr int64_t kHour = 3'600'000'000;
constexpr int64_t kDay = 24 * kHour;
constexpr int64_t kNoon = 1'798'545'600'000'000;  // 2026-12-29 12:00:00 UTC

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) names.insert(entry.path().filename().string());
  return names;
}

fs::path MakeTempDir() {
  std::string pattern = (fs::temp_directory_path() / "save_backups_test_XXXXXX").string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

class BackupsTest : public ::testing::Test {
 protected:
  ~BackupsTest() override { fs::remove_all(root_); }

  // Makes values the whole content of the save: older keys are deleted first, and the store's
  // destructor writes the result out before this returns.
  void WriteSave(const Values& values) {
    auto store = SqliteStore::Open(save_.string());
    store->DeleteAll();
    for (const auto& [key, value] : values) {
      if (auto* i = std::get_if<int32_t>(&value)) store->SetInt(key, *i);
      if (auto* f = std::get_if<float>(&value)) store->SetFloat(key, *f);
      if (auto* s = std::get_if<std::string>(&value)) store->SetString(key, *s);
    }
  }
  // A missing file reads as no values, the same as an empty save, so the tests compare with values
  // that are not empty.
  Values Read(const fs::path& path) { return SqliteStore::ReadSnapshot(path.string()).value_or(Values{}); }

  fs::path root_ = MakeTempDir();  // first: the paths below are in it
  fs::path save_ = root_ / "save.db";
  fs::path dir_ = root_ / "backups";
  SaveBackups backups_{save_.string(), dir_.string()};
};

TEST(BackupNames, SortByTimeAndSayWhenTheyWereMade) {
  EXPECT_EQ(SaveBackups::NameFor(kNoon + 48'123'000), "save-2026-12-29_12-00-48.123Z.db");
  EXPECT_EQ(SaveBackups::NameFor(0), "save-1970-01-01_00-00-00.000Z.db");

  std::mt19937_64 rng(3);
  std::vector<int64_t> times;
  // Whole milliseconds, since a name holds no finer time and MadeAt has to give back exactly t.
  // The range ends at 4,000,000,000 seconds, in the year 2096, so the year keeps four digits.
  for (int i = 0; i < 200; ++i) times.push_back(static_cast<int64_t>(rng() % (4'000'000'000'000ull)) * 1000);
  times.push_back(kNoon);
  times.push_back(kNoon + 1000);  // a millisecond later
  std::vector<std::string> names;
  for (int64_t t : times) {
    names.push_back(SaveBackups::NameFor(t));
    EXPECT_EQ(SaveBackups::MadeAt(names.back()), t) << names.back();
  }
  std::vector<std::string> sorted_names = names;
  std::sort(sorted_names.begin(), sorted_names.end());
  std::sort(times.begin(), times.end());
  // Sorting the names as text must give the same order as sorting the times.
  for (size_t i = 0; i < times.size(); ++i) EXPECT_EQ(sorted_names[i], SaveBackups::NameFor(times[i]));

  for (const char* other : {"save.db", "save-2026-12-29_12-00-48.123Z.db.part", "save-2026-12-29_12-00-48Z.db",
                            "save-2026-12-29_12-00-4x.123Z.db", "notes.txt", "Save-2026-12-29_12-00-48.123Z.db"})
    EXPECT_EQ(SaveBackups::MadeAt(other), std::nullopt) << other;
}

TEST_F(BackupsTest, TheStartBackupHoldsTheSaveAsItWasBeforeAnythingWasWritten) {
  // A new save has nothing to back up.
  EXPECT_EQ(backups_.BackUp(kNoon), "");
  int calls = 0;
  SqliteStore::Options options;
  options.before_first_write = [&] { ++calls; };
  // The temporary store is destroyed at the end of this statement, which writes the value. The
  // file is new, so the hook must not run.
  SqliteStore::Open(save_.string(), options)->SetInt("LaunchCount", 1);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(fs::exists(dir_));

  std::string made;
  options.before_first_write = [&] { made = backups_.BackUp(kNoon); };
  {
    auto store = SqliteStore::Open(save_.string(), options);
    store->SetInt("LaunchCount", 2);
    store->Flush();
  }
  ASSERT_EQ(made, (dir_ / SaveBackups::NameFor(kNoon)).string());
  EXPECT_EQ(Read(made), (Values{{"LaunchCount", int32_t{1}}}));
  EXPECT_EQ(backups_.Newest(), made);
  struct stat st {};
  ASSERT_EQ(::stat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(::stat(made.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Names(dir_), (std::set<std::string>{SaveBackups::NameFor(kNoon)})) << "no journal or partial copy left";

  // A save that fails its check is refused before any backup of it is made.
  std::ofstream(save_, std::ios::trunc) << "not a save";
  made.clear();
  EXPECT_THROW(SqliteStore::Open(save_.string(), options), StoreError);
  // made was cleared above, so it would hold a path had the hook run before the check.
  EXPECT_EQ(made, "");
}

TEST_F(BackupsTest, ABackupTakenAlongsideTheStartIsWholeBeforeTheFirstWrite) {
  SqliteStore::Open(save_.string())->SetInt("LaunchCount", 1);
  SqliteStore::Options options;
  options.first_write_hook_alongside = true;
  // release holds the copy back until the test lets it go. copied is set last, so once it reads
  // true the path in made is complete as well.
  std::atomic<bool> release{false}, copied{false};
  std::string made;
  options.before_first_write = [&] {
    while (!release) std::this_thread::yield();
    made = backups_.BackUp(kNoon);
    copied = true;
  };
  auto store = SqliteStore::Open(save_.string(), options);
  // This cannot race, as the hook spins until release is set below. Had Open waited for the hook,
  // it would not have returned.
  EXPECT_FALSE(copied) << "opening waited for the copy";
  store->SetInt("LaunchCount", 2);
  release = true;
  // The flush has to wait for the hook to end before it writes; otherwise the backup could already
  // hold 2.
  store->Flush();
  ASSERT_TRUE(copied) << "the first write went ahead of the copy";
  EXPECT_EQ(Read(made), (Values{{"LaunchCount", int32_t{1}}}));
  EXPECT_EQ(Read(save_.string()), (Values{{"LaunchCount", int32_t{2}}}));

  // Nothing to write: the store's end still waits for the copy.
  release = false;
  copied = false;
  store = SqliteStore::Open(save_.string(), options);
  release = true;
  store.reset();
  EXPECT_TRUE(copied);
}

TEST_F(BackupsTest, ABackupReadsThroughTheLogOfARunningGame) {
  auto game = SqliteStore::Open(save_.string());
  game->SetInt("taps", 7);
  game->Flush();  // in the log only
  const std::string made = backups_.BackUp(kNoon);
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(Read(made), (Values{{"taps", int32_t{7}}}));
}

TEST_F(BackupsTest, TwoBackupsInOneMillisecondGetNamesInTheOrderTheyWereMade) {
  WriteSave({{"n", int32_t{1}}});
  const std::string first = backups_.BackUp(kNoon);
  WriteSave({{"n", int32_t{2}}});
  // The time is the same as before, so NameFor alone would give the same name. BackUp has to move
  // on to a name that sorts later.
  const std::string second = backups_.BackUp(kNoon);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_LT(first, second);
  EXPECT_EQ(backups_.Newest(), second);
  EXPECT_EQ(Read(second).at("n"), StoredValue(int32_t{2}));
}

TEST_F(BackupsTest, AFailedBackupIsLoggedAndLeavesNothing) {
  WriteSave({{"n", int32_t{1}}});
  std::ofstream(dir_) << "a file where the folder goes";
  RecordingLogSink log;
  ScopedLogSink scoped(log);
  EXPECT_EQ(backups_.BackUp(kNoon), "");
  EXPECT_TRUE(log.Contains("Could not back up the save file " + save_.string())) << "no log line";
  EXPECT_EQ(Names(root_), (std::set<std::string>{"backups", "save.db"}));
}

struct PruneCase {
  const char* name;
  std::vector<int64_t> made;  // before kNoon
  std::vector<int64_t> kept;
};

void PrintTo(const PruneCase& c, std::ostream* os) { *os << c.name; }

class PruneTest : public BackupsTest, public ::testing::WithParamInterface<PruneCase> {};

// Files with other names must survive, while the cut-short .part copy must go: it is not among the
// expected names.
TEST_P(PruneTest, KeepsTheFiveNewestAndTheNewestOfEachDayOfTheLastWeek) {
  fs::create_directories(dir_);
  for (int64_t age : GetParam().made) std::ofstream(dir_ / SaveBackups::NameFor(kNoon - age)) << "backup";
  const std::set<std::string> foreign = {"notes.txt", "save.db"};
  for (const auto& name : foreign) std::ofstream(dir_ / name) << "not ours";
  std::ofstream(dir_ / (SaveBackups::NameFor(kNoon - 3 * kDay) + ".part")) << "cut short";

  backups_.Prune(kNoon);
  std::set<std::string> expected = foreign;
  for (int64_t age : GetParam().kept) expected.insert(SaveBackups::NameFor(kNoon - age));
  EXPECT_EQ(Names(dir_), expected);
}

// With fewer than five backups even the one 20 days old stays. Of eight made today the five newest
// stay, and today's newest is already among them. With one a day, ages 0 to 4 days are the five
// newest, 5 and 6 stay as the newest of their days, and 7 is outside the week, which is today and
// the six days before. In the last case the five newest are today's and yesterday's; five days ago
// 16:00 stays and 10:00 goes.
INSTANTIATE_TEST_SUITE_P(
    Backups, PruneTest,
    ::testing::Values(
        PruneCase{"FewerThanFive", {0, kHour, 20 * kDay}, {0, kHour, 20 * kDay}},
        PruneCase{"EightStartsToday",
                  {0, kHour, 2 * kHour, 3 * kHour, 4 * kHour, 5 * kHour, 6 * kHour, 7 * kHour},
                  {0, kHour, 2 * kHour, 3 * kHour, 4 * kHour}},
        PruneCase{"OneADayForTenDays",
                  {0, kDay, 2 * kDay, 3 * kDay, 4 * kDay, 5 * kDay, 6 * kDay, 7 * kDay, 8 * kDay, 9 * kDay},
                  {0, kDay, 2 * kDay, 3 * kDay, 4 * kDay, 5 * kDay, 6 * kDay}},
        // Today 09:00 and 11:00; yesterday 08:00, 14:00, 20:00; five days
        // ago 10:00 and 16:00; nine days ago.
        PruneCase{"SeveralADay",
                  {1 * kHour, 3 * kHour, kDay - 8 * kHour, kDay - 2 * kHour, kDay + 4 * kHour, 5 * kDay - 4 * kHour,
                   5 * kDay + 2 * kHour, 9 * kDay},
                  {1 * kHour, 3 * kHour, kDay - 8 * kHour, kDay - 2 * kHour, kDay + 4 * kHour, 5 * kDay - 4 * kHour}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackupsTest, RestorePutsTheNewestBackBesideTheSaveItReplaces) {
  WriteSave({{"Coins", int32_t{100}}});
  const std::string older = backups_.BackUp(kNoon - kDay);
  WriteSave({{"Coins", int32_t{200}}});
  const std::string newest = backups_.BackUp(kNoon);
  const std::string damaged = "damaged bytes";
  // The save no longer reads as a database, so Restore has to manage without opening it. The side
  // files hold plain text to show which bytes moved where.
  std::ofstream(save_, std::ios::trunc) << damaged;
  std::ofstream(save_.string() + "-wal") << "its log";
  std::ofstream(save_.string() + "-shm") << "its index";

  SaveBackups::Restored done = backups_.Restore("", kNoon + kHour);
  EXPECT_EQ(done.backup, newest);
  EXPECT_EQ(Read(save_), (Values{{"Coins", int32_t{200}}}));
  EXPECT_EQ(Bytes(done.set_aside), damaged);
  EXPECT_EQ(Bytes(done.set_aside + "-wal"), "its log");
  EXPECT_FALSE(fs::exists(save_.string() + "-wal")) << "the old log would be replayed onto the backup";
  EXPECT_FALSE(fs::exists(save_.string() + "-shm"));
  EXPECT_EQ(Bytes(newest), Bytes(save_)) << "the backup stays";

  // A bare name is looked up among the backups.
  done = backups_.Restore(fs::path(older).filename().string(), kNoon + 2 * kHour);
  EXPECT_EQ(done.backup, older);
  EXPECT_EQ(Read(save_), (Values{{"Coins", int32_t{100}}}));
  // The second restore set aside the save that the first one had put in place.
  EXPECT_EQ(Read(done.set_aside), (Values{{"Coins", int32_t{200}}}));
}

TEST_F(BackupsTest, RestoreChangesNothingWithoutAReadableBackup) {
  WriteSave({{"Coins", int32_t{5}}});
  const std::string save = Bytes(save_);
  EXPECT_THROW(backups_.Restore("", kNoon), StoreError) << "no backup at all";

  fs::create_directories(dir_);
  const fs::path bad = dir_ / SaveBackups::NameFor(kNoon);
  std::ofstream(bad) << "SQLite format 3";  // cut off
  try {
    backups_.Restore("", kNoon);
    ADD_FAILURE() << "restored a damaged backup";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find(bad.string()), std::string::npos) << e.what();
  }
  EXPECT_THROW(backups_.Restore((root_ / "missing.db").string(), kNoon), StoreError);
  EXPECT_EQ(Bytes(save_), save);
  // After three refusals the root folder holds no set-aside or half-made file.
  EXPECT_EQ(Names(root_), (std::set<std::string>{"backups", "save.db"}));
}

}  // namespace
}  // namespace clicker
