// The online providers of the engine layer: operations that end once on
// the main thread, the accounts' credentials, the configuration's values,
// the store-page opener, the version and the language.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>
#include <thread>

#include "base/app_info.h"
#include "engine/async.h"
#include "engine/notification.h"
#include "online/online_fixture.h"
#include "services/ops_account.h"
#include "services/store_page.h"
#include "text/texts.h"

namespace clicker::testing_online {
namespace {

// Awaits one operation in a routine.
class Awaiting : public Component {
 public:
  explicit Awaiting(std::function<Async<AsyncDone>()> start) : start_(std::move(start)) {}
  void Start() override { StartRoutine(Run()); }
  Routine Run() {
    got = co_await start_();
    thread = std::this_thread::get_id();
  }
  std::optional<AsyncResult<AsyncDone>> got;
  std::thread::id thread;

 private:
  std::function<Async<AsyncDone>()> start_;
};

TEST(AsyncOperation, EndsOnceLaterOnTheMainThreadAndNotWhenDropped) {
  Engine engine;
  // Ended at once by its provider, told in the next frame.
  auto call = AsyncCall<AsyncDone>::Make(engine);
  call->CompleteLater(AsyncResult<AsyncDone>::Done({}));
  Async<AsyncDone> op(call);
  int ends = 0;
  op.OnDone([&](const AsyncResult<AsyncDone>& r) { ends += r.completed() ? 1 : 100; });
  EXPECT_EQ(ends, 0) << "never inside the call that started it";
  engine.RunFrame(0);
  EXPECT_EQ(ends, 1);
  call->Complete(AsyncResult<AsyncDone>::Fail("too late"));  // the first outcome stands
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(op.result().completed());

  // Dropped: nothing of it runs.
  auto dropped_call = AsyncCall<AsyncDone>::Make(engine);
  dropped_call->CompleteLater(AsyncResult<AsyncDone>::Done({}));
  Async<AsyncDone> dropped(dropped_call);
  dropped.OnDone([&](const AsyncResult<AsyncDone>&) { ++ends; });
  dropped_call.reset();
  dropped.Drop();
  engine.RunFrame(0);
  EXPECT_EQ(ends, 1);

  // Cancelled: ends as cancelled, in the next frame.
  Async<AsyncDone> cancelled(AsyncCall<AsyncDone>::Make(engine));
  AsyncStatus status = AsyncStatus::Completed;
  cancelled.OnDone([&](const AsyncResult<AsyncDone>& r) { status = r.status; });
  cancelled.Cancel();
  EXPECT_EQ(status, AsyncStatus::Completed);
  engine.RunFrame(0);
  EXPECT_EQ(status, AsyncStatus::Cancelled);

  // Awaited by a routine, which resumes on this thread.
  auto awaited = AsyncCall<AsyncDone>::Make(engine);
  auto& waiter = engine.CreateObject("waiter").AddComponent<Awaiting>([&] { return Async<AsyncDone>(awaited); });
  engine.RunFrame(0);
  EXPECT_FALSE(waiter.got);
  awaited->CompleteLater(AsyncResult<AsyncDone>::Fail("no"));
  engine.RunFrame(0);
  ASSERT_TRUE(waiter.got);
  EXPECT_EQ(waiter.got->error, "no");
  EXPECT_EQ(waiter.thread, std::this_thread::get_id());
}

TEST(ProviderNotification, HandlersMayUnsubscribeWhileItIsRaised) {
  Notification<std::string> told;
  std::vector<std::string> heard;
  uint64_t second = 0;
  told.Subscribe([&](const std::string& s) {
    heard.push_back("a:" + s);
    told.Unsubscribe(second);                                                  // not called this time
    told.Subscribe([&](const std::string& t) { heard.push_back("c:" + t); });  // from the next one on
  });
  second = told.Subscribe([&](const std::string& s) { heard.push_back("b:" + s); });
  told.Raise("1");
  EXPECT_EQ(heard, (std::vector<std::string>{"a:1"}));
  EXPECT_EQ(told.size(), 2u);
}

class OpsAccountTest : public OnlineTest {
 protected:
  // Signs in (or deletes) through a fresh account client, as a new run would.
  AsyncResult<OpsAccountUser> SignIn() {
    OpsAccount account(*engine, {ops->AccountsUrl(), "backend", credentials});
    std::optional<AsyncResult<OpsAccountUser>> got;
    Async<OpsAccountUser> op = account.SignIn();
    op.OnDone([&](const AsyncResult<OpsAccountUser>& r) { got = r; });
    EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
    return got.value_or(AsyncResult<OpsAccountUser>{});
  }
  AsyncResult<AsyncDone> Delete() {
    OpsAccount account(*engine, {ops->AccountsUrl(), "backend", credentials});
    std::optional<AsyncResult<AsyncDone>> got;
    Async<AsyncDone> op = account.Delete();
    op.OnDone([&](const AsyncResult<AsyncDone>& r) { got = r; });
    EXPECT_TRUE(RunUntil([&] { return got.has_value(); }));
    return got.value_or(AsyncResult<AsyncDone>{});
  }
  std::string credentials = data / "account.json";
};

TEST_F(OpsAccountTest, KeepsTheSecretUserOnlyAndReplacesWhatCannotBeUsed) {
  StartOps();
  Launch();
  const AsyncResult<OpsAccountUser> made = SignIn();
  ASSERT_TRUE(made.completed()) << made.error;
  struct stat info {};
  ASSERT_EQ(::stat(credentials.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(SignIn().value.id, made.value.id) << "the same user on the next run";

  // A file that holds no account is replaced by a new one, with a warning.
  WriteFile(credentials, "{\"id\": 7}");
  const AsyncResult<OpsAccountUser> replaced = SignIn();
  ASSERT_TRUE(replaced.completed());
  EXPECT_NE(replaced.value.id, made.value.id);
  EXPECT_TRUE(log.Contains("cannot be used"));

  // Deleted: gone on the server and here; deleting again has nothing to delete.
  ASSERT_TRUE(Delete().completed());
  EXPECT_FALSE(fs::exists(credentials));
  const AsyncResult<AsyncDone> again = Delete();
  EXPECT_EQ(again.status, AsyncStatus::Failed);
  EXPECT_EQ(again.error, texts::AccountNone());
}

TEST_F(OpsAccountTest, TheServersRefusalIsTheErrorText) {
  StartOps();
  Launch();
  WriteFile(credentials, R"({"id": "AAAAAAAAAAAAAAAAAAAAAAAAAAAA", "secret": "wrong"})");
  const AsyncResult<AsyncDone> refused = Delete();
  EXPECT_EQ(refused.status, AsyncStatus::Failed);
  EXPECT_EQ(refused.error, texts::AccountServerSaid(401, "Wrong id or secret."));
  EXPECT_TRUE(fs::exists(credentials)) << "nothing is forgotten on a refusal";
}

TEST_F(OpsAccountTest, AnUnreadableFileFailsTheSignIn) {
  StartOps();
  Launch();
  fs::create_directory(credentials);  // reading it fails with EISDIR
  const AsyncResult<OpsAccountUser> r = SignIn();
  EXPECT_EQ(r.status, AsyncStatus::Failed);
  EXPECT_NE(r.error.find(credentials), std::string::npos);
}

TEST_F(OnlineTest, ConfigurationValuesAreReadByKindAndAttributesGoInTheQuery) {
  std::string query;
  server.server.Get("/config", [&](const httplib::Request& req, httplib::Response& res) {
    query = req.target;
    res.set_content(R"({"Text": "[1]", "List": [{"a": 1}], "Number": 42, "Big": 3000000000,
                        "Negative": -5, "Flag": true, "Real": 1.5})",
                    "application/json");
  });
  server.Start();
  services_options.config_url = server.Url("/config");
  Launch();
  std::optional<ConfigFetchResponse> told;
  services->FetchCompleted.Subscribe([&](const ConfigFetchResponse& r) { told = r; });
  services->FetchConfigs({{"level", "3 & up"}}, {{"build", "100"}});
  services->FetchConfigs({}, {});  // joins the one in flight
  ASSERT_TRUE(RunUntil([&] { return told.has_value(); }));
  Settle();
  EXPECT_EQ(query, "/config?user.level=3%20%26%20up&app.build=100");
  EXPECT_EQ(told->status, ConfigFetchResponse::Status::Success);
  EXPECT_EQ(told->origin, ConfigFetchResponse::Origin::Remote);
  EXPECT_EQ(services->GetJson("Text", "[]"), "[1]");
  EXPECT_EQ(services->GetJson("List", "[]"), R"([{"a":1}])") << "a list given as JSON is its text";
  EXPECT_EQ(services->GetJson("Absent", "[]"), "[]");
  EXPECT_EQ(services->GetJson("Number", "[]"), "[]") << "a number is not a JSON text";
  EXPECT_EQ(services->GetInt("Number", 0), 42);
  EXPECT_EQ(services->GetInt("Negative", 0), -5);
  EXPECT_EQ(services->GetInt("Big", 0), 0) << "out of an int's range";
  EXPECT_EQ(services->GetInt("Flag", 0), 0);
  EXPECT_EQ(services->GetInt("Real", 0), 0);
  EXPECT_EQ(services->GetInt("Text", 9), 9);
}

TEST(StorePageOpener, StartsTheOpenerWithTheAddressAsOneArgumentAndNoShell) {
  TempDir dir;
  const std::string opener = dir / "fake-opener";
  const std::string seen = dir / "seen";
  WriteFile(opener, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + seen + "'\n");
  fs::permissions(opener, fs::perms::owner_all);
  const std::string marker = dir / "shell-ran";
  // A shell reading this address would run the touch.
  SpawnStorePage page(
      {.url = "http://127.0.0.1:8470/store?x=$(touch " + marker + ");touch${IFS}" + marker, .opener = opener});
  ASSERT_TRUE(page.Open("com.example.game"));
  const auto until = Clock::now() + std::chrono::seconds(10);
  while (!fs::exists(seen) && Clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::ifstream in(seen);
  std::string count, address;
  std::getline(in, count);
  std::getline(in, address);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(address, page.Address("com.example.game"));
  EXPECT_NE(address.find("&id=com.example.game"), std::string::npos);
  EXPECT_FALSE(fs::exists(marker));

  RecordingLogSink log;
  ScopedLogSink scoped(log);
  SpawnStorePage missing({.url = "http://127.0.0.1/store", .opener = dir / "no-such-opener"});
  EXPECT_FALSE(missing.Open("com.example.game"));
  EXPECT_TRUE(log.Contains("cannot start"));
}

TEST(AppInformation, TheLanguageIsTheFirstSetLocaleVariablesLanguageCode) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* language;
  };
  const Case cases[] = {
      {{{"LANG", "uk_UA.UTF-8"}}, "uk"},
      {{{"LC_ALL", "de_DE@euro"}, {"LC_MESSAGES", "ru_RU"}, {"LANG", "en_US"}}, "de"},
      {{{"LC_ALL", ""}, {"LC_MESSAGES", "ru_RU.KOI8-R"}, {"LANG", "en_US"}}, "ru"},
      {{{"LANG", "BE"}}, "be"},
      {{{"LANG", "C.UTF-8"}}, ""},
      {{{"LC_ALL", "POSIX"}, {"LANG", "fr_FR"}}, ""},
      {{}, ""},
  };
  for (const Case& c : cases) {
    const std::string language = SystemLanguage([&](const char* name) -> const char* {
      auto it = c.env.find(name);
      return it == c.env.end() ? nullptr : it->second.c_str();
    });
    EXPECT_EQ(language, c.language) << (c.env.empty() ? "(none)" : c.env.begin()->second);
  }
}

TEST(AppInformation, TheVersionIsTheProjectsDigitsAndDots) {
  const std::string& version = BuildVersion();
  ASSERT_FALSE(version.empty());
  EXPECT_EQ(version.find_first_not_of("0123456789."), std::string::npos) << version;
  Engine engine;
  EXPECT_EQ(engine.appInfo().version, version) << "the engine's own when none is given";
}

}  // namespace
}  // namespace clicker::testing_online
