// Writes the game's icon as PNG files for the menu entry, one per size, in
// the hicolor theme's layout: OUTDIR/<n>x<n>/apps/clicker.png.
//   game_icons OUTDIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "desktop/art.h"
#include "desktop/png.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
    return 2;
  }
  for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
    const std::string n = std::to_string(size);
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / (n + "x" + n) / "apps";
    std::filesystem::create_directories(folder);
    const clicker::art::Pixmap icon = clicker::art::PaintGameIcon(size);
    const std::string path = (folder / "clicker.png").string();
    const std::string error = clicker::WriteRgbaPng(path, icon.width, icon.height, icon.rgba.data());
    if (!error.empty()) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
  }
  return 0;
}
