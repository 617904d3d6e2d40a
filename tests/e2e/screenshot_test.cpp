// The game window on a private Xvfb display: the picture of a fresh game,
// and the picture after a tap on level 0, checked pixel by pixel.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include "e2e/run_binary.h"
#include "e2e/xvfb.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "desktop/png.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using e2e::Xvfb;

using RunResult = clicker::e2e::ProcessResult;

// The frames a scripted run (60 a second) spends before the game scene
// shows alone: the loading card over it goes 3.5 s after the first
// connectivity test; and the frame its scripted input starts from then.
constexpr int kStartUpFrames = 216;
std::string InGame(int frames) { return std::to_string(frames + kStartUpFrames); }
const std::string kInputInGame = " --input-frame " + InGame(10);
// The frame by which the fade into the game scene is over (2.5 s), the
// game scene half a second old: level 0's tap area is clear of the loading
// card, and its first idle payout is 1.5 s away.
constexpr int kFadedInFrame = 150;

RunResult Clicker(const std::string& env, const std::string& args) { return clicker::e2e::RunClicker(args, env); }

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Box&) const = default;
};

// path -> what of it was drawn, in window pixels
std::map<std::string, Box> ReadLayout(const fs::path& file) {
  std::map<std::string, Box> boxes;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string path;
    Box b;
    std::getline(fields, path, '\t');
    fields >> b.x >> b.y >> b.w >> b.h;
    boxes[path] = b;
  }
  return boxes;
}

struct Pixels {
  RgbImage image;
  // Pixels unlike the other picture's at the same place (same size).
  size_t Differing(const Pixels& other) const {
    size_t differ = 0;
    for (size_t i = 0; i + 2 < image.rgb.size() && i + 2 < other.image.rgb.size(); i += 3)
      if (image.rgb[i] != other.image.rgb[i] || image.rgb[i + 1] != other.image.rgb[i + 1] ||
          image.rgb[i + 2] != other.image.rgb[i + 2])
        ++differ;
    return differ;
  }
  // Share of the box's pixels that pass `test`.
  template <class Test>
  double Share(const Box& b, Test test) const {
    int hits = 0, all = 0;
    for (int y = b.y; y < b.y + b.h && y < image.height; ++y)
      for (int x = b.x; x < b.x + b.w && x < image.width; ++x) {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        hits += test(p[0], p[1], p[2]) ? 1 : 0;
        ++all;
      }
    return all ? static_cast<double>(hits) / all : 0;
  }
  double MeanLuma(const Box& b) const {
    double sum = 0;
    int all = 0;
    for (int y = b.y; y < b.y + b.h && y < image.height; ++y)
      for (int x = b.x; x < b.x + b.w && x < image.width; ++x) {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        sum += 0.3 * p[0] + 0.59 * p[1] + 0.11 * p[2];
        ++all;
      }
    return all ? sum / all : 0;
  }
};

bool Gold(int r, int g, int b) { return r > 200 && g > 140 && b < 120 && r > b + 100; }
bool Light(int r, int g, int b) { return r > 200 && g > 200 && b > 180; }

class ScreenshotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CLICKER_NEED_XVFB();
    dir_ = fs::temp_directory_path() / ("clicker_shot_" + std::to_string(getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Plays a fresh save in the window for `frames` frames, then reads back
  // the picture and the drawn rectangles.
  // `env` adds variables (the system language, say).
  void Shoot(const std::string& name, const std::string& extra, Pixels& pixels, std::map<std::string, Box>& layout,
             const std::string& env_extra = "") {
    fs::path data = dir_ / name;
    std::string env = "DISPLAY=" + xvfb_.display() + " SDL_AUDIODRIVER=dummy " + env_extra;
    RunResult run = Clicker(env, "--data-dir " + data.string() + " --screenshot " + (dir_ / (name + ".png")).string() +
                                     " --layout " + (dir_ / (name + ".txt")).string() + " " + extra);
    ASSERT_EQ(run.code, 0) << run.out;
    ASSERT_EQ(ReadPng((dir_ / (name + ".png")).string(), pixels.image), "");
    layout = ReadLayout(dir_ / (name + ".txt"));
    ASSERT_FALSE(layout.empty());
  }
  std::string Store(const std::string& name) {
    return Clicker("", "--print-store --data-dir " + (dir_ / name).string()).out;
  }

  Xvfb xvfb_;
  fs::path dir_;
};

TEST_F(ScreenshotTest, FreshGameThenATapOnLevelZero) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  Pixels fresh;
  std::map<std::string, Box> at;
  Shoot("fresh", "--frames " + InGame(20), fresh, at);
  const std::string levels = "Canvas/Levels/Content/";
  ASSERT_TRUE(at.count("Canvas/TopBar/Balance"));
  ASSERT_TRUE(at.count(levels + "Level_0/Picture/TapArea"));
  ASSERT_TRUE(at.count(levels + "Level_2"));

  // The balance is written in gold in the top bar.
  const Box coins = at["Canvas/TopBar/Balance"];
  EXPECT_GT(fresh.Share(coins, Gold), 0.02) << "coin label empty";
  // Level 0 is open: no cover drawn, its panel clearly lighter than the
  // closed level 2, whose cover shows with its label.
  EXPECT_FALSE(at.count(levels + "Level_0/ClosedCover"));
  ASSERT_TRUE(at.count(levels + "Level_2/ClosedCover"));
  EXPECT_GT(fresh.MeanLuma(at[levels + "Level_0"]), fresh.MeanLuma(at[levels + "Level_2"]) + 15);
  EXPECT_LT(fresh.MeanLuma(at[levels + "Level_2"]), 50);
  EXPECT_GT(fresh.Share(at[levels + "Level_2/ClosedCover/Label"], Light), 0.01) << "cover label missing";
  EXPECT_TRUE(fresh.Share(at[levels + "Level_0/Picture/LayerBack"],
                          [](int r, int g, int b) { return std::abs(r - g) > 40 || std::abs(g - b) > 40; }) > 0.1)
      << "level 0's creature is not drawn";

  // A tap on level 0's tap area, in reference pixels of the 1080x1920 layout.
  const Box tap = at[levels + "Level_0/Picture/TapArea"];
  const double scale = std::min(fresh.image.width / 1080.0, fresh.image.height / 1920.0);
  const double ox = (fresh.image.width - 1080 * scale) / 2, oy = (fresh.image.height - 1920 * scale) / 2;
  const int x = static_cast<int>((tap.x + tap.w * 0.5 - ox) / scale);
  const int y = static_cast<int>((tap.y + tap.h * 0.75 - oy) / scale);
  Pixels tapped;
  std::map<std::string, Box> after;
  Shoot("tapped",
        "--frames " + std::to_string(kFadedInFrame + 20) + " --input-frame " + std::to_string(kFadedInFrame) +
            " --click " + std::to_string(x) + "," + std::to_string(y),
        tapped, after);

  EXPECT_NE(Store("tapped").find("Coins\tint\t1\n"), std::string::npos) << Store("tapped");
  // The coin label changed from 0 to 1.
  EXPECT_NE(fresh.image.rgb, tapped.image.rgb);
  double changed = tapped.Share(coins, [&](int r, int g, int b) { return Gold(r, g, b); }) -
                   fresh.Share(coins, [&](int r, int g, int b) { return Gold(r, g, b); });
  EXPECT_NE(changed, 0) << "the balance was not redrawn";
  // A coin is in flight over level 0, drawn in gold.
  const std::string spawn = levels + "Level_0/Picture/SpawnCoin/";
  Box coin;
  bool flying = false;
  for (const auto& [path, box] : after)
    if (path.rfind(spawn, 0) == 0 && path.size() > 5 && path.substr(path.size() - 5) == "/Icon") {
      coin = box;
      flying = true;
    }
  ASSERT_TRUE(flying) << "no flying coin drawn";
  EXPECT_GT(tapped.Share(coin, Gold), 0.3) << "the flying coin is not gold";
}

// The window repaints only what changed. Coins tapped out of level 0 fly up
// over its picture and go; some have landed, some are in flight when the
// picture is taken. Every pixel of that partly repainted picture must equal
// the same state painted whole: nothing a coin left behind, nothing missed.
TEST_F(ScreenshotTest, AfterCoinsFlyThePartlyRepaintedPictureEqualsAWholeOne) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  Pixels fresh;
  std::map<std::string, Box> at;
  Shoot("before", "--frames " + std::to_string(kFadedInFrame), fresh, at);
  const Box tap = at["Canvas/Levels/Content/Level_0/Picture/TapArea"];
  ASSERT_GT(tap.w, 0);
  const double scale = std::min(fresh.image.width / 1080.0, fresh.image.height / 1920.0);
  const double ox = (fresh.image.width - 1080 * scale) / 2, oy = (fresh.image.height - 1920 * scale) / 2;
  std::string clicks;
  for (double share : {0.3, 0.5, 0.7, 0.4, 0.6, 0.5})
    clicks += " --click " + std::to_string(static_cast<int>((tap.x + tap.w * share - ox) / scale)) + "," +
              std::to_string(static_cast<int>((tap.y + tap.h * 0.8 - oy) / scale));
  // Six taps 10 frames apart; the picture 30 frames after the last one,
  // when the first coins are gone (a coin lives a second) and the last fly.
  Pixels partly;
  std::map<std::string, Box> after;
  Shoot("coins",
        "--frames " + std::to_string(kFadedInFrame + 90) + " --input-frame " + std::to_string(kFadedInFrame) + clicks +
            " --full-redraw " + (dir_ / "whole.png").string(),
        partly, after);
  Pixels whole;
  ASSERT_EQ(ReadPng((dir_ / "whole.png").string(), whole.image), "");
  ASSERT_EQ(partly.image.width, whole.image.width);
  ASSERT_EQ(partly.image.height, whole.image.height);
  EXPECT_EQ(partly.Differing(whole), 0u) << "pixels left stale by the partial repaints";
  EXPECT_NE(Store("coins").find("Coins\tint\t6\n"), std::string::npos) << Store("coins");
  bool flying = false;
  for (const auto& [path, box] : after) flying = flying || path.find("/SpawnCoin/") != std::string::npos;
  EXPECT_TRUE(flying) << "no coin in flight when the picture was taken";
}

// A window grown from 540x960 to 1080x1920 in steps shows the scaled old
// picture while its sprites are painted at the new size; once they are, the
// picture is exactly that of a game started at 1080x1920.
TEST_F(ScreenshotTest, AResizedWindowSettlesOnThePictureOfAFreshStartAtItsSize) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  // The steps take 24 frames and the size settles a quarter of a second
  // later; the picture is taken well over a second after that, room for a
  // loaded machine to paint. Every advertisement loads, so both runs show
  // the banner.
  const std::string frames = "--frames " + InGame(110) + " --ads-fill-rate 1";
  Pixels resized, fresh;
  std::map<std::string, Box> resized_at, fresh_at;
  Shoot("resized", frames + kInputInGame + " --resize-to 1080x1920", resized, resized_at);
  Shoot("fresh", frames + " --window 1080x1920", fresh, fresh_at);
  ASSERT_EQ(resized.image.width, 1080);
  ASSERT_EQ(resized.image.height, 1920);
  ASSERT_EQ(fresh.image.width, 1080);
  ASSERT_EQ(fresh.image.height, 1920);
  EXPECT_EQ(resized.Differing(fresh), 0u) << "pixels of the resized window unlike a fresh start's";
  EXPECT_EQ(resized_at, fresh_at);
}

// The advertising screens, staged with the hidden --stage flag: the support
// panel's offer over the dimmed game, with the banner at the bottom; and the
// notification that no advertisement is ready.
TEST_F(ScreenshotTest, SupportPanelOverTheGameAndTheNoAdvertisementNotification) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  auto saturated = [](int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 80; };
  Pixels game, support;
  std::map<std::string, Box> at_game, at;
  Shoot("game", "--frames " + InGame(150) + " --ads-fill-rate 1", game, at_game);
  Shoot("support", "--frames " + InGame(150) + " --ads-fill-rate 1 --stage support-panel", support, at);

  const std::string panel = "Canvas/SupportPanel/";
  ASSERT_TRUE(at.count(panel + "Title"));
  int offers = 0;
  Box offer;
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(at.count(panel + "Offers/Thanks_" + std::to_string(i)));
    if (!at.count(panel + "Offers/Offer_" + std::to_string(i))) continue;
    ++offers;
    offer = at[panel + "Offers/Offer_" + std::to_string(i)];
  }
  EXPECT_EQ(offers, 1) << "one offer button at a time";
  EXPECT_GT(support.Share(at[panel + "Title"], Gold), 0.05) << "title missing";
  EXPECT_GT(support.Share(offer, saturated), 0.5) << "the offer button is not drawn in its colour";
  EXPECT_GT(support.Share(offer, Light), 0.02) << "the offer's label is missing";
  // The game shows through, dimmed, above the card.
  Box level0 = at_game["Canvas/Levels/Content/Level_0"];
  level0.h = at[panel + "Offers"].y - level0.y;
  ASSERT_GT(level0.h, 20);
  EXPECT_LT(support.MeanLuma(level0), game.MeanLuma(level0) - 15);
  EXPECT_GT(support.MeanLuma(level0), 5);
  ASSERT_TRUE(at.count("AdOverlay/AdBanner"));
  EXPECT_GT(support.Share(at["AdOverlay/AdBanner"], Light), 0.5) << "the banner strip is not drawn";

  Pixels notice;
  std::map<std::string, Box> shown;
  Shoot("notice", "--frames " + InGame(40) + " --ads-fill-rate 0 --stage no-advertisement", notice, shown);
  const std::string card = "SystemUI/PaneNotification/Card/";
  ASSERT_TRUE(shown.count(card + "Main"));
  EXPECT_GT(notice.Share(shown[card + "Title"], Gold), 0.05) << "title missing";
  EXPECT_GT(notice.Share(shown[card + "Main"], Light), 0.03) << "the message is not written";
  EXPECT_FALSE(shown.count("AdOverlay/AdBanner")) << "no advertisement filled";
}

// The start screen while it lets the player in: the title in gold, the
// loading card with its two creatures; and, with nothing answering, the
// no-internet popup with its retry button over the dimmed start screen.
TEST_F(ScreenshotTest, StartScreenAndTheNoInternetPopup) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  auto saturated = [](int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 80; };
  Pixels start;
  std::map<std::string, Box> at;
  Shoot("start", "--frames 60", start, at);
  const std::string card = "InternetAccess/PoppupLoading/Card/";
  ASSERT_TRUE(at.count("StartCanvas/Title"));
  ASSERT_TRUE(at.count(card + "Status"));
  EXPECT_GT(start.Share(at["StartCanvas/Title"], Gold), 0.1) << "the title is not written in gold";
  EXPECT_GT(start.Share(at[card + "Status"], Light), 0.02) << "the card says nothing";
  for (const char* creature : {"CreatureLeft", "CreatureRight"})
    EXPECT_GT(start.Share(at[std::string("InternetAccess/PoppupLoading/") + creature], saturated), 0.2) << creature;
  EXPECT_FALSE(at.count("InternetAccess/PopupNoInternet")) << "online, yet the popup shows";

  // An address where nothing listens.
  const int port = [] {
    clicker::e2e::OpsProcess probe(fs::temp_directory_path() / ("clicker_shot_port_" + std::to_string(getpid())));
    return probe.Start() ? probe.port() : 1;
  }();
  Pixels offline;
  std::map<std::string, Box> shown;
  Shoot("offline", "--frames 30 --ops-url http://127.0.0.1:" + std::to_string(port), offline, shown);
  const std::string popup = "InternetAccess/PopupNoInternet/Card/";
  ASSERT_TRUE(shown.count(popup + "Retry")) << "no retry button";
  EXPECT_GT(offline.Share(shown[popup + "Title"], Gold), 0.05) << "title missing";
  EXPECT_GT(offline.Share(shown[popup + "Body"], Light), 0.02) << "the explanation is missing";
  EXPECT_GT(offline.Share(shown[popup + "Retry"], saturated), 0.5) << "the retry button is not drawn in its colour";
  EXPECT_GT(offline.Share(shown[popup + "Retry/Label"], Light), 0.05) << "the retry button has no label";
  const Box title = at["StartCanvas/Title"];
  EXPECT_LT(offline.MeanLuma(title), start.MeanLuma(title) - 15) << "the start screen is not dimmed under the popup";
  EXPECT_GT(offline.MeanLuma(title), 2);
}

// The game scene in each language: English and Russian from the system's
// language, Spanish chosen in the menu; and the menu itself. The texts are
// drawn, and differ between the languages.
TEST_F(ScreenshotTest, TheGameSceneInEachLanguageAndTheMenu) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  // In reference pixels: the top bar's settings button, the menu's Spanish
  // button and its close button.
  const std::string settings = " --click 740,90", spanish = " --click 840,510", close = " --click 540,1600";
  std::map<std::string, Pixels> shot;
  std::map<std::string, std::map<std::string, Box>> at;
  // Every advertisement loads, so the buttons and their labels are lit in
  // each picture: a failed load (one in ten by default) greys them.
  const std::string lit = " --ads-fill-rate 1";
  Shoot("en", "--frames " + InGame(20) + lit, shot["en"], at["en"], "LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=");
  Shoot("ru", "--frames " + InGame(20) + lit, shot["ru"], at["ru"], "LANG=ru_RU.UTF-8 LC_ALL= LC_MESSAGES=");
  Shoot("es", "--frames " + InGame(60) + lit + kInputInGame + settings + spanish + close, shot["es"], at["es"],
        "LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=");
  EXPECT_NE(Store("en").find("Language\tstring\tEnglish\n"), std::string::npos) << Store("en");
  EXPECT_NE(Store("ru").find("Language\tstring\tRussian\n"), std::string::npos) << Store("ru");
  EXPECT_NE(Store("es").find("Language\tstring\tSpanish\n"), std::string::npos) << Store("es");

  const std::string level0 = "Canvas/Levels/Content/Level_0/";
  const std::vector<std::pair<std::string, bool (*)(int, int, int)>> labels = {
      {level0 + "Info/Title", Gold},
      {level0 + "Buttons/PlusGold/Label", Light},
      {"Canvas/TopBar/DisableAds/Label", Light},
      {"Canvas/Levels/Content/Level_1/NextCover/Label", Light}};
  auto crop = [](const Pixels& p, const Box& b) {
    std::vector<uint8_t> out;
    for (int y = b.y; y < b.y + b.h && y < p.image.height; ++y)
      for (int x = b.x; x < b.x + b.w && x < p.image.width; ++x)
        for (int k = 0; k < 3; ++k) out.push_back(p.image.rgb[(static_cast<size_t>(y) * p.image.width + x) * 3 + k]);
    return out;
  };
  for (const auto& [path, ink] : labels) {
    for (const char* lang : {"en", "ru", "es"}) {
      ASSERT_TRUE(at[lang].count(path)) << lang << ": " << path;
      EXPECT_EQ(at[lang][path].w, at["en"][path].w) << "the layout is the same in every language";
      EXPECT_GT(shot[lang].Share(at[lang][path], ink), 0.01) << lang << ": " << path << " is not written";
    }
    const Box box = at["en"][path];
    EXPECT_NE(crop(shot["en"], box), crop(shot["ru"], box)) << path << ": English and Russian look the same";
    EXPECT_NE(crop(shot["en"], box), crop(shot["es"], box)) << path << ": English and Spanish look the same";
    EXPECT_NE(crop(shot["ru"], box), crop(shot["es"], box)) << path << ": Russian and Spanish look the same";
  }
  EXPECT_FALSE(at["es"].count("Canvas/Menu")) << "the menu closed again";

  Pixels menu;
  std::map<std::string, Box> shown;
  Shoot("menu", "--frames " + InGame(30) + kInputInGame + settings, menu, shown,
        "LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=");
  const std::string card = "Canvas/Menu/Card/";
  ASSERT_TRUE(shown.count(card + "Title"));
  EXPECT_GT(menu.Share(shown[card + "Title"], Gold), 0.05) << "title missing";
  for (const char* button : {"English", "Russian", "Spanish", "DisableAds", "NoAds/DisableAds", "Close"}) {
    const std::string label = card + button + "/Label";
    if (!shown.count(label)) continue;  // the top bar's copy has no card path
    EXPECT_GT(menu.Share(shown[label], Light), 0.03) << label << " has no text";
  }
  EXPECT_GT(menu.Share(shown[card + "MusicToggle/Icon"], Light), 0.1) << "the note is not drawn";
  EXPECT_GT(menu.Share(shown[card + "Version"], Gold), 0.02) << "no version";
  // The game is dimmed under it.
  const Box bar = at["en"]["Canvas/TopBar/Balance"];
  EXPECT_LT(menu.MeanLuma(bar), shot["en"].MeanLuma(bar) - 5);
}

// Keys through real SDL key events: Esc closes the notification (the
// topmost panel), Ctrl+Q and Ctrl+W quit at once, saving, without waiting
// for the picture.
TEST_F(ScreenshotTest, EscClosesTheTopPanelAndCtrlQOrCtrlWQuitsSaving) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  Pixels notice;
  std::map<std::string, Box> shown;
  Shoot("escape", "--frames " + InGame(40) + kInputInGame + " --ads-fill-rate 0 --stage no-advertisement --key escape",
        notice, shown);
  EXPECT_FALSE(shown.count("SystemUI/PaneNotification/Card/Main")) << "the notification is still open";
  EXPECT_TRUE(shown.count("Canvas/TopBar/Balance"));

  for (const char* key : {"ctrl+q", "ctrl+w"}) {
    const std::string name = std::string("quit-") + (key[5] == 'q' ? "q" : "w");
    const fs::path picture = dir_ / (name + ".png");
    std::string env = "DISPLAY=" + xvfb_.display() + " SDL_AUDIODRIVER=dummy";
    RunResult run = Clicker(env, "--data-dir " + (dir_ / name).string() + " --screenshot " + picture.string() +
                                     " --frames " + InGame(600) + kInputInGame + " --key " + key);
    EXPECT_EQ(run.code, 0) << key << ": " << run.out;
    EXPECT_FALSE(fs::exists(picture)) << key << " did not quit before the picture";
    EXPECT_NE(Store(name).find("Initialized\tint\t1\n"), std::string::npos) << key << ": " << Store(name);
  }
}

}  // namespace
}  // namespace clicker

namespace clicker {
namespace {

bool GemBlue(int r, int g, int b) { return b > 170 && b > r + 60 && g > 120; }
bool Saturated(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) > 80; }
bool Cream(int r, int g, int b) { return r > 225 && g > 220 && b > 200; }

// The payout screen, staged: the gem panel over the shaded game, its three
// payouts with their prices, not yet to be had on a fresh game; the details
// panel with its payment-system list open; and the decoder screen (its own
// run, with --decoder) with two pasted reports decoded.
TEST_F(ScreenshotTest, GemPanelTheDetailsPanelWithItsListOpenAndTheDecoder) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  Pixels gem;
  std::map<std::string, Box> at;
  Shoot("gem", "--frames " + InGame(90) + " --stage gem-panel", gem, at);
  const std::string panel = "Gem/Panel/";
  ASSERT_TRUE(at.count("Canvas/TopBar/GemButton")) << "no gem button in the top bar";
  ASSERT_TRUE(at.count(panel + "Title"));
  EXPECT_GT(gem.Share(at[panel + "Title"], Gold), 0.05) << "title missing";
  EXPECT_GT(gem.Share(at[panel + "Icon"], GemBlue), 0.2) << "the gem is not drawn";
  for (const char* size : {"Gems_10", "Gems_15", "Gems_20"}) {
    ASSERT_TRUE(at.count(panel + size + "/Price")) << size;
    // Faded with its button, still a warm gold on the grey.
    EXPECT_GT(gem.Share(at[panel + size + "/Price"], [](int r, int g, int b) { return r > 110 && r > b + 40; }), 0.05)
        << size << ": no price written";
    EXPECT_GT(gem.Share(at[panel + size + "/Icon"], GemBlue), 0.1) << size;
    // A fresh game cannot pay: the button is drawn greyed.
    EXPECT_LT(gem.Share(at[panel + size], Saturated), 0.2) << size << " looks pressable";
  }
  EXPECT_FALSE(at.count(panel + "DetailsButton")) << "shown before the player qualifies";
  EXPECT_GT(gem.Share(at[panel + "CodeButton"], Saturated), 0.5) << "the promo-code button";
  // The backdrop shades the game: the red no-ads button shows dark.
  ASSERT_TRUE(at.count("Canvas/TopBar/DisableAds"));
  EXPECT_LT(gem.Share(at["Canvas/TopBar/DisableAds"], Saturated), 0.1) << "the game is not shaded";

  Pixels details;
  std::map<std::string, Box> shown;
  Shoot("details", "--frames " + InGame(90) + " --stage gem-details", details, shown);
  const std::string sheet = "Gem/Details/";
  ASSERT_TRUE(shown.count(sheet + "Email"));
  ASSERT_TRUE(shown.count(sheet + "System"));
  EXPECT_GT(details.Share(shown[sheet + "Title"], Gold), 0.05) << "title missing";
  const Box email = shown[sheet + "Email"];
  EXPECT_GT(details.Share(email, Cream), 0.6) << "the e-mail field";
  EXPECT_GT(details.Share(email, [](int r, int g, int b) { return r + g + b < 300; }), 0.02) << "no e-mail written";
  // The open list: five option rows under the box, the chosen one tinted.
  const Box box = shown[sheet + "System"];
  const Box list{box.x, box.y + box.h, box.w, box.h * 5};
  EXPECT_GT(details.Share(list, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }), 0.7)
      << "the list is not open";
  const Box chosen{box.x, box.y + 2 * box.h, box.w, box.h};
  const Box other{box.x, box.y + 3 * box.h, box.w, box.h};
  EXPECT_GT(details.MeanLuma(other) - details.MeanLuma(chosen), 3) << "the chosen option is not marked";

  Pixels decoder;
  std::map<std::string, Box> on;
  Shoot("decoder", "--decoder --frames 30 --stage decoder-reports", decoder, on);
  const std::string list_path = "DecoderCanvas/Reports/Content/";
  ASSERT_TRUE(on.count(list_path + "Report_1/Text"));
  ASSERT_TRUE(on.count(list_path + "Report_2/Text"));
  EXPECT_FALSE(on.count(list_path + "Report_3")) << "the empty rest is no report";
  for (const char* report : {"Report_1", "Report_2"}) {
    EXPECT_GT(decoder.Share(on[list_path + report + "/Header"], Gold), 0.03) << report;
    EXPECT_GT(decoder.Share(on[list_path + report + "/Text"], Light), 0.01) << report << " is not written";
  }
  EXPECT_GT(decoder.Share(on["DecoderCanvas/Title"], Gold), 0.1);
  EXPECT_GT(decoder.Share(on["DecoderCanvas/Input"], Cream), 0.8) << "the input field";
  // Its placeholder at the top, where pasted text starts, not in the middle.
  const Box input = on["DecoderCanvas/Input"];
  auto faint = [](int r, int g, int b) { return !Cream(r, g, b); };
  const Box top_band{input.x + 20, input.y + 4, input.w / 2, input.h / 8};
  const Box middle_band{input.x + 20, input.y + input.h * 3 / 8, input.w / 2, input.h / 4};
  EXPECT_GT(decoder.Share(top_band, faint), 0.01) << "no placeholder at the top";
  EXPECT_LT(decoder.Share(middle_band, faint), 0.001) << "the placeholder sits in the middle";
  EXPECT_FALSE(on.count("DecoderCanvas/Reports/ScrollBar")) << "two reports fit: no scroll bar";

  // More reports than fit: the scroll bar shows, its thumb at the top.
  Pixels longer;
  std::map<std::string, Box> at_long;
  Shoot("decoder-long", "--decoder --frames 30 --stage decoder-long", longer, at_long);
  ASSERT_TRUE(at_long.count("DecoderCanvas/Reports/ScrollBar/Thumb"));
  const Box thumb = at_long["DecoderCanvas/Reports/ScrollBar/Thumb"];
  EXPECT_GT(longer.Share(thumb, Gold), 0.3) << "the thumb is not drawn";
  EXPECT_LT(thumb.h, at_long["DecoderCanvas/Reports"].h * 3 / 4);
  EXPECT_NEAR(thumb.y, at_long["DecoderCanvas/Reports"].y, 2) << "the list starts at its top";
  for (const char* button : {"Decode", "DecodeList", "Clear"})
    EXPECT_GT(decoder.Share(on[std::string("DecoderCanvas/") + button + "/Label"], Light), 0.02) << button;
  EXPECT_FALSE(on.count("Canvas/TopBar/Balance")) << "the game is not part of the decoder";
  EXPECT_FALSE(fs::exists(dir_ / "decoder" / "save.db")) << "the decoder touched the save";
}

}  // namespace
}  // namespace clicker

namespace clicker {
namespace {

bool Grey(int r, int g, int b) { return std::max({r, g, b}) - std::min({r, g, b}) < 40; }
bool Inked(int r, int g, int b) { return r > 170 && g > 150; }
bool Overlaps(const Box& a, const Box& b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// The play-feel screens, staged: the resting buttons with their countdown and
// the mine's quota bar, the no-advertisement line and the toast a grey press
// brings, a lair's health bar with its estimate, a grant half-way through, a
// beaten lair, the largest numbers in English and Russian grouping, and the
// statistics screen. Bars are measured by their fill's length.
TEST_F(ScreenshotTest, BarsCountdownsGrantsTheDefeatedLookNumbersAndStatistics) {
  ASSERT_FALSE(xvfb_.display().empty()) << "Xvfb did not start";
  const std::string l0 = "Canvas/Levels/Content/Level_0/", l1 = "Canvas/Levels/Content/Level_1/";
  std::map<std::string, Pixels> shot;
  std::map<std::string, std::map<std::string, Box>> at;
  const std::string en = "LANG=en_US.UTF-8 LC_ALL= LC_MESSAGES=";
  Shoot("wait", "--frames 300 --ads-fill-rate 1 --stage buttons-wait", shot["wait"], at["wait"], en);
  Shoot("noad", "--frames 300 --ads-fill-rate 0 --input-frame 260 --click 160,770", shot["noad"], at["noad"], en);
  Shoot("lair", "--frames 300 --stage lair", shot["lair"], at["lair"], en);
  Shoot("grant", "--frames 280 --stage grant", shot["grant"], at["grant"], en);
  Shoot("defeated", "--frames 420 --stage defeated", shot["defeated"], at["defeated"], en);
  Shoot("big-en", "--frames 300 --stage big-numbers", shot["big-en"], at["big-en"], en);
  Shoot("big-ru", "--frames 300 --stage big-numbers", shot["big-ru"], at["big-ru"],
        "LANG=ru_RU.UTF-8 LC_ALL= LC_MESSAGES=");
  Shoot("stats", "--frames 300 --stage statistics", shot["stats"], at["stats"], en);

  // Resting buttons: greyed, each with its seconds; the quota bar 3/5 full.
  {
    auto& a = at["wait"];
    const Pixels& p = shot["wait"];
    for (const char* button : {"PlusGold", "PlusGoldAuto", "MinusSec"}) {
      const std::string path = l0 + "Buttons/" + button;
      ASSERT_TRUE(a.count(path + "/Wait/Seconds")) << button << " shows no countdown";
      EXPECT_GT(p.Share(a[path + "/Wait/Seconds"], [](int r, int g, int b) { return r > 100 && r > b + 40; }), 0.03)
          << button << ": the seconds are not written";
      EXPECT_GT(p.Share(a[path], Grey), 0.6) << button << " does not look resting";
    }
    ASSERT_TRUE(a.count(l0 + "Info/Quota/Fill"));
    EXPECT_NEAR(a[l0 + "Info/Quota/Fill"].w, a[l0 + "Info/Quota"].w * 3 / 5.0, 2) << "three of five buffs";
    EXPECT_GT(p.Share(a[l0 + "Info/Quota/Caption"], Light), 0.02) << "the quota says nothing";
    EXPECT_FALSE(a.count("Canvas/TopBar/AdStatus")) << "an advertisement has loaded";
  }
  // No advertisement: the line under the top bar; a press on a grey button
  // answers with a toast.
  {
    auto& a = at["noad"];
    const Pixels& p = shot["noad"];
    ASSERT_TRUE(a.count("Canvas/TopBar/AdStatus/Line"));
    EXPECT_GT(p.Share(a["Canvas/TopBar/AdStatus/Line"], Light), 0.02) << "the line is not written";
    ASSERT_TRUE(a.count("Canvas/TopBar/Toast/Line")) << "a press on a grey button says nothing";
    EXPECT_GT(p.Share(a["Canvas/TopBar/Toast/Line"], Light), 0.02);
    EXPECT_FALSE(a.count(l0 + "Buttons/PlusGold/Wait")) << "no countdown: nothing to count down to";
  }
  // The lair: its health bar as long as the health left (about 149,950 of
  // 225,000), the damage and the estimate on lines of their own.
  {
    auto& a = at["lair"];
    const Pixels& p = shot["lair"];
    ASSERT_TRUE(a.count(l1 + "Info/HealthBar/Fill"));
    EXPECT_NEAR(a[l1 + "Info/HealthBar/Fill"].w, a[l1 + "Info/HealthBar"].w * 149'950 / 225'000.0, 2);
    EXPECT_GT(p.Share(a[l1 + "Info/HealthBar/Caption"], Light), 0.02);
    EXPECT_GT(p.Share(a[l1 + "Info/Estimate"], Gold), 0.02) << "no estimate";
    EXPECT_FALSE(Overlaps(a[l1 + "Info/Rate"], a[l1 + "Info/Estimate"]));
    EXPECT_FALSE(Overlaps(a[l1 + "Info/HealthBar"], a[l1 + "Info/Rate"]));
    EXPECT_FALSE(a.count(l1 + "Picture/Health")) << "the old pill still shows";
    EXPECT_FALSE(a.count(l1 + "NextCover"));
  }
  // A grant half-way: its card over the picture, the value already raised.
  {
    auto& a = at["grant"];
    const Pixels& p = shot["grant"];
    ASSERT_TRUE(a.count(l0 + "Picture/Grant/What")) << "no grant shown";
    EXPECT_GT(p.Share(a[l0 + "Picture/Grant/What"], Gold), 0.03);
    EXPECT_GT(p.Share(a[l0 + "Picture/Grant/Change"], Light), 0.003);  // "1 → 2": short
    EXPECT_FALSE(Overlaps(a[l0 + "Picture/Grant/What"], a[l0 + "Picture/Grant/Change"]));
  }
  // A beaten lair: "Defeated", the pointer to the mine it opened, which is open.
  {
    auto& a = at["defeated"];
    const Pixels& p = shot["defeated"];
    ASSERT_TRUE(a.count(l1 + "Picture/Defeated/Word"));
    EXPECT_GT(p.Share(a[l1 + "Picture/Defeated/Word"], Gold), 0.05);
    EXPECT_GT(p.Share(a[l1 + "Picture/Defeated/Pointer"], Light), 0.02);
    EXPECT_FALSE(a.count(l1 + "Info")) << "a beaten lair has nothing left to do";
    EXPECT_FALSE(a.count("Canvas/Levels/Content/Level_2/ClosedCover")) << "the next mine did not open";
    EXPECT_NE(Store("defeated").find("EnemyHealth_1\tint\t0\n"), std::string::npos);
  }
  // The largest numbers, grouped by the language: the same layout, other digits.
  {
    const std::string caption = l1 + "Info/HealthBar/Caption";
    for (const char* lang : {"big-en", "big-ru"}) {
      ASSERT_TRUE(at[lang].count(caption)) << lang;
      EXPECT_GT(shot[lang].Share(at[lang][caption], Light), 0.02) << lang;
      EXPECT_GT(shot[lang].Share(at[lang]["Canvas/TopBar/Balance"], Gold), 0.05) << lang;
      for (const char* label : {"PerTap", "Idle", "Period"})
        EXPECT_FALSE(Overlaps(at[lang][l0 + "Info/Stats/" + std::string(label) + "/Value"],
                              at[lang][l0 + "Info/Stats/" + std::string(label) + "/Caption"]));
    }
    EXPECT_EQ(at["big-en"][caption].w, at["big-ru"][caption].w);
    auto crop = [](const Pixels& p, const Box& b) {
      std::vector<uint8_t> out;
      for (int y = b.y; y < b.y + b.h; ++y)
        for (int x = b.x; x < b.x + b.w; ++x)
          out.push_back(p.image.rgb[(static_cast<size_t>(y) * p.image.width + x) * 3]);
      return out;
    };
    EXPECT_NE(crop(shot["big-en"], at["big-en"][caption]), crop(shot["big-ru"], at["big-ru"][caption]))
        << "2,147,483,647 and 2 147 483 647 look the same";
  }
  // The statistics screen: four numbers and the taps of each mine as bars,
  // the busiest one full.
  {
    auto& a = at["stats"];
    const Pixels& p = shot["stats"];
    const std::string card = "Canvas/Statistics/Card/";
    ASSERT_TRUE(a.count(card + "Title"));
    EXPECT_GT(p.Share(a[card + "Title"], Gold), 0.05);
    for (const char* tile : {"Ads", "Time", "Launches", "Coins"}) {
      EXPECT_GT(p.Share(a[card + tile + "/Value"], Gold), 0.03) << tile;
      EXPECT_GT(p.Share(a[card + tile + "/Caption"], Inked), 0.02) << tile;
    }
    const Box track = a[card + "Mine_0/Track"];
    EXPECT_NEAR(a[card + "Mine_0/Track/Fill"].w, track.w, 1);
    EXPECT_NEAR(a[card + "Mine_1/Track/Fill"].w, track.w * 9'875 / 18'240.0, 2);
    EXPECT_FALSE(a.count(card + "Mine_3/Track/Fill")) << "a mine never tapped has no bar";
    EXPECT_FALSE(a.count("Canvas/Menu")) << "the screen stands alone";
  }

  // Copies for the documentation when CLICKER_FEEL_DOCS names a folder
  // (CLICKER_FEEL_DOCS=$PWD/docs refreshes the README's pictures).
  if (const char* docs = std::getenv("CLICKER_FEEL_DOCS"); docs && *docs)
    for (const auto& [name, unused] : shot)
      fs::copy_file(dir_ / (name + ".png"), fs::path(docs) / ("feel-" + name + ".png"),
                    fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace clicker
