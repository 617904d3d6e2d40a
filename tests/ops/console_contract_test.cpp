// The console store's contract on the SQLite back end (ops.db); the same
// cases run on PostgreSQL in postgres_console_test.cpp.
#include "console_contract.h"
#include "ops/flags.h"

namespace clicker::ops::testing {
namespace {

class ConsoleOn : public SqliteConsoleContract {};
CLICKER_CONSOLE_CONTRACT(ConsoleOn)
INSTANTIATE_TEST_SUITE_P(BackEnd, ConsoleOn, ::testing::Values(BackEnd::SQLite), BackEndName);

}  // namespace
}  // namespace clicker::ops::testing

namespace clicker::ops::testing {
namespace {

// The operator commands open the store the server would: --database as the
// server takes it.
TEST(OperatorCommandFlags, TakeTheServersDatabase) {
  for (const char* command : {"add-operator", "operators", "disable-operator", "enable-operator", "remove-operator"}) {
    std::vector<std::string> words{"clicker-ops", command, "--database", "postgresql://ops@db/game"};
    if (std::string(command) != "operators") words.push_back("mira");
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    OpsOptions options;
    options.data_dir = "/tmp/clicker-ops-flags";
    const FlagsResult result = ParseOpsFlags(static_cast<int>(argv.size()), argv.data(), options);
    ASSERT_TRUE(result.run) << command << ": " << result.message;
    EXPECT_TRUE(result.operators) << command;
    EXPECT_EQ(options.database, "postgresql://ops@db/game") << command;
  }
  const char* misspelt[] = {"clicker-ops", "operators", "--database", "sqlite:ops.db"};
  OpsOptions options;
  EXPECT_EQ(ParseOpsFlags(4, misspelt, options).code, 2);
}

// On PostgreSQL one server of a database loads the configuration file.
TEST(OperatorCommandFlags, LoadConfigFileIsOffUnlessGiven) {
  for (const bool given : {false, true}) {
    std::vector<const char*> argv{"clicker-ops", "--database", "postgresql://ops@db/game"};
    if (given) argv.push_back("--load-config-file");
    OpsOptions options;
    options.data_dir = "/tmp/clicker-ops-flags";
    ASSERT_TRUE(ParseOpsFlags(static_cast<int>(argv.size()), argv.data(), options).run);
    EXPECT_EQ(options.load_config_file, given);
  }
}

}  // namespace
}  // namespace clicker::ops::testing
