// The remote configuration in forms: promo codes, country pricing and the
// newest version number. Each save is checked as the file would be, kept as
// a version and served at once; any version can be restored.

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>

#include "base/app_info.h"
#include "base/log.h"
#include "ops/console/html_kit.h"
#include "ops/console/pages.h"
#include "ops/console/paths.h"
#include "ops/console/store.h"
#include "ops/remote_config.h"
#include "protocol/config_record.h"
#include "protocol/values.h"
#include "text/texts.h"

namespace clicker::ops::console {
namespace {

// The names of the configuration document, shared with the game.
namespace doc = protocol::config;

using nlohmann::json;

constexpr int kBlankRows = 2;  // empty rows under each list, for new entries
constexpr int kMaxRows = 500;  // rows a form may send
// The history under the form lists at most this many versions.
constexpr int64_t kVersionsShown = 30;
// The number fields' keyboards on a phone.
constexpr const char* kWhole = " inputmode=\"numeric\" class=\"short\"";
constexpr const char* kDecimal = " inputmode=\"decimal\" class=\"short\"";

// A form's rows as the page draws them: texts, so a refused form comes back
// as it was typed.
struct PromoRow {
  // `waiver` holds the file's own text for the field; the page draws it as a checkbox that stands
  // for the one value texts::ConsoleWaiverValue().
  std::string name, reward, type, waiver;
};
struct PriceRow {
  std::string country, min, max, to_usd, need_watch;
};
// The middle step both ways: one FormOf fills it from the stored JSON, the other from a posted
// form. ShowPage draws it and Build turns it back into JSON. The row for all other countries is
// kept apart because it has no country input and cannot be removed.
struct ConfigForm {
  std::vector<PromoRow> promos;
  std::vector<PriceRow> prices;  // without the last row
  PriceRow other{doc::kOtherCountries, "", "", "", ""};
  std::string newest_version;
};

// Whole numbers are written without a decimal point, other numbers as JSON writes them, and a
// string as it is. Anything else, such as the null used for a missing key, becomes an empty field.
std::string NumberText(const json& value) {
  if (value.is_number_integer() || value.is_number_unsigned()) return std::to_string(value.get<int64_t>());
  if (value.is_number()) {
    std::string text = value.dump();
    return text;
  }
  return value.is_string() ? value.get<std::string>() : std::string();
}

// The form of a configuration in the file's format (as checked before).
ConfigForm FormOf(const std::string& text) {
  ConfigForm form;
  // With exceptions off, text that does not parse gives a discarded value, which is not an object.
  // An empty or broken configuration therefore opens as an empty form.
  const json file = json::parse(text, nullptr, false);
  if (!file.is_object()) return form;
  for (const json& code : file.value(doc::kPromoCodes, json::array())) {
    form.promos.push_back({code.value(doc::kName, ""), NumberText(code.value(doc::kReward, json())),
                           code.value(doc::kType, ""), code.value(doc::kAds, "")});
  }
  for (const json& row : file.value(doc::kCountryPricing, json::array())) {
    PriceRow price{row.value(doc::kCountry, ""), NumberText(row.value(doc::kMin, json())),
                   NumberText(row.value(doc::kMax, json())), NumberText(row.value(doc::kToUsd, json())),
                   NumberText(row.value(doc::kNeedWatch, json()))};
    // The row is taken out wherever it stands in the list; Build writes it back as the last one.
    if (price.country == doc::kOtherCountries)
      form.other = price;
    else
      form.prices.push_back(price);
  }
  form.newest_version = NumberText(file.value(doc::kNewestVersion, json()));
  return form;
}

// Strips spaces and tabs at both ends: " 50 " becomes "50", and a field of blanks becomes "", so
// that it counts as not filled in.
std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

// Reads the numbered inputs that ShowPage drew. Rows ticked for removal and blank rows are
// skipped, and the rest close up: if row 0 is removed, row 1 becomes promos[0]. Build numbers its
// faults by these new positions, and the refused form is redrawn with them too, so each fault
// lands beside the right input.
ConfigForm FormOf(const PageRequest& request) {
  ConfigForm form;
  auto rows = [&](const char* name) {
    // The count comes from the request, so it is capped before it drives the loops below.
    return static_cast<int>(std::min<int64_t>(NumberParam(request, name, 3), kMaxRows));
  };
  for (int i = 0, n = rows("promo_rows"); i < n; ++i) {
    const std::string k = std::to_string(i);
    if (!request.Param("promo_remove_" + k).empty()) continue;
    // An unticked checkbox is not sent at all, so an empty parameter means no waiver.
    PromoRow row{Trimmed(request.Param("promo_name_" + k)), Trimmed(request.Param("promo_reward_" + k)),
                 Trimmed(request.Param("promo_type_" + k)),
                 request.Param("promo_waiver_" + k).empty() ? "" : texts::ConsoleWaiverValue()};
    // The type is not looked at, because ShowPage fills it in on the empty rows; testing it would
    // turn each of those into a faulty entry.
    if (row.name.empty() && row.reward.empty()) continue;  // a blank row
    form.promos.push_back(row);
  }
  for (int i = 0, n = rows("price_rows"); i < n; ++i) {
    const std::string k = std::to_string(i);
    if (!request.Param("price_remove_" + k).empty()) continue;
    PriceRow row{Trimmed(request.Param("price_country_" + k)), Trimmed(request.Param("price_min_" + k)),
                 Trimmed(request.Param("price_max_" + k)), Trimmed(request.Param("price_usd_" + k)),
                 Trimmed(request.Param("price_watch_" + k))};
    // Only a wholly empty row is skipped. One with any field filled in is kept, so that Build can
    // report what it lacks.
    if (row.country.empty() && row.min.empty() && row.max.empty() && row.to_usd.empty() && row.need_watch.empty())
      continue;
    form.prices.push_back(row);
  }
  // Kept even when blank: this row is required, and Build reports its empty fields.
  form.other = {doc::kOtherCountries, Trimmed(request.Param("other_min")), Trimmed(request.Param("other_max")),
                Trimmed(request.Param("other_usd")), Trimmed(request.Param("other_watch"))};
  form.newest_version = Trimmed(request.Param("newest_version"));
  return form;
}

// A whole number as the game stores it (0..2^31-1), else nothing.
std::optional<int64_t> WholeNumber(const std::string& text) {
  // Digits only, so no sign, point or space passes. At most ten of them keep std::stoll within 64
  // bits; 9999999999 gets through here and is refused by the range test below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const int64_t value = std::stoll(text);
  if (value > 2147483647) return {};
  return value;
}

// An amount of zero or more in plain decimal notation. The character test also keeps out signs,
// exponents such as "1e5", and words such as "inf" that std::strtod would accept.
std::optional<double> Amount(const std::string& text) {
  if (text.empty() || text.size() > 32 || text.find_first_not_of("0123456789.") != std::string::npos) return {};
  char* end = nullptr;
  // The whole text must be used up: for "1.2.3" the parse stops at the second dot, and for "." it
  // does not start, so both are refused.
  const double value = std::strtod(text.c_str(), &end);
  // The game keeps it as a float; the file's check stops at 1e30.
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0 || value > 1e30) return {};
  return value;
}

// What a refused save says, each fault by the input it is about, in the
// order of the page.
struct FormErrors {
  struct Fault {
    std::string field;  // the input's name ("promo_reward_0")
    std::string where;  // "promo code row 1, Reward"
    std::string text;
  };
  std::vector<Fault> faults;
  std::string other;  // a fault of the whole file, should the form's checks miss one

  void Add(std::string field, std::string where, std::string text) {
    faults.push_back({std::move(field), std::move(where), std::move(text)});
  }
  // The first fault of that input, or null. The pointer is into `faults`, so it holds only until
  // the next Add.
  const Fault* For(std::string_view field) const {
    for (const Fault& fault : faults) {
      if (fault.field == field) return &fault;
    }
    return nullptr;
  }
  bool empty() const { return faults.empty() && other.empty(); }
};

std::string Lower(std::string text) {
  // std::tolower is undefined for negative values, which a plain char can hold for bytes over 127;
  // hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The form as the file's JSON, or "" with every fault in `errors`. The
// form's own checks cover all that the file's check would refuse, so the
// operator reads the console's words; that check still runs last.
std::string Build(const ConfigForm& form, const std::vector<std::string>& countries, FormErrors& errors) {
  // Goes through the whole form without stopping at the first fault, so the operator sees them all
  // at once. Text is returned only when no fault was added and CheckConfig has accepted the
  // result; callers take "" as a refusal.
  auto where = [](const std::string& row, const std::string& column) { return texts::ConsoleConfigWhere(row, column); };
  json codes = json::array();
  // Holds the names in lower case, so "Gift" and "GIFT" count as the same code, while the file
  // keeps the spelling as typed.
  std::set<std::string> names;
  for (std::size_t i = 0; i < form.promos.size(); ++i) {
    const PromoRow& row = form.promos[i];
    const std::string k = std::to_string(i);
    const std::string at = texts::ConsoleConfigPromoRow(static_cast<int64_t>(i) + 1);
    const auto reward = WholeNumber(row.reward);
    if (row.name.empty()) {
      errors.Add("promo_name_" + k, where(at, texts::ConsoleConfigName()), texts::ConsoleConfigNoName());
    } else if (!names.insert(Lower(row.name)).second) {
      // The game matches what the player typed in lower case.
      errors.Add("promo_name_" + k, where(at, texts::ConsoleConfigName()), texts::ConsoleConfigCodeTwice(row.name));
    }
    if (!reward)
      errors.Add("promo_reward_" + k, where(at, texts::ConsoleConfigReward()), texts::ConsoleConfigBadWhole());
    if (row.type.empty())
      errors.Add("promo_type_" + k, where(at, texts::ConsoleConfigType()), texts::ConsoleConfigNoType());
    // A row without a valid reward has no number to write. Leaving it out here loses nothing,
    // since its fault already stops the save below.
    if (reward)
      codes.push_back(
          {{doc::kName, row.name}, {doc::kReward, *reward}, {doc::kType, row.type}, {doc::kAds, row.waiver}});
  }
  const std::set<std::string> known(countries.begin(), countries.end());
  // Countries met so far, to find one that is listed twice.
  std::set<std::string> listed;
  json prices = json::array();
  // `prefix` names the row's inputs: "price_..._K" or "other_...".
  auto price = [&](const PriceRow& row, const std::string& at, const std::string& prefix, const std::string& k,
                   bool last) {
    // Gives "price_min_0" for a numbered row and "other_min" for the last one. These must equal
    // the input names in ShowPage, or the fault is listed over the form but not shown beside its
    // field.
    auto field = [&](const char* column) { return prefix + column + k; };
    // The last row's country is set by FormOf and not typed, so there is nothing to check in it.
    if (!last) {
      const std::string country_at = where(at, texts::ConsoleConfigCountry());
      // The tests form one chain, so a country field gets at most one fault, and only a known
      // country enters `listed`.
      if (row.country.empty()) {
        errors.Add(field("country"), country_at, texts::ConsoleConfigNoCountry());
      } else if (row.country == doc::kOtherCountries) {
        errors.Add(field("country"), country_at, texts::ConsoleConfigOtherIsLast());
      } else if (!known.contains(row.country)) {
        errors.Add(field("country"), country_at, texts::ConsoleConfigUnknownCountry(row.country));
      } else if (!listed.insert(row.country).second) {
        errors.Add(field("country"), country_at, texts::ConsoleConfigCountryTwice(row.country));
      }
    }
    const auto min = WholeNumber(row.min), max = WholeNumber(row.max), watch = WholeNumber(row.need_watch);
    const auto usd = Amount(row.to_usd);
    if (!min) errors.Add(field("min"), where(at, texts::ConsoleConfigMin()), texts::ConsoleConfigBadWhole());
    if (!max) errors.Add(field("max"), where(at, texts::ConsoleConfigMax()), texts::ConsoleConfigBadWhole());
    // Compared only when both parse. Equal values are allowed, and the fault is put on the
    // minimum.
    if (min && max && *min > *max) {
      errors.Add(field("min"), where(at, texts::ConsoleConfigMin()), texts::ConsoleConfigMinOverMax());
    }
    if (!usd) errors.Add(field("usd"), where(at, texts::ConsoleConfigToUsd()), texts::ConsoleConfigBadAmount());
    if (!watch) errors.Add(field("watch"), where(at, texts::ConsoleConfigNeedWatch()), texts::ConsoleConfigBadWhole());
    // All four numbers are read through their optionals here, so an incomplete row is left out;
    // its faults already prevent the save.
    if (min && max && usd && watch) {
      prices.push_back({{doc::kCountry, row.country},
                        {doc::kMin, *min},
                        {doc::kMax, *max},
                        {doc::kToUsd, *usd},
                        {doc::kNeedWatch, *watch}});
    }
  };
  for (std::size_t i = 0; i < form.prices.size(); ++i) {
    price(form.prices[i], texts::ConsoleConfigPriceRow(static_cast<int64_t>(i) + 1), "price_", "_" + std::to_string(i),
          false);
  }
  // Called after the numbered rows so that this row ends the list, whatever its place was in the
  // file the form came from.
  price(form.other, doc::kOtherCountries, "other_", "", true);
  const auto version = WholeNumber(form.newest_version);
  if (!version) {
    // "1.0.1" typed as the version text: say which number it is.
    std::string digits = form.newest_version;
    std::erase(digits, '.');
    // True only if dots were removed and a valid number is left: "1.0.1" gets the hint with 101,
    // while "1.x" gets the general message.
    const bool dotted = digits != form.newest_version && WholeNumber(digits).has_value();
    errors.Add("newest_version", texts::ConsoleConfigVersionField(),
               dotted ? texts::ConsoleConfigVersionDots(form.newest_version, digits) : texts::ConsoleConfigBadWhole());
  }
  // Past this point each row is complete, because a row left out above has added a fault. The
  // version is also known to have a value.
  if (!errors.empty()) return "";
  json file = json::object();
  file[doc::kPromoCodes] = codes;
  file[doc::kCountryPricing] = prices;
  file[doc::kNewestVersion] = *version;
  std::string text = file.dump(2);
  const ConfigCheck check = CheckConfig(text, countries);
  // The comma expression stores the check's message and then returns "", so this refusal reaches
  // the caller in the same way as the form's own.
  if (!check.document) return errors.other = check.error, "";
  return text;
}

// The game's build number of a version text: its digits without the dots
// ("1.0.0" is 100), as the game compares it with the newest version number.
std::optional<int64_t> BuildNumber(std::string_view version) {
  std::string digits;
  for (char c : version) {
    if (c != '.') digits.push_back(c);
  }
  // What is left must be digits only, so a version text with a suffix, such as "1.0.0-beta", has
  // no build number.
  return WholeNumber(digits);
}

// The version text a number means: in the layout of this build's version
// when it has as many digits (101 as 1.0.1), else a dot between digits.
std::string VersionText(int64_t number) {
  const std::string digits = std::to_string(number);
  const std::string& build = BuildVersion();
  std::string text;
  // With a build "1.10.0" the number 1101 has as many digits as 1100 and reads "1.10.1".
  // BuildNumber having a value means the build text holds only digits and dots, so the equal count
  // keeps `next` inside `digits`.
  if (BuildNumber(build) &&
      build.size() - static_cast<std::size_t>(std::count(build.begin(), build.end(), '.')) == digits.size()) {
    std::size_t next = 0;
    for (char c : build) text += c == '.' ? '.' : digits[next++];
    return text;
  }
  for (std::size_t i = 0; i < digits.size(); ++i) text += (i ? "." : "") + digits.substr(i, 1);
  return text;
}

// A save that turns the update panel on for the games this server was
// built with asks first: such a number is above this build's and the
// served one's.
bool NeedsVersionConfirm(int64_t number, const std::string& current_text) {
  const std::optional<int64_t> build = BuildNumber(BuildVersion());
  // With a build of 100, a number up to 100 is saved without asking. A build text that gives no
  // number turns the question off.
  if (!build || number <= *build) return false;
  const json current = json::parse(current_text, nullptr, false);
  const json served = current.is_object() ? current.value(doc::kNewestVersion, json()) : json();
  // If 101 is already served, saving 101 again does not ask, but 102 does. With no number served,
  // any number above the build's asks.
  return !served.is_number_integer() || number > served.get<int64_t>();
}

// `value` is escaped, but `name`, `type` and `extra` go into the markup as they are, so pass only
// fixed texts and row indices. With `errors` null, or no fault under this name, the result is the
// bare input.
std::string Input(const std::string& name, const std::string& value, const char* type, const char* extra = "",
                  const FormErrors* errors = nullptr) {
  const FormErrors::Fault* fault = errors ? errors->For(name) : nullptr;
  std::string html = "<input name=\"" + name + "\" value=\"" + Html(value) + "\" type=\"" + type + "\"" + extra;
  if (!fault) return html + ">";
  // Beside its field, and read with it.
  return html + " aria-invalid=\"true\" aria-describedby=\"error-" + name +
         "\"><span class=\"field-error\" id=\"error-" + name + "\">" + Html(fault->text) + "</span>";
}

// The newest stored version comes before the file; the file's text counts only while the store has
// no version.
std::string CurrentText(ConsoleStore& store, ConfigSource& config) {
  if (auto newest = store.NewestConfigVersion()) return newest->body;
  return config.AcceptedFileText();
}

// Who made a version, as the history names it.
std::string SourceLabel(const ConfigVersion& version) {
  switch (version.source) {
    case protocol::ConfigVersionSource::kFile: return texts::ConsoleSourceFileLabel();
    case protocol::ConfigVersionSource::kRestore: return texts::ConsoleSourceRestoredBy(version.saved_by);
    // Leaves the switch for the label below, which names the operator who saved it.
    case protocol::ConfigVersionSource::kConsole: break;
  }
  return texts::ConsoleSourceSavedBy(version.saved_by);
}

// What the page says over the form.
struct Outcome {
  std::string message;  // a notice, or the refusal of a restore
  bool failed = false;
  // Borrowed, not owned: the FormErrors must outlive the ShowPage call. Null when the page does
  // not follow a refused save.
  const FormErrors* errors = nullptr;  // a save's faults
  std::optional<int64_t> confirm;      // a version number that needs the operator's yes

  static Outcome Said(std::string message, bool failed) {
    Outcome outcome;
    outcome.message = std::move(message);
    outcome.failed = failed;
    return outcome;
  }
  static Outcome Refused(const FormErrors& errors) {
    Outcome outcome = Said("", true);
    outcome.errors = &errors;
    return outcome;
  }
  static Outcome Confirm(int64_t version) {
    Outcome outcome;
    outcome.confirm = version;
    return outcome;
  }
};

// The line beside the version field: empty for text that is not a whole number, a text of its own
// for 0, and otherwise the version that the number stands for.
std::string VersionMeaning(const std::string& typed) {
  const std::optional<int64_t> number = WholeNumber(typed);
  if (!number) return {};
  if (*number == 0) return texts::ConsoleVersionNone();
  return texts::ConsoleVersionMeans(VersionText(*number), BuildVersion());
}

// Draws the form from `form` and not from the store, so that a refused or unconfirmed save comes
// back as typed. The handlers pass the current configuration when there is no such form. The
// version history under it is read from the store on each call.
void ShowPage(PageRequest& request, ConfigSource& config, const ConfigForm& form, const Outcome& outcome) {
  const auto served = config.Current();
  const bool edit = request.session.May(Role::kAdmin);
  const FormErrors* errors = outcome.errors;
  std::string body;
  if (errors && !errors->empty()) {
    std::string list;
    for (const FormErrors::Fault& fault : errors->faults) {
      list += "<li>" + Html(texts::ConsoleConfigFault(fault.where, fault.text)) + "</li>";
    }
    if (!errors->other.empty()) list += "<li>" + Html(errors->other) + "</li>";
    // A fault of the whole file counts as one more: the bool from empty() adds 0 or 1 to the
    // number of field faults.
    body +=
        "<div class=\"error\" role=\"alert\" id=\"config-message\">" +
        Html(texts::ConsoleConfigNotSavedCount(static_cast<int64_t>(errors->faults.size() + !errors->other.empty()))) +
        "<ul class=\"errors\">" + list + "</ul></div>";
  } else if (!outcome.message.empty()) {
    body +=
        outcome.failed ? ErrorCard(outcome.message, "config-message") : NoticeCard(outcome.message, "config-message");
  }
  if (!edit) body += Hint(texts::ConsoleReadOnly(RoleName(request.session.role)));
  body += "<p class=\"muted\">" + Html(texts::ConsoleConfigServing()) + " <span id=\"etag\">" + Html(served->etag) +
          "</span></p>";
  body += "<form method=\"post\" action=\"" + paths::kConfig + "\" id=\"config-form\" class=\"stack\">" +
          CsrfInput(request);
  // A role that only reads sees the values, none of them to change.
  body += edit ? "<fieldset class=\"plain\">" : "<fieldset class=\"plain\" disabled>";
  // The button lies inside the form, so pressing it sends every field again along with
  // confirm_version. If the operator changes the number first, the two no longer match and the
  // post handler asks about the new one.
  if (outcome.confirm) {
    const std::string version = VersionText(*outcome.confirm);
    body += "<div class=\"confirm\" role=\"alert\" id=\"version-confirm\"><p>" +
            Html(texts::ConsoleVersionConfirm(version, BuildVersion())) + "</p>" +
            // Only this button says yes: the form's own save asks again.
            "<button type=\"submit\" id=\"confirm-version\" name=\"confirm_version\" value=\"" +
            std::to_string(*outcome.confirm) + "\">" + Html(texts::ConsoleVersionConfirmButton(version)) +
            "</button></div>";
  }
  // Promo codes.
  const int promo_rows = static_cast<int>(form.promos.size()) + kBlankRows;
  // The hidden count tells FormOf how many indices to read. Three codes give 3 + 2 = 5 rows, with
  // inputs numbered 0 to 4.
  body += "<section class=\"card\"><h2>" + Html(texts::ConsoleConfigPromoTitle()) + "</h2>" +
          "<input type=\"hidden\" name=\"promo_rows\" value=\"" + std::to_string(promo_rows) + "\">";
  Table promos("edit", "promo-codes",
               {texts::ConsoleConfigName(), texts::ConsoleConfigReward(), texts::ConsoleConfigType(),
                texts::ConsoleConfigWaiver(), texts::ConsoleConfigRemove()});
  for (int i = 0; i < promo_rows; ++i) {
    // Rows past the kept ones are blank except for the type, which starts with the usual one.
    const PromoRow row = i < static_cast<int>(form.promos.size()) ? form.promos[static_cast<std::size_t>(i)]
                                                                  : PromoRow{"", "", texts::ConsoleCoinType(), ""};
    const std::string k = std::to_string(i);
    promos.Row({Markup(Input("promo_name_" + k, row.name, "text", " maxlength=\"64\"", errors)),
                Markup(Input("promo_reward_" + k, row.reward, "text", kWhole, errors)),
                Markup(Input("promo_type_" + k, row.type, "text", " class=\"short\"", errors)),
                Markup("<input type=\"checkbox\" name=\"promo_waiver_" + k + "\" value=\"1\"" +
                           (row.waiver == texts::ConsoleWaiverValue() ? " checked" : "") + ">",
                       "center"),
                Markup("<input type=\"checkbox\" name=\"promo_remove_" + k + "\" value=\"1\">", "center")});
  }
  body += promos.Done();
  body += Hint(texts::ConsoleConfigPromoHint()) + "</section>";
  // Pricing.
  const int price_rows = static_cast<int>(form.prices.size()) + kBlankRows;
  // Counted like the promo rows; FormOf reads it back as "price_rows".
  body += "<section class=\"card\"><h2>" + Html(texts::ConsoleConfigPricingTitle()) + "</h2>" +
          "<input type=\"hidden\" name=\"price_rows\" value=\"" + std::to_string(price_rows) + "\">";
  Table prices("edit", "pricing",
               {texts::ConsoleConfigCountry(), texts::ConsoleConfigMin(), texts::ConsoleConfigMax(),
                texts::ConsoleConfigToUsd(), texts::ConsoleConfigNeedWatch(), texts::ConsoleConfigRemove()});
  for (int i = 0; i < price_rows; ++i) {
    const PriceRow row =
        i < static_cast<int>(form.prices.size()) ? form.prices[static_cast<std::size_t>(i)] : PriceRow{};
    const std::string k = std::to_string(i);
    prices.Row({Markup(Input("price_country_" + k, row.country, "text", " list=\"countries\"", errors)),
                Markup(Input("price_min_" + k, row.min, "text", kWhole, errors)),
                Markup(Input("price_max_" + k, row.max, "text", kWhole, errors)),
                Markup(Input("price_usd_" + k, row.to_usd, "text", kDecimal, errors)),
                Markup(Input("price_watch_" + k, row.need_watch, "text", kWhole, errors)),
                Markup("<input type=\"checkbox\" name=\"price_remove_" + k + "\" value=\"1\">", "center")});
  }
  // The country is plain text and the remove cell is empty, so this row can be neither renamed nor
  // dropped. Its inputs carry no index, as FormOf and Build expect.
  prices.Row({Text(doc::kOtherCountries), Markup(Input("other_min", form.other.min, "text", kWhole, errors)),
              Markup(Input("other_max", form.other.max, "text", kWhole, errors)),
              Markup(Input("other_usd", form.other.to_usd, "text", kDecimal, errors)),
              Markup(Input("other_watch", form.other.need_watch, "text", kWhole, errors)), Markup("")},
             " class=\"fixed\"");
  body += prices.Done() + "<datalist id=\"countries\">";
  // Only suggestions for the country inputs, which refer to this list by its id. Other text can
  // still be typed, so Build checks the country.
  for (const std::string& country : config.countries()) body += "<option value=\"" + Html(country) + "\">";
  body += "</datalist>" + Hint(texts::ConsoleConfigPricingHint()) + "</section>";
  // The span starts with the meaning of the number in the form. Its data attributes carry the
  // build's layout and both sentences, with {v} where the version text goes.
  body += "<section class=\"card\"><label>" + Html(texts::ConsoleConfigVersionField()) +
          Input("newest_version", form.newest_version, "text", " inputmode=\"numeric\" class=\"short\"", errors) +
          "<span class=\"version-text\" id=\"version-text\" data-version-text=\"newest_version\" data-layout=\"" +
          Html(BuildVersion()) + "\" data-means=\"" + Html(texts::ConsoleVersionMeans("{v}", BuildVersion())) +
          "\" data-none=\"" + Html(texts::ConsoleVersionNone()) + "\">" + Html(VersionMeaning(form.newest_version)) +
          "</span></label>" + Hint(texts::ConsoleConfigVersionHint()) + "</section>";
  if (edit) {
    body += "<div><button type=\"submit\" id=\"save-config\">" + Html(texts::ConsoleConfigSave()) + "</button></div>";
  }
  body += "</fieldset></form>";

  // Versions.
  Table versions("list", "versions",
                 {texts::ConsoleColumnId(), texts::ConsoleColumnSaved(), texts::ConsoleColumnSource(),
                  texts::ConsoleColumnContents(), ""});
  // The first row gets the badge of the served version instead of a restore button, so this relies
  // on the store listing the newest first.
  bool first = true;
  for (const ConfigVersion& version : request.store.ConfigVersions(kVersionsShown)) {
    // Checked again on each view, because a version kept earlier may not pass against the present
    // list of countries. Such a row shows the error in place of its contents and gets no restore
    // button.
    const ConfigCheck check = CheckConfig(version.body, config.countries());
    std::string contents = check.document
                               ? texts::ConsoleConfigContents(check.document->promo_codes, check.document->pricing_rows,
                                                              check.document->newest_version)
                               : check.error;
    const std::string source = SourceLabel(version);
    const std::string id = std::to_string(version.id);
    std::string action;
    if (first) {
      action = "<span class=\"badge paid\">" + Html(texts::ConsoleConfigServed()) + "</span>";
    } else if (check.document && edit) {
      action = "<form method=\"post\" class=\"inline restore\" action=\"" + paths::kConfig + "/versions/" + id +
               "/restore\">" + CsrfInput(request) + "<button type=\"submit\" class=\"secondary\" data-confirm=\"" +
               Html(texts::ConsoleConfigRestoreConfirm(version.id)) + "\">" + Html(texts::ConsoleConfigRestore()) +
               "</button></form>";
    }
    versions.Row({Text(id, "num"), Text(UtcTime(version.saved_ms), "nowrap"), Text(source), Text(contents),
                  Markup(std::move(action))},
                 " data-version=\"" + id + "\"");
    first = false;
  }
  body += "<section class=\"card\"><h2>" + Html(texts::ConsoleConfigVersionsTitle()) + "</h2>" + versions.Done() +
          "</section>";
  // 200 for a plain view, 400 for a refused save or restore, 409 while a version number waits for
  // the operator's yes.
  int status = 200;
  if (outcome.failed) status = 400;
  if (outcome.confirm) status = 409;
  SendPage(request, texts::ConsoleConfigTitle(), Section::kConfig, body, status);
}

// Keeps `text` as a new version and serves it. The text must already have passed CheckConfig,
// since the document is used here without a test; both callers see to that. The version is stored
// before it is served, so if storing throws, the old configuration stays in use.
void Publish(PageRequest& request, ConfigSource& config, protocol::ConfigVersionSource source, const std::string& text,
             std::string_view action) {
  const ConfigCheck check = CheckConfig(text, config.countries());
  const int64_t id = request.store.AddConfigVersion(source, request.session.operator_name, text, NowMs());
  config.Publish(check.document);
  Log::Info(texts::ConsoleConfigPublished(id, request.session.operator_name, check.document->etag));
  Audit(request, action, texts::ConsoleAuditConfigDetail(id, check.document->etag));
}

}  // namespace

// Decides between the configuration file and the store, then keeps the store in step with the
// file. Say file A is version 1 and a console save is version 2: with A unchanged, version 2 is
// published; with the file now B, B is added as version 3 and stays in charge.
void TakeOverConfig(ConfigSource& config, ConsoleStore& store) {
  const std::string file = config.AcceptedFileText();
  // The last version that came from the file, not the newest of all. Compared with a console save,
  // an unchanged file would look new and displace it.
  const std::optional<ConfigVersion> last_file = store.NewestConfigVersion(protocol::ConfigVersionSource::kFile);
  if (!file.empty() && (!last_file || last_file->body != file)) {
    // A file changed while no server ran: the newest version, served already.
    store.AddConfigVersion(protocol::ConfigVersionSource::kFile, "", file, NowMs());
  } else if (const std::optional<ConfigVersion> newest = store.NewestConfigVersion();
             newest && newest->source != protocol::ConfigVersionSource::kFile) {
    // Saved in the console after the file was last taken: it wins. (A
    // newest version from the file leaves the file in charge, as without
    // the console: served, or nothing when it is gone.)
    const ConfigCheck check = CheckConfig(newest->body, config.countries());
    if (check.document) {
      config.Publish(check.document);
    } else {
      // The refused version is only logged; what `config` served before stays.
      Log::Error(texts::ConsoleConfigVersionRefused(newest->id, check.error));
    }
  }
  // The callback holds `store` by reference, so the store must outlive it. A file accepted again
  // with the same text adds no second version.
  config.OnFileAccepted([&store](const std::string& text) {
    const std::optional<ConfigVersion> last = store.NewestConfigVersion(protocol::ConfigVersionSource::kFile);
    if (!last || last->body != text) store.AddConfigVersion(protocol::ConfigVersionSource::kFile, "", text, NowMs());
  });
}

// The handlers hold `config` by reference, so it must outlive the routes. Viewing needs the viewer
// role, while saving and restoring need the admin role.
void AddConfigPages(Routes& routes, ConfigSource& config) {
  routes.Get(paths::kConfig, Role::kViewer, [&config](PageRequest& request) {
    std::string message;
    // Set by the redirects below after a save or a restore. A value of 19 or more characters shows
    // no notice.
    if (const std::string saved = request.Param("saved"); !saved.empty() && saved.size() < 19) {
      message = texts::ConsoleConfigSaved(saved);
    }
    ShowPage(request, config, FormOf(CurrentText(request.store, config)), Outcome::Said(message, false));
  });
  routes.Post(paths::kConfig, Role::kAdmin, [&config](PageRequest& request) {
    const ConfigForm form = FormOf(request);
    FormErrors errors;
    // The order matters: first the faults, then the question about the version number, and only
    // then Publish, so a save turned back at either step changes nothing.
    const std::string text = Build(form, config.countries(), errors);
    if (text.empty()) {
      ShowPage(request, config, form, Outcome::Refused(errors));
      return;
    }
    // Nothing is kept or served until the operator has said yes to this
    // very number.
    const int64_t version = *WholeNumber(form.newest_version);
    // Both sides are written by std::to_string, so "0101" typed in the field still matches a
    // confirmed "101".
    if (NeedsVersionConfirm(version, CurrentText(request.store, config)) &&
        request.Param("confirm_version") != std::to_string(version)) {
      ShowPage(request, config, form, Outcome::Confirm(version));
      return;
    }
    Publish(request, config, protocol::ConfigVersionSource::kConsole, text, texts::ConsoleAuditConfigSaved());
    // Redirecting after the post means that a reload repeats the view and not the save.
    Redirect(request, paths::kConfig + "?saved=" + std::to_string(request.store.NewestConfigVersion()->id));
  });
  // At most 18 digits, so the id fits in 64 bits.
  const std::string restore = paths::kConfig + "/versions/(\\d{1,18})/restore";
  routes.Post(restore, Role::kAdmin, [&config](PageRequest& request) {
    const int64_t id = NumberMatch(request, 1);
    const std::optional<ConfigVersion> version = request.store.ConfigVersionById(id);
    // The version is checked again, as the page may be old or the id typed by hand. This also
    // meets what Publish requires of its text.
    if (!version || !CheckConfig(version->body, config.countries()).document) {
      ShowPage(request, config, FormOf(CurrentText(request.store, config)),
               Outcome::Said(texts::ConsoleConfigNoVersion(id), true));
      return;
    }
    // A restore adds a copy of the old text as a new version, so the history only grows and the
    // restored text becomes the newest.
    Publish(request, config, protocol::ConfigVersionSource::kRestore, version->body,
            texts::ConsoleAuditConfigRestored());
    Redirect(request, paths::kConfig + "?saved=" + std::to_string(request.store.NewestConfigVersion()->id));
  });
}

}  // namespace clicker::ops::console
