/*
 * Hands out fixed texts by number from one process-wide table. The first lookup copies the block
 * and unscrambles it whole; a text becomes a std::string only when first asked for, and later
 * calls return that same object through its atomic slot without locking. The strings live until
 * the table is destroyed at program exit.
 */
#include "text/text_table.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "text/text_table_data.h"

namespace clicker {
namespace {

constexpr int kEmptyEntry = 2;  // the generator insists this one is ""

struct Table {
  std::vector<unsigned char> block;  // unscrambled
  // Decoded on first read, from any thread: a decoded entry is published
  // once and never changes, so the strings handed out stay put.
  std::unique_ptr<std::atomic<const std::string*>[]> texts;
  std::mutex decoding;
  Table()
      : block(text_data::kScrambled, text_data::kScrambled + text_data::kBlockSize),
        texts(std::make_unique<std::atomic<const std::string*>[]>(kTextCount)) {
    text_data::Unscramble(block, text_data::kScramble);
  }
  ~Table() {
    for (int i = 0; i < kTextCount; ++i) delete texts[static_cast<std::size_t>(i)].load();
  }
};

Table& Get() {
  static Table table;
  return table;
}

}  // namespace

void text_data::Unscramble(std::span<unsigned char> bytes, unsigned char key) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The mask depends on the position: i = 3 with key 5 gives 6. XOR undoes itself, so a second
    // pass would scramble the block again.
    bytes[i] = static_cast<unsigned char>(bytes[i] ^ ((i ^ key) & 0xFF));
  }
}

const std::string& TextTable::Text(TextId id) { return Text(static_cast<int>(id)); }

const std::string& TextTable::Text(int n) {
  Table& table = Get();
  if (n < 0 || n >= kTextCount) n = kEmptyEntry;
  std::atomic<const std::string*>& slot = table.texts[static_cast<std::size_t>(n)];
  if (const std::string* text = slot.load(std::memory_order_acquire)) return *text;
  std::lock_guard lock(table.decoding);
  // Another thread may have filled the slot while this one waited; without this second look its
  // string would be replaced and leaked. The mutex already gives the ordering, so relaxed is
  // enough.
  if (const std::string* text = slot.load(std::memory_order_relaxed)) return *text;
  const text_data::TextSpan span = text_data::kSpans[static_cast<std::size_t>(n)];
  const auto* text = new std::string(reinterpret_cast<const char*>(table.block.data()) + span.offset, span.length);
  slot.store(text, std::memory_order_release);
  return *text;
}

int TextTable::Count() { return kTextCount; }

std::size_t TextTable::BlockSize() { return text_data::kBlockSize; }

}  // namespace clicker
