/*
 * Finds the assets folder and reads the files in it into memory as name and text pairs. The folder
 * chosen at run time lives in one function-local string, which the setter writes and the getter
 * consults on every call, so a folder must be set before the load that should use it. Trouble with
 * the folder or a file is logged and never returned to the caller.
 */
#include "settings/text_assets.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

#include "base/log.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {
namespace fs = std::filesystem;

namespace {

std::string& ChosenAssetsDir() {
  static std::string dir;
  return dir;
}

}  // namespace

const std::string& AssetsDir() {
  static const std::string fallback = Settings::Defaults().assets_dir;
  const std::string& chosen = ChosenAssetsDir();
  // The reference may be to the chosen string itself, so a later SetAssetsDir changes what an
  // earlier caller still holds.
  return chosen.empty() ? fallback : chosen;
}

void SetAssetsDir(std::string dir) { ChosenAssetsDir() = std::move(dir); }

std::vector<TextAsset> LoadTextAssets(std::string_view folder) {
  return LoadTextAssetsFrom(fs::path(AssetsDir()) / folder);
}

std::vector<TextAsset> LoadTextAssetsFrom(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) {
    Log::Warning(texts::TextAssetsNoFolder(dir.string(), ec.message()));
    return {};
  }
  for (const fs::directory_entry& entry : it) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with('.') || !entry.is_regular_file(ec)) continue;
    files.push_back(entry.path());
  }
  // Directory iteration has no specified order, hence the sort.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });

  std::vector<TextAsset> assets;
  assets.reserve(files.size());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // Tests the input stream only: an empty file sets the fail bit on `text`, not on `in`, and so
    // loads as an empty asset.
    if (!in || in.bad()) {
      Log::Warning(texts::TextAssetCannotRead(file.string(), std::strerror(errno)));
      continue;
    }
    std::string bytes = std::move(text).str();
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    assets.push_back({file.filename().string(), std::move(bytes)});
  }
  return assets;
}

}  // namespace clicker
