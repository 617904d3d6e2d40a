/*
 * Compares AppendJsonString with nlohmann's dump over empty, plain, escaped, control and UTF-8
 * text, and expects an nlohmann exception for bytes that are not UTF-8.
 */
#include "ops/json_text.h"

#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace clicker::ops {
namespace {

// The same bytes nlohmann writes, for every kind of character.
TEST(JsonText, StringsAreWrittenAsNlohmannWritesThem) {
  std::string controls;
  for (char c = 0; c < 0x20; ++c) controls += c;
  for (const std::string& text :
       {std::string(), std::string("203.0.113.7"), std::string("Cote D'Ivoire"), std::string("a\"b\\c/d"), controls,
        std::string("\x7f~"), std::string("\xc3\x85land Islands")}) {
    // The bracket already present shows that the function appends and keeps what was there.
    std::string out = "[";
    AppendJsonString(out, text);
    EXPECT_EQ(out, "[" + nlohmann::json(text).dump()) << text;
  }
  std::string out;
  // The byte 0xff occurs nowhere in valid UTF-8.
  EXPECT_THROW(AppendJsonString(out, "\xff broken"), nlohmann::json::exception);
}

}  // namespace
}  // namespace clicker::ops
