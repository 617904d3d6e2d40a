#pragma once
// The console's one style sheet and one small script, served as files.
#include <string_view>

namespace clicker::ops::console {

std::string_view StyleSheet();
// Submits a filter form when its select changes; asks before a button with
// data-confirm posts its form.
std::string_view Script();

}  // namespace clicker::ops::console
