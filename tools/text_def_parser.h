#pragma once
// Reads the texts.def files for text_table_gen. Header-only so the tests can
// drive the parser directly.
//
// One entry per line:   Name = "text"
//   Name  PascalCase identifier (A-Z, then letters and digits).
//   text  double-quoted UTF-8; escapes \" \\ \n \t.
// Blank lines and lines starting with '#' are skipped. Entries are numbered in
// the order of the files, then the lines; entry 2 must be the empty text.
//
// A text with placeholders is a format: {name} takes a string, {name:d} (or
// x, X, o, b) an integer, {name:.2f} (any format options ending in f, e, g or a) a
// number; the rest of the format options are fmt's. The generator gives each format a
// function whose parameters are the placeholders in order of first use; a
// name used twice is one parameter. {{ and }} are literal braces, in plain
// texts too.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace clicker::textgen {

enum class ParamType { String, Integer, Real };

struct Param {
  std::string name;
  ParamType type = ParamType::String;
};

// A format as the generated code fills it: literal runs of the stored text,
// and the parameters between them.
struct Piece {
  std::size_t offset = 0;  // literal: bytes [offset, offset + length) of the stored text
  std::size_t length = 0;
  int param = -1;       // >= 0: this parameter instead of a literal
  std::string options;  // the parameter's fmt format options, "" for none
};

struct TextEntry {
  std::string name;
  std::string text;  // UTF-8, escapes resolved, as written (named placeholders)
  std::string file;
  int line = 0;
  std::vector<Param> params;  // empty: a plain text
  // What the table holds: a plain text with its braces unescaped, or a
  // format with positional placeholders ({0}, {1:d}) for fmt.
  std::string stored;
  std::vector<Piece> pieces;  // formats only
};

// Splits a text into its placeholders. Returns an error message, or "" when
// the text is sound.
inline std::string ParsePlaceholders(std::string_view text, std::vector<Param>& params, std::string& stored,
                                     std::vector<Piece>* pieces = nullptr) {
  params.clear();
  stored.clear();
  std::string positional;  // the text with {index[:options]} placeholders
  std::string plain;       // the text with {{ and }} unescaped
  std::vector<Piece> runs;
  // Literal bytes of the positional text extend the last literal run.
  auto literal = [&](std::size_t at, std::size_t n) {
    if (!runs.empty() && runs.back().param < 0 && runs.back().offset + runs.back().length == at) {
      runs.back().length += n;
    } else {
      runs.push_back({at, n, -1, {}});
    }
  };
  auto is_lower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto is_name_char = [&](char c) {
    return is_lower(c) || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '}') {
      if (i + 1 < text.size() && text[i + 1] == '}') {
        literal(positional.size(), 1);  // the first brace of the pair
        positional += "}}", plain += '}', ++i;
        continue;
      }
      return "a single '}' (write }} for a brace)";
    }
    if (c != '{') {
      literal(positional.size(), 1);
      positional += c, plain += c;
      continue;
    }
    if (i + 1 < text.size() && text[i + 1] == '{') {
      literal(positional.size(), 1);
      positional += "{{", plain += '{', ++i;
      continue;
    }
    const std::size_t close = text.find('}', i);
    if (close == std::string_view::npos) return "placeholder '{' is not closed";
    const std::string_view inside = text.substr(i + 1, close - i - 1);
    const std::size_t colon = inside.find(':');
    const std::string_view name = inside.substr(0, colon);
    const std::string_view options = colon == std::string_view::npos ? std::string_view() : inside.substr(colon + 1);
    if (name.empty() || !is_lower(name.front())) {
      return "placeholder '{" + std::string(inside) + "}' needs a name starting with a-z ({count}, {count:d})";
    }
    for (char n : name) {
      if (!is_name_char(n)) return "placeholder name '" + std::string(name) + "' may hold only letters, digits and _";
    }
    if (options.find('{') != std::string_view::npos) return "nested placeholder in '{" + std::string(inside) + "}'";
    ParamType type = ParamType::String;
    if (!options.empty()) {
      constexpr std::string_view kInteger = "dxXob", kReal = "feEgGaA", kString = "s";
      const char last = options.back();
      if (kInteger.find(last) != std::string_view::npos) {
        type = ParamType::Integer;
      } else if (kReal.find(last) != std::string_view::npos) {
        type = ParamType::Real;
      } else if (kString.find(last) == std::string_view::npos) {
        return "placeholder '{" + std::string(inside) +
               "}' must end in a type (d for integers, f for numbers, s or nothing for text)";
      }
    }
    std::size_t index = 0;
    while (index < params.size() && params[index].name != name) ++index;
    if (index == params.size()) {
      params.push_back({std::string(name), type});
    } else if (params[index].type != type) {
      return "placeholder '" + std::string(name) + "' is used with two types";
    }
    runs.push_back({0, 0, static_cast<int>(index), std::string(options)});
    positional += '{' + std::to_string(index);
    if (!options.empty()) positional += ':' + std::string(options);
    positional += '}';
    i = close;
  }
  stored = params.empty() ? plain : positional;
  if (pieces) *pieces = params.empty() ? std::vector<Piece>{} : std::move(runs);
  return "";
}

struct DefError {
  std::string file;
  int line = 0;
  std::string message;

  std::string Describe() const { return file + ":" + std::to_string(line) + ": " + message; }
};

inline bool IsValidUtf8(std::string_view s) {
  static constexpr uint32_t kMinForLength[] = {0, 0x80, 0x800, 0x10000};
  std::size_t i = 0;
  while (i < s.size()) {
    const auto lead = static_cast<unsigned char>(s[i]);
    std::size_t extra = 0;
    uint32_t cp = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07;
    } else {
      return false;
    }
    if (s.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(s[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
    if (cp < kMinForLength[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

// Byte i of the block is stored XOR the low byte of (i XOR key). XOR is its
// own inverse, so the table undoes it with the same formula.
inline std::vector<unsigned char> ScrambleBlock(std::string_view block, unsigned char key) {
  std::vector<unsigned char> out(block.size());
  for (std::size_t i = 0; i < block.size(); ++i) {
    out[i] = static_cast<unsigned char>(static_cast<unsigned char>(block[i]) ^ ((i ^ key) & 0xFF));
  }
  return out;
}

class DefParser {
 public:
  // Entry 2 is what missing and out-of-range texts read as.
  static constexpr std::size_t kEmptyEntry = 2;
  static constexpr std::size_t kMaxEntries = 0x10000;  // TextId is 16-bit

  void AddFile(std::string_view file, std::string_view content) {
    last_file_ = file;
    int line_no = 0;
    while (!content.empty()) {
      const std::size_t end = content.find('\n');
      std::string_view line = content.substr(0, end);
      content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
      ++line_no;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      ParseLine(file, line_no, line);
    }
    last_line_ = line_no;
  }

  // Checks that need the whole table; call once after the last file.
  void Finish() {
    if (entries_.size() <= kEmptyEntry) {
      errors_.push_back({last_file_, last_line_,
                         "too few entries (" + std::to_string(entries_.size()) + "); entry 2 must be the empty text"});
    } else if (const TextEntry& e = entries_[kEmptyEntry]; !e.text.empty()) {
      errors_.push_back({e.file, e.line, "entry 2 (" + e.name + ") must be the empty text"});
    }
    if (entries_.size() > kMaxEntries) {
      const TextEntry& e = entries_[kMaxEntries];
      errors_.push_back({e.file, e.line, "more than 65536 entries"});
    }
  }

  const std::vector<TextEntry>& entries() const { return entries_; }
  const std::vector<DefError>& errors() const { return errors_; }

 private:
  void ParseLine(std::string_view file, int line_no, std::string_view line) {
    auto fail = [&](std::string message) { errors_.push_back({std::string(file), line_no, std::move(message)}); };
    std::size_t p = 0;
    auto skip_space = [&] {
      while (p < line.size() && (line[p] == ' ' || line[p] == '\t')) ++p;
    };

    skip_space();
    if (p == line.size() || line[p] == '#') return;

    const std::size_t name_start = p;
    constexpr std::string_view kNameEnd = " \t=\"";
    while (p < line.size() && kNameEnd.find(line[p]) == std::string_view::npos) ++p;
    const std::string name(line.substr(name_start, p - name_start));
    if (name.empty()) return fail("expected a name");
    if (!IsPascalCase(name)) {
      return fail("name '" + name + "' must be PascalCase (A-Z, then letters and digits)");
    }

    skip_space();
    if (p == line.size() || line[p] != '=') return fail("expected '=' after the name");
    ++p;
    skip_space();
    if (p == line.size() || line[p] != '"') return fail("expected a double-quoted text after '='");
    ++p;

    std::string text;
    bool closed = false;
    while (p < line.size() && !closed) {
      const char c = line[p++];
      if (c == '"') {
        closed = true;
      } else if (c != '\\') {
        text += c;
      } else if (p < line.size()) {
        switch (const char e = line[p++]) {
          case '"': text += '"'; break;
          case '\\': text += '\\'; break;
          case 'n': text += '\n'; break;
          case 't': text += '\t'; break;
          default: return fail(std::string("bad escape '\\") + e + "'");
        }
      }
    }
    if (!closed) return fail("missing closing quote");
    skip_space();
    if (p != line.size()) return fail("unexpected text after the closing quote");
    if (!IsValidUtf8(text)) return fail("text is not valid UTF-8");
    std::vector<Param> params;
    std::string stored;
    std::vector<Piece> pieces;
    if (std::string problem = ParsePlaceholders(text, params, stored, &pieces); !problem.empty()) return fail(problem);

    const auto [it, inserted] = index_.try_emplace(name, entries_.size());
    if (!inserted) {
      const TextEntry& first = entries_[it->second];
      return fail("duplicate name '" + name + "' (first at " + first.file + ":" + std::to_string(first.line) + ")");
    }
    entries_.push_back(
        {name, std::move(text), std::string(file), line_no, std::move(params), std::move(stored), std::move(pieces)});
  }

  static bool IsPascalCase(std::string_view name) {
    auto upper = [](char c) { return c >= 'A' && c <= 'Z'; };
    auto lower = [](char c) { return c >= 'a' && c <= 'z'; };
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    auto alnum = [&](char c) { return upper(c) || lower(c) || digit(c); };
    if (!upper(name.front())) return false;
    for (char c : name) {
      if (!alnum(c)) return false;
    }
    return true;
  }

  std::vector<TextEntry> entries_;
  std::vector<DefError> errors_;
  std::map<std::string, std::size_t, std::less<>> index_;
  std::string last_file_;
  int last_line_ = 0;
};

}  // namespace clicker::textgen
