#pragma once
// Click sounds made in code: short decaying blips at a few pitches.
#include <vector>

#include "core/music_data.h"

namespace clicker {

std::vector<MusicData> MakeClickSounds();

}  // namespace clicker
