#pragma once
// Sends the analytics outbox (analytics.jsonl, see services/analytics_outbox.h)
// to clicker-ops in the background: batches of up to 1,000 events, POSTed
// as JSON to `analytics_url` through the engine's Http and signed with the
// backend account's id and secret. The game goes on logging through
// Analytics::LogEvent; nothing here ever waits inside a frame.
//
//   answered 200             the outbox moves past the batch
//   offline, 5xx, other      kept; tried again after 1 s, 2 s, ... up to a minute
//   401 (the account)        kept; logged once; tried again after the next
//                            sign-in (a new account) or ten minutes
//   400 naming one event     the events before it go first; that one is set
//                            aside in <outbox>.refused, and the outbox goes on
//   400 for the whole batch  as 401: kept, and tried again later
//   413                      smaller batches; a single event too large is set aside
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "engine/component.h"
#include "engine/routine.h"
#include "services/analytics_upload_policy.h"
#include "services/ops_account.h"

namespace clicker {

class AnalyticsOutbox;
class Engine;
struct Settings;

struct AnalyticsSenderOptions {
  std::string url;     // ".../analytics"
  std::string outbox;  // analytics.jsonl; "" sends nothing
  // The backend account that signs the batches; null while none is signed in.
  std::function<const OpsCredentials*()> credentials;
  // Runs the outbox's trim with its writer held (JsonlAnalytics::WhileHeld);
  // without one the trim runs as it is.
  std::function<void(const std::function<void()>&)> hold_writer;
  // After a batch that emptied the outbox: a request a player every 10 s
  // while playing, and a fast run's hour makes 360 of them
  // (analytics_batch_seconds in the settings file).
  double idle_seconds = 10;
  double first_retry_seconds = 1;
  double max_retry_seconds = 60;
  double refused_retry_seconds = 600;
  size_t max_events = 1000;
  size_t max_bytes = 512 * 1024;  // of lines a batch, well under the server's cap

  static AnalyticsSenderOptions FromSettings(const Settings& settings,
                                             std::function<const OpsCredentials*()> credentials);
};

class AnalyticsSender : public Component {
 public:
  AnalyticsSenderOptions options;

  void Start() override;

 private:
  struct Step;  // what the last steps read, sent and heard, for the next one and the log
  Routine Run();
  UploadLook Look(Step& step);
  void Note(UploadNote note, const Step& step);
  void Compact();
  std::unique_ptr<AnalyticsOutbox> outbox_;
};

// On a root object of its own that survives scene loads. Real-time waits,
// so a paused game still sends.
AnalyticsSender& AddAnalyticsSender(Engine& engine, AnalyticsSenderOptions options);

}  // namespace clicker
