#pragma once
// The providers an engine makes for itself when it was given none (see
// EngineServices): simulated advertising, curl HTTP, the clients of
// clicker-ops and the store-page opener. They live in the libraries above
// the engine (net/, services/), so the engine reaches them through this
// table, which services/provider_defaults.cpp fills before main. Without it
// asking for a missing provider stops the program with a message.
#include <memory>

namespace clicker {

class Engine;
class Mediation;
class Http;
class Backend;
class GameServicesProvider;
class StorePage;

struct ProviderDefaults {
  std::unique_ptr<Mediation> (*mediation)(Engine&) = nullptr;
  std::unique_ptr<Http> (*http)() = nullptr;
  std::unique_ptr<Backend> (*backend)(Engine&) = nullptr;
  std::unique_ptr<GameServicesProvider> (*game_services)(Engine&) = nullptr;
  std::unique_ptr<StorePage> (*store_page)() = nullptr;
};

// Set before the first engine is made (at static initialisation).
void SetProviderDefaults(const ProviderDefaults& defaults);
const ProviderDefaults& GetProviderDefaults();

}  // namespace clicker
