// A gem payout with the real binaries, as a tester plays it: a waiver code
// from the operator's configuration turns tester mode on, the buff buttons
// carry the player through all twelve levels, the details are saved and the
// 10-gem button sends the request that clicker-ops keeps and decodes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#if CLICKER_HAS_DESKTOP
#include "desktop/png.h"
#endif
#include "e2e/run_binary.h"
#include "e2e/xvfb.h"
#include "ops/database.h"
#include "ops/payout_facts.h"
#include "store/sqlite_store.h"
#include "text/texts.h"

namespace {

namespace fs = std::filesystem;
using clicker::e2e::OpsProcess;
using clicker::e2e::ProcessResult;
using Values = std::map<std::string, std::string>;
namespace texts = clicker::texts;

// The code's reward pays for the 10-gem request: tester mode cuts health and
// opens mines, it does not mint coins.
constexpr const char* kConfig = R"({
  "PromoCodeConfig": [
    {"Name": "WELCOME", "Reward": 5000, "Type": "coin", "Ads": ""},
    {"Name": "TESTER-7Q2K", "Reward": 250000000, "Type": "coin", "Ads": "no"}
  ],
  "CountryPriceConfig": [
    {"Country": "Other countries", "Min": 10, "Max": 20, "ToUSD": 0.01, "NeedWatch": 12}
  ],
  "LatestAppVersionCode": 100
})";

// Redeems the code (typed in lower case), presses each mine's idle-gold
// button up to its quota and each lair's health cut until the enemy falls
// on its next hit, then saves the payout details.
std::string ProgressScript() {
  std::ostringstream s;
  s << "wait " << clicker::e2e::kStartUpSeconds << "\n"
    << "press Canvas/TopBar/GemButton\nwait 1\npress Gem/Panel/CodeButton\nwait 1\n"
    << "type Gem/Code/Field \"tester-7q2k\"\npress Gem/Code/Confirm\nwait 1\npress Gem/Panel/Close\n"
    << "wait 4  # tester mode reaches the buttons within 3 s\n";
  const int quota[] = {5, 15, 35, 100, 300, 700};  // mines 0, 2, ..., 10
  const int cuts[] = {12, 26, 37, 42, 31, 34};     // lairs 1, 3, ..., 11: health over the tester cut
  for (int level = 0; level < 12; ++level) {
    s << "press Canvas/Levels/Content/Level_" << level
      << (level % 2 == 0 ? "/Buttons/PlusGoldAuto " : "/Buttons/MinusHealth ")
      << (level % 2 == 0 ? quota[level / 2] : cuts[level / 2]) << "\nwait 2.5\n";
  }
  s << "press Canvas/TopBar/GemButton\nwait 1\npress Gem/Panel/DetailsButton\nwait 1\n"
    << "type Gem/Details/Email \"mira@example.org\"\nchoose Gem/Details/System \"Bank transfer\"\n"
    << "type Gem/Details/Payment \"DE89 3704 0044 0532 0130 00\"\npress Gem/Details/Save\nwait 1\n";
  return s.str();
}

std::string PressTenGems(double wait_before) {
  std::ostringstream s;
  s << "wait " << clicker::e2e::kStartUpSeconds << "\npress Canvas/TopBar/GemButton\nwait " << wait_before
    << "\npress Gem/Panel/Gems_10\nwait 2\n";
  return s.str();
}

std::string Text(const fs::path& path) {
  std::ifstream in(path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

int64_t Int(const std::string& stored) { return std::stoll(stored.substr(stored.find('\t') + 1)); }
std::string Str(const std::string& stored) { return stored.substr(stored.find('\t') + 1); }

class PayoutRun : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "clicker-payout-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    std::ofstream(dir / "config.json") << kConfig;
    ops = std::make_unique<OpsProcess>(dir / "ops", dir / "config.json");
    ASSERT_TRUE(ops->Start()) << ops->Log();
  }
  void TearDown() override {
    ops.reset();
    fs::remove_all(dir);
  }

  ProcessResult Play(const std::string& name, const std::string& script, const fs::path& game,
                     const std::string& flags = {}) {
    std::ofstream(dir / (name + ".script")) << script;
    return clicker::e2e::RunClicker("--headless --fast --seed 7 --config /dev/null " + flags + " --data-dir " +
                                    game.string() + " --ops-url " + ops->Url() + " --script " +
                                    (dir / (name + ".script")).string());
  }

  // A game on `game` that has beaten the last lair with the details saved.
  Values Progress(const fs::path& game) {
    ProcessResult run = Play("progress", ProgressScript(), game);
    EXPECT_EQ(run.code, 0) << run.out;
    Values values = clicker::e2e::PrintStore(game).value_or(Values{});
    EXPECT_EQ(values["TesterMode"], "int\t1");
    EXPECT_EQ(values["CurrentLevel"], "int\t11");
    EXPECT_LE(Int(values["EnemyHealth_11"]), 0) << "the last enemy still stands";
    EXPECT_GT(Int(values["Coins"]), 200'000'000);
    return values;
  }

  ProcessResult Payouts(const std::string& args = {}) {
    return clicker::e2e::RunShell(std::string(CLICKER_OPS_BINARY) + " payouts --data-dir " +
                                  (dir / "ops" / "data").string() + args);
  }

  // The flags clicker-ops stored with request `id`, and its amount.
  std::pair<uint32_t, std::string> Stored(int64_t id) {
    std::optional<clicker::ops::Database> db =
        clicker::ops::Database::OpenForReading(clicker::ops::OpsDatabaseFile(dir / "ops" / "data"));
    if (!db) return {};
    clicker::ops::Statement row(*db, "SELECT flags, amount_usd FROM payouts WHERE id = ?1");
    row.Bind(1, id);
    if (!row.Step()) return {};
    return {static_cast<uint32_t>(row.Int(0)), row.Text(1)};
  }

  fs::path dir;
  std::unique_ptr<OpsProcess> ops;
};

constexpr auto kWaiverFlag = static_cast<uint32_t>(clicker::ops::PayoutFlag::kWaiverCode);
constexpr auto kLowRevenueFlag = static_cast<uint32_t>(clicker::ops::PayoutFlag::kLowRevenue);

TEST_F(PayoutRun, ATesterBeatsTheLastLairAndTheRequestIsKeptOnceDecodedAndClearsThePlay) {
  const fs::path game = dir / "game";
  Values before = Progress(game);
  ASSERT_FALSE(HasFailure());

  ProcessResult run = Play("pay", PressTenGems(1), game);
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find(texts::PayPosted(ops->Url() + "/payout", texts::GateNo())), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(texts::PayAccepted()), std::string::npos) << run.out;
  // The player's details reach the server, never the game's log.
  EXPECT_EQ(run.out.find("mira@example.org"), std::string::npos) << run.out;
  EXPECT_EQ(Text(game / "analytics.jsonl").find("mira@example.org"), std::string::npos);

  ProcessResult list = Payouts();
  ASSERT_EQ(list.code, 0) << list.out;
  EXPECT_NE(list.out.find("Payout requests in "), std::string::npos) << list.out;
  EXPECT_NE(list.out.find(": 1\n"), std::string::npos) << "exactly one request: " << list.out;
  ProcessResult shown = Payouts(" --decode 1");
  ASSERT_EQ(shown.code, 0) << shown.out;
  for (const std::string& line : std::vector<std::string>{
           "e-mail:          mira@example.org", "payment system:  Bank transfer",
           "payment details: DE89 3704 0044 0532 0130 00", "10 gems $", "Runs 2/2 ", "code tester-7q2k 250000000",
           "Name " + Str(before["PlayerName"]), "IP: 127.0.0.1 / 127.0.0.1"})
    EXPECT_NE(shown.out.find(line), std::string::npos) << line << " in\n" << shown.out;
  // The waiver code is in the report, and nothing was earned from advertisements.
  EXPECT_EQ(Stored(1), std::make_pair(kWaiverFlag | kLowRevenueFlag, std::string("0.10")));
  // The balance at the press: what the first run left, and the mines' idle gold since.
  std::smatch coins;
  ASSERT_TRUE(std::regex_search(shown.out, coins, std::regex("Coins ([0-9]+)->([0-9]+)"))) << shown.out;
  EXPECT_GE(std::stoll(coins[1]), Int(before["Coins"]));
  EXPECT_EQ(std::stoll(coins[1]) - std::stoll(coins[2]), 200'000'000);

  // The payout clear: the play starts again, the redeemed code stays used.
  Values after = clicker::e2e::PrintStore(game).value_or(Values{});
  // The price is taken; what is left earns on at the first mine until the run ends.
  EXPECT_GE(Int(after["Coins"]), std::stoll(coins[2]));
  EXPECT_LT(Int(after["Coins"]), std::stoll(coins[2]) + 100);
  EXPECT_EQ(after["PayoutsSent"], "int\t1");
  EXPECT_EQ(after["CurrentLevel"], "int\t0");
  EXPECT_EQ(after["EnemyHealth_11"], "int\t3000000");
  EXPECT_EQ(after["AdWatched_PlusGoldAuto_10"], "int\t0");
  EXPECT_EQ(after["PromoCodeRedeemed"], "int\t1");
  EXPECT_NE(Str(after["LastPayoutDate"]), "");
}

// A player who earned the request: no code, and the advertisements' revenue
// (the banners of the run that asks, at 5 cents an impression) above a
// quarter of the amount. The same progress, with the code then taken out of
// the save, so the game itself writes that player's report.
TEST_F(PayoutRun, AnEarnedRequestOfTheRealGameRaisesNoFlag) {
  const fs::path game = dir / "game";
  Progress(game);
  ASSERT_FALSE(HasFailure());
  {
    clicker::SqliteStore save((game / texts::SaveFileName()).string());
    save.SetString(texts::KeyPromoCodeUsed(), "");
    save.SetInt(texts::KeyTesterMode(), 0);
    save.Flush();
  }
  ProcessResult run = Play("pay", PressTenGems(1), game, "--ads-revenue 0.05");
  ASSERT_EQ(run.code, 0) << run.out;
  EXPECT_NE(run.out.find(texts::PayAccepted()), std::string::npos) << run.out;
  EXPECT_EQ(Stored(1), std::make_pair(uint32_t{0}, std::string("0.10"))) << Payouts(" --decode 1").out;
}

#if CLICKER_HAS_DESKTOP  // it reads the window's screenshots
// The same payout played in the window: the confirmation is on screen over
// the game scene that came back, and the no-ads offer window, due at this
// start, opens only once the player has closed the confirmation.
TEST_F(PayoutRun, TheConfirmationShowsOverTheReloadedGameAndTheOfferWindowWaitsForIt) {
  CLICKER_NEED_XVFB();
  clicker::e2e::Xvfb xvfb;
  ASSERT_FALSE(xvfb.display().empty()) << "Xvfb did not start";
  const fs::path game = dir / "game";
  Progress(game);
  ASSERT_FALSE(HasFailure());
  fs::copy(game, dir / "game-closed", fs::copy_options::recursive);

  // What the window drew at its last frame: path -> drawn.
  auto shoot = [&](const std::string& name, const fs::path& data, const std::string& script, double seconds) {
    std::ofstream(dir / (name + ".script")) << script;
    const int frames = static_cast<int>(seconds * 60) + 30;
    ProcessResult run = clicker::e2e::RunClicker(
        "--seed 7 --config /dev/null --data-dir " + data.string() + " --ops-url " + ops->Url() + " --script " +
            (dir / (name + ".script")).string() + " --screenshot " + (dir / (name + ".png")).string() + " --layout " +
            (dir / (name + ".txt")).string() + " --frames " + std::to_string(frames),
        "DISPLAY=" + xvfb.display() + " SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(run.code, 0) << run.out;
    std::map<std::string, std::array<int, 4>> drawn;
    std::ifstream in(dir / (name + ".txt"));
    for (std::string line; std::getline(in, line);) {
      std::istringstream fields(line.substr(line.find('\t') + 1));
      std::array<int, 4>& box = drawn[line.substr(0, line.find('\t'))];
      fields >> box[0] >> box[1] >> box[2] >> box[3];
    }
    return drawn;
  };
  // Share of a drawn box in the notification card's own colour: it is on top.
  auto card_share = [&](const std::string& name, const std::array<int, 4>& box) {
    clicker::RgbImage image;
    EXPECT_EQ(clicker::ReadPng((dir / (name + ".png")).string(), image), "");
    int hits = 0, all = 0;
    for (int y = box[1]; y < box[1] + box[3] && y < image.height; ++y)
      for (int x = box[0]; x < box[0] + box[2] && x < image.width; ++x, ++all) {
        const uint8_t* p = &image.rgb[(static_cast<size_t>(y) * image.width + x) * 3];
        hits += p[2] > p[0] + 15 && p[2] > p[1] + 25 && p[0] < 90;  // the card's purple
      }
    return all ? static_cast<double>(hits) / all : 0.0;
  };
  const double pay_seconds = clicker::e2e::kStartUpSeconds + 1 + 2;
  auto up = shoot("up", game, PressTenGems(1) + "wait 1\n", pay_seconds + 1);
  EXPECT_EQ(clicker::e2e::PrintStore(game).value_or(Values{})["PayoutsSent"], "int\t1");
  for (const char* path : {"SystemUI/PaneNotification/Card/Title", "SystemUI/PaneNotification/Card/Main",
                           "Canvas/Levels/Content/Level_0/Picture/TapArea"})
    EXPECT_TRUE(up.count(path)) << path << " is not drawn";
  EXPECT_FALSE(up.count("Canvas/OfferWindow")) << "the offer window came before the confirmation was closed";
  EXPECT_GT(card_share("up", up["SystemUI/PaneNotification/Card"]), 0.4) << "the card is covered";

  auto closed =
      shoot("closed", dir / "game-closed",
            PressTenGems(1) + "wait 1\npress SystemUI/PaneNotification/Card/Close\nwait 1\n", pay_seconds + 2);
  EXPECT_FALSE(closed.count("SystemUI/PaneNotification/Card/Main"));
  EXPECT_TRUE(closed.count("Canvas/OfferWindow")) << "the offer window once the confirmation is closed";
}
#endif

// Real time: the test stops clicker-ops once the game scene has started,
// and the press 3 s later finds no server (the press tests the connection
// itself, whatever the gate last saw).
TEST_F(PayoutRun, WithItsServerGoneThePressSaysNoInternetAndNothingIsKept) {
  const fs::path game = dir / "game";
  Values before = Progress(game);
  ASSERT_FALSE(HasFailure());

  const fs::path script = dir / "offline.script";
  std::ofstream(script) << PressTenGems(3);
  const fs::path log = dir / "game.log";
  pid_t pid = clicker::e2e::StartClicker({"--headless", "--seed", "7", "--config", "/dev/null", "--script",
                                          script.string(), "--data-dir", game.string(), "--ops-url", ops->Url()},
                                         false, log.string());
  ASSERT_GT(pid, 0);
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (Text(log).find("Online: starting the services") == std::string::npos &&
         std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const int port = ops->port();
  EXPECT_EQ(ops->Stop(), 0);
  EXPECT_EQ(clicker::e2e::WaitForExit(pid, 40), 0) << Text(log);

  const std::string played = Text(log);
  EXPECT_NE(played.find(texts::NotificationShown(texts::NotificationDefaultTitle(), texts::PayNoInternet())),
            std::string::npos)
      << played;
  EXPECT_EQ(played.find("Payout request sent to"), std::string::npos) << played;
  Values after = clicker::e2e::PrintStore(game).value_or(Values{});
  EXPECT_GE(Int(after["Coins"]), Int(before["Coins"])) << "no price was taken";
  EXPECT_EQ(after["CurrentLevel"], "int\t11");
  EXPECT_EQ(after["LastPayoutDate"], before["LastPayoutDate"]);

  ASSERT_TRUE(ops->Start(port)) << ops->Log();
  ProcessResult list = Payouts();
  EXPECT_NE(list.out.find("No payout requests are stored"), std::string::npos) << list.out;
}

}  // namespace
