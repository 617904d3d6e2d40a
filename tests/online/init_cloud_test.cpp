// The cloud account against the real clicker-ops: sign-in across starts,
// the user-id label, deleting the account, and the play-time count.
#include "online/init_cloud.h"

#include "localization/localization_manager.h"

#include <sys/stat.h>

#include "engine/ui/text.h"
#include "online/online_fixture.h"
#include "scenes/game_scene.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

class InitCloudTest : public OnlineTest {
 protected:
  // A start of the game: the component, its label, and FakeStart as the
  // connectivity gate calls it.
  InitCloud& Start() {
    Launch();
    label = &engine->CreateObject("UserId").AddComponent<Text>();
    label->text = "scene text";
    auto& cloud = engine->CreateObject("InitCloud").AddComponent<InitCloud>();
    cloud.UserID = label;
    cloud.FakeStart();
    return cloud;
  }
  // Runs until the sign-in has ended one way or the other.
  void SignedInOrNot(InitCloud& cloud) {
    RunUntil([&] {
      return cloud.CloudUser.has_value() || log.Contains("Cloud: the anonymous sign-in") ||
             log.Contains(texts::CloudDependencyError());
    });
    Settle();
  }

  Text* label = nullptr;
};

// In Russian the label names the id in Russian; the log keeps its English.
TEST_F(InitCloudTest, TheShortIdIsLabelledInThePlayersLanguage) {
  StartOps();
  InitCloud& cloud = Start();  // the sign-in answers in a later frame
  LocalizationManager::ReadDefault();
  LocalizationManager::FirstReadLang = true;
  LocalizationManager::NowLanguage = texts::LocSecondLanguage();
  SignedInOrNot(cloud);
  ASSERT_TRUE(cloud.CloudUser.has_value()) << ops->output();
  EXPECT_EQ(label->text, "Номер игрока: " + cloud.CloudUser->UserId.substr(0, 9));
}

TEST_F(InitCloudTest, SignsInShowsTheShortIdAndRemembersTheFirstUserAcrossStarts) {
  StartOps();
  InitCloud& cloud = Start();
  SignedInOrNot(cloud);
  ASSERT_TRUE(cloud.CloudUser.has_value()) << ops->output();
  const std::string id = cloud.CloudUser->UserId;
  EXPECT_EQ(id.size(), 28u);
  EXPECT_EQ(label->text, "UID: " + id.substr(0, 9));
  EXPECT_EQ(cloud.dependencyStatus, DependencyStatus::Available);
  EXPECT_NE(cloud.Database, nullptr);
  EXPECT_EQ(store.GetInt(texts::KeyCloudSignedIn()), 1);
  EXPECT_EQ(store.GetString(texts::KeyCloudUserId()), id);
  EXPECT_TRUE(log.Contains(id)) << "the sign-in line names the user";

  // The account is kept user-only in the data folder.
  struct stat info {};
  ASSERT_EQ(::stat((data / "backend_account.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  // A second start is the same user.
  InitCloud& again = Start();
  SignedInOrNot(again);
  ASSERT_TRUE(again.CloudUser.has_value());
  EXPECT_EQ(again.CloudUser->UserId, id);

  // A new account (the server lost the old one): the stored first id stays.
  ops->Restart(/*forget_accounts=*/true);
  backend_options.accounts_url = ops->AccountsUrl();
  InitCloud& third = Start();
  SignedInOrNot(third);
  ASSERT_TRUE(third.CloudUser.has_value());
  EXPECT_NE(third.CloudUser->UserId, id);
  EXPECT_TRUE(log.Contains("does not know this backend account")) << "the new account is logged";
  EXPECT_EQ(label->text, "UID: " + third.CloudUser->UserId.substr(0, 9));
  EXPECT_EQ(store.GetString(texts::KeyCloudUserId()), id);
}

TEST_F(InitCloudTest, AStoredIdWithoutTheFlagIsKeptAndTheFlagSet) {
  StartOps();
  store.SetString(texts::KeyCloudUserId(), "set-before");
  InitCloud& cloud = Start();
  SignedInOrNot(cloud);
  ASSERT_TRUE(cloud.CloudUser.has_value());
  EXPECT_EQ(store.GetString(texts::KeyCloudUserId()), "set-before");
  EXPECT_EQ(store.GetInt(texts::KeyCloudSignedIn()), 1);
}

TEST_F(InitCloudTest, DeletingTheAccountWipesTheWholeSaveAndQuits) {
  StartOps();
  store.SetInt(texts::KeyCoins(), 1234);
  InitCloud& cloud = Start();
  SignedInOrNot(cloud);
  ASSERT_TRUE(cloud.CloudUser.has_value());
  const std::string id = cloud.CloudUser->UserId;

  cloud.BDestroyUser = true;
  RunUntil([&] { return engine->quitRequested(); });
  EXPECT_FALSE(cloud.BDestroyUser);
  EXPECT_TRUE(store.Snapshot().empty()) << "every stored value, not only the account's";
  EXPECT_TRUE(log.Contains(texts::CloudUserDeleted()));
  EXPECT_FALSE(std::filesystem::exists(data / "backend_account.json"));

  // The next start behaves as a first one: a new account.
  InitCloud& next = Start();
  SignedInOrNot(next);
  ASSERT_TRUE(next.CloudUser.has_value());
  EXPECT_NE(next.CloudUser->UserId, id);
  EXPECT_EQ(store.GetString(texts::KeyCloudUserId()), next.CloudUser->UserId);
}

TEST_F(InitCloudTest, ADeletionRequestBeforeAnySignInDoesNothing) {
  // A backend that never answers the sign-in in time: nobody listens.
  backend_options.accounts_url = "http://127.0.0.1:9/accounts";
  store.SetInt(texts::KeyCoins(), 1234);
  InitCloud& cloud = Start();
  cloud.BDestroyUser = true;
  engine->RunFrame(20'000);
  EXPECT_FALSE(cloud.BDestroyUser) << "the request was taken and cleared";
  SignedInOrNot(cloud);
  EXPECT_FALSE(engine->quitRequested());
  EXPECT_EQ(store.GetInt(texts::KeyCoins()), 1234);
  EXPECT_TRUE(log.Contains(texts::CloudSignInFailed())) << "the failed sign-in is logged";
  EXPECT_EQ(label->text, "scene text");
}

TEST_F(InitCloudTest, AnUnavailableBackendIsLoggedWithItsStatusAndNoSignInIsTried) {
  backend_options.accounts_url = "not an address";
  InitCloud& cloud = Start();
  SignedInOrNot(cloud);
  EXPECT_EQ(cloud.dependencyStatus, DependencyStatus::UnavailableInvalid);
  EXPECT_TRUE(log.Contains(texts::CloudDependencyError() + "UnavailableInvalid"));
  EXPECT_FALSE(log.Contains(texts::CloudInitializing()));
  EXPECT_FALSE(cloud.CloudUser.has_value());
}

TEST_F(InitCloudTest, PlayTimeCountsOneASecondFromOneSecondOnWithOrWithoutAnAccount) {
  backend_options.accounts_url = "http://127.0.0.1:9/accounts";
  store.SetInt(texts::KeyTimePlayed(), 5);
  InitCloud& cloud = Start();
  RunGame(10.0);
  const int total = store.GetInt(texts::KeyTimePlayedTotal());
  EXPECT_TRUE(total == 9 || total == 10) << total;
  EXPECT_EQ(store.GetInt(texts::KeyTimePlayed()), 5 + total);
  EXPECT_FALSE(cloud.CloudUser.has_value());

  // Saturating, as every counter.
  store.SetInt(texts::KeyTimePlayedTotal(), 2147483647);
  RunGame(2.0);
  EXPECT_EQ(store.GetInt(texts::KeyTimePlayedTotal()), 2147483647);
}

TEST_F(InitCloudTest, ASecondInstanceRemovesItsOwnObject) {
  InitCloud& first = Start();
  GameObject& other = engine->CreateObject("InitCloud2");
  other.AddComponent<InitCloud>();
  engine->RunFrame(0);
  EXPECT_EQ(InitCloud::Instance, &first);
  EXPECT_EQ(engine->FindObjectsOfType<InitCloud>().size(), 1u);
}

TEST_F(InitCloudTest, InTheGameScenePlayTimeGrowsByTwoASecond) {
  backend_options.accounts_url = "http://127.0.0.1:9/accounts";
  Launch();
  RegisterScenes(*engine);
  engine->LoadScene(texts::SceneGame());
  auto& cloud = engine->CreateObject("InitCloud").AddComponent<InitCloud>();
  cloud.FakeStart();
  RunGame(3.0);
  const int before = store.GetInt(texts::KeyTimePlayed());
  RunGame(5.0);
  EXPECT_EQ(store.GetInt(texts::KeyTimePlayed()) - before, 10) << "the core's count and the cloud's";
}

}  // namespace
}  // namespace clicker::testing_online
