#pragma once
// The game's page in the app store, as the engine hands it to components;
// services/store_page.h opens it with the desktop's opener.
#include <string_view>

namespace clicker {

// Main thread only.
class StorePage {
 public:
  virtual ~StorePage() = default;
  // Asks the platform to show the page of the app `app_id`. False when the
  // opener could not be started (logged).
  virtual bool Open(std::string_view app_id) = 0;
};

}  // namespace clicker
