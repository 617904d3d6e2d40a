/*
 * Serves texts by number from one block compiled into the program. The first lookup copies and
 * unscrambles the block; each text is then cut out when first asked for and kept, so the returned
 * references last until static destruction.
 */
#include "platform/text_table.h"

#include <optional>
#include <vector>

#include "platform/text_table_data.h"

namespace clicker {
namespace {

constexpr int kEmptyEntry = 2;  // the generator insists this one is ""

struct Table {
  std::vector<unsigned char> block;  // unscrambled
  // Decoded on first read. Sized once and never resized, so the strings
  // handed out stay put.
  std::vector<std::optional<std::string>> texts;
};

Table& Get() {
  static Table table = [] {
    Table t;
    t.block.assign(text_data::kScrambled, text_data::kScrambled + text_data::kBlockSize);
    text_data::Unscramble(t.block, text_data::kScramble);
    t.texts.resize(kTextCount);
    return t;
  }();
  return table;
}

}  // namespace

// Xor undoes itself, so a second pass with the same key restores the input. With key 5, the byte
// at index 3 is xored with 3 ^ 5 = 6.
void text_data::Unscramble(std::span<unsigned char> bytes, unsigned char key) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] = static_cast<unsigned char>(bytes[i] ^ ((i ^ key) & 0xFF));
  }
}

const std::string& TextTable::Text(TextId id) { return Text(static_cast<int>(id)); }

const std::string& TextTable::Text(int n) {
  Table& table = Get();
  // An id out of range gets the kEmptyEntry text instead of indexing outside the tables.
  if (n < 0 || n >= kTextCount) n = kEmptyEntry;
  std::optional<std::string>& text = table.texts[static_cast<std::size_t>(n)];
  if (!text) {
    const text_data::TextSpan span = text_data::kSpans[static_cast<std::size_t>(n)];
    text.emplace(reinterpret_cast<const char*>(table.block.data()) + span.offset, span.length);
  }
  return *text;
}

int TextTable::Count() { return kTextCount; }

std::size_t TextTable::BlockSize() { return text_data::kBlockSize; }

}  // namespace clicker
