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
// The house buttons beside the green go-button: quiet (close, back), blue
// (languages, details, a second choice), orange (promo codes, a third), red
// (no ads), and the green of the language in use.
inline constexpr Color kQuietButton = Color::Rgb(120, 90, 150);
inline constexpr Color kBlueButton = Color::Rgb(60, 130, 210);
inline constexpr Color kOrangeButton = Color::Rgb(230, 140, 40);
inline constexpr Color kNoAdsButton = Color::Rgb(200, 70, 80);
inline constexpr Color kChosenButton = Color::Rgb(60, 170, 90);
// The top bar, and the gem button in it.
inline constexpr Color kTopBar = Color::Rgb(20, 14, 32);
inline constexpr Color kGemButton = Color::Rgb(44, 60, 110);
inline constexpr Color kGemBlue = Color::Rgb(96, 206, 255);
// Hearts and health: a lair's heart, the start screen's lit signal bar.
inline constexpr Color kHeart = Color::Rgb(230, 60, 70);
// Text fields: a cream box with dark ink.
inline constexpr Color kField = Color::Rgb(250, 244, 232);
inline constexpr Color kFieldInk = Color::Rgb(40, 30, 56);

}  // namespace clicker::palette
