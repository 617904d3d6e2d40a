// The analytics sender's rules, step by step: what it does next and what it
// remembers for each thing that can happen, without a server or a clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "services/analytics_outbox.h"
#include "services/analytics_sender.h"
#include "services/analytics_upload_policy.h"

namespace clicker {
namespace {

using Act = UploadAct;
using Note = UploadNote;

// Points in time, such as now_us and refused_at_us, are in microseconds, while the waits in the
// options and decisions are plain seconds.
constexpr int64_t kSecond = 1'000'000;

// Eight events at most keeps the batch arithmetic in the table small: a fresh state starts at a
// limit of 8, and a limit of 5 that doubles to 10 is cut back to 8.
AnalyticsSenderOptions Options() {
  AnalyticsSenderOptions o;  // idle 10 s, retries 1 s .. 60 s, a refused account 600 s, 1,000 events
  o.max_events = 8;
  return o;
}

// Gives the state of a sender that has just started, with `change` applied on top, so a row spells
// out only what differs from a fresh start. An empty `change` is skipped, because calling an empty
// std::function throws.
UploadState State(const std::function<void(UploadState&)>& change = {}) {
  UploadState s = UploadState::First(Options());
  if (change) change(s);
  return s;
}

// Ties the fields into one tuple so that two states compare in a single check. The tuple holds
// references, so `s` must outlive it, and a field not listed here is not compared: add new ones.
auto Fields(const UploadState& s) {
  return std::tie(s.retry_seconds, s.limit, s.failing, s.read_warned, s.cursor_warned, s.set_aside_warned,
                  s.refused_player, s.refused_at_us, s.stored, s.back, s.duplicates);
}

// An answer to a batch of `count` signed by p1 at 50 s: an HTTP status (0
// for none) or, with `refused`, the server's refusal.
UploadAnswer Answer(int status, size_t count, bool refused = false, std::optional<size_t> event = std::nullopt) {
  UploadAnswer a;
  a.refused = refused;
  a.status = status;
  a.event = event;
  a.count = count;
  a.player = "p1";
  // The refusal time that kAfterRefusal expects is this same 50 s, so the two must change
  // together.
  a.now_us = 50 * kSecond;
  return a;
}
// The refusal mark is separate from the status, but it does not decide alone: a refused 500 is
// still handled as an outage, while 400, 401 and 413 lead to the rules for events and accounts.
UploadAnswer Refused(int status, size_t count, std::optional<size_t> event = std::nullopt) {
  return Answer(status, count, true, event);
}
UploadAnswer Stored(size_t count, int64_t duplicates = 0) {
  UploadAnswer a = Answer(200, count);
  // This mark, not the 200, is what makes a batch count as sent; the row with a bare 200 waits and
  // tries again.
  a.stored = true;
  a.duplicates = duplicates;
  return a;
}

// One step of the sender: the state before it, what happened, and the decision expected in return.
// `seconds` is the length of a wait and stays 0 for every other act, and `notes` must match in
// order as well as in content.
struct Case {
  const char* name;
  UploadState before;
  UploadEvent event;
  Act act;
  double seconds;
  std::vector<Note> notes;
  UploadState after;
};

// p1 refused at 50 s. With the 600 s pause p1 still waits at 649 s and reads again at 650 s, while
// p2 may read at once. Looking does not clear the mark, so it also stands as the state after those
// rows; a stored batch clears it.
const UploadState kAfterRefusal = State([](UploadState& s) {
  s.refused_player = "p1";
  s.refused_at_us = 50 * kSecond;
});

TEST(UploadPolicy, EachEventLeadsToItsStepAndItsNotes) {
  // One case a row or two, as a table reads.
  // clang-format off
  const std::vector<Case> cases = {
      // Who signs
      {"no account waits a second", State(), UploadLook{"", 0}, Act::Wait, 1, {}, State()},
      {"an account reads", State(), UploadLook{"p1", 0}, Act::Read, 0, {}, State()},
      {"the refused account waits out its ten minutes", kAfterRefusal, UploadLook{"p1", 649 * kSecond}, Act::Wait,
       1, {}, kAfterRefusal},
      {"the refused account is tried again after them", kAfterRefusal, UploadLook{"p1", 650 * kSecond}, Act::Read,
       0, {}, kAfterRefusal},
      {"another account is tried at once", kAfterRefusal, UploadLook{"p2", 51 * kSecond}, Act::Read, 0, {},
       kAfterRefusal},

      // The read
      {"an unreadable outbox is logged once and waits", State(), UploadRead{.failed = true}, Act::Wait, 10,
       {Note::OutboxUnreadable}, State([](UploadState& s) { s.read_warned = true; })},
      {"and not logged again", State([](UploadState& s) { s.read_warned = true; }), UploadRead{.failed = true},
       Act::Wait, 10, {}, State([](UploadState& s) { s.read_warned = true; })},
      {"a read ends the warning; nothing to send looks again in a second",
       State([](UploadState& s) { s.read_warned = true; }), UploadRead{}, Act::Wait, 1, {}, State()},
      {"only lines that hold no event are moved past", State(), UploadRead{.unreadable = 2}, Act::Acknowledge, 0, {},
       State()},
      {"events are sent", State(), UploadRead{.events = 3, .unreadable = 1}, Act::Send, 0, {}, State()},

      // The answer
      {"stored: the batch grows back, the outage and the refusal end",
       State([](UploadState& s) {
         // Everything a success has to undo is set at once: the limit doubles from 2 to 4, the
         // retry delay falls from 16 s back to its first value, and the failing mark and the
         // refused player are cleared.
         s.limit = 2;
         s.failing = true;
         s.retry_seconds = 16;
         s.refused_player = "p0";
       }),
       Stored(2, 1), Act::Acknowledge, 0, {},
       State([](UploadState& s) {
         s.limit = 4;
         // These are only remembered here, with no note yet. The notes follow when the cursor has
         // been written, as the row for a stored batch further down shows.
         s.stored = s.back = s.duplicates = true;
       })},
      {"stored: the batch grows to the most and no further", State([](UploadState& s) { s.limit = 5; }),
       Stored(5), Act::Acknowledge, 0, {},
       State([](UploadState& s) { s.stored = true; })},
      {"413: half as many", State(), Refused(413, 7), Act::Look, 0, {}, State([](UploadState& s) { s.limit = 3; })},
      {"413 for a single event: set aside", State([](UploadState& s) { s.limit = 1; }), Refused(413, 1),
       Act::SetAside, 0, {Note::SetAside}, State([](UploadState& s) {
         // A single event cannot be halved, so the limit stays at 1 and the event is set aside.
         // With more events the size of the batch sent is halved, not the limit: 7 becomes 3,
         // although the limit was 8.
         s.limit = 1;
         s.set_aside_warned = true;
       })},
      {"a second event set aside is not logged", State([](UploadState& s) { s.set_aside_warned = true; }),
       Refused(400, 1, 0), Act::SetAside, 0, {}, State([](UploadState& s) { s.set_aside_warned = true; })},
      {"400 naming an event: the ones before it go first", State(), Refused(400, 6, 4), Act::Look, 0, {},
       State([](UploadState& s) { s.limit = 4; })},
      {"400 naming the first of several: it goes alone", State(), Refused(400, 6, 0), Act::Look, 0, {},
       State([](UploadState& s) { s.limit = 1; })},
      {"400 naming an event past the batch: the account is refused", State(), Refused(400, 6, 6), Act::Look, 0,
       {Note::SenderRefused}, kAfterRefusal},
      {"400 for the whole batch: the account is refused", State(), Refused(400, 6), Act::Look, 0,
       {Note::SenderRefused}, kAfterRefusal},
      {"401: the account is refused", State(), Refused(401, 6), Act::Look, 0, {Note::SenderRefused}, kAfterRefusal},
      {"the same account refused again is not logged",
       State([](UploadState& s) { s.refused_player = "p1"; }), Refused(401, 6), Act::Look, 0, {}, kAfterRefusal},
      {"offline: logged once, then 1 s, 2 s, ...", State(), Answer(0, 3), Act::Wait, 1, {Note::Offline},
       State([](UploadState& s) {
         s.failing = true;
         // The wait uses the old delay of 1 s and the state keeps the doubled one for the next
         // failure.
         s.retry_seconds = 2;
       })},
      {"a server error: as offline, up to a minute",
       State([](UploadState& s) {
         s.failing = true;
         s.retry_seconds = 32;
       }),
       Refused(500, 3), Act::Wait, 32, {}, State([](UploadState& s) {
         s.failing = true;
         // Doubling 32 would give 64, so the delay stops at the maximum of 60. The failing mark
         // was already set, which is why no second Offline note is expected.
         s.retry_seconds = 60;
       })},
      {"a 200 that is not the server's answer: as offline", State(),
       Answer(200, 3), Act::Wait, 1, {Note::Offline}, State([](UploadState& s) {
         // Without the stored mark the events may not have arrived, so the sender waits instead of
         // acknowledging, and the cursor stays before them.
         s.failing = true;
         s.retry_seconds = 2;
       })},

      // The cursor written
      {"after lines set aside: look again", State(), UploadAcknowledged{}, Act::Look, 0, {}, State()},
      {"an unwritable cursor is logged once", State(), UploadAcknowledged{.failed = true}, Act::Look, 0,
       {Note::CursorUnwritable}, State([](UploadState& s) { s.cursor_warned = true; })},
      {"a written cursor ends the warning", State([](UploadState& s) { s.cursor_warned = true; }),
       UploadAcknowledged{}, Act::Look, 0, {}, State()},
      {"after a stored batch: its notes, then the next one gathers a while",
       State([](UploadState& s) { s.stored = s.back = s.duplicates = true; }),
       UploadAcknowledged{.failed = true}, Act::Wait, 10,
       {Note::CursorUnwritable, Note::Back, Note::AlreadyThere}, State([](UploadState& s) { s.cursor_warned = true; })},
      {"a backlog goes on at once", State([](UploadState& s) { s.stored = true; }),
       UploadAcknowledged{.size = 100, .cursor = 50, .more = true}, Act::Look, 0, {}, State()},
      {"a long file with little left is trimmed", State([](UploadState& s) { s.stored = true; }),
       UploadAcknowledged{.size = kOutboxCompactBytes + 1, .cursor = 2}, Act::Compact, 0, {}, State()},
      {"a long backlog is not", State([](UploadState& s) { s.stored = true; }),
       UploadAcknowledged{.size = kOutboxCompactBytes + 1, .cursor = 1, .more = true}, Act::Look, 0, {}, State()},
      {"after the trim: nothing more waits", State(), UploadCompacted{}, Act::Wait, 10, {}, State()},
      {"after the trim: more goes on", State(), UploadCompacted{.more = true}, Act::Look, 0, {}, State()},
  };
  // clang-format on
  for (const Case& c : cases) {
    // All rows share the checks below, so the row's name is what tells a failure apart. The checks
    // do not stop the loop, and one run reports every row that fails.
    SCOPED_TRACE(c.name);
    const UploadDecision d = DecideUpload(c.before, c.event, Options());
    EXPECT_EQ(d.act, c.act);
    EXPECT_EQ(d.seconds, c.seconds);
    EXPECT_EQ(d.notes, c.notes);
    // Comparing the whole state also catches a rule that changes something its row does not
    // mention, such as a limit lost during an outage.
    EXPECT_EQ(Fields(d.state), Fields(c.after));
  }
}

}  // namespace
}  // namespace clicker
