#pragma once
// The parts of a level panel, named once. The game finds them by child
// position, so the scene builds every panel in exactly this order and every
// reader goes through these names:
//
//   gold level (4 children)            enemy level (5 children)
//   0 Picture                          0 Picture
//       0 LayerBack, 1 LayerFront          0 LayerBack, 1 LayerFront
//       2 TapArea, 3 SpawnCoin             2 Name, 3 Title (stay once beaten)
//       4 Hint, 5 CoinBadge                4 Health, 5 HealthIcon (go)
//   1 Buttons                          1 Buttons
//       0 PlusGold, 1 PlusGoldAuto,        0 PlusDamage, 1 MinusHealth
//       2 MinusSec
//   2 Info                             2 Info
//       0 GoldPerTap, 1 IdleGold,          0 Goal, 1 Damage, 2 Note
//       2 Interval, 3 WatchCount, 4 Title
//   3 ClosedCover                      3 NextCover
//                                      4 LockCover
//
// The panel's view (ui/level_panel_view.h) adds its own parts after these,
// inside the children above, never as children of the panel itself.
namespace clicker {
class GameObject;
}

namespace clicker::panel {

// A child of the panel, or one of that child's children.
struct ChildPath {
  int child;
  int grandchild = -1;  // -1: the child itself
};

// Both kinds.
inline constexpr ChildPath kPicture{0};
inline constexpr ChildPath kLayerBack{0, 0};
inline constexpr ChildPath kLayerFront{0, 1};
inline constexpr ChildPath kButtons{1};
inline constexpr ChildPath kInfo{2};

// Gold level.
inline constexpr ChildPath kTapArea{0, 2};
inline constexpr ChildPath kSpawnCoin{0, 3};
inline constexpr ChildPath kPlusGold{1, 0};
inline constexpr ChildPath kPlusGoldAuto{1, 1};
inline constexpr ChildPath kMinusSec{1, 2};
inline constexpr ChildPath kGoldPerTap{2, 0};
inline constexpr ChildPath kIdleGold{2, 1};
inline constexpr ChildPath kInterval{2, 2};
inline constexpr ChildPath kWatchCount{2, 3};
inline constexpr ChildPath kClosedCover{3};
inline constexpr int kGoldChildCount = 4;

// Enemy level.
inline constexpr ChildPath kCreatureName{0, 2};
inline constexpr ChildPath kLairTitle{0, 3};
inline constexpr ChildPath kHealth{0, 4};
inline constexpr ChildPath kHealthIcon{0, 5};
inline constexpr ChildPath kPlusDamage{1, 0};
inline constexpr ChildPath kMinusHealth{1, 1};
inline constexpr ChildPath kInfoDamage{2, 1};
inline constexpr ChildPath kInfoNote{2, 2};
inline constexpr ChildPath kNextCover{3};
inline constexpr ChildPath kLockCover{4};
inline constexpr int kEnemyChildCount = 5;

// The flying coin copied under kSpawnCoin: its body animates, and the
// body's child shows the amount.
inline constexpr ChildPath kCoinBody{0};
inline constexpr ChildPath kCoinAmount{0, 1};

// The auto-clicker indicator in the top bar: this child shows the rate.
inline constexpr ChildPath kClickerRate{2};

// The part at `path`, or nullptr when the object has no such part.
GameObject* Part(const GameObject* object, ChildPath path);

}  // namespace clicker::panel
