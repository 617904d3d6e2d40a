#pragma once
// When the analytics sender sends, waits, shrinks a batch or sets an event
// aside (the table in platform/analytics_upload.h): one pure function of what
// the sender remembers and what just happened, so the rules read, and are
// tested, as a table. AnalyticsSender::Run only does what it is told and
// reports back.
//
//   Look          -> Wait (no account, or the refused one still waiting) | Read
//   Read          -> Wait | Acknowledge (only lines that hold no event) | Send
//   Answer        -> Acknowledge | SetAside | Look (a smaller batch, a refused
//                    account) | Wait (offline, backing off)
//   Acknowledged  -> Look | Compact | Wait (nothing more to send)
//   Compacted     -> Look | Wait
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace clicker {

struct AnalyticsSenderOptions;

// What the sender remembers between steps.
struct UploadState {
  double retry_seconds = 1;  // the next wait after an outage
  size_t limit = 1;          // events in the next batch
  bool failing = false;      // an outage was logged and has not ended
  bool read_warned = false, cursor_warned = false, set_aside_warned = false;
  // The account the server would not take, until a sign-in brings another
  // one or the wait is over.
  std::string refused_player;
  int64_t refused_at_us = 0;
  // A stored batch whose cursor is being written: its notes follow the write.
  bool stored = false, back = false, duplicates = false;

  static UploadState First(const AnalyticsSenderOptions& options);
};

// What just happened.
struct UploadLook {    // the top of the loop
  std::string player;  // "" while no account is signed in
  int64_t now_us = 0;
};
struct UploadRead {
  bool failed = false;  // the outbox would not read
  size_t events = 0;
  size_t unreadable = 0;  // lines taken that hold no event
};
struct UploadAnswer {
  bool stored = false;  // 200 with the server's own answer
  int64_t duplicates = 0;
  bool refused = false;  // an HTTP error status, as opposed to no answer at all
  int status = 0;
  std::optional<size_t> event;  // the one event a 400 names
  size_t count = 0;             // events in the batch sent
  std::string player;           // who signed it
  int64_t now_us = 0;
};
struct UploadAcknowledged {
  bool failed = false;  // the cursor would not write
  uint64_t size = 0, cursor = 0;
  bool more = false;  // the outbox has more after the cursor
};
struct UploadCompacted {
  bool more = false;
};
using UploadEvent = std::variant<UploadLook, UploadRead, UploadAnswer, UploadAcknowledged, UploadCompacted>;

enum class UploadAct {
  Look,         // see who signs, at once
  Wait,         // `seconds` of real time, then look
  Read,         // a batch of up to `limit` events
  Send,         // the batch just read
  Acknowledge,  // move past the batch; its unreadable lines go aside
  SetAside,     // as Acknowledge, and the batch's one event goes aside too
  Compact,      // trim what the server has from the outbox
};

// Log lines, once each where the rules say so; written in order.
enum class UploadNote {
  OutboxUnreadable,
  CursorUnwritable,
  Back,          // the outage is over
  AlreadyThere,  // the server had some of the batch
  SetAside,
  SenderRefused,
  Offline,
};

struct UploadDecision {
  UploadState state;
  UploadAct act = UploadAct::Look;
  double seconds = 0;  // for Wait
  std::vector<UploadNote> notes;
};

UploadDecision DecideUpload(UploadState state, const UploadEvent& event, const AnalyticsSenderOptions& options);

}  // namespace clicker
