/*
 * Builds the table of window flags that a settings parser runs through, and turns each flag's text
 * into a field of one DesktopOptions. Nothing is parsed when the table is built: each entry
 * carries a callback that does the work when it is called with the flag's value. A callback
 * answers with an empty string when it accepts the value and with an error text when it refuses
 * it. Pairs such as points and sizes share one strict parser, and key names come from a small
 * table.
 */
#include "desktop/desktop_options.h"

#include <charconv>
#include <utility>

#include "text/texts.h"

namespace clicker {

namespace {

// Splits at the first separator and requires each half to be a number to its last character.
// "540x960" with 'x' gives 540 and 960; "10,20,30" with ',' fails because the second number stops
// at the next comma. The first output may already be written when the result is false, so callers
// pass locals or drop the result.
bool ParsePair(const std::string& text, char sep, float& a, float& b) {
  size_t at = text.find(sep);
  if (at == std::string::npos) return false;
  const char* s = text.data();
  auto [end_a, err_a] = std::from_chars(s, s + at, a);
  auto [end_b, err_b] = std::from_chars(s + at + 1, s + text.size(), b);
  return err_a == std::errc() && err_b == std::errc() && end_a == s + at && end_b == s + text.size();
}

// Both the lookup and the list in the error text of --key read this table, so a new name needs
// only a new row. Names match exactly, including case.
constexpr std::pair<const char*, ScriptedKey> kKeys[] = {
    {"escape", ScriptedKey::Escape}, {"ctrl+q", ScriptedKey::CtrlQ}, {"ctrl+w", ScriptedKey::CtrlW}};

}  // namespace

std::vector<ExtraFlag> DesktopFlags(DesktopOptions& out) {
  // The callbacks run after this function has returned, so each copies this pointer instead of
  // referring to a local.
  DesktopOptions* o = &out;
  std::vector<ExtraFlag> flags;
  flags.push_back({.name = "--screenshot", .value_name = "FILE", .take = [o](const std::string& v) {
                     o->screenshot = v;
                     return v.empty() ? texts::SettingsExpectPath() : std::string();
                   }});
  flags.push_back({.name = "--frames", .value_name = "N", .needs = "--screenshot", .take = [o](const std::string& v) {
                     auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), o->frames);
                     // Comparing the end pointer refuses trailing text: "12a" parses as 12 but
                     // stops before the 'a'.
                     bool ok = err == std::errc() && end == v.data() + v.size() && o->frames > 0;
                     return ok ? std::string() : texts::DesktopExpectFrames();
                   }});
  flags.push_back({.name = "--click",
                   .value_name = "X,Y",
                   .repeatable = true,
                   .needs = "--screenshot",
                   .take = [o](const std::string& v) {
                     Vec2 p;
                     if (!ParsePair(v, ',', p.x, p.y)) return texts::DesktopExpectPoint();
                     // Repeats append, which keeps the clicks in command-line order.
                     o->clicks.push_back(p);
                     return std::string();
                   }});
  flags.push_back({.name = "--key",
                   .value_name = "K",
                   .repeatable = true,
                   .needs = "--screenshot",
                   .take = [o](const std::string& v) {
                     std::string names;
                     for (const auto& [name, key] : kKeys) {
                       if (v == name) {
                         o->keys.push_back(key);
                         return std::string();
                       }
                       // Reached only on a mismatch, so after a full pass it holds every name:
                       // "escape, ctrl+q, ctrl+w".
                       names += names.empty() ? name : std::string(", ") + name;
                     }
                     return texts::SettingsExpectOneOf(names);
                   }});
  flags.push_back(
      {.name = "--layout", .value_name = "FILE", .needs = "--screenshot", .take = [o](const std::string& v) {
         o->layout_file = v;
         return v.empty() ? texts::SettingsExpectPath() : std::string();
       }});
  flags.push_back(
      {.name = "--full-redraw", .value_name = "FILE", .needs = "--screenshot", .take = [o](const std::string& v) {
         o->full_redraw_file = v;
         return v.empty() ? texts::SettingsExpectPath() : std::string();
       }});
  flags.push_back(
      {.name = "--resize-to", .value_name = "WxH", .needs = "--screenshot", .take = [o](const std::string& v) {
         float w = 0, h = 0;
         // Written as a negated range so that NaN, which from_chars accepts and which fails every
         // comparison, is refused too.
         if (!ParsePair(v, 'x', w, h) || !(w >= 64 && h >= 64 && w <= 16384 && h <= 16384))
           return texts::DesktopExpectSize();
         o->resize_to = {w, h};
         return std::string();
       }});
  flags.push_back(
      {.name = "--frame-times", .value_name = "FILE", .needs = "--screenshot", .take = [o](const std::string& v) {
         o->frame_times_file = v;
         return v.empty() ? texts::SettingsExpectPath() : std::string();
       }});
  flags.push_back({.name = "--first-frame", .value_name = "FILE", .take = [o](const std::string& v) {
                     o->first_frame_file = v;
                     return v.empty() ? texts::SettingsExpectPath() : std::string();
                   }});
  flags.push_back(
      {.name = "--input-frame", .value_name = "N", .needs = "--screenshot", .take = [o](const std::string& v) {
         auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), o->first_input_frame);
         bool ok = err == std::errc() && end == v.data() + v.size() && o->first_input_frame > 0;
         return ok ? std::string() : texts::DesktopExpectFrames();
       }});
  flags.push_back({.name = "--window", .value_name = "WxH", .take = [o](const std::string& v) {
                     float w = 0, h = 0;
                     if (!ParsePair(v, 'x', w, h) || !(w >= 64 && h >= 64 && w <= 16384 && h <= 16384))
                       return texts::DesktopExpectSize();
                     // Fractions are cut off: 800.9x600 gives a width of 800.
                     o->width = static_cast<int>(w);
                     o->height = static_cast<int>(h);
                     return std::string();
                   }});
  return flags;
}

}  // namespace clicker
