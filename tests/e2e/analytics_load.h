#pragma once
// One analytics batch of the load tests that kill a server under it: twenty
// events whose ids tell the batch and the event apart, so every
// acknowledged one can be looked for in the database afterwards.
#include <cstdio>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace clicker::e2e {

struct LoadBatch {
  std::string body;              // the POST /analytics body
  std::vector<std::string> ids;  // its events' ids
};

inline LoadBatch MakeLoadBatch(const std::string& player, const std::string& secret, int batch) {
  LoadBatch made;
  nlohmann::json events = nlohmann::json::array();
  for (int i = 0; i < 20; ++i) {
    char id[33];
    std::snprintf(id, sizeof id, "%016x%016x", batch, i);
    made.ids.push_back(id);
    events.push_back({{"id", id}, {"t", 1'798'588'800'000'000}, {"event", "TimePlayed"}, {"params", {{"value", 1}}}});
  }
  made.body = nlohmann::json{{"player", player}, {"secret", secret}, {"events", events}}.dump();
  return made;
}

}  // namespace clicker::e2e
