/*
 * Parses JSON text whole and hands each object to a caller's callback through a JsonFields, which
 * checks and converts one named member per call. The first failure is kept in error_, and from
 * then on lookups find nothing, so a record's reader can list its fields without checking between
 * them. ReadJsonObject and ReadJsonArray fold syntax errors, a wrong outer type and that kept
 * error into one returned string, empty on success.
 */
#include "net/json_record.h"

#include <limits>
#include <nlohmann/json.hpp>

#include "text/texts.h"

namespace clicker {

// Null stands for an absent member and for an earlier failure alike. Callers do nothing in both
// cases, which keeps the field's value and the first error. The pointer leads into object_, so it
// is good only as long as the parsed document.
const nlohmann::json* JsonFields::Find(std::string_view name) const {
  if (!error_.empty()) return nullptr;
  auto it = object_.find(name);
  return it == object_.end() ? nullptr : &*it;
}

void JsonFields::WrongType(std::string_view name, const char* wanted, const nlohmann::json& found) {
  error_ = texts::JsonWrongType(name, wanted, found.type_name());
}

// The type names below are JSON's own words, as a sender would read them.
void JsonFields::operator()(std::string_view name, std::string& field) {
  if (const auto* v = Find(name)) {
    if (v->is_string())
      field = v->get_ref<const std::string&>();
    else
      WrongType(name, "string", *v);
  }
}

void JsonFields::operator()(std::string_view name, bool& field) {
  if (const auto* v = Find(name)) {
    if (v->is_boolean())
      field = v->get<bool>();
    else
      WrongType(name, "boolean", *v);
  }
}

namespace {
// Whole numbers only: 2.0 or true is not an integer here.
template <class Int>
bool ReadInteger(const nlohmann::json& v, Int& out, bool& in_range) {
  // The return value tells whether the type fits and in_range whether the value does. When either
  // fails, out is left untouched.
  in_range = true;
  // Tested first because nlohmann counts unsigned values as integers too, and one above the
  // int64_t maximum would come out wrong through the signed branch. For an int field, 3000000000
  // is above 2147483647, so in_range turns false.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    in_range = u <= static_cast<uint64_t>(std::numeric_limits<Int>::max());
    if (in_range) out = static_cast<Int>(u);
    return true;
  }
  // From parsed text, only numbers written with a minus sign get this far.
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    in_range = i >= std::numeric_limits<Int>::min() && i <= std::numeric_limits<Int>::max();
    if (in_range) out = static_cast<Int>(i);
    return true;
  }
  // A whole number too large for 64 bits also ends here, since nlohmann parses it as floating
  // point; it is reported as a wrong type, not as out of range.
  return false;
}
}  // namespace

template <class Int>
void JsonFields::Integer(std::string_view name, Int& field) {
  if (const auto* v = Find(name)) {
    bool in_range = true;
    if (!ReadInteger(*v, field, in_range))
      WrongType(name, "integer", *v);
    else if (!in_range)
      error_ = texts::JsonOutOfRange(name);
  }
}

void JsonFields::operator()(std::string_view name, int& field) { Integer(name, field); }

void JsonFields::operator()(std::string_view name, int64_t& field) { Integer(name, field); }

void JsonFields::operator()(std::string_view name, double& field) {
  if (const auto* v = Find(name)) {
    if (v->is_number())
      field = v->get<double>();
    else
      WrongType(name, "number", *v);
  }
}

void JsonFields::operator()(std::string_view name, float& field) {
  // Starts from the field's own value, so an absent member writes the same value back.
  double wide = field;
  (*this)(name, wide);
  if (!error_.empty()) return;
  // Checked while still a double, because converting a value beyond float's range is undefined.
  // 1e39 is refused, as the largest float is about 3.4e38.
  if (wide > std::numeric_limits<float>::max() || wide < std::numeric_limits<float>::lowest())
    error_ = texts::JsonOutOfRange(name);
  else
    field = static_cast<float>(wide);
}

namespace detail {

namespace {
// nlohmann reports a syntax error by exception; it stops here.
bool Parse(std::string_view text, nlohmann::json& out, std::string& error) {
  try {
    out = nlohmann::json::parse(text);
    return true;
  } catch (const nlohmann::json::exception& e) {
    // A view into the exception's own text, so the error has to be built before this handler ends.
    std::string_view what = e.what();
    // Its messages start with "[json.exception.parse_error.101] ".
    if (size_t end = what.find("] "); !what.empty() && what.front() == '[' && end != std::string_view::npos)
      what.remove_prefix(end + 2);
    error = texts::JsonNotJson(what);
    return false;
  }
}
}  // namespace

std::string ReadJsonObject(std::string_view text, const std::function<void(JsonFields&)>& read) {
  nlohmann::json j;
  std::string error;
  if (!Parse(text, j, error)) return error;
  if (!j.is_object()) return texts::JsonNotObject();
  // Holds a reference to j, not a copy, so the callback must not keep it after returning.
  JsonFields fields(j);
  read(fields);
  return fields.error();
}

std::string ReadJsonArray(std::string_view text, const std::function<void(JsonFields&)>& read_one) {
  nlohmann::json j;
  std::string error;
  if (!Parse(text, j, error)) return error;
  if (!j.is_array()) return texts::JsonNotArray();
  for (size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_object()) return texts::JsonItem(static_cast<int64_t>(i), texts::JsonNotObject());
    JsonFields fields(j[i]);
    read_one(fields);
    // Stops at the first bad item. Earlier items have already gone to read_one by then, which is
    // why ReadJsonList clears its vector on an error.
    if (!fields.error().empty()) return texts::JsonItem(static_cast<int64_t>(i), fields.error());
  }
  return "";
}

}  // namespace detail
}  // namespace clicker
