// The analytics outbox and its upload: ids written with each event and
// derived for old lines, the cursor that survives a restart, and the
// uploader against a real clicker-ops on loopback: offline, a refused
// account, a refused event, a restart.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>

#include "base/clock.h"
#include "base/log.h"
#include "engine/analytics.h"
#include "engine/engine.h"
#include "net/curl_http.h"
#include "ops/analytics_store.h"
#include "ops/ops_fixture.h"
#include "ops/server.h"
#include "services/analytics_outbox.h"
#include "services/analytics_sender.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ops::testing::TempFolder;

std::string Text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void Append(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

std::vector<std::string> Ids(const OutboxBatch& batch) {
  std::vector<std::string> ids;
  for (const json& e : batch.events) ids.push_back(e["id"]);
  return ids;
}

// ---- The outbox, on its own

class OutboxTest : public ::testing::Test {
 protected:
  AnalyticsOutbox Open() const {
    return AnalyticsOutbox(file.string(), file.string() + ".sent", file.string() + ".refused");
  }
  OutboxBatch Read(AnalyticsOutbox& outbox, size_t max_events = 1000, size_t max_bytes = 1 << 20) {
    std::string error;
    OutboxBatch batch = outbox.Read(max_events, max_bytes, error);
    EXPECT_EQ(error, "");
    return batch;
  }

  TempFolder folder;
  fs::path file = folder.path() / "analytics.jsonl";
  FakeWallClock clock{0, 1'798'588'800'000'000};
};

TEST_F(OutboxTest, EveryWrittenEventGetsItsOwnRandomIdAndOldLinesAStableOne) {
  {
    JsonlAnalytics analytics(file.string(), clock, NewEventId);
    for (int i = 0; i < 50; ++i) analytics.LogEvent("TimePlayed", "value", 1);
  }
  // Lines of an older game, without ids: twice the same text.
  const std::string old = R"({"t":1798588800000000,"event":"TimePlayed","params":{"value":1}})";
  Append(file, old + "\n" + old + "\n");
  AnalyticsOutbox outbox = Open();
  const std::vector<std::string> ids = Ids(Read(outbox));
  ASSERT_EQ(ids.size(), 52u);
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), 52u) << "ids repeat";
  for (size_t i = 0; i < 50; ++i) EXPECT_TRUE(std::regex_match(ids[i], std::regex("[0-9a-f]{32}"))) << ids[i];
  // The same at every reading, and apart for the same text at two places.
  EXPECT_EQ(Ids(Read(outbox)), ids);
  EXPECT_NE(ids[50], ids[51]);
  EXPECT_EQ(ids[51], DerivedEventId(old, Text(file).size() - old.size() - 1));
}

TEST_F(OutboxTest, TheCursorSurvivesARestartAndOnlyWholeLinesAreTaken) {
  JsonlAnalytics analytics(file.string(), clock, NewEventId);
  for (int i = 0; i < 5; ++i) analytics.LogEvent("Tap", "value", i);
  {
    AnalyticsOutbox outbox = Open();
    OutboxBatch first = Read(outbox, 3);
    ASSERT_EQ(first.events.size(), 3u);
    EXPECT_EQ(first.events[2]["params"]["value"], 2);
    ASSERT_EQ(outbox.Acknowledge(first.end), 0);
  }
  Append(file, R"({"t":1,"event":"Half)");  // a line still being written
  AnalyticsOutbox restarted = Open();
  EXPECT_TRUE(restarted.HasMore());
  OutboxBatch rest = Read(restarted);
  ASSERT_EQ(rest.events.size(), 2u);
  EXPECT_EQ(rest.events[0]["params"]["value"], 3);
  EXPECT_EQ(rest.end, Text(file).rfind('\n') + 1) << "the unfinished line was taken";
  ASSERT_EQ(restarted.Acknowledge(rest.end), 0);
  EXPECT_TRUE(Read(restarted).empty());
  EXPECT_EQ(json::parse(Text(file.string() + ".sent"))["offset"], rest.end);
}

// The trim keeps exactly what the server lacks, under the same ids, and the
// writer goes on in the new file. A trim cut short before its rename (the
// old file kept by a second name and put back) leaves the old file with its
// old offset.
TEST_F(OutboxTest, TheTrimKeepsWhatIsUnsentUnderTheSameIdsWhereverItStops) {
  JsonlAnalytics analytics(file.string(), clock, NewEventId);
  for (int i = 0; i < 6; ++i) analytics.LogEvent("Tap", "value", i);
  const std::string legacy = R"({"t":1798588800000000,"event":"Old","params":{"value":7}})";
  Append(file, legacy + "\n");
  analytics.LogEvent("Tap", "value", 8);
  std::vector<std::string> unsent;
  {
    AnalyticsOutbox outbox = Open();
    ASSERT_EQ(outbox.Acknowledge(Read(outbox, 4).end), 0);
    unsent = Ids(Read(outbox));
    ASSERT_EQ(unsent.size(), 4u);
  }
  const std::string whole = Text(file);
  const fs::path kept_old = folder.path() / "old-outbox";
  for (bool rename_happened : {false, true}) {
    SCOPED_TRACE(rename_happened ? "renamed" : "cut before the rename");
    fs::remove(kept_old);
    fs::create_hard_link(file, kept_old);
    AnalyticsOutbox outbox = Open();
    const uint64_t acknowledged = outbox.cursor();
    ASSERT_GT(acknowledged, 0u);
    analytics.WhileHeld([&] { EXPECT_EQ(outbox.Compact(), 0); });
    EXPECT_EQ(outbox.cursor(), 0u);
    EXPECT_FALSE(fs::exists(file.string() + ".new"));
    if (!rename_happened) {
      fs::rename(kept_old, file);
      AnalyticsOutbox reopened = Open();
      EXPECT_EQ(reopened.cursor(), acknowledged);
      EXPECT_EQ(Ids(Read(reopened)), unsent);
      EXPECT_EQ(Text(file), whole);
      continue;
    }
    EXPECT_EQ(Text(file).size(), whole.size() - acknowledged + std::string(R"("id":"",)").size() + 32);
    AnalyticsOutbox reopened = Open();
    EXPECT_EQ(reopened.cursor(), 0u);
    EXPECT_EQ(Ids(Read(reopened)), unsent) << "the line without an id keeps the one it had";
    analytics.LogEvent("Tap", "value", 9);  // the writer follows the file to its new place
    OutboxBatch after = Read(reopened);
    ASSERT_EQ(after.events.size(), 5u);
    EXPECT_EQ(after.events[4]["params"]["value"], 9);
    EXPECT_EQ(reopened.Compact(), 0) << "nothing acknowledged: nothing to do";
  }
}

TEST_F(OutboxTest, LinesThatHoldNoEventAreSetAsideAndAShorterFileIsReadFromItsStart) {
  JsonlAnalytics analytics(file.string(), clock, NewEventId);
  analytics.LogEvent("A", "value", 1);
  Append(file,
         "not json\n"
         R"({"event":"NoTime"})"
         "\n");
  analytics.LogEvent("B", "value", 2);
  AnalyticsOutbox outbox = Open();
  OutboxBatch batch = Read(outbox);
  ASSERT_EQ(batch.events.size(), 2u);
  EXPECT_EQ(batch.unreadable, (std::vector<std::string>{"not json", R"({"event":"NoTime"})"}));
  ASSERT_EQ(outbox.Acknowledge(batch.end, batch.unreadable), 0);
  EXPECT_EQ(Text(file.string() + ".refused"),
            "not json\n"
            R"({"event":"NoTime"})"
            "\n");

  // The outbox replaced by a shorter one: sent from its start.
  fs::remove(file);
  JsonlAnalytics(file.string(), clock, NewEventId).LogEvent("C", "value", 3);
  OutboxBatch again = Read(outbox);
  ASSERT_EQ(again.events.size(), 1u);
  EXPECT_EQ(again.events[0]["event"], "C");
}

// ---- The uploader against clicker-ops

class UploaderTest : public ::testing::Test {
 protected:
  UploaderTest() {
    StartOps(0);
    good = CreateAccount();
  }
  ~UploaderTest() override {
    engine->Shutdown();
    if (ops) ops->Stop();
  }

  void StartOps(int port) {
    ops::OpsOptions options;
    options.port = port;
    options.data_dir = folder.path() / "ops";
    options.config_file = folder.path() / "config.json";
    options.threads = 4;
    options.console_port = 0;
    ops = std::make_unique<ops::OpsServer>(options);
    ops->Start();
  }
  void StopOps() {
    ops->Stop();
    ops.reset();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port) + "/analytics"; }

  OpsCredentials CreateAccount() {
    port = ops->port();
    httplib::Client client("127.0.0.1", port);
    auto made = client.Post("/accounts/backend/create", "", "application/json");
    EXPECT_TRUE(made && made->status == 201);
    const json body = json::parse(made->body);
    return {body["id"], body["secret"]};
  }

  AnalyticsSender& Upload() {
    AnalyticsSenderOptions options;
    options.url = Url();
    options.outbox = outbox.string();
    options.credentials = [this] { return signed_in.id.empty() ? nullptr : &signed_in; };
    options.idle_seconds = 0.1;
    options.first_retry_seconds = 0.1;
    options.max_retry_seconds = 0.4;
    options.refused_retry_seconds = 30;
    options.max_events = 4;
    return AddAnalyticsSender(*engine, std::move(options));
  }

  void LogEvents(int n, const std::string& name = "TimePlayed") {
    for (int i = 0; i < n; ++i) analytics.LogEvent(name, "value", 1);
  }
  int Lines() const {
    const std::string text = Text(outbox);
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
  }
  uint64_t Cursor() const {
    const std::string text = Text(outbox.string() + ".sent");
    return text.empty() ? 0 : json::parse(text)["offset"].get<uint64_t>();
  }
  // Frames of 20 ms while real time passes, until `done` holds.
  bool PumpUntil(const std::function<bool()>& done, double seconds = 10) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      engine->http().Wait(2);
      engine->RunFrame(20'000);
    }
    return true;
  }
  void Pump(double engine_seconds) {
    for (int i = 0; i < engine_seconds * 50; ++i) {
      engine->http().Wait(2);
      engine->RunFrame(20'000);
    }
  }
  // The game quits and starts again: a new engine on the same files.
  void Restart() {
    engine->Shutdown();
    engine.reset();
    engine = std::make_unique<Engine>(EngineServices{.http = &http});
  }
  bool AllSent() const { return Cursor() == Text(outbox).size(); }
  int64_t Stored() {
    const int at = port;
    StopOps();
    const int64_t count = ops::AnalyticsStore(folder.path() / "ops" / "ops.db").Count();
    StartOps(at);
    return count;
  }

  RecordingLogSink log;
  ScopedLogSink log_scope{log};
  TempFolder folder;
  fs::path outbox = folder.path() / "analytics.jsonl";
  FakeWallClock clock{0, 1'798'588'800'000'000};
  JsonlAnalytics analytics{outbox.string(), clock, NewEventId};
  std::unique_ptr<ops::OpsServer> ops;
  int port = 0;
  OpsCredentials good;
  OpsCredentials signed_in;
  CurlHttp http;
  std::unique_ptr<Engine> engine = std::make_unique<Engine>(EngineServices{.http = &http});
};

// Batches of at most four, everything once; a second run of the game sends
// only what is new, and nothing the server already had.
TEST_F(UploaderTest, EveryEventArrivesOnceAndARestartSendsOnlyWhatIsNew) {
  Upload();
  LogEvents(10);
  Pump(0.5);
  EXPECT_EQ(Cursor(), 0u) << "sent before anyone signed in";
  signed_in = good;
  ASSERT_TRUE(PumpUntil([&] { return AllSent(); }));
  EXPECT_EQ(Stored(), 10);

  Restart();
  LogEvents(3);
  Upload();
  ASSERT_TRUE(PumpUntil([&] { return AllSent(); }));
  EXPECT_EQ(Stored(), 13);
  EXPECT_FALSE(log.Contains("already on the server"));
  EXPECT_EQ(Text(outbox).find(good.secret), std::string::npos);
  for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(good.secret), std::string::npos) << line.text;
}

// With clicker-ops gone the events wait (one warning, however long); back
// on the same address, they all arrive.
TEST_F(UploaderTest, OfflineTheEventsWaitAndArriveOnceTheServerIsBack) {
  signed_in = good;
  StopOps();
  Upload();
  LogEvents(6);
  Pump(3);
  EXPECT_EQ(Cursor(), 0u);
  int warnings = 0;
  for (const auto& line : log.Lines()) warnings += line.text.find("Analytics upload to") != std::string::npos;
  EXPECT_EQ(warnings, 1);
  StartOps(port);
  ASSERT_TRUE(PumpUntil([&] { return AllSent(); }));
  EXPECT_TRUE(log.Contains("works again"));
  EXPECT_EQ(Stored(), 6);
}

// A wrong secret: logged once, nothing moves; a sign-in that brings
// another account sends them all.
TEST_F(UploaderTest, ARefusedAccountKeepsTheEventsUntilTheNextSignIn) {
  signed_in = {good.id, "not-the-secret"};
  Upload();
  LogEvents(5);
  Pump(2);
  EXPECT_EQ(Cursor(), 0u);
  EXPECT_TRUE(log.Contains("does not take this account"));
  signed_in = CreateAccount();
  ASSERT_TRUE(PumpUntil([&] { return AllSent(); }));
  EXPECT_EQ(Stored(), 5);
}

// One event the server will never take does not hold the others back: it
// is kept beside the outbox, and the rest, before and after it, arrive.
TEST_F(UploaderTest, ARefusedEventIsSetAsideAndTheOthersGoOn) {
  signed_in = good;
  LogEvents(2);
  const std::string bad = R"({"id":"no spaces allowed","t":1,"event":"TimePlayed","params":{"value":1}})";
  Append(outbox, bad + "\n");
  LogEvents(3);
  Upload();
  ASSERT_TRUE(PumpUntil([&] { return AllSent(); }));
  EXPECT_EQ(Text(outbox.string() + ".refused"), bad + "\n");
  EXPECT_TRUE(log.Contains("an event was refused"));
  EXPECT_EQ(Stored(), 5);
}

}  // namespace
}  // namespace clicker
