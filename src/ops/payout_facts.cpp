/*
 * Pulls facts out of a payout report's text and turns them into flag bits. ReadReportFacts knows
 * the lines by their fixed texts and leaves a field at its default when its line is missing or
 * does not parse. OwnFlags weighs those facts against the rules and the codes WaiverCodes takes
 * from the config; both sides go through Lower, so codes match whatever their ASCII case. FlagKey
 * and ParseFlagKey turn a flag into its key and back.
 */
#include "ops/payout_facts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "ops/remote_config.h"
#include "protocol/config_record.h"
#include "text/texts.h"

namespace clicker::ops {
namespace {

std::optional<double> Number(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be one finite number: "1.5x", "inf" and an empty text all give nullopt.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return text;
}

// The word of `line` that starts at `at`, up to the next space.
std::string_view WordAt(std::string_view line, std::size_t at) {
  // `at` may equal the line's length, which gives an empty word, but not pass it, or substr
  // throws. The callers pass the end of a mark they have just found.
  std::size_t end = line.find(' ', at);
  return line.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
}

}  // namespace

std::string Cents(std::string_view amount) {
  const std::optional<double> value = Number(amount);
  if (!value || *value < 0) return {};
  // The game writes a float's shortest form: 0.099999994 is ten cents.
  char out[48];
  // 0.099999994 times 100 rounds to 10, so "0.10" is written.
  std::snprintf(out, sizeof out, "%.2f", std::round(*value * 100.0) / 100.0);
  return out;
}

ReportFacts ReadReportFacts(std::string_view report) {
  ReportFacts facts;
  bool first = true;
  while (!report.empty()) {
    const std::size_t end = report.find('\n');
    std::string_view line = report.substr(0, end);
    report = end == std::string_view::npos ? std::string_view() : report.substr(end + 1);
    if (first) {
      // "{gems} gems ${usd} {first}/{now}"
      first = false;
      const std::size_t mark = line.find(texts::OpsReportGemsMark());
      if (mark == std::string_view::npos) continue;
      int64_t gems = 0;
      auto [at, ec] = std::from_chars(line.data(), line.data() + mark, gems);
      // The number must fill everything before the mark; with other text there, or a negative
      // count, gems stays unset.
      if (ec == std::errc() && at == line.data() + mark && gems >= 0) facts.gems = gems;
      facts.amount_usd = Cents(WordAt(line, mark + texts::OpsReportGemsMark().size()));
    } else if (line.starts_with(texts::OpsReportRevenueStart())) {
      facts.revenue = Number(WordAt(line, texts::OpsReportRevenueStart().size()));
    } else if (line.starts_with(texts::OpsReportRequestStart())) {
      // The code is the word before the reward, the line's last word.
      const std::size_t mark = line.find(texts::OpsReportCodeMark());
      const std::size_t last = line.rfind(' ');
      // Without the mark this sum wraps round, so the test below checks `mark` before it relies on
      // `from`. Its last >= from keeps the length from going below zero.
      const std::size_t from = mark + texts::OpsReportCodeMark().size();
      if (mark != std::string_view::npos && last != std::string_view::npos && last >= from) {
        facts.code = std::string(line.substr(from, last - from));
      }
    } else if (line.starts_with(texts::OpsReportCountryStart())) {
      // "At {live}/{stored} lang ...": country names hold spaces, never a slash.
      const std::size_t stop = line.rfind(texts::OpsReportCountryEnd());
      if (stop == std::string_view::npos) continue;
      std::string_view both =
          line.substr(texts::OpsReportCountryStart().size(), stop - texts::OpsReportCountryStart().size());
      const std::size_t slash = both.find('/');
      // "A/B" gives A, "/B" gives B, and a text without a slash is taken whole as the live
      // country.
      std::string_view live = both.substr(0, slash);
      std::string_view stored = slash == std::string_view::npos ? std::string_view() : both.substr(slash + 1);
      facts.country = std::string(live.empty() ? stored : live);
    }
  }
  return facts;
}

std::string_view FlagKey(PayoutFlag flag) {
  switch (flag) {
    case PayoutFlag::kWaiverCode: return "waiver";
    case PayoutFlag::kLowRevenue: return "low-revenue";
    case PayoutFlag::kBusyAddress: return "busy-address";
    case PayoutFlag::kNotDecodable: return "not-decodable";
    case PayoutFlag::kSharedDetails: return "shared-details";
  }
  return {};
}

std::optional<PayoutFlag> ParseFlagKey(std::string_view key) {
  // Only flags listed in kPayoutFlags can be found, so a new one must be added there as well as in
  // FlagKey.
  for (PayoutFlag flag : kPayoutFlags)
    if (FlagKey(flag) == key) return flag;
  return std::nullopt;
}

uint32_t OwnFlags(bool decodable, const ReportFacts& facts, const std::set<std::string>& waiver_codes,
                  const FlagRules& rules) {
  uint32_t flags = 0;
  // This flag stands alone: the facts of such a report are not looked at.
  if (!decodable) return static_cast<uint32_t>(PayoutFlag::kNotDecodable);
  // Only the report's code is lowered here; the set must already be in lower case, as WaiverCodes
  // makes it.
  if (!facts.code.empty() && waiver_codes.count(Lower(facts.code)) > 0)
    flags |= static_cast<uint32_t>(PayoutFlag::kWaiverCode);
  // A missing revenue or an amount of zero raises no flag. With a ratio of 0.5 and an amount of
  // 10, a revenue of 4.99 is flagged and 5 is not.
  if (const std::optional<double> amount = Number(facts.amount_usd);
      amount && *amount > 0 && facts.revenue && *facts.revenue < rules.revenue_ratio * *amount) {
    flags |= static_cast<uint32_t>(PayoutFlag::kLowRevenue);
  }
  return flags;
}

std::set<std::string> WaiverCodes(const ConfigDocument& config) {
  namespace doc = protocol::config;
  std::set<std::string> codes;
  // The served body holds the list as JSON text, checked when it was loaded.
  const nlohmann::json body = nlohmann::json::parse(config.body, nullptr, false);
  // With exceptions off, a failed parse gives a discarded value, which is not an object, so a
  // broken body ends in an empty set.
  if (!body.is_object() || !body.contains(doc::kPromoCodes) || !body[doc::kPromoCodes].is_string()) return codes;
  const nlohmann::json rows = nlohmann::json::parse(body[doc::kPromoCodes].get<std::string>(), nullptr, false);
  if (!rows.is_array()) return codes;
  for (const nlohmann::json& row : rows) {
    if (!row.is_object()) continue;
    auto text = [&](const char* key) {
      return row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
    };
    // A missing or non-string field reads as empty and so does not match. A matching row without a
    // name adds an empty code, which OwnFlags never looks up.
    if (text(doc::kType) == texts::PromoPayoutType() && text(doc::kAds) == texts::PromoWaiver()) {
      codes.insert(Lower(text(doc::kName)));
    }
  }
  return codes;
}

}  // namespace clicker::ops
