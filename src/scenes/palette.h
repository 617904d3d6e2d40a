#pragma once
// The colours the scenes share, so the start screen and the game look like
// one game.
#include "base/math.h"

namespace clicker::palette {

inline constexpr Color kBackground = Color::Rgb(34, 24, 52);
inline constexpr Color kGoldPanel = Color::Rgb(92, 64, 28);
inline constexpr Color kEnemyPanel = Color::Rgb(44, 52, 88);
// The picture well of a panel, a shade darker than the panel (opaque: cheaper
// to draw than a see-through darkening).
inline constexpr Color kGoldWell = Color::Rgb(58, 40, 20);
inline constexpr Color kEnemyWell = Color::Rgb(28, 33, 58);
inline constexpr Color kInk = Color::Rgb(255, 246, 224);
inline constexpr Color kGold = Color::Rgb(255, 204, 64);
inline constexpr Color kCover = Color::Rgb(16, 12, 26, 238);
// Cards over the game (notifications, popups) and what dims the game under them.
inline constexpr Color kCard = Color::Rgb(52, 38, 80);
inline constexpr Color kShade = Color::Rgb(8, 6, 14, 200);
inline constexpr Color kGoButton = Color::Rgb(70, 170, 90);
// Outside the drawn screen (the window's bars).
inline constexpr Color kNight = Color::Rgb(8, 6, 14);

}  // namespace clicker::palette
