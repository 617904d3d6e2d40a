#pragma once
// Plain records read from JSON by exact field names.
//
//   struct UserLocation { std::string ip; std::string country_name; };
//   void ReadFields(JsonFields& read, UserLocation& r) {
//     read("ip", r.ip);
//     read("country_name", r.country_name);
//   }
//   JsonResult<UserLocation> loc = ReadJsonRecord<UserLocation>(response.body);
//   if (!loc.ok()) Log::Warning(loc.error);
//
// Names match exactly (case included); absent fields keep the record's
// defaults; a field of another JSON type (null included), an integer out of
// range, a text that is not JSON or not an object (a list: not an array of
// objects) is an error in the result. Nothing throws.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace clicker {

// Hands each named field of one JSON object to the record. After the first
// error the rest are left alone.
class JsonFields {
 public:
  explicit JsonFields(const nlohmann::json& object) : object_(object) {}

  void operator()(std::string_view name, std::string& field);
  void operator()(std::string_view name, bool& field);
  void operator()(std::string_view name, int& field);
  void operator()(std::string_view name, int64_t& field);
  void operator()(std::string_view name, float& field);
  void operator()(std::string_view name, double& field);

  const std::string& error() const { return error_; }

 private:
  const nlohmann::json* Find(std::string_view name) const;
  void WrongType(std::string_view name, const char* wanted, const nlohmann::json& found);
  template <class Int>
  void Integer(std::string_view name, Int& field);

  const nlohmann::json& object_;
  std::string error_;
};

template <class T>
struct JsonResult {
  T value{};          // the defaults when there is an error
  std::string error;  // empty when read

  bool ok() const { return error.empty(); }
};

namespace detail {
// The error, or "" once `read` has seen the object (each object of the array).
std::string ReadJsonObject(std::string_view text, const std::function<void(JsonFields&)>& read);
std::string ReadJsonArray(std::string_view text, const std::function<void(JsonFields&)>& read_one);
}  // namespace detail

// T is a plain record with a ReadFields(JsonFields&, T&) found beside it.
template <class T>
JsonResult<T> ReadJsonRecord(std::string_view text) {
  JsonResult<T> out;
  out.error = detail::ReadJsonObject(text, [&](JsonFields& read) { ReadFields(read, out.value); });
  if (!out.ok()) out.value = T{};
  return out;
}

// A JSON array of objects, each read as a T; all or nothing.
template <class T>
JsonResult<std::vector<T>> ReadJsonList(std::string_view text) {
  JsonResult<std::vector<T>> out;
  out.error = detail::ReadJsonArray(text, [&](JsonFields& read) {
    T item{};
    ReadFields(read, item);
    out.value.push_back(std::move(item));
  });
  if (!out.ok()) out.value.clear();
  return out;
}

}  // namespace clicker
