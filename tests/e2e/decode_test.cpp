// clicker-decode, the real binary, on files and on standard input.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "e2e/run_binary.h"
#include "payout/report_cipher.h"
#include "settings/settings.h"

namespace clicker {
namespace {

namespace fs = std::filesystem;
using e2e::ProcessResult;
using e2e::RunShell;

// Two lines each, the way the game's report is built from line formats.
const std::string kFirst = "10 gems; 1.50 USD\nPlayer: Lumo Brightwing\n";
const std::string kSecond = "15 gems; 2.25 USD\nPlayer: Ysolde Fenn\n";
const std::string kThird = "20 gems; 3.00 USD\nPlayer: Oro\n";

class DecodeCli : public testing::Test {
 protected:
  // mkdtemp writes the unique name over the X's in place, hence the writable buffer. The space
  // ending env_ keeps the assignment apart from the binary's path in the shell command.
  DecodeCli() {
    std::string pattern = (fs::temp_directory_path() / "clicker-decode-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    // Never the real user's settings.
    env_ = "XDG_CONFIG_HOME=" + (dir_ / "config").string() + " ";
  }
  ~DecodeCli() override { fs::remove_all(dir_); }

  // The stream is a temporary and closes at the end of its statement, so the file is complete
  // before any process reads it. A name used twice is overwritten.
  std::string Write(const std::string& name, const std::string& text) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
  // The arguments reach the shell as they are, so a test can redirect input and output in them,
  // and has to quote whatever the shell would otherwise interpret.
  ProcessResult Decode(const std::string& args) { return RunShell(env_ + CLICKER_DECODE_BINARY + " " + args); }

  fs::path dir_;
  std::string env_;
  // Works without --password as long as the test's own config folder holds no settings file.
  const std::string password_ = DefaultReportPassword();
  const std::string& marker_ = payout::ReportEndMarker();
};

TEST_F(DecodeCli, OneReportFromAFileOrStandardInput) {
  const std::string file = Write("one.txt", payout::EncryptReport(kFirst, password_) + "\n");
  ProcessResult run = Decode(file);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, kFirst);

  run = Decode("< " + file);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, kFirst);

  // The password of the settings file, else the one given.
  const std::string other = "0123456789abcdef";
  Write("other.txt", payout::EncryptReport(kFirst, other));
  // An output stream creates no folders, so without this the settings file would silently not be
  // written.
  fs::create_directories(dir_ / "config/clicker");
  // From here on a plain Decode uses this password, so the file encrypted with the default one
  // needs --password below.
  std::ofstream(dir_ / "config/clicker/settings.json") << R"({"report_password": ")" << other << R"("})";
  run = Decode((dir_ / "other.txt").string());
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, kFirst);
  run = Decode("--password '" + password_ + "' " + file);
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, kFirst);
}

TEST_F(DecodeCli, SeveralMarkedReportsInOrder) {
  // Wrapped, one marker on a line of its own, the last report left open.
  std::string second = payout::EncryptReport(kSecond, password_);
  // A line break after the eighth character, inside the Base64 text: the decoder has to skip it.
  second.insert(8, "\n");
  // Two markers but three reports: what follows the last marker counts as a report even though no
  // marker closes it.
  const std::string text = payout::EncryptReport(kFirst, password_) + marker_ + "\n" + second + "\n" + marker_ +
                           payout::EncryptReport(kThird, password_) + "\n";
  ProcessResult run = Decode("- < " + Write("three.txt", text));
  EXPECT_EQ(run.code, 0) << run.out;
  EXPECT_EQ(run.out, "----- report 1 of 3 -----\n" + kFirst + "----- report 2 of 3 -----\n" + kSecond +
                         "----- report 3 of 3 -----\n" + kThird);
}

TEST_F(DecodeCli, TextThatIsNotBase64StopsWithStatus2) {
  // The marker at the end closes the third report and does not open a fourth, so the heading still
  // says "of 3".
  const std::string text = payout::EncryptReport(kFirst, password_) + marker_ + "this is not Base64!" + marker_ +
                           payout::EncryptReport(kThird, password_) + marker_;
  // Standard error goes to a file of its own, so run.out can be compared with the decoded text
  // exactly.
  ProcessResult run = Decode(Write("bad.txt", text) + " 2>" + (dir_ / "err").string());
  EXPECT_EQ(run.code, 2);
  // The third report is sound but is not printed: decoding stops at the second.
  EXPECT_EQ(run.out, "----- report 1 of 3 -----\n" + kFirst);  // the ones before it
  std::ifstream in(dir_ / "err");
  const std::string err((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(err.find("report 2 of 3"), std::string::npos) << err;
  EXPECT_NE(err.find("not Base64"), std::string::npos) << err;
  // The letters, the digits and the skipped spaces of that text all pass, which leaves '!' as the
  // character to name.
  EXPECT_NE(err.find("'!'"), std::string::npos) << err;  // what it found
}

TEST_F(DecodeCli, RefusesWhatItCannotUse) {
  struct Case {
    std::string args;
    std::string says;
  };
  const std::string file = Write("one.txt", payout::EncryptReport(kFirst, password_));
  // Building the array already writes the files, so they exist before the first run. In order: a
  // password of 5 characters, a file never written, one with only blanks and a marker, and
  // settings with an empty password.
  const Case cases[] = {
      {"--password short " + file, "16 printable ASCII characters"},
      {(dir_ / "absent.txt").string(), "absent.txt"},
      {Write("blank.txt", " \n" + marker_ + "\n"), "no encoded report"},
      {"--config " + Write("bad.json", R"({"report_password": ""})") + " " + file, "report_password"},
  };
  for (const Case& c : cases) {
    ProcessResult run = Decode(c.args);
    // Status 1 is for input that cannot be used at all, apart from the 2 for text that fails to
    // decode.
    EXPECT_EQ(run.code, 1) << c.args << "\n" << run.out;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
  }
  // Another password's garbage cannot reach the terminal as control characters.
  ProcessResult run = Decode("--password 0123456789abcdef " + file);
  // A wrong password of the right length is no error to the program: the status is 0, and only the
  // message tells.
  EXPECT_EQ(run.code, 0);
  EXPECT_NE(run.out.find("does not read as text"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace clicker
