#include "platform/analytics_outbox.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include <fmt/format.h>

#include "platform/files.h"
#include "platform/log.h"
#include "platform/texts.h"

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

AnalyticsOutbox::AnalyticsOutbox(std::string path, std::string cursor_path, std::string refused_path)
    : path_(std::move(path)), cursor_path_(std::move(cursor_path)), refused_path_(std::move(refused_path)) {
  int error = 0;
  std::optional<std::string> text = ReadWholeFile(cursor_path_, error, 4096);
  if (!text) return;
  const nlohmann::json saved = nlohmann::json::parse(*text, nullptr, false);
  if (saved.is_object() && saved.contains("offset") && saved["offset"].is_number_unsigned())
    cursor_ = saved["offset"].get<uint64_t>();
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
  return WritePrivateFile(cursor_path_, nlohmann::json{{"offset", end}}.dump());
}

}  // namespace clicker
