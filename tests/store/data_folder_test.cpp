/*
 * Checks the making and the locking of the data folder against a real folder under the system's
 * temporary one. MakePrivateFolders returns 0 or an errno value, while DataFolderLock::Acquire
 * returns a lock or nothing and puts its reason in error. The lock lasts as long as the object
 * returned, so resetting that object is what lets the next Acquire through.
 */
#include "store/data_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace clicker {
namespace {

namespace fs = std::filesystem;

class DataFolderTest : public ::testing::Test {
 protected:
  DataFolderTest() {
    std::string pattern = (fs::temp_directory_path() / "data_folder_test_XXXXXX").string();
    root_ = ::mkdtemp(pattern.data());
  }
  ~DataFolderTest() override { fs::remove_all(root_); }
  fs::path root_;
};

// Gives 0 when stat fails, so a missing path fails the comparisons with 0700 below.
unsigned Mode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(DataFolderTest, FoldersAreMadeUserOnly) {
  // With a umask of 0 nothing is masked out, so 0700 must come from the folder code itself.
  const mode_t old = ::umask(0);
  EXPECT_EQ(MakePrivateFolders(root_ / "a" / "b"), 0);
  ::umask(old);
  EXPECT_EQ(Mode(root_ / "a"), 0700u);
  EXPECT_EQ(Mode(root_ / "a" / "b"), 0700u);
  EXPECT_EQ(MakePrivateFolders(root_ / "a" / "b"), 0) << "an existing folder is fine";

  std::ofstream(root_ / "file") << "x";
  // A plain file stands where a parent folder is needed.
  EXPECT_EQ(MakePrivateFolders(root_ / "file" / "c"), ENOTDIR);
}

// Two games in one process take the lock through separate open files, as two
// processes would; the end-to-end test runs two real processes.
TEST_F(DataFolderTest, TheLockIsHeldByOneAtATimeAndNamesTheHolder) {
  const fs::path data = root_ / "new" / "data";
  std::string error;
  auto first = DataFolderLock::Acquire(data.string(), error);
  ASSERT_TRUE(first) << error;
  EXPECT_EQ(Mode(data), 0700u);

  auto second = DataFolderLock::Acquire(data.string(), error);
  EXPECT_FALSE(second);
  EXPECT_NE(error.find(data.string()), std::string::npos) << error;
  EXPECT_NE(error.find("(process " + std::to_string(::getpid()) + ")"), std::string::npos) << error;

  first.reset();
  error.clear();
  EXPECT_TRUE(DataFolderLock::Acquire(data.string(), error)) << error;
}

TEST_F(DataFolderTest, AFolderThatCannotBeMadeIsAnError) {
  std::ofstream(root_ / "file") << "x";
  std::string error;
  EXPECT_FALSE(DataFolderLock::Acquire((root_ / "file" / "data").string(), error));
  EXPECT_NE(error.find((root_ / "file" / "data").string()), std::string::npos) << error;
}

}  // namespace
}  // namespace clicker
