// The game services' sign-in at creation, against the real clicker-ops and
// without any network.
#include "online/game_services.h"

#include <sys/stat.h>

#include "online/online_fixture.h"
#include "scenes/game_scene.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

// Runs GameServices in a launched engine and checks its sign-in by what it leaves behind: log
// lines, the player id, the account file and the stored play time. A test first starts the server
// or sets the service options, then calls Launch, and only then Create, which adds the component.
// The sign-in ends in a later frame, so tests run until Ended finds a success or failure line in
// the log.
class GameServicesTest : public OnlineTest {
 protected:
  GameServices& Create(const std::string& name = "GameServices") {
    return engine->CreateObject(name).AddComponent<GameServices>();
  }
  bool Ended() { return log.Contains(texts::ServicesSignedInLabel()) || log.Contains("Game services:"); }
  int Count(const std::string& fragment) const {
    int n = 0;
    for (const auto& line : log.Lines()) n += line.text.find(fragment) != std::string::npos;
    return n;
  }
};

TEST_F(GameServicesTest, SignsInOnceAsTheSamePlayerEachRun) {
  StartOps();
  Launch();
  Create();
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  const std::string player = services->PlayerId();
  ASSERT_EQ(player.size(), 28u);
  EXPECT_TRUE(log.Contains(texts::ServicesSignedInLabel() + player));
  struct stat info {};
  ASSERT_EQ(::stat((data / "services_account.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // Without this the first run's line would satisfy Ended at once, before the second sign-in had
  // happened.
  log.Clear();
  Launch();
  Create();
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_EQ(services->PlayerId(), player);
}

TEST_F(GameServicesTest, ASecondOneDestroysItsOwnObjectAndStartsNothing) {
  StartOps();
  Launch();
  GameServices& first = Create();
  Create("GameServicesAgain");
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  // Gives a second sign-in time to reach the log, so that the count of 1 below means something.
  Settle();
  EXPECT_EQ(GameServices::Instance, &first);
  EXPECT_EQ(engine->FindObjectsOfType<GameServices>().size(), 1u);
  EXPECT_EQ(Count(texts::ServicesSignedInLabel()), 1);
  EXPECT_EQ(services->SignedIn.size(), 1u) << "only the first subscribed";
}

TEST_F(GameServicesTest, NoNetworkAtStartIsLoggedAndTheGameGoesOn) {
  services_options.accounts_url = "http://127.0.0.1:9/accounts";
  Launch();
  RegisterScenes(*engine);
  engine->LoadScene(texts::SceneGame());
  Create();
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_TRUE(log.Contains("Couldn't connect")) << "the failure's own text";
  EXPECT_TRUE(log.Contains("Game services: the anonymous sign-in ended without a player"));
  EXPECT_TRUE(services->PlayerId().empty());
  const int before = store.GetInt(texts::KeyTimePlayed());
  RunGame(3.0);
  // Three seconds should add about three; asking for two allows for a tick that falls on the edge.
  EXPECT_GE(store.GetInt(texts::KeyTimePlayed()), before + 2) << "the game scene keeps running";
  EXPECT_FALSE(engine->quitRequested());
}

TEST_F(GameServicesTest, AFailedInitialisationTriesNoSignIn) {
  services_options.config_url = "nowhere";
  Launch();
  Create();
  ASSERT_TRUE(RunUntil([&] { return Ended(); }));
  EXPECT_TRUE(log.Contains("Game services: initialising failed"));
  // This is part of the message logged when a sign-in was tried and failed, so its absence shows
  // that none was tried.
  EXPECT_FALSE(log.Contains("sign-in ended"));
  EXPECT_TRUE(services->PlayerId().empty());
}

}  // namespace
}  // namespace clicker::testing_online
