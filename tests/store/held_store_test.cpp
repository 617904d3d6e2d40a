// A held save: the game reads and changes it at once, the file only once
// it is released.
#include "store/held_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/sqlite_store.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;

TEST(HeldStore, WritesNothingUntilReleasedThenFlushesAsUsual) {
  const fs::path dir = fs::temp_directory_path() / ("clicker-held-" + std::to_string(getpid()));
  fs::remove_all(dir);
  const std::string path = (dir / "save.db").string();
  {
    SqliteStore::Options options;
    options.flush_interval_us = 0;  // every tick writes
    auto file = SqliteStore::Open(path, options);
    bool game_read_it = false;
    HeldStore save(*file, [&] { return game_read_it; });
    save.SetInt("TimePlayed", 2);
    EXPECT_EQ(save.GetInt("TimePlayed"), 2) << "changes show at once";
    save.Tick(1'000'000);
    save.Flush();
    auto on_disk = SqliteStore::ReadSnapshot(path);
    EXPECT_TRUE(!on_disk || !on_disk->count("TimePlayed")) << "written while held";
    EXPECT_TRUE(save.held());

    game_read_it = true;
    save.Tick(2'000'000);
    EXPECT_FALSE(save.held());
    on_disk = SqliteStore::ReadSnapshot(path);
    ASSERT_TRUE(on_disk && on_disk->count("TimePlayed"));
    EXPECT_EQ(std::get<int32_t>(on_disk->at("TimePlayed")), 2);
  }
  {
    auto file = SqliteStore::Open(path);
    HeldStore save(*file, [] { return false; });
    save.SetInt("Coins", 5);
    save.Release();  // as the game does before its last save
    save.Flush();
    EXPECT_EQ(std::get<int32_t>(SqliteStore::ReadSnapshot(path)->at("Coins")), 5);
  }
  fs::remove_all(dir);
}

}  // namespace
}  // namespace clicker
