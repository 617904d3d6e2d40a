/*
 * Reads and writes small files through POSIX calls, handing errno values back to the caller.
 * Reading gathers chunks until end of file or the size limit; writing fills a temporary beside the
 * target and renames it only once its data is synced.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

namespace clicker {

std::optional<std::string> ReadWholeFile(const std::string& path, int& error, size_t limit) {
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // A missing file is a normal result, so error stays 0 and the caller can tell it from a failed
    // read.
    if (errno != ENOENT) error = errno;
    return std::nullopt;
  }
  std::string text;
  char chunk[4096];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    text.append(chunk, static_cast<size_t>(n));
    // Checked after each chunk, so memory use stays within one chunk of the limit; exactly `limit`
    // bytes still pass.
    if (text.size() > limit) {
      error = EFBIG;
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return text;
}

int WritePrivateFile(const std::string& path, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path folder = fs::path(path).parent_path();
  if (!folder.empty() && !fs::exists(folder, ec)) {
    fs::create_directories(folder, ec);
    if (ec) return ec.value();
    fs::permissions(folder, fs::perms::owner_all, ec);
  }
  const std::string temp = path + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  ::fchmod(fd, 0600);  // an older temporary may have had other bits
  size_t written = 0;
  int error = 0;
  while (written < text.size()) {
    ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    // A write may take only part of the data, so the loop continues from where it stopped.
    written += static_cast<size_t>(n);
  }
  // Sync must come before the rename, or a crash could leave the new name on incomplete data.
  if (error == 0 && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  if (error == 0 && ::rename(temp.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) ::unlink(temp.c_str());
  return error;
}

}  // namespace clicker
