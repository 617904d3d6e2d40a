#include "platform/analytics_upload.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/analytics_outbox.h"
#include "platform/engine.h"
#include "platform/game_object.h"
#include "platform/http.h"
#include "platform/log.h"
#include "platform/settings.h"
#include "platform/texts.h"

namespace clicker {
namespace {

struct Answer {
  int64_t stored = 0;
  int64_t duplicates = 0;
};

// A 200 that is not the server's answer (a proxy's page, a file) moves nothing.
std::optional<Answer> ReadAnswer(const HttpResponse& r) {
  if (!r.ok() || r.status != 200) return std::nullopt;
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("stored") || !body["stored"].is_number_integer() ||
      !body.contains("duplicates") || !body["duplicates"].is_number_integer()) {
    return std::nullopt;
  }
  return Answer{body["stored"].get<int64_t>(), body["duplicates"].get<int64_t>()};
}

// The index of the one event a 400 names, if it names one.
std::optional<size_t> RefusedEvent(const HttpResponse& r) {
  const nlohmann::json body = nlohmann::json::parse(r.body, nullptr, false);
  if (!body.is_object() || !body.contains("event") || !body["event"].is_number_unsigned()) return std::nullopt;
  return body["event"].get<size_t>();
}

bool IsHttpUrl(std::string_view url) {
  auto starts = [&](std::string_view prefix) {
    return url.size() > prefix.size() && std::equal(prefix.begin(), prefix.end(), url.begin(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
           });
  };
  return starts("http://") || starts("https://");
}

int64_t Micros(double seconds) { return static_cast<int64_t>(seconds * 1e6); }

}  // namespace

AnalyticsUploadOptions AnalyticsUploadOptions::FromSettings(const Settings& settings,
                                                            std::function<const OpsCredentials*()> credentials) {
  AnalyticsUploadOptions o;
  o.url = settings.analytics_url;
  o.outbox = (std::filesystem::path(settings.data_dir) / texts::AnalyticsFileName()).string();
  o.credentials = std::move(credentials);
  o.idle_seconds = settings.analytics_batch_seconds;
  return o;
}

void AnalyticsUpload::Start() {
  if (options.outbox.empty()) return;
  if (!IsHttpUrl(options.url)) {
    Log::Warning(texts::AnalyticsUploadNotHttp(options.url));
    return;
  }
  outbox_ = std::make_unique<AnalyticsOutbox>(options.outbox, options.outbox + texts::AnalyticsCursorFileSuffix(),
                                              options.outbox + texts::AnalyticsRefusedFileSuffix());
  StartRoutine(Run());
}

void AnalyticsUpload::Compact() {
  int code = 0;
  auto trim = [this, &code] { code = outbox_->Compact(); };
  if (options.hold_writer)
    options.hold_writer(trim);
  else
    trim();
  if (code != 0) Log::Warning(texts::AnalyticsOutboxCompactFailed(outbox_->path(), std::strerror(code)));
}

Routine AnalyticsUpload::Run() {
  AnalyticsOutbox& outbox = *outbox_;
  // What the server has is dropped at every start, and while playing once it grows.
  Compact();
  double retry = options.first_retry_seconds;
  size_t limit = std::max<size_t>(1, options.max_events);
  bool failing = false;  // an outage was logged and has not ended
  bool cursor_warned = false, read_warned = false, set_aside_warned = false;
  // The account the server would not take, until a sign-in brings another
  // one or the wait is over.
  std::string refused_player;
  int64_t refused_at_us = 0;
  for (;;) {
    const OpsCredentials* who = options.credentials ? options.credentials() : nullptr;
    if (!who || who->id.empty() ||
        (who->id == refused_player && engine().realTimeUs() - refused_at_us < Micros(options.refused_retry_seconds))) {
      co_await WaitForSecondsRealtime{1};
      continue;
    }
    std::string error;
    OutboxBatch batch;
    if (outbox.HasMore()) batch = outbox.Read(limit, options.max_bytes, error);
    if (!error.empty()) {
      if (!read_warned) Log::Warning(texts::AnalyticsUploadOutboxUnreadable(outbox.path(), error));
      read_warned = true;
      co_await WaitForSecondsRealtime{options.idle_seconds};
      continue;
    }
    read_warned = false;
    auto acknowledge = [&](const std::vector<std::string>& set_aside) {
      if (int code = outbox.Acknowledge(batch.end, set_aside); code != 0) {
        if (!cursor_warned)
          Log::Warning(texts::AnalyticsUploadCursorUnwritable(outbox.cursor_path(), std::strerror(code)));
        cursor_warned = true;
      } else {
        cursor_warned = false;
      }
    };
    if (batch.events.empty()) {
      // Lines that hold no event are kept aside; nothing to send in them.
      if (!batch.unreadable.empty()) {
        acknowledge(batch.unreadable);
        continue;
      }
      // Nothing yet: a look a second, so a run's first events go soon.
      co_await WaitForSecondsRealtime{1};
      continue;
    }
    const std::string player = who->id;
    // The secret goes in the body only, never in a log line.
    std::string body =
        nlohmann::json{{"player", who->id}, {"secret", who->secret}, {"events", std::move(batch.events)}}.dump();
    const HttpResponse r = co_await engine().http().Post(options.url, "application/json", std::move(body));
    const size_t count = batch.lines.size();
    if (std::optional<Answer> answer = ReadAnswer(r)) {
      acknowledge(batch.unreadable);
      if (failing) Log::Info(texts::AnalyticsUploadBack(options.url, static_cast<int64_t>(count)));
      if (answer->duplicates > 0) {
        Log::Info(texts::AnalyticsUploadAlreadyThere(answer->duplicates, static_cast<int64_t>(count)));
      }
      failing = false;
      retry = options.first_retry_seconds;
      limit = std::min(std::max<size_t>(1, options.max_events), limit * 2);
      refused_player.clear();
      // Trimmed once the file passes the mark, when what still waits is
      // less than that: a long backlog is not copied again at every batch.
      if (const uint64_t size = outbox.Size(); size > kOutboxCompactBytes && size - outbox.cursor() < kOutboxCompactBytes)
        Compact();
      // A backlog goes on at once; otherwise the next batch gathers a while.
      if (!outbox.HasMore()) co_await WaitForSecondsRealtime{options.idle_seconds};
      continue;
    }
    const bool refused = r.result == HttpResult::ProtocolError;
    std::optional<size_t> at;  // the event at fault, when one is
    if (refused && r.status == 413) {
      if (count > 1) {
        limit = std::max<size_t>(1, count / 2);  // smaller batches
        continue;
      }
      at = 0;
    } else if (refused && r.status == 400) {
      at = RefusedEvent(r);
      if (at && *at > 0 && *at < count) {
        limit = *at;  // the events before it go first
        continue;
      }
    }
    if (at && *at == 0) {
      if (count > 1) {
        limit = 1;  // alone, so the cursor can move just past it
        continue;
      }
      // The server will never take this one: kept beside the outbox, which goes on.
      if (!set_aside_warned) {
        Log::Warning(texts::AnalyticsUploadSetAside(options.url, AnswerError(r), outbox.refused_path()));
      }
      set_aside_warned = true;
      std::vector<std::string> aside = batch.unreadable;
      aside.push_back(batch.lines[0]);
      acknowledge(aside);
      continue;
    }
    if (refused && (r.status == 401 || r.status == 400)) {
      // The account, or something of the whole batch: kept for later.
      if (refused_player != player) Log::Warning(texts::AnalyticsUploadSenderRefused(options.url, AnswerError(r)));
      refused_player = player;
      refused_at_us = engine().realTimeUs();
      continue;
    }
    // Offline, a server error, or an answer that does not read: later.
    if (!failing) Log::Warning(texts::AnalyticsUploadOffline(options.url, AnswerError(r)));
    failing = true;
    co_await WaitForSecondsRealtime{retry};
    retry = std::min(retry * 2, options.max_retry_seconds);
  }
}

AnalyticsUpload& AddAnalyticsUpload(Engine& engine, AnalyticsUploadOptions options) {
  GameObject& object = engine.CreateObject(texts::AnalyticsUploadObject());
  object.DontDestroyOnLoad();
  AnalyticsUpload& upload = object.AddComponent<AnalyticsUpload>();
  upload.options = std::move(options);
  return upload;
}

}  // namespace clicker
