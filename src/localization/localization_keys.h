#pragma once
// The dictionary keys the game looks up. Every language of the shipped
// assets gives each of them a text that is not empty.
#include <span>

#include "text/texts.h"

namespace clicker::localization_keys {

// The menu's 21 keys in the order of its key table, key 1 first (the menu
// fills its 27 texts from them; the top bar's no-ads button is one of them).
std::span<const texts::PlainText> Menu();
// The game scene's other texts: level titles (with the level as {0}),
// buttons, covers, the support panel, the notification's button.
std::span<const texts::PlainText> Scene();
// The play-feel texts: number and time formats, the panels' bars and
// captions, the toasts, the grants, the statistics screen.
std::span<const texts::PlainText> Feel();

// A label built with a fixed English text, and the key of that text in
// every language; the English entry is the fixed text as it stands.
struct Worded {
  texts::PlainText built;
  texts::PlainText key;
};
// The start screen with its popups, the gem panel with its details and
// promo-code panels (a payment system's name among them), the advertisement
// card and banner.
std::span<const Worded> Screens();
// The formats of those screens: the gem count and the advertisement card's
// two countdowns ({0} a number), the start screen's version line ({0} the
// version, {1} the build) and account line ({0} the id).
std::span<const texts::PlainText> ScreenFormats();

// The notification's default title and its plain messages (the no-ads
// notice's title too), handed to the panel in English and looked up by that
// text.
std::span<const Worded> Notices();
// The messages that are formats ({0} the code or the count, {1} the coins).
std::span<const texts::PlainText> NoticeFormats();

}  // namespace clicker::localization_keys
