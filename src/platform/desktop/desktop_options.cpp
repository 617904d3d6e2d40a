/*
 * Walks the argument list once, moving each recognised flag and its value into the options struct
 * and gathering the rest, in order, for the caller. The first bad flag ends the walk with an error
 * text.
 */
#include "platform/desktop/desktop_options.h"

#include <fmt/format.h>

#include <charconv>

#include "platform/texts.h"

namespace clicker {

namespace {
bool ParsePair(const std::string& text, char sep, float& a, float& b) {
  size_t at = text.find(sep);
  if (at == std::string::npos) return false;
  const char* s = text.data();
  auto [end_a, err_a] = std::from_chars(s, s + at, a);
  auto [end_b, err_b] = std::from_chars(s + at + 1, s + text.size(), b);
  // Both numbers must use up their whole side: "10,20" passes, but "10, 20" and "10,20,5" fail,
  // since from_chars skips no spaces and stops at the second comma.
  return err_a == std::errc() && err_b == std::errc() && end_a == s + at && end_b == s + text.size();
}
}  // namespace

std::string TakeDesktopOptions(std::vector<std::string>& args, DesktopOptions& out) {
  std::vector<std::string> kept;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    bool ours = a == "--screenshot" || a == "--frames" || a == "--click" ||
                a == "--layout" || a == "--window";
    if (i == 0 || !ours) {
      kept.push_back(a);
      continue;
    }
    if (i + 1 >= args.size()) return texts::FlagNeedsValue(a);
    // The next argument is the value even if it looks like a flag: "--layout --frames" names a
    // file "--frames".
    const std::string& v = args[++i];
    bool ok = true;
    if (a == "--screenshot") {
      out.screenshot = v;
    } else if (a == "--layout") {
      out.layout_file = v;
    } else if (a == "--frames") {
      auto [end, err] = std::from_chars(v.data(), v.data() + v.size(), out.frames);
      ok = err == std::errc() && end == v.data() + v.size() && out.frames > 0;
    } else if (a == "--click") {
      Vec2 p;
      ok = ParsePair(v, ',', p.x, p.y);
      if (ok) out.clicks.push_back(p);
    } else {
      float w = 0, h = 0;
      ok = ParsePair(v, 'x', w, h) && w >= 64 && h >= 64;
      out.width = static_cast<int>(w);
      out.height = static_cast<int>(h);
    }
    if (!ok) return texts::FlagBadValue(a, v);
  }
  // Reached only on success; after an error args is unchanged, though out may hold values already
  // read.
  args = std::move(kept);
  return {};
}

}  // namespace clicker
