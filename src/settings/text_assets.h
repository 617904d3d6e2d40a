#pragma once
// The game's text assets: the files of a folder of assets/, each read whole
// as UTF-8 text.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace clicker {

struct TextAsset {
  std::string name;  // the file name, without its folder
  std::string text;
};

// The assets/ folder: the one set with SetAssetsDir (the program sets the
// assets_dir setting), else that setting's default: assets/ beside the
// program, else the source tree's. SetAssetsDir("") goes back to the default.
const std::string& AssetsDir();
void SetAssetsDir(std::string dir);

// Every file of `folder` under AssetsDir(), in the byte order of their names,
// so every machine lists them alike. Subfolders and hidden files (an editor's
// swap file) are left out; so is a file that cannot be read, and a missing
// folder gives none, each with a warning in the log. A leading UTF-8 byte
// order mark is dropped.
std::vector<TextAsset> LoadTextAssets(std::string_view folder);
std::vector<TextAsset> LoadTextAssetsFrom(const std::filesystem::path& dir);

}  // namespace clicker
