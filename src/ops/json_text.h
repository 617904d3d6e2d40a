#pragma once
// JSON written by hand where an answer is made per request and is small
// (the IP lookup): the same bytes nlohmann's dump() gives, without building
// a document for it.
#include <string>
#include <string_view>

namespace clicker::ops {

// Appends `text` as a JSON string, quotes included. Text that is not
// plain ASCII goes through nlohmann, which also refuses broken UTF-8.
void AppendJsonString(std::string& out, std::string_view text);

}  // namespace clicker::ops
