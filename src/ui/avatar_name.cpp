#include "ui/avatar_name.h"

#include "platform/ui/animation.h"
#include "platform/ui/text.h"

namespace clicker {

void AvatarName::Start() {
  if (Label && Source && Source->controller) Label->text = Source->controller->name;
}

}  // namespace clicker
