// The settings file, read from disk as the game reads it, over the defaults.
#include <unistd.h>

#include <fstream>

#include "fuzz_kit.h"
#include "settings/settings.h"

using namespace clicker;

namespace {

std::string SettingsPath() {
  // mkdtemp writes the folder's real name over the X's, so this has to be a writable array.
  char folder[] = "/tmp/clicker-fuzz-settings-XXXXXX";
  if (!mkdtemp(folder)) std::abort();
  return std::string(folder) + "/settings.json";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietLog quiet;
  // Made once per process: every input is written to the same path.
  static const std::string path = SettingsPath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  // Settings and given start afresh for each input, so anything in given after an error came from
  // this call.
  Settings settings = Settings::Defaults();
  std::set<std::string> given;
  const std::string error = ApplySettingsFile(path, settings, &given);
  if (!error.empty()) fuzz::Require(given.empty(), "a refused file sets nothing");
  return 0;
}
