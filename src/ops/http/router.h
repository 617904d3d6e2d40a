#pragma once
// Which handler answers a request: exact paths for the API (one hash
// lookup), regular expressions over the whole path for the console's pages
// with ids in them. A handler runs on the event loop (kInline: it must not
// block), on the worker pool (kWorker: database work, password hashing), or
// answers later from any thread (kDeferred: it calls `done` once `res` is
// filled, e.g. from the payout writer once the row is committed).
#include <cstddef>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <unordered_map>
#include <vector>

#include "ops/http/message.h"

namespace clicker::ops::http {

using Handler = std::function<void(Request&, Response&)>;
using Done = std::function<void()>;
using DeferredHandler = std::function<void(Request&, Response&, Done done)>;

enum class Run { kInline, kWorker, kDeferred };

struct Route {
  Run run = Run::kInline;
  Handler handler;           // kInline, kWorker
  DeferredHandler deferred;  // kDeferred
  // Body bytes the route takes; a longer body is read to its end and
  // answered 413 without the handler. 0: it takes none, and one sent is
  // read and dropped.
  std::size_t max_body = 0;
  // Its place in Router::Routes(), set when added: where its requests are counted.
  std::size_t slot = 0;

  static Route Inline(Handler handler, std::size_t max_body = 0) {
    return {Run::kInline, std::move(handler), {}, max_body, 0};
  }
  static Route Worker(Handler handler, std::size_t max_body = 0) {
    return {Run::kWorker, std::move(handler), {}, max_body, 0};
  }
  static Route Deferred(DeferredHandler handler, std::size_t max_body = 0) {
    return {Run::kDeferred, {}, std::move(handler), max_body, 0};
  }
};

// The error answers of the layer itself (404, 405, 413, 400, 500): the
// program's own shape of error body. `limit` is the route's body limit for 413.
using ErrorAnswer = std::function<void(Response& res, int status, std::size_t limit)>;

class Router {
 public:
  struct Found {
    const Route* route = nullptr;  // null: answer `status`
    int status = 404;
    std::string allow;        // for 405: the methods the path takes
    bool known_path = false;  // an exact path of ours (the request log names only these)
  };

  // HEAD is answered by the GET route, without its body.
  void Add(const std::string& method, const std::string& path, Route route);
  // `pattern` must match the whole path; its groups go to Request::matches.
  void AddPattern(const std::string& method, const std::string& pattern, Route route);
  void SetErrorAnswer(ErrorAnswer answer) { error_ = std::move(answer); }

  // Fills req.matches for a pattern.
  Found Find(Request& req) const;
  void Error(Response& res, int status, std::size_t limit = 0) const;
  // Every method and exact path added, sorted: what the server serves.
  std::vector<std::pair<std::string, std::string>> ExactRoutes() const;
  // Every route added, exact or pattern, in the order added (Route::slot):
  // its method and its path or pattern as registered.
  const std::vector<std::pair<std::string, std::string>>& Routes() const { return routes_; }

 private:
  struct Methods {
    std::vector<std::pair<std::string, Route>> routes;
    const Route* For(const std::string& method) const;
    std::string Allow() const;
  };
  struct Pattern {
    std::regex regex;
    Methods methods;
  };
  std::unordered_map<std::string, Methods> exact_;
  std::vector<std::pair<std::string, Pattern>> patterns_;  // by pattern text, in order added
  std::vector<std::pair<std::string, std::string>> routes_;
  ErrorAnswer error_;
};

}  // namespace clicker::ops::http
