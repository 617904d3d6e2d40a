#include "ui/loading_status.h"

#include "online/internet_access.h"
#include "platform/texts.h"
#include "platform/ui/text.h"

namespace clicker {

void LoadingStatus::Update() {
  if (loading_) return;
  InternetAccess* gate = InternetAccess::Instance;
  if (!gate || !gate->Init) return;
  loading_ = true;
  if (Status) Status->text = texts::StartLoading();
  if (Hint) Hint->text = texts::StartLoadingHint();
}

}  // namespace clicker
