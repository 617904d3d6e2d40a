/*
 * Turns the operator's JSON file into the answer served to games and keeps the last good one.
 * CheckConfig parses and checks the text; a helper that finds a fault throws Refusal, which ends
 * there as an error string. ConfigSource::Refresh runs it when the file's stat data changed,
 * stores the new document and then raises generation_, and CurrentForThisThread compares that
 * count to know when its thread's copy is stale. refresh_mutex_ guards the file state, while
 * current_ and generation_ are atomics that readers use without it. A refused file changes
 * neither.
 */
#include "ops/remote_config.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "base/log.h"
#include "ops/crypto.h"
#include "protocol/config_record.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

// The names of the configuration document, shared with the game.
namespace doc = protocol::config;

using nlohmann::json;

enum class Kind { Text, Integer, Number };

// A row of the tables below, which CheckRecords follows: a member not listed is refused, a
// required one must be there, and `kind` picks the test of its value.
struct Field {
  const char* name;  // the record field the game reads
  Kind kind;
  bool required;
};

// The records of the two lists, by the game's field names.
constexpr Field kPromoCodeFields[] = {{doc::kName, Kind::Text, true},
                                      {doc::kReward, Kind::Integer, true},
                                      {doc::kType, Kind::Text, true},
                                      {doc::kAds, Kind::Text, false}};
constexpr Field kPricingFields[] = {{doc::kCountry, Kind::Text, true},
                                    {doc::kMin, Kind::Integer, true},
                                    {doc::kMax, Kind::Integer, true},
                                    {doc::kToUsd, Kind::Number, true},
                                    {doc::kNeedWatch, Kind::Integer, true}};

// Thrown inside the check, caught at its end: the first fault found.
struct Refusal {
  std::string reason;
};

// nlohmann keeps the last of two equal keys silently; an operator who wrote
// a field twice meant something by one of them.
json ParseWithoutDuplicateKeys(std::string_view text) {
  // One set of names per open object, innermost last, so that a name used again in the next record
  // is no duplicate.
  std::vector<std::set<std::string>> open_objects;
  std::string duplicate;
  json::parser_callback_t callback = [&](int, json::parse_event_t event, json& parsed) {
    switch (event) {
      case json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second &&
            duplicate.empty()) {
          duplicate = parsed.get<std::string>();
        }
        break;
      default: break;
    }
    return true;
  };
  json document;
  try {
    document = json::parse(text.begin(), text.end(), callback);
  } catch (const json::exception& e) {
    throw Refusal{texts::OpsConfigNotJson(e.what())};
  }
  if (!duplicate.empty()) throw Refusal{texts::OpsConfigDuplicateMember(duplicate)};
  return document;
}

std::string Where(std::string_view key, std::size_t row, std::string_view field) {
  return texts::OpsConfigWhereField(key, static_cast<int64_t>(row), field);
}

// nlohmann stores a parsed integer of 0 or more as unsigned and a negative one as signed, so with
// the 0 that callers pass for `low` the unsigned case needs the upper bound alone. 2,147,483,648
// is refused, and so is 3.0, which is not an integer to the library.
int CheckInteger(const json& value, const std::string& where, int64_t low) {
  if (!value.is_number_integer()) throw Refusal{texts::OpsConfigWantInteger(where, low, INT_MAX)};
  if (value.is_number_unsigned() ? value.get<uint64_t>() > static_cast<uint64_t>(INT_MAX)
                                 : value.get<int64_t>() < low || value.get<int64_t>() > INT_MAX) {
    throw Refusal{texts::OpsConfigWantInteger(where, low, INT_MAX)};
  }
  return static_cast<int>(value.get<int64_t>());
}

// One list: an array of objects whose members are exactly the record's fields.
template <std::size_t N>
void CheckRecords(const json& list, std::string_view key, const Field (&fields)[N]) {
  if (!list.is_array()) throw Refusal{texts::OpsConfigWantList(key)};
  for (std::size_t row = 0; row < list.size(); ++row) {
    const json& record = list[row];
    if (!record.is_object()) throw Refusal{texts::OpsConfigWantRecord(texts::OpsConfigWhereRow(key, row))};
    // Unknown members are looked for first, so a misspelt required field is reported under the
    // name the operator wrote and not as missing.
    for (const auto& [name, value] : record.items()) {
      // Named again for the lambda: clang 14 cannot capture a structured binding.
      auto known =
          std::find_if(std::begin(fields), std::end(fields), [&n = name](const Field& f) { return n == f.name; });
      if (known == std::end(fields)) throw Refusal{texts::OpsConfigUnknownMember(Where(key, row, name))};
    }
    for (const Field& field : fields) {
      const std::string where = Where(key, row, field.name);
      auto it = record.find(field.name);
      if (it == record.end()) {
        if (field.required) throw Refusal{texts::OpsConfigMissing(where)};
        continue;
      }
      switch (field.kind) {
        case Kind::Text:
          if (!it->is_string()) throw Refusal{texts::OpsConfigWantText(where)};
          break;
        case Kind::Integer: CheckInteger(*it, where, 0); break;
        // 1e30 lies below a float's largest finite value, about 3.4e38, so what passes stays
        // finite when narrowed.
        case Kind::Number:
          // The game keeps it as a float.
          if (!it->is_number() || !std::isfinite(it->get<double>()) || it->get<double>() < 0 ||
              it->get<double>() > 1e30) {
            throw Refusal{texts::OpsConfigWantNumber(where)};
          }
          break;
      }
    }
  }
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// CheckRecords has to run first: the later get<std::string> calls rely on each name being there
// and being text.
void CheckPromoCodes(const json& list) {
  const std::string key = doc::kPromoCodes;
  CheckRecords(list, key, kPromoCodeFields);
  std::set<std::string> names;
  for (std::size_t row = 0; row < list.size(); ++row) {
    const std::string name = list[row][doc::kName].get<std::string>();
    if (name.empty()) throw Refusal{texts::OpsConfigEmptyText(Where(key, row, doc::kName))};
    // The game matches what the player typed in lower case.
    if (!names.insert(Lower(name)).second) {
      throw Refusal{texts::OpsConfigDuplicateCode(Where(key, row, doc::kName), name)};
    }
  }
}

void CheckPricing(const json& list, const std::vector<std::string>& countries) {
  const std::string key = doc::kCountryPricing;
  const std::string other = doc::kOtherCountries;
  CheckRecords(list, key, kPricingFields);
  // The emptiness test guards back(), which is undefined on an empty array.
  if (list.empty() || list.back()[doc::kCountry].get<std::string>() != other) {
    throw Refusal{texts::OpsConfigNoOtherRow(key, other)};
  }
  const std::set<std::string> known(countries.begin(), countries.end());
  std::set<std::string> listed;
  for (std::size_t row = 0; row < list.size(); ++row) {
    const json& record = list[row];
    const std::string where = Where(key, row, doc::kCountry);
    const std::string country = record[doc::kCountry].get<std::string>();
    // The last row's name was checked above, so only the others are tested here. The comparison
    // with `other` comes first to give a catch-all row in the wrong place its own message.
    if (row + 1 < list.size()) {
      if (country == other) throw Refusal{texts::OpsConfigOtherNotLast(where, other)};
      if (!known.contains(country)) throw Refusal{texts::OpsConfigUnknownCountry(where, country)};
      if (!listed.insert(country).second) throw Refusal{texts::OpsConfigDuplicateCountry(where, country)};
    }
    if (record[doc::kMin].get<int64_t>() > record[doc::kMax].get<int64_t>()) {
      throw Refusal{texts::OpsConfigMinOverMax(texts::OpsConfigWhereRow(key, row))};
    }
  }
}

// The digest is taken before `body` is moved away. The tag depends on the served body alone, so a
// file that was merely reformatted keeps its tag.
std::shared_ptr<ConfigDocument> MakeDocument(std::string body) {
  auto document = std::make_shared<ConfigDocument>();
  const Digest digest = Sha256(body);
  // Half the digest is plenty to tell versions of one file apart.
  document->etag = "\"" + Hex(std::string_view(reinterpret_cast<const char*>(digest.data()), 16)) + "\"";
  document->body = std::move(body);
  return document;
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Refusal{texts::OpsConfigUnreadable(std::strerror(errno))};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) throw Refusal{texts::OpsConfigUnreadable(std::strerror(errno))};
  return text.str();
}

}  // namespace

ConfigCheck CheckConfig(std::string_view file_text, const std::vector<std::string>& countries) {
  try {
    const json file = ParseWithoutDuplicateKeys(file_text);
    if (!file.is_object()) throw Refusal{texts::OpsConfigNotObject()};
    const std::string codes_key = doc::kPromoCodes;
    const std::string pricing_key = doc::kCountryPricing;
    const std::string version_key = doc::kNewestVersion;
    for (const auto& [name, value] : file.items()) {
      if (name != codes_key && name != pricing_key && name != version_key) {
        throw Refusal{texts::OpsConfigUnknownMember(name)};
      }
    }
    for (const std::string* key : {&codes_key, &pricing_key, &version_key}) {
      if (!file.contains(*key)) throw Refusal{texts::OpsConfigMissing(*key)};
    }
    CheckPromoCodes(file[codes_key]);
    CheckPricing(file[pricing_key], countries);
    const int version = CheckInteger(file[version_key], version_key, 0);

    // The game reads the two lists as JSON texts and the version as an integer.
    json body = json::object();
    // dump() makes each list a string inside the body, so an empty list is served as the text
    // "[]", not as an array.
    body[codes_key] = file[codes_key].dump();
    body[pricing_key] = file[pricing_key].dump();
    body[version_key] = version;
    auto document = MakeDocument(body.dump());
    document->promo_codes = static_cast<int>(file[codes_key].size());
    document->pricing_rows = static_cast<int>(file[pricing_key].size());
    document->newest_version = version;
    return {std::move(document), {}};
  } catch (const Refusal& refusal) {
    return {nullptr, refusal.reason};
  }
}

std::shared_ptr<const ConfigDocument> EmptyConfig() {
  static const std::shared_ptr<const ConfigDocument> empty = MakeDocument("{}");
  return empty;
}

bool EtagMatches(std::string_view if_none_match, std::string_view etag) {
  if (if_none_match == etag) return true;  // what a game sends back
  std::size_t start = 0;
  // `<=` lets the loop see the piece after a trailing comma; at the last piece `end` is the size,
  // so `start` passes it and the loop ends. W/"a", "b" is compared as "a" and then "b".
  while (start <= if_none_match.size()) {
    std::size_t end = if_none_match.find(',', start);
    if (end == std::string_view::npos) end = if_none_match.size();
    std::string_view tag = if_none_match.substr(start, end - start);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    if (tag.starts_with("W/")) tag.remove_prefix(2);  // weak comparison, as for GET
    if (tag == "*" || tag == etag) return true;
    start = end + 1;
  }
  return false;
}

// Reads no file: the empty document is served until Refresh or Publish replaces it. Ids start at
// 1, so the 0 in a fresh thread copy matches no source.
ConfigSource::ConfigSource(std::filesystem::path path, std::vector<std::string> countries)
    : path_(std::move(path)), countries_(std::move(countries)), current_(EmptyConfig()), id_([] {
        static std::atomic<uint64_t> sources{0};
        return ++sources;
      }()) {}

// The reference points into the thread's single copy, which the next call on this thread may
// replace, for another source too; a caller that needs the document longer takes its own
// shared_ptr. An id and not the object's address tells sources apart, since a new source may stand
// where a destroyed one was.
const std::shared_ptr<const ConfigDocument>& ConfigSource::CurrentForThisThread() const {
  struct Copy {
    uint64_t source = 0;
    uint64_t generation = 0;
    std::shared_ptr<const ConfigDocument> document;
  };
  thread_local Copy copy;
  // Pairs with the release in Refresh and Publish: whoever sees the new count also sees the
  // document stored before it. If a store slips in after this read, the newer document is kept
  // under the older count and the next call merely loads again.
  const uint64_t generation = generation_.load(std::memory_order_acquire);
  if (copy.source != id_ || copy.generation != generation || !copy.document) {
    // Read after the count: at least as new as the generation it is kept under.
    copy.document = Current();
    copy.source = id_;
    copy.generation = generation;
  }
  return copy.document;
}

void ConfigSource::Refresh() {
  std::lock_guard lock(refresh_mutex_);
  Seen now;
  struct stat info {};
  if (::stat(path_.c_str(), &info) == 0) {
    now = Seen{true, int64_t{info.st_mtim.tv_sec} * 1'000'000'000 + info.st_mtim.tv_nsec, int64_t{info.st_size},
               uint64_t{info.st_ino}};
  }
  // Also holds for a file that was refused or absent, which is why it is neither read nor logged
  // again.
  if (looked_ && now == seen_) return;
  const bool first_look = !looked_;
  looked_ = true;
  // Noted from a stat made before the file is read, so a change during the read can still show up
  // as a difference at the next look.
  seen_ = now;
  const std::string where = path_.string();
  if (!now.exists) {
    if (first_look)
      Log::Warning(texts::OpsConfigAbsent(where));
    else if (loaded_)
      Log::Warning(texts::OpsConfigGone(where, Current()->etag));
    return;
  }
  ConfigCheck check;
  std::string text;
  try {
    text = ReadFile(path_);
    check = CheckConfig(text, countries_);
  } catch (const Refusal& refusal) {
    check.error = refusal.reason;
  }
  if (!check.document) {
    Log::Error(texts::OpsConfigRefused(
        where, check.error, loaded_ ? texts::OpsConfigStillServing(Current()->etag) : texts::OpsConfigServingEmpty()));
    return;
  }
  const ConfigDocument& d = *check.document;
  Log::Info(texts::OpsConfigLoaded(where, d.promo_codes, d.pricing_rows, d.newest_version, d.etag));
  loaded_ = true;
  current_.store(std::move(check.document), std::memory_order_release);
  // Must follow the store: a thread seeing the new count first could keep the old document under
  // it until the next reload.
  generation_.fetch_add(1, std::memory_order_release);
  accepted_text_ = text;
  // Runs with refresh_mutex_ held, and std::mutex is not recursive, so the listener must not call
  // Refresh, Publish, OnFileAccepted or AcceptedFileText on this source.
  if (on_file_accepted_) on_file_accepted_(text);
}

// `document` must not be null: Refresh may read its etag once loaded_ is set. seen_ stays as it
// is, so an unchanged file does not take over again.
void ConfigSource::Publish(std::shared_ptr<const ConfigDocument> document) {
  std::lock_guard lock(refresh_mutex_);
  loaded_ = true;
  current_.store(std::move(document), std::memory_order_release);
  generation_.fetch_add(1, std::memory_order_release);
}

void ConfigSource::OnFileAccepted(std::function<void(const std::string& text)> listener) {
  std::lock_guard lock(refresh_mutex_);
  on_file_accepted_ = std::move(listener);
}

// Returns a copy made under the lock. Publish leaves this text alone, so it may differ from what
// is served.
std::string ConfigSource::AcceptedFileText() {
  std::lock_guard lock(refresh_mutex_);
  return accepted_text_;
}

}  // namespace clicker::ops
