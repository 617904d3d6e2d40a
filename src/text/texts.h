#pragma once
// Every fixed text of the game, read where it is used:
//   texts::GameTitle()                  a plain text (the same string each call)
//   texts::EngineUnknownScene(name)     a format, its arguments checked by the compiler
// The texts live in each folder's texts.def (format in tools/text_def_parser.h);
// the build generates texts_generated.h from them.
#include "texts_generated.h"

namespace clicker::texts {

// For tables that pick a text: a plain text, or a key family read with its number.
using PlainText = const std::string& (*)();
using NumberedText = std::string (*)(int64_t);

}  // namespace clicker::texts
