// clicker-ops backup --keep N FOLDER: dated copies that sort by time, the
// N newest kept, nothing else in the folder touched, and nothing removed
// when the new copy could not be made.
#include "ops/backup_command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "ops/database.h"
#include "ops/ops_fixture.h"

namespace clicker::ops::testing {
namespace {

// 2026-05-04 10:22:31.123 UTC.
constexpr int64_t kMay4 = 1'777'890'151'123'000;
constexpr int64_t kDay = 86'400'000'000;

// Sorted, because directory_iterator gives the entries in no fixed order and the tests compare
// whole lists.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(BackupCopyName, IsFixedWidthUtcToTheMillisecondAndOnlyThatShapeCounts) {
  EXPECT_EQ(BackupCopyName(kMay4), "ops-2026-05-04_10-22-31.123Z.db");
  // Taking off 123'000 microseconds leaves a whole second, and the name still writes .000. With a
  // fixed width the names sort as their times do.
  EXPECT_EQ(BackupCopyName(kMay4 + 9 * kDay - 123'000), "ops-2026-05-13_10-22-31.000Z.db");
  EXPECT_TRUE(IsBackupCopyName("ops-2026-05-04_10-22-31.123Z.db"));
  for (const char* other : {"ops.db", "ops-2026-05-04_10-22-31.123Z.db.partial", "ops-2026-05-04_10-22-31Z.db",
                            "ops-2026-05-04 10-22-31.123Z.db", "OPS-2026-05-04_10-22-31.123Z.db",
                            "save-2026-05-04_10-22-31.123Z.db", "ops-2026-05-04_10-22-31.12xZ.db"}) {
    EXPECT_FALSE(IsBackupCopyName(other)) << other;
  }
}

class BackupCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Database db = Database::OpenForWriting(OpsDatabaseFile(data));
    db.Exec("CREATE TABLE things (a INTEGER)");
    db.Exec("INSERT INTO things VALUES (42)");
  }
  // Empties both streams first, so a test reads the output of its last run alone. The time is a
  // parameter, which lets a test step through days without waiting.
  int Run(const BackupCommand& command, int64_t now) {
    out.str("");
    err.str("");
    return RunBackupCommand(data, command, now, out, err);
  }

  TempFolder folder;
  // Built from folder's path, so folder has to be declared above it.
  fs::path data = folder.path() / "data";
  fs::path copies = folder.path() / "copies";
  std::ostringstream out, err;
};

TEST_F(BackupCommandTest, KeepsTheNewestDatedCopiesAndLeavesOtherFilesAlone) {
  fs::create_directories(copies);
  // The operator's own files, and a copy that was cut short, stay.
  std::ofstream(copies / "notes.txt") << "before the upgrade";
  // Dated before the copies made below: if it counted as a copy, it would be the first to be
  // removed.
  std::ofstream(copies / "ops-2026-05-01_00-00-00.000Z.db.partial") << "";
  // The first three runs fill the three places. The fourth removes 4 May and the fifth 5 May, so
  // 6, 7 and 8 May stay.
  for (int day = 0; day < 5; ++day) {
    ASSERT_EQ(Run({copies, 3}, kMay4 + day * kDay), 0) << err.str();
    EXPECT_NE(out.str().find(BackupCopyName(kMay4 + day * kDay)), std::string::npos) << out.str();
  }
  EXPECT_NE(out.str().find("Removed the old backup " + (copies / BackupCopyName(kMay4 + kDay)).string()),
            std::string::npos)
      << out.str();
  EXPECT_EQ(Names(copies),
            (std::vector<std::string>{"notes.txt", "ops-2026-05-01_00-00-00.000Z.db.partial",
                                      "ops-2026-05-06_10-22-31.123Z.db", "ops-2026-05-07_10-22-31.123Z.db",
                                      "ops-2026-05-08_10-22-31.123Z.db"}));
  const fs::path newest = copies / "ops-2026-05-08_10-22-31.123Z.db";
  struct stat st {};
  ASSERT_EQ(::stat(newest.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Opened and read as a database, since a file with the right name and mode could still be empty
  // or cut short.
  std::optional<Database> copy = Database::OpenForReading(newest);
  ASSERT_TRUE(copy);
  Statement row(*copy, "SELECT a FROM things");
  ASSERT_TRUE(row.Step());
  EXPECT_EQ(row.Int(0), 42);

  // A smaller N later trims to it at the next run.
  ASSERT_EQ(Run({copies, 1}, kMay4 + 5 * kDay), 0) << err.str();
  // With the new copy there were four dated ones, so this one run had to remove three.
  EXPECT_EQ(Names(copies), (std::vector<std::string>{"notes.txt", "ops-2026-05-01_00-00-00.000Z.db.partial",
                                                     "ops-2026-05-09_10-22-31.123Z.db"}));
}

TEST_F(BackupCommandTest, AFolderItMakesIsUserOnly) {
  // Neither copies nor daily is there yet, so the command has to make both levels.
  const fs::path nested = copies / "daily";
  ASSERT_EQ(Run({nested, 2}, kMay4), 0) << err.str();
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(Names(nested), std::vector<std::string>{"ops-2026-05-04_10-22-31.123Z.db"});
}

// Without a new copy the old ones are all the operator has.
TEST_F(BackupCommandTest, AFailedCopyRemovesNothing) {
  for (int day = 0; day < 3; ++day) ASSERT_EQ(Run({copies, 3}, kMay4 + day * kDay), 0) << err.str();
  const std::vector<std::string> before = Names(copies);
  fs::remove(OpsDatabaseFile(data));
  // Three copies are in place and the number to keep is 1, so a run that trimmed in spite of the
  // failure would show in the names below.
  EXPECT_EQ(Run({copies, 1}, kMay4 + 3 * kDay), 1);
  EXPECT_NE(err.str().find("no database to back up"), std::string::npos) << err.str();
  EXPECT_EQ(Names(copies), before);
}

TEST_F(BackupCommandTest, WithoutKeepTheCopyGoesToTheFileNamed) {
  const fs::path file = folder.path() / "ops-before-upgrade.db";
  // Without a number the path is the copy itself and not a folder for dated ones, so its name
  // needs no date.
  ASSERT_EQ(Run({file, std::nullopt}, kMay4), 0) << err.str();
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_NE(out.str().find("written to " + file.string()), std::string::npos) << out.str();
}

}  // namespace
}  // namespace clicker::ops::testing
