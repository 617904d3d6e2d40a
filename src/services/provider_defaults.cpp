// Fills the engine's table of default providers (engine/provider_defaults.h)
// before main. The services library's link options keep this file in every
// program that links it (see src/CMakeLists.txt), though nothing calls it.
#include "engine/provider_defaults.h"

#include "engine/engine.h"
#include "net/curl_http.h"
#include "services/ops_backend.h"
#include "services/ops_services.h"
#include "services/simulated_mediation.h"
#include "services/store_page.h"

// The symbol the link options ask for.
extern "C" const int clicker_provider_defaults_linked = 1;

namespace clicker {
namespace {

const bool kInstalled = [] {
  ProviderDefaults defaults;
  defaults.mediation = [](Engine& engine) -> std::unique_ptr<Mediation> {
    return std::make_unique<SimulatedMediation>(engine, 1);
  };
  defaults.http = []() -> std::unique_ptr<Http> { return std::make_unique<CurlHttp>(); };
  defaults.backend = [](Engine& engine) -> std::unique_ptr<Backend> {
    return std::make_unique<OpsBackend>(engine, OpsBackendOptions::Defaults());
  };
  defaults.game_services = [](Engine& engine) -> std::unique_ptr<GameServicesProvider> {
    return std::make_unique<OpsServices>(engine, OpsServicesOptions::Defaults());
  };
  defaults.store_page = []() -> std::unique_ptr<StorePage> { return std::make_unique<SpawnStorePage>(); };
  SetProviderDefaults(defaults);
  return true;
}();

}  // namespace
}  // namespace clicker
