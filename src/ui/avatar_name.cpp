#include "ui/avatar_name.h"

#include "engine/ui/animation.h"
#include "engine/ui/text.h"

namespace clicker {

void AvatarName::Start() {
  if (Label && Source && Source->controller) Label->text = Source->controller->name;
}

}  // namespace clicker
