// Compiled by the build's compile checks: a format text called with the wrong
// arguments must not compile, and the right call must.
#include "text/texts.h"

std::string Call() {
#if defined(WRONG_COUNT)
  return clicker::texts::EngineUnknownScene("Game", "extra");
#elif defined(WRONG_TYPE)
  return clicker::texts::LevelTitleGold("three");
#elif defined(PLAIN_WITH_ARGUMENT)
  return clicker::texts::GameTitle(1);
#else
  return clicker::texts::EngineUnknownScene("Game") + clicker::texts::LevelTitleGold(3) + clicker::texts::GameTitle();
#endif
}
