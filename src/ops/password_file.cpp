#include "ops/password_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "settings/settings.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// Far more than a password; a larger file is not one.
constexpr size_t kMaxRead = 256;

}  // namespace

PasswordFileRead ReadReportPasswordFile(const std::filesystem::path& file) {
  PasswordFileRead result;
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    result.error = texts::OpsPasswordFileUnreadable(file.string(), std::strerror(errno));
    return result;
  }
  // The file as opened, so a swap between the check and the read changes nothing.
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) != 0) {
    result.error = texts::OpsPasswordFileUnreadable(file.string(), std::strerror(errno));
  } else if (!S_ISREG(st.st_mode)) {
    result.error = texts::OpsPasswordFileNotRegular(file.string());
  } else if ((st.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    result.error = texts::OpsPasswordFileShared(file.string(), fmt::format("{:04o}", st.st_mode & 07777));
  } else {
    char buffer[kMaxRead + 1];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer - text.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        result.error = texts::OpsPasswordFileUnreadable(file.string(), std::strerror(errno));
        break;
      }
      text.append(buffer, static_cast<size_t>(n));
      if (n == 0 || text.size() > kMaxRead) break;
    }
  }
  ::close(fd);
  if (!result.error.empty()) return result;
  // What an editor or `echo` leaves after the line.
  if (text.ends_with('\n')) text.pop_back();
  if (text.ends_with('\r')) text.pop_back();
  if (!IsReportPassword(text)) {
    result.error = texts::OpsPasswordFileBadPassword(file.string(), static_cast<int64_t>(kReportPasswordLength));
    return result;
  }
  result.password = std::move(text);
  return result;
}

}  // namespace clicker::ops
