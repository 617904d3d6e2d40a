#pragma once
// analytics.jsonl as the outbox of the analytics upload. A small side file
// (`<outbox>.sent`, written atomically) keeps the byte offset up to which
// the server has acknowledged the lines, and which file (by inode) that
// offset is for, so nothing is lost while offline and nothing is sent again
// after a restart. Compact() drops the acknowledged lines: the rest goes to
// a new file renamed into place, after a side file that holds the offsets
// for both the old file and the new one, so the rename alone decides and a
// crash at any point leaves a file and an offset that agree. Every event goes with an id: the one written in its line,
// or, for a line written without one, an id made from the line and where it starts, the same at every reading.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace clicker {

// 128 random bits from the system's source, as 32 lower-case hex digits.
std::string NewEventId();
// The id of a line written without one.
std::string DerivedEventId(std::string_view line, uint64_t offset);

struct OutboxBatch {
  nlohmann::json events = nlohmann::json::array();  // {"id", "t", "event", "params"} each
  std::vector<std::string> lines;                   // per event: its line as written
  std::vector<std::string> unreadable;              // lines taken that hold no event
  uint64_t end = 0;                                 // just past the last line taken
  bool empty() const { return events.empty() && unreadable.empty(); }
};

class AnalyticsOutbox {
 public:
  AnalyticsOutbox(std::string path, std::string cursor_path, std::string refused_path);

  // Where the unacknowledged lines start; read from the side file when it is
  // made, 0 without one.
  uint64_t cursor() const { return cursor_; }
  // Whether there is more after the cursor (a look at the file's size).
  bool HasMore() const;
  // Up to `max_events` whole lines after the cursor, in at most `max_bytes`
  // (a longer line alone is still taken). A line not ended yet is left for
  // later. Fills `error` when the file cannot be read.
  OutboxBatch Read(size_t max_events, size_t max_bytes, std::string& error);
  // The server has the events up to `end`: the cursor moves there. The
  // unreadable lines of a batch go to the refused file first. Returns 0 or
  // the errno of a failed write (the cursor moves in memory all the same).
  int Acknowledge(uint64_t end, const std::vector<std::string>& set_aside = {});
  // Drops the acknowledged lines (nothing when there are none). A line
  // written without an id gets the one it was sent under, as its place
  // changes. Returns 0 or the errno of what failed; the outbox is then as it was.
  int Compact();
  // The outbox's size on disk, 0 without one.
  uint64_t Size() const;

  const std::string& path() const { return path_; }
  const std::string& cursor_path() const { return cursor_path_; }
  const std::string& refused_path() const { return refused_path_; }

 private:
  std::string path_;
  std::string cursor_path_;
  std::string refused_path_;
  uint64_t cursor_ = 0;
};

// How far the acknowledged lines may grow before the upload trims them
// while it runs (it also does at every start).
inline constexpr uint64_t kOutboxCompactBytes = 256 * 1024;

}  // namespace clicker
