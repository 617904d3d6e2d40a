#include "services/analytics_outbox.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "base/files.h"
#include "base/log.h"
#include "text/texts.h"

namespace clicker {
namespace {

// A line past this is no event of ours: it is taken whole as unreadable.
constexpr size_t kMaxLine = 1 << 20;

std::string Hex(const unsigned char* bytes, size_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Reads [offset, offset + length) or less at the end; -1 on failure.
ssize_t ReadAt(int fd, std::string& into, uint64_t offset, size_t length) {
  const size_t start = into.size();
  into.resize(start + length);
  size_t done = 0;
  while (done < length) {
    const ssize_t n = ::pread(fd, into.data() + start + done, length - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  into.resize(start + done);
  return static_cast<ssize_t>(done);
}

}  // namespace

std::string NewEventId() {
  unsigned char bytes[16];
  size_t got = 0;
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  if (got < sizeof bytes) {
    // No getrandom (an old kernel): the library's source, seeded from the system.
    std::random_device device;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(device());
  }
  return Hex(bytes, sizeof bytes);
}

// FNV-1a, 128 bits, over the offset and the line: stable for a line that
// stays where it is, and apart for the same text at two places.
std::string DerivedEventId(std::string_view line, uint64_t offset) {
  using U128 = unsigned __int128;
  const U128 prime = (static_cast<U128>(0x0000000001000000ull) << 64) | 0x000000000000013Bull;
  U128 hash = (static_cast<U128>(0x6c62272e07bb0142ull) << 64) | 0x62b821756295c58dull;
  auto mix = [&](std::string_view bytes) {
    for (unsigned char c : bytes) {
      hash ^= c;
      hash *= prime;
    }
  };
  mix(fmt::format("{}:", offset));
  mix(line);
  unsigned char bytes[16];
  for (int i = 15; i >= 0; --i) {
    bytes[i] = static_cast<unsigned char>(hash & 0xFF);
    hash >>= 8;
  }
  return Hex(bytes, sizeof bytes);
}

namespace {

// The inode of the file at `path`, 0 without one.
uint64_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

bool Unsigned(const nlohmann::json& object, const char* key) {
  return object.is_object() && object.contains(key) && object[key].is_number_unsigned();
}

int WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return errno ? errno : EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int SyncFolder(const std::string& path) {
  std::string folder = path.substr(0, path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/'));
  if (folder.empty()) folder = ".";
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

AnalyticsOutbox::AnalyticsOutbox(std::string path, std::string cursor_path, std::string refused_path)
    : path_(std::move(path)), cursor_path_(std::move(cursor_path)), refused_path_(std::move(refused_path)) {
  // A trim that stopped before its rename left this; the outbox is still the old file.
  ::unlink((path_ + texts::AnalyticsCompactFileSuffix()).c_str());
  int error = 0;
  std::optional<std::string> text = ReadWholeFile(cursor_path_, error, 4096);
  if (!text) return;
  const nlohmann::json saved = nlohmann::json::parse(*text, nullptr, false);
  if (!Unsigned(saved, "offset")) return;
  // Written before files were named: the offset holds for whatever is there.
  if (!Unsigned(saved, "file")) {
    cursor_ = saved["offset"].get<uint64_t>();
    return;
  }
  const uint64_t inode = InodeOf(path_);
  if (saved["file"].get<uint64_t>() == inode) {
    cursor_ = saved["offset"].get<uint64_t>();
  } else if (saved.contains("before") && Unsigned(saved["before"], "file") && Unsigned(saved["before"], "offset") &&
             saved["before"]["file"].get<uint64_t>() == inode) {
    cursor_ = saved["before"]["offset"].get<uint64_t>();  // the trim's rename did not happen
  }
  // Another file altogether: sent from its start (the server counts an id once).
}

uint64_t AnalyticsOutbox::Size() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

int AnalyticsOutbox::Compact() {
  if (cursor_ == 0) return 0;
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? 0 : errno;
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<uint64_t>(st.st_size);
  const auto old_inode = static_cast<uint64_t>(st.st_ino);
  std::string before, tail;
  // Only a cursor at the start of a line of this file is trusted; Read deals with another.
  if (cursor_ > size || ReadAt(fd, before, cursor_ - 1, 1) != 1 || before[0] != '\n') {
    ::close(fd);
    return 0;
  }
  if (ReadAt(fd, tail, cursor_, static_cast<size_t>(size - cursor_)) < 0) {
    const int error = errno;
    ::close(fd);
    return error;
  }
  ::close(fd);
  // Lines written without an id keep the one their old place gave them.
  std::string kept;
  kept.reserve(tail.size());
  for (size_t pos = 0; pos < tail.size();) {
    const size_t newline = tail.find('\n', pos);
    const size_t end = newline == std::string::npos ? tail.size() : newline;
    const std::string_view line(tail.data() + pos, end - pos);
    const nlohmann::ordered_json read = nlohmann::ordered_json::parse(line, nullptr, false);
    const bool has_id = read.is_object() && read.contains("id") && read["id"].is_string() &&
                        !read["id"].get_ref<const std::string&>().empty();
    if (read.is_object() && !has_id && newline != std::string::npos) {
      nlohmann::ordered_json with_id = {{"id", DerivedEventId(line, cursor_ + pos)}};
      for (auto& [key, value] : read.items()) with_id[key] = value;
      kept += with_id.dump();
    } else {
      kept += line;
    }
    if (newline != std::string::npos) kept += '\n';
    pos = end + 1;
  }

  const std::string fresh = path_ + texts::AnalyticsCompactFileSuffix();
  const int out = ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return errno;
  int error = WriteAll(out, kept);
  if (error == 0 && ::fsync(out) != 0) error = errno;
  struct stat made {};
  ::fstat(out, &made);
  ::close(out);
  // The side file first, good for either file; then the rename decides.
  if (error == 0)
    error = WritePrivateFile(cursor_path_, nlohmann::json{{"offset", 0},
                                                          {"file", static_cast<uint64_t>(made.st_ino)},
                                                          {"before", {{"file", old_inode}, {"offset", cursor_}}}}
                                               .dump());
  if (error == 0 && ::rename(fresh.c_str(), path_.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(fresh.c_str());
    return error;
  }
  SyncFolder(path_);
  Log::Info(texts::AnalyticsOutboxCompacted(path_, static_cast<int64_t>(cursor_), static_cast<int64_t>(kept.size())));
  cursor_ = 0;
  return 0;
}

bool AnalyticsOutbox::HasMore() const {
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) return false;
  // A shorter file is read again from its start.
  return static_cast<uint64_t>(st.st_size) != cursor_;
}

OutboxBatch AnalyticsOutbox::Read(size_t max_events, size_t max_bytes, std::string& error) {
  OutboxBatch batch;
  batch.end = cursor_;
  error.clear();
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) error = std::strerror(errno);
    return batch;
  }
  struct stat st {};
  ::fstat(fd, &st);
  const auto size = static_cast<uint64_t>(st.st_size);
  // The cursor must sit at the start of a line of this file: after a line
  // break, within it. Otherwise the file was replaced, and is sent whole
  // (the server counts an id once).
  bool at_line = cursor_ <= size;
  if (at_line && cursor_ > 0) {
    std::string before;
    at_line = ReadAt(fd, before, cursor_ - 1, 1) == 1 && before[0] == '\n';
  }
  if (!at_line) {
    Log::Warning(texts::AnalyticsUploadOutboxShrank(path_));
    cursor_ = 0;
    batch.end = 0;
  }
  std::string text;
  uint64_t offset = cursor_;
  size_t pos = 0;
  const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size - cursor_, max_bytes));
  if (ReadAt(fd, text, offset, wanted) < 0) error = std::strerror(errno);
  while (error.empty() && batch.events.size() + batch.unreadable.size() < max_events) {
    size_t newline = text.find('\n', pos);
    if (newline == std::string::npos) {
      // A line longer than what was read: more of it, if it is the first.
      const uint64_t read_to = cursor_ + text.size();
      if (pos != 0 || read_to >= size) break;
      if (text.size() >= kMaxLine) {
        newline = text.size();  // taken as one unreadable line
      } else {
        if (ReadAt(fd, text, read_to, std::min<uint64_t>(size - read_to, kMaxLine - text.size())) < 0) {
          error = std::strerror(errno);
        }
        continue;
      }
    }
    const std::string_view line(text.data() + pos, newline - pos);
    const uint64_t line_offset = offset + pos;
    pos = newline + 1;
    batch.end = offset + std::min(pos, text.size());
    if (line.empty()) continue;
    const nlohmann::json read = nlohmann::json::parse(line, nullptr, false);
    const bool event = read.is_object() && read.contains("t") && read["t"].is_number_integer() &&
                       read.contains("event") && read["event"].is_string() &&
                       (!read.contains("params") || read["params"].is_object());
    if (!event) {
      batch.unreadable.emplace_back(line);
      continue;
    }
    auto id = read.find("id");
    nlohmann::json out = {{"id", id != read.end() && id->is_string() && !id->get_ref<const std::string&>().empty()
                                     ? id->get<std::string>()
                                     : DerivedEventId(line, line_offset)},
                          {"t", read["t"]},
                          {"event", read["event"]},
                          {"params", read.contains("params") ? read["params"] : nlohmann::json::object()}};
    batch.events.push_back(std::move(out));
    batch.lines.emplace_back(line);
  }
  ::close(fd);
  return batch;
}

int AnalyticsOutbox::Acknowledge(uint64_t end, const std::vector<std::string>& set_aside) {
  int error = 0;
  if (!set_aside.empty()) {
    const int fd = ::open(refused_path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return errno;  // kept in the outbox, and tried again
    std::string text;
    for (const std::string& line : set_aside) text += line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) error = errno ? errno : EIO;
    ::close(fd);
    if (error != 0) return error;
  }
  cursor_ = end;
  return WritePrivateFile(cursor_path_, nlohmann::json{{"offset", end}, {"file", InodeOf(path_)}}.dump());
}

}  // namespace clicker
