// --database and `clicker-ops migrate`: which values are taken, and what is
// refused before anything is opened.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ops/flags.h"

namespace clicker::ops::testing {
namespace {

struct FlagCase {
  const char* name;
  const char* args;
  int code;            // 0: runs
  const char* result;  // the database taken, or a part of the message
  bool migrate = false;
};

void PrintTo(const FlagCase& c, std::ostream* os) { *os << c.name; }

class DatabaseFlag : public ::testing::TestWithParam<FlagCase> {};

TEST_P(DatabaseFlag, TakesAPostgresUrlOrNothing) {
  const FlagCase& c = GetParam();
  std::vector<std::string> words{"clicker-ops"};
  std::istringstream split(c.args);
  for (std::string word; split >> word;) words.push_back(word);
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());
  OpsOptions options;
  options.data_dir = "/tmp/clicker-ops-flags";
  const FlagsResult result = ParseOpsFlags(static_cast<int>(argv.size()), argv.data(), options);
  if (c.code != 0) {
    EXPECT_FALSE(result.run);
    EXPECT_EQ(result.code, c.code);
    EXPECT_NE(result.message.find(c.result), std::string::npos) << result.message;
    EXPECT_EQ(result.message.find("secret"), std::string::npos) << "a value that may hold a password is echoed";
    return;
  }
  ASSERT_TRUE(result.run) << result.message;
  EXPECT_EQ(options.database, c.result);
  EXPECT_EQ(result.migrate.has_value(), c.migrate);
  if (c.migrate) {
    EXPECT_EQ(*result.migrate, c.result);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseFlag,
    ::testing::Values(FlagCase{"NoneIsOpsDb", "", 0, ""},
                      FlagCase{"PostgresqlUrl", "--database postgresql://ops@10.0.0.5:5433/game", 0,
                               "postgresql://ops@10.0.0.5:5433/game"},
                      FlagCase{"PostgresUrl", "--database postgres://db/game", 0, "postgres://db/game"},
                      FlagCase{"AFileIsRefused", "--database /var/lib/secret.db", 2,
                               "--database wants a postgresql://"},
                      FlagCase{"MisspeltIsRefused", "--database postgresq://ops:secret@db/game", 2,
                               "--database wants a postgresql://"},
                      FlagCase{"Migrate", "migrate --database postgresql://db/game", 0, "postgresql://db/game", true},
                      FlagCase{"MigrateWithoutADatabase", "migrate", 2, "migrate wants --database"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::ops::testing
