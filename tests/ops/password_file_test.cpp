// --report-password-file: the password comes from a user-only file, for the
// server and for `clicker-ops payouts`, and never together with
// --report-password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "ops/flags.h"
#include "ops/ops_fixture.h"

namespace clicker::ops::testing {
namespace {

// The blank is on purpose: a password cut at white space would come out as "Xq7!pass", so taking
// it whole shows that only the line's end is dropped.
constexpr const char* kPassword = "Xq7!pass word#16";  // 16 printable characters, a space among them

// One row of the table below: what to put at the path, the command line to parse, and the outcome
// to expect.
struct PasswordFileCase {
  // Becomes the last part of the test's name, so googletest needs it unique and made of letters,
  // digits or underscores.
  const char* name;
  std::optional<std::string> content;  // nullopt: no file; "/" a folder in its place
  // Applied only when a file is written; the cases with no file or with a folder leave it 0.
  mode_t mode;
  const char* args;  // FILE stands for the file's path
  int code;          // 0: the flags are taken
  const char* said;  // in the message when refused
};

// Test names show the case's name, not its bytes.
void PrintTo(const PasswordFileCase& c, std::ostream* os) { *os << c.name; }

// Each case gets an empty folder of its own, so a file left by one case cannot satisfy another.
class PasswordFile : public ::testing::TestWithParam<PasswordFileCase> {
 protected:
  TempFolder folder;
};

TEST_P(PasswordFile, IsTakenOnlyFromAUserOnlyFileHoldingAPassword) {
  const PasswordFileCase& c = GetParam();
  const fs::path file = folder.path() / "report-password";
  // An empty optional equals no string, so the missing-file case passes both branches and leaves
  // nothing at the path.
  if (c.content == "/") {
    fs::create_directory(file);
  } else if (c.content) {
    // The unnamed stream closes at the end of this statement, so the bytes are on file before the
    // mode changes and the flags are parsed.
    std::ofstream(file, std::ios::binary) << *c.content;
    // Replacing sets exactly the case's bits; those from creation depend on the process's umask.
    fs::permissions(file, static_cast<fs::perms>(c.mode), fs::perm_options::replace);
  }
  std::string args = c.args;
  // The path goes in before the split, so it must hold no blank. It must not hold FILE in capitals
  // either, or the loop would not end.
  for (size_t at; (at = args.find("FILE")) != std::string::npos;) args.replace(at, 4, file.string());
  std::vector<std::string> words{"clicker-ops"};
  std::istringstream split(args);
  for (std::string word; split >> word;) words.push_back(word);
  // --report-password takes the password as one word.
  for (std::string& word : words) {
    // Put in after the split, since its blank would otherwise make two words of it.
    if (word == "PASSWORD") word = kPassword;
  }
  // These pointers borrow from `words`, which must not change until parsing is done.
  std::vector<const char*> argv;
  for (const std::string& word : words) argv.push_back(word.c_str());

  OpsOptions options;
  options.data_dir = folder.path() / "data";
  FlagsResult result = ParseOpsFlags(static_cast<int>(argv.size()), argv.data(), options);
  if (c.code == 0) {
    ASSERT_TRUE(result.run) << result.message;
    // With the payouts command the password lands in that command's own options, otherwise in the
    // server's.
    const std::string& taken = result.payouts ? result.payouts->report_password : options.report_password;
    EXPECT_EQ(taken, kPassword);
    return;
  }
  EXPECT_FALSE(result.run);
  EXPECT_EQ(result.code, c.code);
  EXPECT_NE(result.message.find(c.said), std::string::npos) << result.message;
  // What the file holds is a secret, right or wrong.
  if (c.content && c.content->size() > 8) {
    // Eight characters are enough to show a leak, "Xq7!pass" for most cases. The size check leaves
    // out the empty file and the folder marker, since an empty text would be found in every
    // message.
    EXPECT_EQ(result.message.find(c.content->substr(0, 8)), std::string::npos) << result.message;
  }
}

const std::string kLine = std::string(kPassword) + "\n";

// Modes 0600 and 0400 pass, while a single bit for group or others is refused, even one for
// writing only. One line break may end the file, as LF or CRLF; a second is refused. Dropping the
// first character leaves 15, one short of the limit. The flags that exclude each other are tried
// on one side of the payouts name and across it.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordFile,
    ::testing::Values(
        PasswordFileCase{"ServerWithLineBreak", kLine, 0600, "--report-password-file FILE", 0, ""},
        PasswordFileCase{"PayoutsWithoutLineBreak", kPassword, 0400, "payouts --report-password-file FILE", 0, ""},
        PasswordFileCase{"BeforeThePayoutsName", kLine, 0600, "--report-password-file FILE payouts", 0, ""},
        PasswordFileCase{"WindowsLineBreak", std::string(kPassword) + "\r\n", 0600, "--report-password-file FILE", 0,
                         ""},
        PasswordFileCase{"GroupReadable", kLine, 0640, "--report-password-file FILE", 2, "(mode 0640)"},
        PasswordFileCase{"OtherReadable", kLine, 0604, "payouts --report-password-file FILE", 2, "(mode 0604)"},
        PasswordFileCase{"GroupWritable", kLine, 0620, "--report-password-file FILE", 2, "may be read by others"},
        PasswordFileCase{"Missing", std::nullopt, 0, "--report-password-file FILE", 2, "cannot be read"},
        PasswordFileCase{"AFolder", "/", 0, "--report-password-file FILE", 2, "not a regular file"},
        PasswordFileCase{"FifteenCharacters", std::string(kPassword).substr(1) + "\n", 0600,
                         "--report-password-file FILE", 2, "16 printable ASCII"},
        PasswordFileCase{"TwoLineBreaks", kLine + "\n", 0600, "--report-password-file FILE", 2, "16 printable ASCII"},
        PasswordFileCase{"Empty", "", 0600, "--report-password-file FILE", 2, "16 printable ASCII"},
        PasswordFileCase{"BothFlags", kLine, 0600, "--report-password PASSWORD --report-password-file FILE", 2,
                         "exclude each other"},
        PasswordFileCase{"BothAcrossThePayoutsName", kLine, 0600,
                         "--report-password-file FILE payouts --report-password PASSWORD", 2, "exclude each other"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace clicker::ops::testing
