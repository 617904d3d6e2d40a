/*
 * Reads a scrape body in two passes and hands back everything it could read together with a list
 * of fault texts, so one run reports many faults instead of stopping at the first. The first pass
 * goes line by line: TYPE lines fill a map of families, and that map then decides which family a
 * later sample belongs to, which is why a TYPE has to come before its samples. The second pass
 * needs the complete list of samples, since it gathers a histogram's buckets and compares them
 * with its _count and _sum. Tests check that faults is empty and then query the samples by name
 * and labels.
 */
#pragma once
// A strict reader of the Prometheus text format 0.0.4, for the tests (Debian
// has no promtool): every line read or a fault named, HELP and TYPE once per
// family and before its samples, a family's lines together, names and
// label names of the allowed characters, label values with only the three
// escapes, no series twice, counters ending in _total, and each histogram's
// buckets rising in `le` and in count up to +Inf, which equals its _count.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::ops::testing {

struct PromSeries {
  std::string name;
  // Sorted by label name, so two samples that write the same labels in a different order compare
  // equal in Value() and give the same key in the duplicate check.
  std::map<std::string, std::string> labels;
  double value = 0;
};

// A text was accepted when faults is empty. With faults present, types and series still hold what
// could be read, including samples that were themselves at fault.
struct PromScrape {
  std::map<std::string, std::string> types;  // family -> counter, gauge, histogram, ...
  std::vector<PromSeries> series;
  std::vector<std::string> faults;

  // The series of that name whose labels include all of `labels`.
  std::vector<const PromSeries*> Find(const std::string& name,
                                      const std::map<std::string, std::string>& labels = {}) const {
    // The pointers lead into series, so they hold only while this scrape lives and series is not
    // changed.
    std::vector<const PromSeries*> found;
    for (const PromSeries& s : series) {
      if (s.name != name) continue;
      bool all = true;
      for (const auto& [key, value] : labels) {
        auto it = s.labels.find(key);
        all = all && it != s.labels.end() && it->second == value;
      }
      if (all) found.push_back(&s);
    }
    return found;
  }
  // The one series with exactly these labels; NaN when there is none.
  double Value(const std::string& name, const std::map<std::string, std::string>& labels = {}) const {
    for (const PromSeries& s : series) {
      if (s.name == name && s.labels == labels) return s.value;
    }
    // NaN and not 0, because 0 is an ordinary sample value and a missing series must not pass for
    // one.
    return std::nan("");
  }
};

namespace prom_detail {

// A digit is refused as the first character, and a colon is accepted only when the caller asks for
// it: metric names may have one, label names may not.
inline bool IsNameChar(char c, bool first, bool colon) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || (colon && c == ':') ||
         (!first && c >= '0' && c <= '9');
}

inline bool IsName(std::string_view s, bool colon = true) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (!IsNameChar(s[i], i == 0, colon)) return false;
  }
  return true;
}

// Returns false unless the whole text is a number. value may be changed even then: "12x" leaves 12
// in it.
inline bool ParseValue(std::string_view text, double& value) {
  if (text == "+Inf") return value = INFINITY, true;
  if (text == "-Inf") return value = -INFINITY, true;
  if (text == "NaN") return value = NAN, true;
  if (text.empty()) return false;
  // strtod needs a terminating zero, which a string_view does not promise.
  const std::string copy(text);
  char* end = nullptr;
  value = std::strtod(copy.c_str(), &end);
  return end == copy.c_str() + copy.size();
}

// The family a sample belongs to: a histogram's _bucket, _sum and _count
// belong to it.
inline std::string FamilyOf(const std::string& name, const std::map<std::string, std::string>& types) {
  for (const char* suffix : {"_bucket", "_sum", "_count"}) {
    const std::string_view s(suffix);
    // The name must be longer than the suffix, so that a metric called just "_sum" does not end up
    // with an empty family.
    if (name.size() > s.size() && name.ends_with(s)) {
      const std::string base = name.substr(0, name.size() - s.size());
      // The suffix is cut only when the base was declared a histogram: with "jobs" as a histogram,
      // jobs_count belongs to jobs, otherwise jobs_count is a family of its own.
      if (auto it = types.find(base); it != types.end() && it->second == "histogram") return base;
    }
  }
  return name;
}

}  // namespace prom_detail

inline PromScrape ParsePrometheusText(const std::string& text) {
  using namespace prom_detail;
  PromScrape out;
  auto fault = [&](int line, const std::string& what) {
    out.faults.push_back("line " + std::to_string(line) + ": " + what);
  };
  if (!text.empty() && text.back() != '\n') fault(0, "the text does not end with a line break");
  std::set<std::string> helped, seen_series, closed_families;
  std::string current_family;
  int number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    // find gives npos on a last line without a break. The minimum turns that into the end of the
    // text, and the step past it then ends the loop.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    if (line.empty()) continue;
    // Going to another family closes the one before. With lines of a, b, a the third one is a
    // fault, but further lines of a right after it are not, because a is then the current family
    // again.
    auto enter = [&](const std::string& family) {
      if (family == current_family) return;
      if (closed_families.count(family)) fault(number, family + ": its lines are not together");
      if (!current_family.empty()) closed_families.insert(current_family);
      current_family = family;
    };
    if (line[0] == '#') {
      // "# HELP name text" and "# TYPE name type"; other comments are allowed.
      const bool help = line.starts_with("# HELP "), type = line.starts_with("# TYPE ");
      // Ordinary comments leave before enter(), so they may stand between the lines of one family.
      if (!help && !type) continue;
      // Both prefixes are 7 characters long.
      const std::string rest = line.substr(7);
      const std::size_t space = rest.find(' ');
      const std::string name = rest.substr(0, space);
      // A line with nothing after the name gives an empty argument, which is fine for HELP and an
      // unknown type for TYPE.
      const std::string arg = space == std::string::npos ? "" : rest.substr(space + 1);
      if (!IsName(name)) fault(number, "not a metric name: " + name);
      enter(name);
      if (help) {
        if (!helped.insert(name).second) fault(number, "HELP twice for " + name);
        for (std::size_t i = 0; i < arg.size(); ++i) {
          if (arg[i] == '\\' && (i + 1 >= arg.size() || (arg[i + 1] != '\\' && arg[i + 1] != 'n')))
            fault(number, "a HELP escape other than \\\\ or \\n");
          // Steps over the escaped character, so the second backslash of a pair is not taken for
          // the start of another escape.
          if (arg[i] == '\\') ++i;
        }
      } else {
        static const std::set<std::string> kTypes = {"counter", "gauge", "histogram", "summary", "untyped"};
        if (!kTypes.count(arg)) fault(number, "unknown type " + arg);
        if (out.types.count(name)) fault(number, "TYPE twice for " + name);
        for (const PromSeries& s : out.series) {
          // Asks whether an earlier sample would belong to this family under the type just being
          // declared, hence the map of one entry. Declaring x a histogram after x_bucket was seen
          // is a fault, while declaring x a gauge after x_bucket is not.
          if (FamilyOf(s.name, {{name, arg}}) == name) fault(number, "TYPE after samples of " + name);
        }
        out.types[name] = arg;
        if (arg == "counter" && !name.ends_with("_total")) fault(number, "a counter not ending in _total: " + name);
      }
      continue;
    }
    PromSeries s;
    std::size_t i = 0;
    while (i < line.size() && line[i] != '{' && line[i] != ' ') ++i;
    s.name = line.substr(0, i);
    if (!IsName(s.name)) fault(number, "not a metric name: " + s.name);
    if (i < line.size() && line[i] == '{') {
      ++i;
      while (i < line.size() && line[i] != '}') {
        std::size_t eq = line.find('=', i);
        if (eq == std::string::npos) {
          fault(number, "a label without =");
          break;
        }
        const std::string key = line.substr(i, eq - i);
        // Names that begin with two underscores are refused as well, being reserved in Prometheus.
        if (!IsName(key, false) || key.starts_with("__")) fault(number, "not a label name: " + key);
        i = eq + 1;
        if (i >= line.size() || line[i] != '"') {
          fault(number, "a label value without quotes");
          break;
        }
        ++i;
        std::string value;
        bool closed = false;
        // Reads up to the closing quote by itself, so a brace, comma or equals sign inside a value
        // is plain text.
        for (; i < line.size(); ++i) {
          if (line[i] == '\\') {
            if (i + 1 >= line.size()) break;
            const char next = line[++i];
            if (next == '\\' || next == '"') {
              value += next;
            } else if (next == 'n') {
              value += '\n';
            } else {
              // The unknown escape adds nothing to the value, and reading goes on.
              fault(number, std::string("a label escape \\") + next);
            }
          } else if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          } else {
            value += line[i];
          }
        }
        if (!closed) {
          // The line is used up here, so "labels not closed" follows as a second fault and the
          // sample is dropped.
          fault(number, "a label value not closed");
          break;
        }
        if (!s.labels.emplace(key, value).second) fault(number, "label twice: " + key);
        // The format allows a comma after the last label, so {a="b",} reads as one label.
        if (i < line.size() && line[i] == ',') ++i;
      }
      if (i >= line.size() || line[i] != '}') {
        fault(number, "labels not closed");
        continue;
      }
      ++i;
    }
    if (i >= line.size() || line[i] != ' ') {
      fault(number, "no value");
      continue;
    }
    std::string rest = line.substr(i + 1);
    // What follows the value is a timestamp, which is dropped unread.
    if (const std::size_t space = rest.find(' '); space != std::string::npos) rest = rest.substr(0, space);
    if (!ParseValue(rest, s.value)) fault(number, "not a value: " + rest);
    const std::string family = FamilyOf(s.name, out.types);
    if (!out.types.count(family)) fault(number, "a sample before its TYPE: " + s.name);
    enter(family);
    // The value is left out of the key, so the same name and labels with another value still count
    // as a repeat.
    std::string key = s.name;
    for (const auto& [k, v] : s.labels) key += "|" + k + "=" + v;
    if (!seen_series.insert(key).second) fault(number, "a series twice: " + key);
    out.series.push_back(std::move(s));
  }

  // Each histogram, per label set without le.
  for (const auto& [family, type] : out.types) {
    if (type != "histogram") continue;
    // Grouped by the labels other than le, each group holding pairs of bound and count in the
    // order they were written, so the checks below judge the order of the text itself.
    std::map<std::map<std::string, std::string>, std::vector<std::pair<double, double>>> buckets;
    for (const PromSeries* b : out.Find(family + "_bucket")) {
      auto labels = b->labels;
      double le = 0;
      if (!labels.count("le") || !ParseValue(labels["le"], le)) {
        out.faults.push_back(family + ": a bucket without a number as le");
        continue;
      }
      labels.erase("le");
      buckets[labels].emplace_back(le, b->value);
    }
    for (auto& [labels, list] : buckets) {
      std::string where = family;
      for (const auto& [k, v] : labels) where += " " + k + "=" + v;
      for (std::size_t k = 1; k < list.size(); ++k) {
        // Written as a negation so that an equal bound, or NaN, is a fault too.
        if (!(list[k].first > list[k - 1].first)) out.faults.push_back(where + ": le not rising");
        if (list[k].second < list[k - 1].second) out.faults.push_back(where + ": a bucket counts less than one below");
      }
      if (list.empty() || !std::isinf(list.back().first)) {
        out.faults.push_back(where + ": no +Inf bucket last");
        continue;
      }
      const double count = out.Value(family + "_count", labels);
      if (std::isnan(out.Value(family + "_sum", labels))) out.faults.push_back(where + ": no _sum");
      // A missing _count comes back as NaN, which differs from every number, so this line reports
      // that case as well.
      if (count != list.back().second) out.faults.push_back(where + ": +Inf differs from _count");
    }
  }
  return out;
}

}  // namespace clicker::ops::testing
