#include "services/analytics_upload_policy.h"

#include <algorithm>

#include "services/analytics_outbox.h"
#include "services/analytics_sender.h"

namespace clicker {
namespace {

int64_t Micros(double seconds) { return static_cast<int64_t>(seconds * 1e6); }

size_t MaxEvents(const AnalyticsSenderOptions& o) { return std::max<size_t>(1, o.max_events); }

struct Decide {
  const AnalyticsSenderOptions& o;
  UploadDecision d;

  UploadDecision Do(UploadAct act, double seconds = 0) {
    d.act = act;
    d.seconds = seconds;
    return std::move(d);
  }
  // Logged unless already logged.
  void Once(bool& logged, UploadNote note) {
    if (!logged) d.notes.push_back(note);
    logged = true;
  }

  UploadDecision operator()(const UploadLook& e) {
    const UploadState& s = d.state;
    if (e.player.empty() ||
        (e.player == s.refused_player && e.now_us - s.refused_at_us < Micros(o.refused_retry_seconds))) {
      return Do(UploadAct::Wait, 1);
    }
    return Do(UploadAct::Read);
  }

  UploadDecision operator()(const UploadRead& e) {
    UploadState& s = d.state;
    if (e.failed) {
      Once(s.read_warned, UploadNote::OutboxUnreadable);
      return Do(UploadAct::Wait, o.idle_seconds);
    }
    s.read_warned = false;
    if (e.events > 0) return Do(UploadAct::Send);
    // Lines that hold no event are kept aside; nothing to send in them.
    if (e.unreadable > 0) return Do(UploadAct::Acknowledge);
    // Nothing yet: a look a second, so a run's first events go soon.
    return Do(UploadAct::Wait, 1);
  }

  UploadDecision operator()(const UploadAnswer& e) {
    UploadState& s = d.state;
    if (e.stored) {
      s.stored = true;
      s.back = s.failing;
      s.duplicates = e.duplicates > 0;
      s.failing = false;
      s.retry_seconds = o.first_retry_seconds;
      s.limit = std::min(MaxEvents(o), s.limit * 2);
      s.refused_player.clear();
      return Do(UploadAct::Acknowledge);
    }
    std::optional<size_t> at;  // the event at fault, when one is
    if (e.refused && e.status == 413) {
      if (e.count > 1) {
        s.limit = std::max<size_t>(1, e.count / 2);  // smaller batches
        return Do(UploadAct::Look);
      }
      at = 0;
    } else if (e.refused && e.status == 400) {
      at = e.event;
      if (at && *at > 0 && *at < e.count) {
        s.limit = *at;  // the events before it go first
        return Do(UploadAct::Look);
      }
    }
    if (at && *at == 0) {
      if (e.count > 1) {
        s.limit = 1;  // alone, so the cursor can move just past it
        return Do(UploadAct::Look);
      }
      // The server will never take this one: kept beside the outbox, which goes on.
      Once(s.set_aside_warned, UploadNote::SetAside);
      return Do(UploadAct::SetAside);
    }
    if (e.refused && (e.status == 401 || e.status == 400)) {
      // The account, or something of the whole batch: kept for later.
      if (s.refused_player != e.player) d.notes.push_back(UploadNote::SenderRefused);
      s.refused_player = e.player;
      s.refused_at_us = e.now_us;
      return Do(UploadAct::Look);
    }
    // Offline, a server error, or an answer that does not read: later.
    Once(s.failing, UploadNote::Offline);
    const double wait = s.retry_seconds;
    s.retry_seconds = std::min(s.retry_seconds * 2, o.max_retry_seconds);
    return Do(UploadAct::Wait, wait);
  }

  UploadDecision operator()(const UploadAcknowledged& e) {
    UploadState& s = d.state;
    if (e.failed)
      Once(s.cursor_warned, UploadNote::CursorUnwritable);
    else
      s.cursor_warned = false;
    if (!s.stored) return Do(UploadAct::Look);
    if (s.back) d.notes.push_back(UploadNote::Back);
    if (s.duplicates) d.notes.push_back(UploadNote::AlreadyThere);
    s.stored = s.back = s.duplicates = false;
    // Trimmed once the file passes the mark, when what still waits is
    // less than that: a long backlog is not copied again at every batch.
    if (e.size > kOutboxCompactBytes && e.size - e.cursor < kOutboxCompactBytes) return Do(UploadAct::Compact);
    return (*this)(UploadCompacted{e.more});
  }

  // A backlog goes on at once; otherwise the next batch gathers a while.
  UploadDecision operator()(const UploadCompacted& e) {
    return e.more ? Do(UploadAct::Look) : Do(UploadAct::Wait, o.idle_seconds);
  }
};

}  // namespace

UploadState UploadState::First(const AnalyticsSenderOptions& options) {
  UploadState s;
  s.retry_seconds = options.first_retry_seconds;
  s.limit = MaxEvents(options);
  return s;
}

UploadDecision DecideUpload(UploadState state, const UploadEvent& event, const AnalyticsSenderOptions& options) {
  return std::visit(Decide{options, UploadDecision{std::move(state), UploadAct::Look, 0, {}}}, event);
}

}  // namespace clicker
