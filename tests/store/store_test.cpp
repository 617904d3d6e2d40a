/*
 * Checks the key-value stores that hold the game's save. One set of typed tests runs against both
 * MemoryStore and SqliteStore, with Reopen() in between to show what survives a restart. The later
 * tests are about the SQLite file: when changes reach it, what modes it gets, which files are
 * refused, and what is left after a kill. Changes stay in memory until Tick, Flush or the
 * destructor writes them, so the tests look at the file through separate connections such as
 * FileInt and ReadSnapshot. Times are microseconds handed to Tick, mostly made up, so few tests
 * wait.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "store/held_store.h"
#include "store/memory_store.h"
#include "store/sqlite_store.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A fresh folder for one test, removed afterwards.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so it needs a string that can be changed, and path_ is
    // taken from it afterwards.
    std::string pattern = (fs::temp_directory_path() / "store_test_XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    // The error code overload keeps a failed removal from throwing out of a destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A file that cannot be opened reads as an empty string, so comparing two results does not by
// itself show that the file exists.
std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A missing file gives 0, which differs from the modes the tests expect, so no separate check that
// the file exists is needed.
unsigned Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

// Runs SQL on the file through a connection of its own, as a tool would.
void RawExec(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* err = nullptr;
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err);
  std::string message = err ? err : "";
  sqlite3_free(err);
  // The message is copied and the connection closed before the assertion, because a failing ASSERT
  // returns at once. That return leaves only this function; the calling test runs on.
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << message;
}

// The integer stored under `key` as another read-only connection sees it.
std::optional<int64_t> FileInt(const std::string& path, const std::string& key) {
  // A missing file, a missing table and a missing key all come back as nullopt, so a test can ask
  // before the first flush has happened.
  sqlite3* db = nullptr;
  std::optional<int64_t> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT value FROM stored_values WHERE key = ?1", -1, &stmt, nullptr) == SQLITE_OK) {
      // The length is passed along, so a key with a NUL inside is not cut short there.
      sqlite3_bind_text(stmt, 1, key.data(), static_cast<int>(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) out = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
  }
  // Closed even when opening failed, since SQLite usually hands back a handle in that case too,
  // and closing a null one does nothing.
  sqlite3_close(db);
  return out;
}

// --- Behaviour both stores share -------------------------------------------

// Reopen() stands for quitting and starting the game again.
struct MemoryHarness {
  // There is no file behind this store, so reopening keeps the same object and its values. The
  // shared tests therefore see the same results on their second pass.
  MemoryStore memory;
  Store& store() { return memory; }
  void Reopen() {}
};

struct SqliteHarness {
  // The order of the members matters. The store is destroyed first, flushing into a folder that
  // still exists, and only then is the folder removed.
  TempDir dir;
  std::string path = dir.File("save.db");
  std::unique_ptr<SqliteStore> sqlite = SqliteStore::Open(path);
  Store& store() { return *sqlite; }
  // Relies on the destructor to flush.
  void Reopen() {
    // The old store must be gone before the new one opens: its destructor writes the pending
    // changes that the new one is to read.
    sqlite.reset();
    sqlite = SqliteStore::Open(path);
  }
};

// For the SQLite harness Reopen() destroys the store, so a reference taken from store() before it
// must not be used after it. The tests fetch a new one each time. They write this->store() because
// the base class depends on the template parameter.
template <typename Harness>
class StoreContract : public ::testing::Test {
 protected:
  Store& store() { return harness_.store(); }
  void Reopen() { harness_.Reopen(); }

 private:
  Harness harness_;
};

using Harnesses = ::testing::Types<MemoryHarness, SqliteHarness>;
// Replaces the numbers that GoogleTest would otherwise put in the test names.
class HarnessNames {
 public:
  template <typename T>
  static std::string GetName(int) {
    return std::is_same_v<T, MemoryHarness> ? "Memory" : "Sqlite";
  }
};
TYPED_TEST_SUITE(StoreContract, Harnesses, HarnessNames);

TYPED_TEST(StoreContract, AbsentKeysReadAsTheCallersDefault) {
  // The second pass shows that reading with a default did not store that default: the snapshot is
  // still empty after reopening.
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "fresh" : "reopened");
    Store& s = this->store();
    EXPECT_EQ(s.GetInt("taps"), 0);
    EXPECT_EQ(s.GetInt("taps", -7), -7);
    EXPECT_EQ(s.GetFloat("speed"), 0.0f);
    EXPECT_EQ(s.GetFloat("speed", 2.5f), 2.5f);
    EXPECT_EQ(s.GetString("name"), "");
    EXPECT_EQ(s.GetString("name", "anon"), "anon");
    EXPECT_FALSE(s.HasKey("taps"));
    EXPECT_TRUE(s.Snapshot().empty());
    this->Reopen();
  }
}

TYPED_TEST(StoreContract, ValuesComeBackExactly) {
  const std::vector<int32_t> ints = {0, 1, -1, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()};
  // The last entry is 2^24 + 1, which a float cannot hold, so the literal is already 16777216 here
  // and must come back as that.
  const std::vector<float> floats = {0.1f,
                                     -0.0f,
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::lowest(),
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     16777217.0f};
  // The s suffix keeps the bytes after the NUL, which a plain literal would lose on conversion.
  // The last string is 1,048,579 bytes long.
  const std::vector<std::string> strings = {
      "",
      "plain",
      "caf\xc3\xa9 \xf0\x9f\x8d\xaa",  // UTF-8, beyond the BMP
      "nul\0inside"s,
      "\xff\xfe not UTF-8",
      std::string(1 << 20, 'x') + "end",
  };

  Store& s = this->store();
  for (size_t i = 0; i < ints.size(); ++i) s.SetInt("i" + std::to_string(i), ints[i]);
  for (size_t i = 0; i < floats.size(); ++i) s.SetFloat("f" + std::to_string(i), floats[i]);
  for (size_t i = 0; i < strings.size(); ++i) s.SetString("s" + std::to_string(i), strings[i]);
  // Kept out of the list because its bits are not compared; isnan is enough.
  s.SetFloat("nan", std::numeric_limits<float>::quiet_NaN());

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before reopening" : "after reopening");
    Store& st = this->store();
    // The default of 42 is not among the stored values, so a lost key cannot pass for a stored
    // one. The floats and strings use their defaults in the same way.
    for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(st.GetInt("i" + std::to_string(i), 42), ints[i]);
    for (size_t i = 0; i < floats.size(); ++i) {
      // Bit for bit, so -0.0 and denormals count.
      EXPECT_EQ(std::bit_cast<uint32_t>(st.GetFloat("f" + std::to_string(i), 42.0f)),
                std::bit_cast<uint32_t>(floats[i]))
          << "float #" << i;
    }
    for (size_t i = 0; i < strings.size(); ++i) {
      std::string got = st.GetString("s" + std::to_string(i), "default");
      EXPECT_EQ(got.size(), strings[i].size()) << "string #" << i;
      // Compared inside EXPECT_TRUE so that a failure does not print a megabyte of text.
      EXPECT_TRUE(got == strings[i]) << "string #" << i;
    }
    EXPECT_TRUE(std::isnan(st.GetFloat("nan")));
    // 5 integers, 8 floats, 6 strings and the NaN make 20 keys, so nothing was dropped, merged or
    // added.
    EXPECT_EQ(st.Snapshot().size(), ints.size() + floats.size() + strings.size() + 1);
    this->Reopen();
  }
}

// A default handed out for a value of another type would be written back
// over it: the read is refused as a damaged save, naming the key.
TYPED_TEST(StoreContract, ReadingWithAnotherTypeIsRefusedNamingTheKey) {
  Store& s = this->store();
  s.SetInt("an_int", 5);
  s.SetFloat("a_float", 1.5f);
  s.SetString("a_string", "7");
  this->Reopen();
  const auto before = this->store().Snapshot();

  struct WrongRead {
    const char* key;
    std::function<void(const Store&)> read;
  };
  // Each of the three stored types is read as both of the others. The string is "7", so text that
  // looks like a number is refused as well, not converted.
  const WrongRead reads[] = {
      {"an_int", [](const Store& st) { st.GetFloat("an_int", -1.0f); }},
      {"an_int", [](const Store& st) { st.GetString("an_int", "d"); }},
      {"a_float", [](const Store& st) { st.GetInt("a_float", -1); }},
      {"a_float", [](const Store& st) { st.GetString("a_float", "d"); }},
      {"a_string", [](const Store& st) { st.GetInt("a_string", -1); }},
      {"a_string", [](const Store& st) { st.GetFloat("a_string", -1.0f); }},
  };
  for (const WrongRead& wrong : reads) {
    SCOPED_TRACE(wrong.key);
    try {
      wrong.read(this->store());
      ADD_FAILURE() << "read a value of another type";
    } catch (const StoreError& e) {
      EXPECT_TRUE(e.damaged());
      EXPECT_NE(std::string(e.what()).find("\""s + wrong.key + "\""), std::string::npos) << e.what();
    }
  }
  Store& st = this->store();
  // The refused reads changed nothing, and reads with the right type still work afterwards.
  EXPECT_EQ(st.Snapshot(), before);
  EXPECT_EQ(st.GetInt("an_int"), 5);
  EXPECT_EQ(st.GetFloat("a_float"), 1.5f);
  EXPECT_EQ(st.GetString("a_string"), "7");
  EXPECT_TRUE(st.HasKey("an_int") && st.HasKey("a_float") && st.HasKey("a_string"));
}

TYPED_TEST(StoreContract, OverwritingWithAnotherTypeReplacesTheValue) {
  this->store().SetInt("k", 5);
  // Puts the integer in the file first, so the string has to replace a saved value of another type
  // and not just a pending one.
  this->Reopen();
  this->store().SetString("k", "five");
  EXPECT_EQ(this->store().Snapshot().at("k"), StoredValue("five"s));
  this->Reopen();
  EXPECT_EQ(this->store().GetString("k"), "five");
  EXPECT_EQ(this->store().Snapshot().at("k"), StoredValue("five"s));
  this->store().SetFloat("k", 5.5f);
  this->store().SetInt("k", 6);  // twice before one flush: the last wins
  this->Reopen();

  auto snapshot = this->store().Snapshot();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot.at("k"), StoredValue(int32_t{6}));
  EXPECT_THROW(this->store().GetString("k", "none"), StoreError);
}

TYPED_TEST(StoreContract, DeleteKeyRemovesOnlyThatKey) {
  Store& s = this->store();
  s.SetInt("kept", 1);
  s.SetInt("saved_then_deleted", 2);
  s.SetString("deleted_unsaved", "x");
  this->Reopen();
  this->store().DeleteKey("saved_then_deleted");
  // The string written above is in the file by now. The integer is a pending change on top of it,
  // and the delete has to remove both.
  this->store().SetInt("deleted_unsaved", 3);
  this->store().DeleteKey("deleted_unsaved");
  this->store().DeleteKey("never_there");
  // Set, deleted and set again before one flush: the last change decides, so the earlier delete
  // must not take the 5 with it.
  this->store().SetInt("revived", 4);
  this->store().DeleteKey("revived");
  this->store().SetInt("revived", 5);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before reopening" : "after reopening");
    Store& st = this->store();
    EXPECT_FALSE(st.HasKey("saved_then_deleted"));
    EXPECT_EQ(st.GetInt("saved_then_deleted", -1), -1);
    EXPECT_FALSE(st.HasKey("deleted_unsaved"));
    EXPECT_FALSE(st.HasKey("never_there"));
    EXPECT_EQ(st.GetInt("revived"), 5);
    EXPECT_EQ(st.GetInt("kept"), 1);
    EXPECT_EQ(st.Snapshot().size(), 2u);
    this->Reopen();
  }
}

TYPED_TEST(StoreContract, DeleteAllClearsSavedAndUnsavedValues) {
  Store& s = this->store();
  s.SetInt("saved", 1);
  s.SetString("also_saved", "x");
  this->Reopen();
  this->store().SetInt("unsaved", 2);
  // Has to clear the two values already in the file as well as the pending one, but not the value
  // set after it, even though one flush writes it all.
  this->store().DeleteAll();
  this->store().SetInt("after", 3);

  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass == 0 ? "before reopening" : "after reopening");
    auto snapshot = this->store().Snapshot();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot.at("after"), StoredValue(int32_t{3}));
    EXPECT_FALSE(this->store().HasKey("saved"));
    this->Reopen();
  }
  this->store().DeleteAll();
  this->Reopen();
  EXPECT_TRUE(this->store().Snapshot().empty());
}

TYPED_TEST(StoreContract, KeysAreDataNotSql) {
  // Quotes, SQL, LIKE wildcards, an empty key, a NUL, a long key.
  const std::vector<std::string> keys = {
      "",
      "'",
      "\"",
      "it's",
      "'); DROP TABLE stored_values; --",
      "\" OR 1=1 --",
      "%",
      "_",
      "a\0b"s,
      "a",
      "\xe2\x98\x83",
      std::string(5000, 'k'),
  };
  Store& s = this->store();
  // Adding 100 keeps the values different from each other and from the default of -1. If a key
  // were cut at its NUL, "a\0b" and "a" would share one entry and a value would be wrong.
  for (size_t i = 0; i < keys.size(); ++i) s.SetInt(keys[i], static_cast<int32_t>(i) + 100);
  this->Reopen();
  this->store().DeleteKey("%");  // must not take every key with it
  this->Reopen();

  Store& st = this->store();
  EXPECT_FALSE(st.HasKey("%"));
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] == "%") continue;
    EXPECT_EQ(st.GetInt(keys[i], -1), static_cast<int32_t>(i) + 100) << "key #" << i;
  }
  // One less than the 12 keys, for the deleted "%".
  EXPECT_EQ(st.Snapshot().size(), keys.size() - 1);
}

TYPED_TEST(StoreContract, SnapshotIsSortedByKey) {
  Store& s = this->store();
  s.SetString("b", "2");
  s.SetInt("c", 3);
  s.SetFloat("a", 1.0f);
  this->Reopen();
  std::vector<std::string> keys;
  for (const auto& [key, value] : this->store().Snapshot()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(this->store().Snapshot().at("a"), StoredValue(1.0f));
}

// A view keeps what it read until the store changes: each way of changing
// the value must be seen, directly and through a held store.
TYPED_TEST(StoreContract, AWatchedIntSeesEveryChangeAndReadsDoNotCountAsOne) {
  Store& s = this->store();
  // Wraps the same store, so a change made through either one has to be seen through both.
  HeldStore held(s, nullptr);
  const struct {
    const char* change;
    std::function<void()> apply;
    int32_t expected;
  } cases[] = {
      {"set", [&] { s.SetInt("level", 3); }, 3},
      {"set through the held store", [&] { held.SetInt("level", 4); }, 4},
      {"a float beside it", [&] { s.SetFloat("speed", 1.5f); }, 4},
      {"delete", [&] { s.DeleteKey("level"); }, -1},
      {"set again", [&] { s.SetInt("level", 7); }, 7},
      {"delete all", [&] { s.DeleteAll(); }, -1},
      {"a string, then the value", [&] { s.SetString("name", "x"), s.SetInt("level", 9); }, 9},
  };
  // One view for each store, as a view keeps what it last read.
  WatchedInt direct, through;
  // Makes the view keep the default for an absent key, so the first case also shows that such a
  // result is dropped once the key is set.
  EXPECT_EQ(direct.Get(s, "level", -1), -1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    c.apply();
    EXPECT_EQ(direct.Get(s, "level", -1), c.expected);
    EXPECT_EQ(through.Get(held, "level", -1), c.expected);
  }
  // A read that raised the count would make the views read again for nothing.
  const uint64_t before = s.Changes();
  (void)s.GetInt("level"), (void)s.HasKey("name"), (void)s.Snapshot(), (void)held.GetString("name");
  EXPECT_EQ(s.Changes(), before);
  EXPECT_EQ(held.Changes(), before);
}

TEST(AddSaturating, StopsAtTheEndsOfTheRangeInsteadOfWrapping) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t start;
    int64_t delta;
    int32_t stored;
  };
  // The last two rows would overflow even a 64-bit sum, so widening to int64_t before adding is
  // not enough. For example, 5 plus the largest int64_t must end at kMax.
  const Case cases[] = {
      {0, 1, 1},
      {-3, 5, 2},
      {kMax - 1, 1, kMax},
      {kMax, 1, kMax},
      {kMax, -1, kMax - 1},
      {kMin, -1, kMin},
      {kMin + 1, -5, kMin},
      {5, std::numeric_limits<int64_t>::max(), kMax},
      {-5, std::numeric_limits<int64_t>::min(), kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " + " + std::to_string(c.delta));
    MemoryStore store;
    store.SetInt("n", c.start);
    EXPECT_EQ(AddSaturating(store, "n", c.delta), c.stored);
    EXPECT_EQ(store.GetInt("n"), c.stored);
  }
  MemoryStore empty;
  // An absent key counts as 0 and the amount added is 1 unless given, hence 1.
  EXPECT_EQ(AddSaturating(empty, "absent"), 1);
}

// --- SqliteStore: the file -------------------------------------------------

class SqliteStoreTest : public ::testing::Test {
 protected:
  // Declared before path_, which is built from it. Stores opened inside a test are locals and so
  // are closed before the folder goes.
  TempDir dir_;
  std::string path_ = dir_.File("save.db");
};

TEST_F(SqliteStoreTest, TickWritesOnlyOnceTheIntervalHasPassed) {
  auto store = SqliteStore::Open(path_);
  // The first tick only gives the store a time to count from. With the default interval of
  // 1,000,000 microseconds, t0 + 999,999 is one too early and t0 + 1,000,000 is just enough.
  const int64_t t0 = 5'000'000;
  store->Tick(t0);
  store->SetInt("taps", 1);
  store->Tick(t0 + 999'999);
  EXPECT_EQ(FileInt(path_, "taps"), std::nullopt);
  store->Tick(t0 + 1'000'000);
  EXPECT_EQ(FileInt(path_, "taps"), 1);

  // The interval counts from the last flush.
  store->SetInt("taps", 2);
  store->Tick(t0 + 1'500'000);
  EXPECT_EQ(FileInt(path_, "taps"), 1);
  // The last flush was at t0 + 1,000,000, so t0 + 1,500,000 was only half an interval later and
  // this is a whole one.
  store->Tick(t0 + 2'000'000);
  EXPECT_EQ(FileInt(path_, "taps"), 2);

  // After a quiet spell the next change goes out on the next frame.
  store->Tick(t0 + 9'000'000);
  store->SetInt("taps", 3);
  // Seven seconds have passed since the last flush. The tick at t0 + 9,000,000 had nothing to
  // write and must not restart the interval, or this change would wait for another second.
  store->Tick(t0 + 9'016'000);
  EXPECT_EQ(FileInt(path_, "taps"), 3);
}

TEST_F(SqliteStoreTest, FlushWritesAtOnceAndRestartsTheInterval) {
  auto store = SqliteStore::Open(path_);
  store->Tick(0);
  store->SetInt("coins", 10);
  store->Flush();
  EXPECT_EQ(FileInt(path_, "coins"), 10);
  EXPECT_FALSE(store->HasPendingChanges());

  store->SetInt("coins", 11);
  // Flush is given no time, so the interval restarts at the next tick. 2,100,000 is then 900,000
  // later and too early, while 2,200,000 is due. Counted from the first tick, this one would
  // already have written.
  store->Tick(1'200'000);  // first frame after the flush
  store->Tick(2'100'000);
  EXPECT_EQ(FileInt(path_, "coins"), 10);
  store->Tick(2'200'000);
  EXPECT_EQ(FileInt(path_, "coins"), 11);
}

TEST_F(SqliteStoreTest, FlushIntervalIsAnOption) {
  auto store = SqliteStore::Open(path_, {.flush_interval_us = 50'000});
  store->Tick(0);
  store->SetInt("taps", 1);
  store->Tick(49'999);
  EXPECT_EQ(FileInt(path_, "taps"), std::nullopt);
  store->Tick(50'000);
  EXPECT_EQ(FileInt(path_, "taps"), 1);
}

TEST_F(SqliteStoreTest, SecondStoreSeesOnlyFlushedValues) {
  auto writer = SqliteStore::Open(path_);
  writer->SetInt("taps", 1);
  writer->SetString("name", "ada");
  // The first writer is still open here, so two stores may have the file open at once.
  EXPECT_FALSE(SqliteStore::Open(path_)->HasKey("taps"));
  writer->Flush();
  auto reader = SqliteStore::Open(path_);
  EXPECT_EQ(reader->GetInt("taps"), 1);
  EXPECT_EQ(reader->GetString("name"), "ada");
}

TEST_F(SqliteStoreTest, FileRecordsFormatVersion) {
  // The temporary store writes on destruction, so the file is complete before it is opened again
  // below.
  SqliteStore::Open(path_)->SetInt("taps", 1);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(stmt, 0), SqliteStore::kFormatVersion);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(SqliteStoreTest, AfterARefusedReadNothingReachesTheFile) {
  {
    auto store = SqliteStore::Open(path_);
    store->SetFloat("Coins", 2.5f);
    store->SetInt("LaunchCount", 1);
  }
  auto store = SqliteStore::Open(path_, {.flush_interval_us = 1000});
  store->Tick(0);
  // This change is a valid one, yet it must not reach the file either: after the refused read the
  // whole session is held back, as the final snapshot shows.
  store->SetInt("LaunchCount", 2);  // before the read that finds the float
  EXPECT_THROW(store->GetInt("Coins"), StoreError);
  EXPECT_TRUE(store->refused());
  store->SetInt("Coins", 0);  // what a game that took the default would do
  // Far past the interval of 1000, yet this tick must write nothing; it does not throw, while the
  // explicit Flush below does.
  store->Tick(5'000'000);
  try {
    store->Flush();
    ADD_FAILURE() << "flushed after a refused read";
  } catch (const StoreError& e) {
    EXPECT_TRUE(e.damaged());
    EXPECT_NE(std::string(e.what()).find("\"Coins\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
  store.reset();  // the destructor writes nothing either

  auto reopened = SqliteStore::Open(path_);
  // LaunchCount is still 1 and Coins still the float, just as the first store left them.
  EXPECT_EQ(reopened->Snapshot(), (std::map<std::string, StoredValue>{{"Coins", 2.5f}, {"LaunchCount", int32_t{1}}}));
}

std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before two listings are
  // compared.
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(SqliteStoreTest, ReadSnapshotCreatesNothing) {
  // Several folders are missing, so the check on the topmost one shows that no part of the path
  // was created.
  const std::string missing = dir_.File("no/such/folder/save.db");
  EXPECT_EQ(SqliteStore::ReadSnapshot(missing), std::nullopt);
  EXPECT_FALSE(fs::exists(dir_.File("no")));
  EXPECT_EQ(SqliteStore::ReadSnapshot(path_), std::nullopt);
  EXPECT_TRUE(Listing(dir_.File("")).empty());

  {
    auto store = SqliteStore::Open(path_);
    store->SetInt("taps", 3);
    store->SetString("name", "ada");
  }
  // Taken after the store has closed, so a side file left behind or made by the read would show as
  // a difference.
  const auto files = Listing(dir_.File(""));
  const std::string bytes = ReadBytes(path_);
  auto values = SqliteStore::ReadSnapshot(path_);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::map<std::string, StoredValue>{{"name", "ada"s}, {"taps", int32_t{3}}}));
  EXPECT_EQ(Listing(dir_.File("")), files);
  EXPECT_TRUE(ReadBytes(path_) == bytes);
}

TEST_F(SqliteStoreTest, ReadSnapshotSeesWhatARunningGameFlushed) {
  auto game = SqliteStore::Open(path_);
  game->SetInt("taps", 1);
  game->Flush();  // in the log, not yet in the main file
  game->SetInt("taps", 2);
  auto values = SqliteStore::ReadSnapshot(path_);
  ASSERT_TRUE(values);
  EXPECT_EQ(values->at("taps"), StoredValue(int32_t{1}));
  game->Flush();
  EXPECT_EQ(SqliteStore::ReadSnapshot(path_)->at("taps"), StoredValue(int32_t{2}));
}

// The mask belongs to the whole process. Restoring it in the destructor also covers a test that
// returns early from a failed ASSERT.
class ScopedUmask {
 public:
  explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
  ~ScopedUmask() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST_F(SqliteStoreTest, FolderAndFilesAreUserOnly) {
  ScopedUmask permissive(0);  // must not widen them
  std::string nested = dir_.File("a/b/save.db");
  {
    auto store = SqliteStore::Open(nested);
    store->SetInt("taps", 1);
    // The modes are checked while the store is open, because closing the last connection normally
    // removes the log and its index.
    store->Flush();
    EXPECT_EQ(Mode(dir_.File("a")), 0700u);
    EXPECT_EQ(Mode(dir_.File("a/b")), 0700u);
    EXPECT_EQ(Mode(nested), 0600u);
    EXPECT_EQ(Mode(nested + "-wal"), 0600u);
    EXPECT_EQ(Mode(nested + "-shm"), 0600u);
  }
}

// The mode an owner gave an existing save is never changed: one the game
// may write is played on as it is; a read-only one is refused, naming the
// file, with nothing written. Root may write any file: the refusal is
// checked as an ordinary user, in a child process.
TEST_F(SqliteStoreTest, AnExistingSaveKeepsItsModeAndARead_OnlyOneIsRefusedUntouched) {
  SqliteStore::Open(path_)->SetInt("taps", 1);
  for (mode_t mode : {0644, 0640}) {
    ::chmod(path_.c_str(), mode);
    auto store = SqliteStore::Open(path_);
    store->SetInt("taps", 2);
    store->Flush();
    EXPECT_EQ(Mode(path_), mode);
  }
  // Removed so that one found at the end must come from the refused open. Removing a missing file
  // is not an error.
  fs::remove(path_ + "-wal");
  fs::remove(path_ + "-shm");
  ::chmod(path_.c_str(), 0400);
  if (::geteuid() == 0) {
    auto store = SqliteStore::Open(path_);  // root writes it; the mode stays
    store->SetInt("taps", 3);
    store->Flush();
    store.reset();
    EXPECT_EQ(Mode(path_), 0400u);
    fs::remove(path_ + "-wal");
    fs::remove(path_ + "-shm");
  }
  const std::string before = ReadBytes(path_);
  // Gives the refusal as text so that it can be sent through a pipe. "opened" does not contain the
  // path, so an open that wrongly succeeds fails the check below.
  auto refused = [&]() -> std::string {
    try {
      SqliteStore::Open(path_);
      return "opened";
    } catch (const StoreError& e) {
      return e.what();
    }
  };
  std::string message;
  if (::geteuid() == 0) {
    // The folder and the file belong to an ordinary user, who may not write the file.
    constexpr uid_t kNobody = 65534;
    // The folder is handed over too, so the child could create side files in it. Their absence
    // then shows that the store made none, not that it was kept from making them.
    ASSERT_EQ(::chown(dir_.File("").c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(path_.c_str(), kNobody, kNobody), 0);
    int pipe_fds[2];
    ASSERT_EQ(::pipe(pipe_fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
      ::close(pipe_fds[0]);
      // The group goes first: once the user is no longer root, changing the group would be
      // refused.
      if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) ::_exit(2);
      const std::string said = refused();
      (void)!::write(pipe_fds[1], said.data(), said.size());
      ::_exit(0);
    }
    ::close(pipe_fds[1]);
    char buffer[512];
    // The read returns 0 only when no write end is left open, so the parent closed its own first.
    // Otherwise this loop would not end.
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
      message.append(buffer, static_cast<size_t>(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // An exit status of 2 would mean the child could not change user, and its message would prove
    // nothing.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  } else {
    message = refused();
  }
  EXPECT_NE(message.find(path_), std::string::npos) << message;
  EXPECT_EQ(Mode(path_), 0400u);
  EXPECT_EQ(ReadBytes(path_), before);
  EXPECT_FALSE(fs::exists(path_ + "-wal"));
  EXPECT_FALSE(fs::exists(path_ + "-shm"));
}

TEST_F(SqliteStoreTest, EmptyFileStartsANewSave) {
  WriteBytes(path_, "");
  // An empty file counts as a save not yet begun, unlike the damaged files further down.
  SqliteStore::Open(path_)->SetInt("taps", 3);
  EXPECT_EQ(SqliteStore::Open(path_)->GetInt("taps"), 3);
}

TEST_F(SqliteStoreTest, FailedFlushKeepsChangesForTheNextOne) {
  // The short busy timeout makes the locked flush give up after about 10 ms instead of holding up
  // the test.
  auto store = SqliteStore::Open(path_, {.flush_interval_us = 1000, .busy_timeout_ms = 10});
  store->SetInt("gone", 1);
  store->Flush();

  // A tool holding the write lock makes the flush fail.
  sqlite3* tool = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &tool), SQLITE_OK);
  // Takes the write lock at once and holds it until the rollback, so the store cannot write in
  // between.
  ASSERT_EQ(sqlite3_exec(tool, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);

  // One new value and one deletion, so both kinds of change must survive the failed flush.
  store->SetInt("taps", 7);
  store->DeleteKey("gone");
  try {
    store->Flush();
    ADD_FAILURE() << "flush should fail while the file is locked";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find(path_), std::string::npos) << e.what();
  }
  EXPECT_TRUE(store->HasPendingChanges());

  RecordingLogSink log;
  {
    ScopedLogSink scoped(log);
    store->Tick(0);
    store->Tick(5000);  // fails too, and says so, without throwing
  }
  EXPECT_TRUE(log.Contains(path_));

  sqlite3_exec(tool, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(tool);
  // Nothing is set again after the failures: the pending changes alone must bring the file up to
  // date.
  store->Flush();
  EXPECT_FALSE(store->HasPendingChanges());
  EXPECT_EQ(FileInt(path_, "taps"), 7);
  EXPECT_EQ(FileInt(path_, "gone"), std::nullopt);
}

TEST_F(SqliteStoreTest, FlushFailingHalfwayWritesNothing) {
  auto store = SqliteStore::Open(path_);
  store->SetInt("taps", 1);
  store->Flush();
  // A trigger stands in for a write failing after others in the same flush.
  RawExec(path_,
          "CREATE TRIGGER refuse BEFORE INSERT ON stored_values WHEN NEW.key = 'boom' "
          "BEGIN SELECT RAISE(ABORT, 'refused'); END");

  store->SetInt("taps", 2);
  store->SetInt("boom", 1);
  EXPECT_THROW(store->Flush(), StoreError);
  // The two values belong to one flush, so when "boom" is refused the new value of "taps" must not
  // stay behind either.
  EXPECT_EQ(FileInt(path_, "taps"), 1) << "half a flush reached the file";
  EXPECT_TRUE(store->HasPendingChanges());

  RawExec(path_, "DROP TRIGGER refuse");
  store->Flush();
  EXPECT_EQ(FileInt(path_, "taps"), 2);
  EXPECT_EQ(FileInt(path_, "boom"), 1);
}

// --- SqliteStore: files it must refuse -------------------------------------

// A valid save with enough values to span several pages.
void MakeSave(const std::string& path) {
  auto store = SqliteStore::Open(path);
  // 400 values of 40 bytes are 16,000 bytes even without their keys, well over one page of 4096.
  // The cases that cut or overwrite the file need pages beyond the first.
  for (int i = 0; i < 400; ++i) store->SetString("key" + std::to_string(i), std::string(40, 'v'));
}

// One way to spoil a save: make writes the file at the given path, and says must appear in the
// error from both opening and reading.
struct BadFile {
  const char* name;
  std::function<void(const std::string& path)> make;
  const char* says;  // part of the message
};

// Without this a failing test would print the case as raw bytes.
void PrintTo(const BadFile& bad, std::ostream* os) { *os << bad.name; }

class RefusedFileTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(RefusedFileTest, OpeningThrowsAndLeavesTheFileAsItWas) {
  TempDir dir;
  std::string path = dir.File("save.db");
  GetParam().make(path);
  // Taken after the bad file is made, so any difference later was caused by opening it.
  std::string before = ReadBytes(path);

  try {
    SqliteStore store(path);
    ADD_FAILURE() << "opened a bad save";
  } catch (const StoreError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
  EXPECT_TRUE(ReadBytes(path) == before) << "the file was changed";
  EXPECT_FALSE(fs::exists(path + "-wal"));
  EXPECT_FALSE(fs::exists(path + "-shm"));
}

TEST_P(RefusedFileTest, ReadingOnlyThrowsAndLeavesTheFileAsItWas) {
  TempDir dir;
  std::string path = dir.File("save.db");
  GetParam().make(path);
  std::string before = ReadBytes(path);
  // The whole folder is compared here, since a read must not leave a file of any name. Side files
  // left by making the bad file are counted beforehand.
  const auto files = Listing(dir.File(""));

  try {
    SqliteStore::ReadSnapshot(path);
    ADD_FAILURE() << "read a bad save";
  } catch (const StoreError& e) {
    std::string message = e.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(GetParam().says), std::string::npos) << message;
  }
  EXPECT_TRUE(ReadBytes(path) == before) << "the file was changed";
  EXPECT_EQ(Listing(dir.File("")), files);
}

std::string Garbage(size_t size) {
  // The fixed seed gives the same bytes on each run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::string out(size, '\0');
  for (char& c : out) c = static_cast<char>(rng());
  return out;
}

INSTANTIATE_TEST_SUITE_P(
    Saves, RefusedFileTest,
    ::testing::Values(
        BadFile{"Text", [](const std::string& p) { WriteBytes(p, "coins=100\n"); }, "not a database"},
        BadFile{"Garbage", [](const std::string& p) { WriteBytes(p, Garbage(8192)); }, "not a database"},
        BadFile{"HeaderOnly", [](const std::string& p) { WriteBytes(p, "SQLite format 3\0\x10\x00"s); }, "cut off"},
        BadFile{"TruncatedSave",
                [](const std::string& p) {
                  MakeSave(p);
                  std::string bytes = ReadBytes(p);
                  // The header is whole and still describes the full file, so the loss shows only
                  // against the real size.
                  WriteBytes(p, bytes.substr(0, bytes.size() / 2));
                },
                "cut off"},
        BadFile{"OverwrittenPages",
                [](const std::string& p) {
                  MakeSave(p);
                  std::string bytes = ReadBytes(p);
                  std::string junk = Garbage(bytes.size());
                  // The first 4096 bytes stay, so the file still looks like a database and the
                  // damage lies in the pages behind its header.
                  bytes.replace(4096, bytes.size() - 4096, junk, 0, bytes.size() - 4096);
                  WriteBytes(p, bytes);
                },
                "cannot be read"},
        // Every row still reads, but the next write would reuse a live page.
        BadFile{"BrokenFreeList",
                [](const std::string& p) {
                  MakeSave(p);
                  std::string bytes = ReadBytes(p);
                  bytes.replace(32, 8, "\0\0\0\2\0\0\0\1"s);  // free list: page 2
                  WriteBytes(p, bytes);
                },
                "cannot be read"},
        BadFile{"ForeignDatabase",
                [](const std::string& p) {
                  RawExec(p, "CREATE TABLE players (name TEXT); INSERT INTO players VALUES ('x')");
                },
                "not a save file of this game"},
        BadFile{"SameTableNameOtherColumns",
                [](const std::string& p) { RawExec(p, "CREATE TABLE stored_values (a, b); PRAGMA user_version = 1"); },
                "not a save file of this game"},
        BadFile{"NewerFormat",
                [](const std::string& p) {
                  MakeSave(p);
                  // Everything else in the file is still a whole save, so the version number alone
                  // must cause the refusal.
                  RawExec(p, "PRAGMA user_version = 2");
                },
                "newer version"},
        BadFile{"NewerFormatWithSchemaThisBuildCannotParse",
                [](const std::string& p) {
                  MakeSave(p);
                  // The schema entry cannot be parsed, yet the message must still be about the
                  // version. The version therefore has to be checked before anything that needs
                  // the schema, or the player would be told that the file is damaged.
                  RawExec(p,
                          "PRAGMA user_version = 2; PRAGMA writable_schema = ON; "
                          "INSERT INTO sqlite_schema VALUES ('table', 'later', 'later', 0, "
                          "'CREATE TABLE later (x) WITH SOME_FUTURE_OPTION')");
                },
                "newer version"},
        BadFile{"UnknownValueType",
                [](const std::string& p) {
                  MakeSave(p);
                  RawExec(p, "INSERT INTO stored_values VALUES ('odd', 9, 1)");
                },
                "cannot read"},
        BadFile{"IntOutOfRange",
                [](const std::string& p) {
                  MakeSave(p);
                  // 4294967296 is 2^32, which would become 0 if cut to 32 bits. It must be
                  // refused, not read as 0.
                  RawExec(p, "INSERT INTO stored_values VALUES ('big', 1, 4294967296)");
                },
                "cannot read"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SqliteStoreOpen, PathThatIsAFolderIsRefused) {
  TempDir dir;
  std::string path = dir.File("save.db");
  fs::create_directory(path);
  try {
    SqliteStore store(path);
    ADD_FAILURE() << "opened a folder";
  } catch (const StoreError& e) {
    EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_directory(path));
}

// --- SqliteStore: a crash -------------------------------------------------

int64_t MonotonicUs() {
  timespec ts{};
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000 + ts.tv_nsec / 1000;
}

// What the playing child tells the parent, in shared memory.
struct CrashShared {
  std::atomic<int64_t> last_set{-1};      // set before the store sees it
  std::atomic<int64_t> last_flushed{-1};  // known to be in the file
  std::atomic<int64_t> flushes{0};
};

[[noreturn]] void PlayUntilKilled(const std::string& path, CrashShared* shared) {
  try {
    SqliteStore store(path, {.flush_interval_us = 10'000});
    // Carries on from the value the previous round left in the file, so the count keeps rising
    // over the rounds.
    int32_t taps = store.GetInt("taps");
    shared->last_set = taps;
    shared->last_flushed = taps;
    // Longer than the 10 seconds the parent waits for flushes, so a child that is left alone still
    // ends by itself.
    const int64_t give_up = MonotonicUs() + 20'000'000;  // if the parent never kills
    while (MonotonicUs() < give_up) {
      ++taps;
      // Raised before the store gets the value. The other way round, a kill in between could leave
      // the file ahead of last_set and fail the upper bound.
      shared->last_set = taps;
      // Three values that must always land together.
      store.SetInt("taps", taps);
      store.SetInt("check", ~taps);
      store.SetString("label", std::to_string(taps));
      store.Tick(MonotonicUs());
      // Nothing pending after the tick means that it wrote everything up to taps. last_flushed
      // moves only now, so it cannot run ahead of the file.
      if (!store.HasPendingChanges()) {
        shared->last_flushed = taps;
        shared->flushes.fetch_add(1);
      }
    }
  } catch (...) {
    ::_exit(2);
  }
  ::_exit(3);
}

TEST(SqliteStoreCrash, KillLosesAtMostTheLastInterval) {
  TempDir dir;
  const std::string path = dir.File("save.db");
  // A shared mapping stays common to both processes after fork, and the parent can still read it
  // once the child is dead.
  void* mem = ::mmap(nullptr, sizeof(CrashShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(mem, MAP_FAILED);
  auto* shared = new (mem) CrashShared;
  std::mt19937 rng(std::random_device{}());

  int32_t before = 0;
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // Reset before the fork, while no child is running, so the counts below belong to this round
    // alone.
    shared->last_set = -1;
    shared->last_flushed = -1;
    shared->flushes = 0;
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Does not return, so the child cannot go on into the parent's part of the test.
    if (child == 0) PlayUntilKilled(path, shared);

    // 3 to 6 flushes depending on the round, so the kill comes after the log has grown to
    // different lengths.
    const int64_t wanted = 3 + round;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (shared->flushes.load() < wanted && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Land anywhere in an interval, a flush in progress included.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 15'000));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child that ended by itself would have closed its store or failed, and the round would say
    // nothing about a kill.
    ASSERT_TRUE(WIFSIGNALED(status)) << "child ended by itself, status " << status;
    ASSERT_GE(shared->flushes.load(), wanted) << "too few flushes before the kill";

    // Read after waitpid, when the child can no longer change them.
    const int64_t flushed = shared->last_flushed.load();
    const int64_t set = shared->last_set.load();
    // Opens the file together with the log the killed process left. It is closed at the end of the
    // round, so no open SQLite connection is carried through the next fork.
    SqliteStore reopened(path);
    const int32_t taps = reopened.GetInt("taps", -1);
    // With last_flushed at 500 and last_set at 620, any value from 500 to 620 is right: flushed
    // values must be there, later ones may be lost.
    EXPECT_GE(taps, flushed);
    EXPECT_LE(taps, set);
    EXPECT_GT(taps, before);
    // Both companions must match taps, or the file holds part of a flush.
    EXPECT_EQ(reopened.GetInt("check"), ~taps);
    EXPECT_EQ(reopened.GetString("label"), std::to_string(taps));
    before = taps;
  }
  ::munmap(mem, sizeof(CrashShared));
}

}  // namespace
}  // namespace clicker
