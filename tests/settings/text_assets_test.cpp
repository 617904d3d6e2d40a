// Text assets: the files of an assets folder, whole, in the order of their names.
#include "settings/text_assets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/log.h"
#include "text/texts.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

// Each test gets its own folder on disk and a sink that records what is logged while it runs.
class TextAssets : public ::testing::Test {
 protected:
  TextAssets() {
    std::string pattern = (fs::temp_directory_path() / "clicker-assets-XXXXXX").string();
    // mkdtemp writes the name it picks over the X's, so pattern must be a string that can be
    // changed in place.
    dir_ = ::mkdtemp(pattern.data());
  }
  ~TextAssets() override {
    // The folder set through SetAssetsDir outlives the fixture, so it is put back before that
    // folder is removed.
    SetAssetsDir("");
    fs::remove_all(dir_);
  }
  void Write(const fs::path& name, const std::string& text) {
    fs::create_directories((dir_ / name).parent_path());
    std::ofstream(dir_ / name, std::ios::binary) << text;
  }

  fs::path dir_;
  RecordingLogSink log_;
  // Declared after log_, which it refers to, so it is destroyed while the sink still exists.
  ScopedLogSink scoped_log_{log_};
};

TEST_F(TextAssets, EveryFileOfTheFolderInTheByteOrderOfItsName) {
  Write("lang/b.csv", "bee");
  // Split in two because \xBF followed by the a of "ay" would be read as one longer hex escape.
  Write("lang/a.csv",
        "\xEF\xBB\xBF"
        "ay");
  Write("lang/B.csv", "big bee");
  Write("lang/empty.csv", "");
  Write("lang/.a.csv.swp", "editor");
  Write("lang/sub/c.csv", "nested");
  SetAssetsDir(dir_.string());
  const std::vector<TextAsset> assets = LoadTextAssets("lang");
  // Six files were written; the hidden one and the nested one do not count. In byte order B (0x42)
  // comes before a (0x61).
  ASSERT_EQ(assets.size(), 4u);
  EXPECT_EQ(assets[0].name, "B.csv");
  EXPECT_EQ(assets[1].name, "a.csv");
  EXPECT_EQ(assets[1].text, "ay");  // without its byte order mark
  EXPECT_EQ(assets[2].name, "b.csv");
  EXPECT_EQ(assets[2].text, "bee");
  EXPECT_EQ(assets[3].name, "empty.csv");
  EXPECT_EQ(assets[3].text, "");
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(TextAssets, AMissingFolderGivesNoneAndAWarning) {
  EXPECT_TRUE(LoadTextAssetsFrom(dir_ / "none").empty());
  ASSERT_EQ(log_.Lines().size(), 1u);
  EXPECT_EQ(log_.Lines()[0].level, LogLevel::Warning);
  EXPECT_NE(log_.Lines()[0].text.find((dir_ / "none").string()), std::string::npos);
}

TEST_F(TextAssets, TheAssetsFolderIsTheSourceTreesUnlessOneIsSet) {
  const std::string fallback = AssetsDir();
  EXPECT_TRUE(fs::is_directory(fs::path(fallback) / texts::LocFolder())) << fallback;
  SetAssetsDir(dir_.string());
  EXPECT_EQ(AssetsDir(), dir_.string());
  SetAssetsDir("");
  EXPECT_EQ(AssetsDir(), fallback);
}

}  // namespace
}  // namespace clicker
