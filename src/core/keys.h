#pragma once
// Stored-value keys. Every key is a text-table entry; a key family is its
// prefix text followed by the decimal number ("EnemyHealth_" + 3).
#include <string>

#include "ui/text_table.h"

namespace clicker::keys {

inline const std::string& Key(TextId id) { return TextTable::Text(id); }
inline std::string Key(TextId prefix, int number) { return TextTable::Text(prefix) + std::to_string(number); }

}  // namespace clicker::keys
