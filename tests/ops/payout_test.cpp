// POST /payout over real loopback HTTP: what is stored and when it is
// answered, what is refused with nothing stored, reports that do not
// decode, the operator's listing, and a server that keeps serving.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <thread>

#include "ops/payouts.h"
#include "ops/payouts_command.h"
#include "ops_fixture.h"
#include "payout/base64.h"
#include "payout/report_cipher.h"
#include "settings/settings.h"

namespace clicker::ops::testing {
namespace {

using nlohmann::json;

constexpr const char* kFormType = "application/x-www-form-urlencoded";

// A report as the game makes one: lines of ASCII text, enciphered under the
// built-in password. It holds '+', '/' and '=' in Base64, which the form escapes.
const std::string kReportText = "Player: Mira Holt\nCountry: Germany\nCoins: 250000000 -> 50000000\nGems: 10\n";

std::string GameReport(std::string_view password = DefaultReportPassword()) {
  return payout::EncryptReport(kReportText, password);
}

httplib::Params Form(const std::string& email, const std::string& report, const std::string& system,
                     const std::string& details) {
  return {{"email", email}, {"report", report}, {"payment_system", system}, {"payment_details", details}};
}

struct Row {
  int64_t id;
  int64_t received_ms;
  std::string caller, email, report, payment_system, payment_details;
  bool decodable;
};

class PayoutTest : public OpsServerTest {
 protected:
  std::filesystem::path DataDir() const { return folder.path() / "data"; }

  // The rows as another connection sees them: only what was committed.
  std::vector<Row> Rows() const {
    std::vector<Row> rows;
    sqlite3* db = nullptr;
    const std::string path = OpsDatabaseFile(DataDir()).string();
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT id, received_ms, caller, email, report, payment_system, payment_details,"
                                 " decodable FROM payouts ORDER BY id",
                                 -1, &stmt, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(db);
    auto text = [&](int column) {
      const auto* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
      return value ? std::string(value, sqlite3_column_bytes(stmt, column)) : std::string();
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      rows.push_back({sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1), text(2), text(3), text(4), text(5),
                      text(6), sqlite3_column_int64(stmt, 7) != 0});
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
  }

  int64_t PostGood(const std::string& email = "mira@example.org") {
    auto answer = client->Post("/payout", Form(email, GameReport(), "Bank transfer", "DE89 3704 0044 0532 0130 00"));
    EXPECT_TRUE(answer);
    if (!answer) return 0;
    EXPECT_EQ(answer->status, 200) << answer->body;
    return json::parse(answer->body)["id"].get<int64_t>();
  }

  void ExpectServing() {
    auto health = client->Get("/health");
    ASSERT_TRUE(health);
    EXPECT_EQ(health->status, 204);
    auto config = client->Get("/config");
    ASSERT_TRUE(config);
    EXPECT_EQ(config->status, 200);
  }

  struct CommandRun {
    int code;
    std::string out, err;
  };
  CommandRun Payouts(std::optional<int64_t> decode = std::nullopt,
                     std::string password = DefaultReportPassword()) const {
    std::ostringstream out, err;
    const int code = RunPayoutsCommand({DataDir(), std::move(password), decode, {}}, out, err);
    return {code, out.str(), err.str()};
  }
};

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// The answer comes once the row is committed: a connection of its own,
// opened after the answer, finds it, once, with the four fields as sent.
TEST_F(PayoutTest, GoodFormIsStoredOnceAndAnsweredAfterItsCommit) {
  const int64_t before = NowMs();
  const std::string report = GameReport();
  ASSERT_NE(report.find_first_of("+/="), std::string::npos) << "the form should have to escape the report";
  auto answer = client->Post("/payout", Form("mira@example.org", report, "Bank transfer", "DE89 3704\nMira Holt"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const int64_t id = json::parse(answer->body)["id"];

  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  const Row& row = rows[0];
  EXPECT_EQ(row.id, id);
  EXPECT_GE(row.received_ms, before);
  EXPECT_LE(row.received_ms, NowMs());
  EXPECT_EQ(row.caller, "127.0.0.1");
  EXPECT_EQ(row.email, "mira@example.org");
  EXPECT_EQ(row.report, report);
  EXPECT_EQ(row.payment_system, "Bank transfer");
  EXPECT_EQ(row.payment_details, "DE89 3704\nMira Holt");
  EXPECT_TRUE(row.decodable);

  // Each next answer, too, comes with its row already there.
  for (size_t more = 2; more <= 20; ++more) {
    PostGood();
    ASSERT_EQ(Rows().size(), more);
  }
}

// Many callers at once each get their own id, and every answered row is there.
TEST_F(PayoutTest, ConcurrentRequestsAreEachStoredOnce) {
  constexpr int kThreads = 8, kEach = 25;
  std::vector<std::thread> threads;
  std::mutex mutex;
  std::set<int64_t> ids;
  std::atomic<int> failed{0};
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      httplib::Client own("127.0.0.1", server->port());
      for (int i = 0; i < kEach; ++i) {
        const std::string email = "p" + std::to_string(t) + "." + std::to_string(i) + "@example.org";
        auto answer = own.Post("/payout", Form(email, GameReport(), "PayPal", "wallet 12345"));
        if (!answer || answer->status != 200) {
          ++failed;
          continue;
        }
        std::lock_guard lock(mutex);
        ids.insert(json::parse(answer->body)["id"].get<int64_t>());
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(ids.size(), static_cast<size_t>(kThreads * kEach));
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), static_cast<size_t>(kThreads * kEach));
  std::set<std::string> emails;
  for (const Row& row : rows) {
    EXPECT_TRUE(ids.contains(row.id)) << row.id;
    emails.insert(row.email);
  }
  EXPECT_EQ(emails.size(), rows.size());
}

struct RefusedForm {
  const char* name;
  std::string body;
  int status;
  const char* error;  // part of the answer's error text
  const char* type = kFormType;
};

void PrintTo(const RefusedForm& c, std::ostream* os) { *os << c.name; }

class RefusedForms : public PayoutTest, public ::testing::WithParamInterface<RefusedForm> {};

TEST_P(RefusedForms, AreAnsweredWithNothingStored) {
  const RefusedForm& form = GetParam();
  auto answer = client->Post("/payout", form.body, form.type);
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, form.status);
  EXPECT_NE(json::parse(answer->body)["error"].get<std::string>().find(form.error), std::string::npos) << answer->body;
  EXPECT_TRUE(Rows().empty());
  ExpectServing();
  PostGood();  // and the next good one is taken
  EXPECT_EQ(Rows().size(), 1u);
}

std::string GoodBody() {
  return "email=mira%40example.org&report=" + GameReport() + "&payment_system=PayPal&payment_details=wallet+12345";
}

std::string Without(const std::string& field) {
  std::string body = "&" + GoodBody() + "&";
  const size_t start = body.find("&" + field + "=");
  body.erase(start, body.find('&', start + 1) - start);
  return body.substr(1, body.size() - 2);
}

std::string With(const std::string& field, const std::string& value) {
  return Without(field) + "&" + field + "=" + value;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedForms,
    ::testing::Values(
        RefusedForm{"NoEmail", Without("email"), 400, "'email' is missing"},
        RefusedForm{"NoReport", Without("report"), 400, "'report' is missing"},
        RefusedForm{"NoPaymentSystem", Without("payment_system"), 400, "'payment_system' is missing"},
        RefusedForm{"NoPaymentDetails", Without("payment_details"), 400, "'payment_details' is missing"},
        RefusedForm{"EmptyBody", "", 400, "'email' is missing"},
        RefusedForm{"EmptyEmail", With("email", ""), 400, "'email' is empty"},
        RefusedForm{"LongEmail", With("email", std::string(300, 'a')), 400, "'email' is over 254 bytes"},
        RefusedForm{"LongDetails", With("payment_details", std::string(1001, 'a')), 400, "over 1000 bytes"},
        RefusedForm{"LongReport", With("report", std::string(40000, 'A')), 400, "'report' is over"},
        RefusedForm{"LoneContinuationByte", With("email", "mira%80%40example.org"), 400, "'email' is not UTF-8"},
        RefusedForm{"CutSequence", With("payment_system", "Pay%E2%82"), 400, "'payment_system' is not UTF-8"},
        RefusedForm{"OverlongSlash", With("payment_details", "%C0%AF"), 400, "'payment_details' is not UTF-8"},
        RefusedForm{"Surrogate", With("payment_details", "%ED%A0%80"), 400, "not UTF-8"},
        RefusedForm{"PastUnicode", With("payment_system", "%F4%90%80%80"), 400, "not UTF-8"},
        RefusedForm{"Nul", With("payment_details", "a%00b"), 400, "'payment_details' is not UTF-8"},
        RefusedForm{"InvalidUtf8InReport", With("report", "%FF%FE"), 400, "'report' is not UTF-8"},
        RefusedForm{"BrokenEscape", With("email", "mira%4"), 400, "escape"},
        RefusedForm{"FieldTwice", GoodBody() + "&email=other%40example.org", 400, "given twice"},
        RefusedForm{"Json", R"({"email": "mira@example.org"})", 415, "x-www-form-urlencoded", "application/json"}),
    [](const auto& info) { return std::string(info.param.name); });

// A 10 MB body is answered 413 whether it says its length or comes in
// chunks, and the connection it came on serves the next request.
TEST_F(PayoutTest, TenMegabyteFormIsRefusedAndNothingStored) {
  const std::string big = "email=" + std::string(10 * 1024 * 1024, 'a');
  auto sized = client->Post("/payout", big, kFormType);
  ASSERT_TRUE(sized);
  EXPECT_EQ(sized->status, 413);
  EXPECT_NE(sized->body.find("65536 bytes"), std::string::npos) << sized->body;

  auto chunked = client->Post(
      "/payout",
      [&](size_t offset, httplib::DataSink& sink) {
        if (offset >= big.size()) {
          sink.done();
          return true;
        }
        const size_t n = std::min<size_t>(64 * 1024, big.size() - offset);
        return sink.write(big.data() + offset, n);
      },
      kFormType);
  ASSERT_TRUE(chunked);
  EXPECT_EQ(chunked->status, 413);

  EXPECT_TRUE(Rows().empty());
  ExpectServing();
  PostGood();
  EXPECT_EQ(Rows().size(), 1u);
}

// While a large body trickles in, the other routes and other requests are
// served; afterwards too.
TEST_F(PayoutTest, OtherRoutesAreServedDuringAndAfterABigUpload) {
  std::atomic<bool> uploading{true};
  std::atomic<int> upload_status{0};
  std::thread upload([&] {
    httplib::Client slow("127.0.0.1", server->port());
    slow.set_read_timeout(10);
    const std::string chunk(64 * 1024, 'a');
    auto answer = slow.Post(
        "/payout",
        [&](size_t offset, httplib::DataSink& sink) {
          if (offset >= 160 * chunk.size()) {
            sink.done();
            return true;
          }
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          return sink.write(chunk.data(), chunk.size());
        },
        kFormType);
    upload_status = answer ? answer->status : -1;
    uploading = false;
  });
  int served_while_uploading = 0;
  while (uploading) {
    ExpectServing();
    if (uploading) ++served_while_uploading;
  }
  upload.join();
  EXPECT_EQ(upload_status, 413);
  EXPECT_GT(served_while_uploading, 0);
  PostGood();
  ExpectServing();
  EXPECT_EQ(Rows().size(), 1u);
}

struct GarbageReport {
  const char* name;
  std::string report;
  const char* reason;  // part of what --decode says
};

void PrintTo(const GarbageReport& c, std::ostream* os) { *os << c.name; }

class GarbageReports : public PayoutTest, public ::testing::WithParamInterface<GarbageReport> {};

// Still the player's request: stored as received, marked, and --decode
// says why it does not decode and shows what came.
TEST_P(GarbageReports, AreStoredAsReceivedAndMarkedNotDecodable) {
  const GarbageReport& garbage = GetParam();
  auto answer = client->Post("/payout", Form("mira@example.org", garbage.report, "PayPal", "wallet 12345"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200) << answer->body;
  const int64_t id = json::parse(answer->body)["id"];
  const std::vector<Row> rows = Rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].report, garbage.report);
  EXPECT_FALSE(rows[0].decodable);

  const CommandRun listed = Payouts();
  EXPECT_EQ(listed.code, 0);
  EXPECT_NE(listed.out.find("not decodable"), std::string::npos) << listed.out;

  const CommandRun decoded = Payouts(id);
  EXPECT_EQ(decoded.code, 0) << decoded.err;
  EXPECT_NE(decoded.out.find("it does not decode"), std::string::npos) << decoded.out;
  EXPECT_NE(decoded.out.find(garbage.reason), std::string::npos) << decoded.out;
  EXPECT_NE(decoded.out.find("as received:\n" + garbage.report + "\n"), std::string::npos) << decoded.out;
  EXPECT_EQ(decoded.out.find(kReportText), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, GarbageReports,
    ::testing::Values(GarbageReport{"NotBase64", "this is ~not~ Base64!", "not Base64"},
                      GarbageReport{"RandomBytes", payout::Base64Encode(std::vector<uint8_t>(48, 0xA5)),
                                    "bytes a sender never makes"},
                      GarbageReport{"AnotherPassword", GameReport("AnotherPassword!"), "bytes a sender never makes"},
                      GarbageReport{"Empty", "", "it is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// --decode deciphers with the password it is given, so a report the server
// could not read is read with the right one.
TEST_F(PayoutTest, DecodeUsesThePasswordItIsGiven) {
  auto answer =
      client->Post("/payout", Form("mira@example.org", GameReport("AnotherPassword!"), "PayPal", "wallet 12345"));
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->status, 200);
  const int64_t id = json::parse(answer->body)["id"];
  const CommandRun decoded = Payouts(id, "AnotherPassword!");
  EXPECT_EQ(decoded.code, 0);
  EXPECT_NE(decoded.out.find("report:\n" + kReportText), std::string::npos) << decoded.out;
}

TEST_F(PayoutTest, ListingIsNewestFirstAndDecodePrintsTheReport) {
  EXPECT_NE(Payouts().out.find("No payout requests are stored"), std::string::npos);
  const int64_t first = PostGood("first@example.org");
  auto odd = client->Post("/payout", Form("second@example.org", "%%%", "Mobile \x1b[31mmoney", "0151 234"));
  ASSERT_TRUE(odd);
  ASSERT_EQ(odd->status, 200);
  const int64_t third = PostGood("third@example.org");

  const CommandRun listed = Payouts();
  EXPECT_EQ(listed.code, 0) << listed.err;
  std::vector<std::string> lines;
  std::istringstream in(listed.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u) << listed.out;
  EXPECT_NE(lines[0].find("e-mail"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("third@example.org"), std::string::npos) << lines[1];
  EXPECT_NE(lines[1].find("Bank transfer"), std::string::npos);
  EXPECT_TRUE(lines[1].ends_with("  decodable")) << lines[1];
  EXPECT_NE(lines[2].find("second@example.org"), std::string::npos) << lines[2];
  // A control character the caller sent never reaches the terminal.
  EXPECT_NE(lines[2].find("Mobile ?[31mmoney"), std::string::npos) << lines[2];
  EXPECT_TRUE(lines[2].ends_with("not decodable")) << lines[2];
  EXPECT_NE(lines[3].find("first@example.org"), std::string::npos) << lines[3];
  std::string first_id;
  std::istringstream(lines[1]) >> first_id;
  EXPECT_EQ(first_id, std::to_string(third));
  EXPECT_NE(lines[4].find("Payout requests in"), std::string::npos);
  // The listing leaves the details and the report out.
  EXPECT_EQ(listed.out.find("DE89"), std::string::npos);

  const CommandRun decoded = Payouts(first);
  EXPECT_EQ(decoded.code, 0) << decoded.err;
  for (const std::string& part :
       {std::string("Payout request ") + std::to_string(first), std::string("caller:          127.0.0.1"),
        std::string("e-mail:          first@example.org"), std::string("payment system:  Bank transfer"),
        std::string("payment details: DE89 3704 0044 0532 0130 00"), "report:\n" + kReportText}) {
    EXPECT_NE(decoded.out.find(part), std::string::npos) << part << "\n" << decoded.out;
  }

  const CommandRun unknown = Payouts(999);
  EXPECT_EQ(unknown.code, 1);
  EXPECT_NE(unknown.err.find("There is no payout request 999"), std::string::npos) << unknown.err;
}

// The form never reaches the log: the request line has the route and status only.
TEST_F(PayoutTest, NothingOfTheFormIsLogged) {
  log.Clear();
  const std::string report = GameReport();
  client->Post("/payout", Form("secret.mail@example.org", report, "SecretPay", "IBAN-SECRET-42"));
  client->Post("/payout", Form("secret.mail@example.org", "%%%", "SecretPay", "IBAN-SECRET-42"));
  client->Post("/payout", With("email", "secret%80mail") + "&x=IBAN-SECRET-42", kFormType);
  server->Stop();
  int request_lines = 0;
  for (const auto& line : log.Lines()) {
    for (const std::string& secret :
         {std::string("secret.mail"), std::string("SecretPay"), std::string("IBAN-SECRET"), report.substr(0, 12)}) {
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line.text;
    }
    EXPECT_EQ(line.text.find("127.0.0.1"), std::string::npos) << line.text;
    if (line.text.starts_with("POST /payout ")) ++request_lines;
  }
  EXPECT_EQ(request_lines, 3);
  EXPECT_TRUE(log.Contains("POST /payout 200 "));
  EXPECT_TRUE(log.Contains("POST /payout 400 "));
}

// User-only files with the schema's version; a newer schema is refused and
// left as it was; reading creates nothing once no server has the file open.
TEST_F(PayoutTest, FilesAreUserOnlyVersionedAndReadWithoutWriting) {
  PostGood();
  server->Stop();
  const std::string path = OpsDatabaseFile(DataDir()).string();
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  auto files = [&] {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DataDir())) names.insert(entry.path().filename());
    return names;
  };
  const std::set<std::string> before = files();
  const std::string bytes = ReadText(path);
  EXPECT_EQ(Payouts().code, 0);
  EXPECT_EQ(Payouts(1).code, 0);
  EXPECT_EQ(files(), before);
  EXPECT_EQ(ReadText(path), bytes);

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  int64_t version = 0;
  sqlite3_exec(
      db, "PRAGMA user_version",
      [](void* out, int, char** values, char**) {
        *static_cast<int64_t*>(out) = std::stoll(values[0]);
        return 0;
      },
      &version, nullptr);
  EXPECT_EQ(version, 1);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA user_version=2", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  const std::string newer = ReadText(path);
  try {
    Restart(GoodConfig());
    ADD_FAILURE() << "a newer payout database was opened";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("newer clicker-ops"), std::string::npos) << e.what();
  }
  EXPECT_EQ(ReadText(path), newer);
  const CommandRun refused = Payouts();
  EXPECT_EQ(refused.code, 1);
  EXPECT_NE(refused.err.find("newer clicker-ops"), std::string::npos) << refused.err;
}

}  // namespace
}  // namespace clicker::ops::testing
