// clicker-decode: turns encoded payout reports back into their text, for
// operators.
//   clicker-decode [--password P] [--config FILE] [FILE]
// Reads FILE (or standard input): one encoded report, or several, each
// closed by the end marker. Exit status 0 when every report was read, 2 at
// the first one that is not Base64 (the ones before it are printed), 1 for
// anything else (flags, settings file, input).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>

#include "payout/report_cipher.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace {

using namespace clicker;

constexpr int kExitNotBase64 = 2;
constexpr int kExitOther = 1;

std::optional<std::string> ReadAll(int fd) {
  std::string text;
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return text;
    text.append(chunk, static_cast<size_t>(n));
  }
}

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos; }

// The reports of the input: each closed by the marker, and what follows the
// last marker when it is not blank. Blank spans are no report.
std::vector<std::string_view> Reports(std::string_view text) {
  const std::string& marker = payout::ReportEndMarker();
  std::vector<std::string_view> reports;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(marker, start);
    const std::string_view span = text.substr(start, end == std::string_view::npos ? end : end - start);
    if (!Blank(span)) reports.push_back(span);
    if (end == std::string_view::npos) return reports;
    start = end + marker.size();
  }
}

// A wrong password deciphers to bytes of every kind: none of them may drive
// the terminal. Returns how many were replaced.
size_t KeepPrintable(std::string& text) {
  size_t replaced = 0;
  for (char& c : text) {
    const bool printable = (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' || c == '\r';
    if (!printable) {
      c = '?';
      ++replaced;
    }
  }
  return replaced;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{texts::DecodeDescription(), "clicker-decode"};
  std::string password;
  std::string config;
  std::string file;
  CLI::Option* password_flag = app.add_option("--password", password, texts::DecodeHelpPassword())->type_name("P");
  app.add_option("--config", config, texts::DecodeHelpConfig())->type_name("FILE");
  app.add_option("FILE", file, texts::DecodeHelpFile());
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& e) {
    std::cerr << texts::SettingsHelpHint(e.what()) << '\n';
    return kExitOther;
  }

  if (password_flag->count() > 0) {
    if (!IsReportPassword(password)) {
      std::cerr << texts::DecodeBadPassword(kReportPasswordLength) << '\n';
      return kExitOther;
    }
  } else {
    // The one the game and clicker-ops use: the settings file's, or the built-in one.
    Settings settings = Settings::Defaults();
    if (!config.empty()) settings.config_file = config;
    if (std::string error = ApplySettingsFile(settings.config_file, settings); !error.empty()) {
      std::cerr << error << '\n';
      return kExitOther;
    }
    password = settings.report_password;
  }

  const bool from_stdin = file.empty() || file == "-";
  const std::string source = from_stdin ? texts::DecodeStdinName() : file;
  std::optional<std::string> input;
  if (from_stdin) {
    input = ReadAll(STDIN_FILENO);
  } else if (const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC); fd >= 0) {
    input = ReadAll(fd);
    ::close(fd);
  }
  if (!input) {
    std::cerr << texts::DecodeCannotRead(source, std::strerror(errno)) << '\n';
    return kExitOther;
  }

  const std::vector<std::string_view> reports = Reports(*input);
  if (reports.empty()) {
    std::cerr << texts::DecodeNoReport(source) << '\n';
    return kExitOther;
  }
  const auto count = static_cast<int64_t>(reports.size());
  for (int64_t i = 0; i < count; ++i) {
    payout::DecryptedReport report = payout::DecryptReport(reports[static_cast<size_t>(i)], password);
    if (!report.ok()) {
      std::cout.flush();
      std::cerr << texts::DecodeNotBase64(source, i + 1, count, report.error) << '\n';
      return kExitNotBase64;
    }
    if (KeepPrintable(report.text) + report.non_ascii > 0)
      std::cerr << texts::DecodeNotText(source, i + 1, count) << '\n';
    if (count > 1) std::cout << texts::DecodeReportHeader(i + 1, count) << '\n';
    std::cout << report.text;
    if (report.text.empty() || report.text.back() != '\n') std::cout << '\n';
  }
  std::cout.flush();
  return std::cout ? 0 : kExitOther;
}
