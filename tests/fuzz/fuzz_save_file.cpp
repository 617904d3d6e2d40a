// A save file as the store opens it: read without writing (--print-store),
// then opened for play and written once. Its seeds are valid saves, so the
// fuzzer works on mutations of one. A file the store refuses is left as it
// was, byte for byte.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fuzz_kit.h"
#include "store/sqlite_store.h"

using namespace clicker;

namespace {

std::string Folder() {
  char folder[] = "/tmp/clicker-fuzz-save-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  return folder;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog quiet;
  static const std::string folder = Folder();
  const std::string path = folder + "/save.db";
  for (const char* extra : {"", "-wal", "-shm", "-journal"}) std::filesystem::remove(path + extra);
  const std::string bytes(fuzz::Text(data, size));
  {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
  }
  try {
    SqliteStore::ReadSnapshot(path);
  } catch (const StoreError&) {
  }
  fuzz::Require(Contents(path) == bytes, "reading a save writes nothing");
  std::unique_ptr<SqliteStore> store;
  try {
    SqliteStore::Options options;
    options.busy_timeout_ms = 0;
    store = SqliteStore::Open(path, options);
  } catch (const StoreError&) {
    fuzz::Require(Contents(path) == bytes, "a refused save is left untouched");
    return 0;
  }
  try {
    store->Snapshot();
    store->SetInt("fuzz.opened", store->GetInt("fuzz.opened") + 1);
    store->Flush();
  } catch (const StoreError&) {
  }
  return 0;
}
