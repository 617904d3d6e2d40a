/*
 * Carries logged events from the outbox file to the server in one long-running coroutine. Run
 * hands the last outcome to DecideUpload, logs the notes that come back and carries out the act
 * they come with; what that act yields is the event for the next round. Step carries data between
 * acts: a batch is read, sent and then acknowledged or set aside, and the log lines draw on the
 * same values. Start has to make the outbox before Run or Compact uses it.
 */
#include "services/analytics_sender.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/http.h"
#include "protocol/fields.h"
#include "services/analytics_outbox.h"
#include "settings/settings.h"
#include "text/texts.h"

namespace clicker {
namespace {

struct Answer {
  int64_t stored = 0;
  int64_t duplicates = 0;
};

// A 200 that is not the server's answer (a proxy's page, a file) moves nothing.
std::optional<Answer> ReadAnswer(const HttpResponse& r) {
  if (!r.ok() || r.status != 200) return std::nullopt;
  // With exceptions off, a body that is not JSON gives a discarded value, which fails the
  // is_object() test below instead of throwing out of the coroutine.
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  using protocol::analytics::kDuplicates, protocol::analytics::kStored;
  if (!body.is_object() || !body.contains(kStored) || !body[kStored].is_number_integer() ||
      !body.contains(kDuplicates) || !body[kDuplicates].is_number_integer()) {
    return std::nullopt;
  }
  return Answer{body[kStored].get<int64_t>(), body[kDuplicates].get<int64_t>()};
}

// The index of the one event a 400 names, if it names one.
std::optional<size_t> RefusedEvent(const HttpResponse& r) {
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  using protocol::analytics::kRefusedEvent;
  // Unsigned is required because the value becomes a size_t: -1 would turn into a huge index. An
  // index past the batch still gets through here; the policy compares it with the count.
  if (!body.is_object() || !body.contains(kRefusedEvent) || !body[kRefusedEvent].is_number_unsigned()) {
    return std::nullopt;
  }
  return body[kRefusedEvent].get<size_t>();
}

bool IsHttpUrl(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return starts("http://") || starts("https://");
}

}  // namespace

// hold_writer, the retry waits and the batch limits keep their defaults here; a caller that wants
// the trim run under the writer's hold sets hold_writer on the result.
AnalyticsSenderOptions AnalyticsSenderOptions::FromSettings(const Settings& settings,
                                                            std::function<const OpsCredentials*()> credentials) {
  AnalyticsSenderOptions o;
  o.url = settings.analytics_url;
  o.outbox = (std::filesystem::path(settings.data_dir) / texts::AnalyticsFileName()).string();
  o.credentials = std::move(credentials);
  o.idle_seconds = settings.analytics_batch_seconds;
  return o;
}

// Both early returns leave outbox_ null and start no routine. An empty path is a silent off
// switch, while a url of another scheme is logged.
void AnalyticsSender::Start() {
  if (options.outbox.empty()) return;
  if (!IsHttpUrl(options.url)) {
    Log::Warning(texts::AnalyticsUploadNotHttp(options.url));
    return;
  }
  outbox_ = std::make_unique<AnalyticsOutbox>(options.outbox, options.outbox + texts::AnalyticsCursorFileSuffix(),
                                              options.outbox + texts::AnalyticsRefusedFileSuffix());
  StartRoutine(Run());
}

void AnalyticsSender::Compact() {
  int code = 0;
  // The result comes back through a reference to a local, as hold_writer returns nothing. It must
  // therefore run the function before it returns, or the code would be read too early.
  auto trim = [this, &code] { code = outbox_->Compact(); };
  if (options.hold_writer)
    options.hold_writer(trim);
  else
    trim();
  if (code != 0) Log::Warning(texts::AnalyticsOutboxCompactFailed(outbox_->path(), std::strerror(code)));
}

// who is borrowed from the credentials callback. Look refreshes it, and Read and Send follow
// without suspending in between, so it is not carried over a wait.
struct AnalyticsSender::Step {
  const OpsCredentials* who = nullptr;  // at the last look
  OutboxBatch batch;
  std::string error;  // of the last read
  HttpResponse answer;
  int64_t duplicates = 0;
  int cursor_code = 0;  // of the last acknowledge
};

void AnalyticsSender::Note(UploadNote note, const Step& step) {
  // Counted from lines, because Send moves the events out of the batch and leaves the lines in
  // place.
  const int64_t count = static_cast<int64_t>(step.batch.lines.size());
  switch (note) {
    case UploadNote::OutboxUnreadable:
      Log::Warning(texts::AnalyticsUploadOutboxUnreadable(outbox_->path(), step.error));
      break;
    case UploadNote::CursorUnwritable:
      Log::Warning(texts::AnalyticsUploadCursorUnwritable(outbox_->cursor_path(), std::strerror(step.cursor_code)));
      break;
    case UploadNote::Back: Log::Info(texts::AnalyticsUploadBack(options.url, count)); break;
    case UploadNote::AlreadyThere: Log::Info(texts::AnalyticsUploadAlreadyThere(step.duplicates, count)); break;
    case UploadNote::SetAside:
      Log::Warning(texts::AnalyticsUploadSetAside(options.url, AnswerError(step.answer), outbox_->refused_path()));
      break;
    case UploadNote::SenderRefused:
      Log::Warning(texts::AnalyticsUploadSenderRefused(options.url, AnswerError(step.answer)));
      break;
    case UploadNote::Offline: Log::Warning(texts::AnalyticsUploadOffline(options.url, AnswerError(step.answer))); break;
  }
}

UploadLook AnalyticsSender::Look(Step& step) {
  // An empty id stands for having no account, and the policy answers it with a one-second wait.
  // The time is from the same clock as in UploadAnswer, since the policy subtracts the two.
  step.who = options.credentials ? options.credentials() : nullptr;
  return {step.who ? step.who->id : std::string(), engine().realTimeUs()};
}

// Does what DecideUpload says and tells it what came of it.
Routine AnalyticsSender::Run() {
  AnalyticsOutbox& outbox = *outbox_;
  // What the server has is dropped at every start, and while playing once it grows.
  Compact();
  UploadState state = UploadState::First(options);
  Step step;
  UploadEvent event = Look(step);
  for (;;) {
    UploadDecision next = DecideUpload(std::move(state), event, options);
    state = std::move(next.state);
    // Notes come before the act because they describe the step as it stands; a Read would replace
    // the batch and the error they quote.
    for (UploadNote note : next.notes) Note(note, step);
    switch (next.act) {
      case UploadAct::Look: event = Look(step); break;
      case UploadAct::Wait:
        // A batch is not kept over a wait. After an outage the cursor has not moved, so the next
        // Read takes the same lines again, starting with a fresh look at the account.
        co_await WaitForSecondsRealtime{next.seconds};
        event = Look(step);
        break;
      case UploadAct::Read:
        // Cleared even when there is nothing to read, so the event reports zero lines rather than
        // those of the batch before.
        step.batch = {};
        step.error.clear();
        if (outbox.HasMore()) step.batch = outbox.Read(state.limit, options.max_bytes, step.error);
        event = UploadRead{!step.error.empty(), step.batch.events.size(), step.batch.unreadable.size()};
        break;
      case UploadAct::Send: {
        // Copied before the request, since the account may change while the coroutine is
        // suspended; a refusal must be held against the one that signed.
        const std::string player = step.who->id;
        // The secret goes in the body only, never in a log line.
        std::string body = nlohmann::json{{protocol::analytics::kPlayer, step.who->id},
                                          {protocol::analytics::kSecret, step.who->secret},
                                          {protocol::analytics::kEvents, std::move(step.batch.events)}}
                               .dump();
        step.answer = co_await engine().http().Post(options.url, "application/json", std::move(body));
        const std::optional<Answer> stored = ReadAnswer(step.answer);
        const bool refused = step.answer.result == HttpResult::ProtocolError;
        step.duplicates = stored ? stored->duplicates : 0;
        // With 1,000 events and a 400 naming index 5, the policy sets the limit to 5 and events 0
        // to 4 go first. The limit then doubles to 10, the bad event comes first and is named as
        // 0, the limit drops to 1, and once refused alone it is set aside.
        event = UploadAnswer{stored.has_value(),
                             step.duplicates,
                             refused,
                             step.answer.status,
                             refused && step.answer.status == 400 ? RefusedEvent(step.answer) : std::nullopt,
                             step.batch.lines.size(),
                             player,
                             engine().realTimeUs()};
        break;
      }
      case UploadAct::Acknowledge:
      case UploadAct::SetAside: {
        std::vector<std::string> aside = step.batch.unreadable;
        // The policy chooses SetAside for a batch of one event, so lines[0] is the refused one and
        // batch.end lies just past what was taken.
        if (next.act == UploadAct::SetAside) aside.push_back(step.batch.lines[0]);
        step.cursor_code = outbox.Acknowledge(step.batch.end, aside);
        event = UploadAcknowledged{step.cursor_code != 0, outbox.Size(), outbox.cursor(), outbox.HasMore()};
        break;
      }
      case UploadAct::Compact:
        Compact();
        // Sent after a failed trim as well: the outbox is then as it was, and uploading goes on.
        event = UploadCompacted{outbox.HasMore()};
        break;
    }
  }
}

AnalyticsSender& AddAnalyticsSender(Engine& engine, AnalyticsSenderOptions options) {
  GameObject& object = engine.CreateObject(texts::AnalyticsSenderObject());
  object.DontDestroyOnLoad();
  AnalyticsSender& upload = object.AddComponent<AnalyticsSender>();
  // Start reads these options, so they have to be in place before it runs.
  upload.options = std::move(options);
  return upload;
}

}  // namespace clicker
