// The remote configuration in forms: promo codes, country pricing and the
// newest version number. Each save is checked as the file would be, kept as
// a version and served at once; any version can be restored.

#include <cmath>
#include <nlohmann/json.hpp>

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
constexpr int64_t kVersionsShown = 30;
// The number fields' keyboards on a phone.
constexpr const char* kWhole = " inputmode=\"numeric\" class=\"short\"";
constexpr const char* kDecimal = " inputmode=\"decimal\" class=\"short\"";

// A form's rows as the page draws them: texts, so a refused form comes back
// as it was typed.
struct PromoRow {
  std::string name, reward, type, waiver;
};
struct PriceRow {
  std::string country, min, max, to_usd, need_watch;
};
struct ConfigForm {
  std::vector<PromoRow> promos;
  std::vector<PriceRow> prices;  // without the last row
  PriceRow other{doc::kOtherCountries, "", "", "", ""};
  std::string newest_version;
};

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
    if (price.country == doc::kOtherCountries)
      form.other = price;
    else
      form.prices.push_back(price);
  }
  form.newest_version = NumberText(file.value(doc::kNewestVersion, json()));
  return form;
}

std::string Trimmed(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  std::size_t start = text.find_first_not_of(" \t");
  return start == std::string::npos ? std::string() : text.substr(start);
}

ConfigForm FormOf(const PageRequest& request) {
  ConfigForm form;
  auto rows = [&](const char* name) {
    return static_cast<int>(std::min<int64_t>(NumberParam(request, name, 3), kMaxRows));
  };
  for (int i = 0, n = rows("promo_rows"); i < n; ++i) {
    const std::string k = std::to_string(i);
    if (!request.Param("promo_remove_" + k).empty()) continue;
    PromoRow row{Trimmed(request.Param("promo_name_" + k)), Trimmed(request.Param("promo_reward_" + k)),
                 Trimmed(request.Param("promo_type_" + k)),
                 request.Param("promo_waiver_" + k).empty() ? "" : texts::ConsoleWaiverValue()};
    if (row.name.empty() && row.reward.empty()) continue;  // a blank row
    form.promos.push_back(row);
  }
  for (int i = 0, n = rows("price_rows"); i < n; ++i) {
    const std::string k = std::to_string(i);
    if (!request.Param("price_remove_" + k).empty()) continue;
    PriceRow row{Trimmed(request.Param("price_country_" + k)), Trimmed(request.Param("price_min_" + k)),
                 Trimmed(request.Param("price_max_" + k)), Trimmed(request.Param("price_usd_" + k)),
                 Trimmed(request.Param("price_watch_" + k))};
    if (row.country.empty() && row.min.empty() && row.max.empty() && row.to_usd.empty() && row.need_watch.empty())
      continue;
    form.prices.push_back(row);
  }
  form.other = {doc::kOtherCountries, Trimmed(request.Param("other_min")), Trimmed(request.Param("other_max")),
                Trimmed(request.Param("other_usd")), Trimmed(request.Param("other_watch"))};
  form.newest_version = Trimmed(request.Param("newest_version"));
  return form;
}

// A whole number as the game stores it (0..2^31-1), else nothing.
std::optional<int64_t> WholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return {};
  const int64_t value = std::stoll(text);
  if (value > 2147483647) return {};
  return value;
}

std::optional<double> Amount(const std::string& text) {
  if (text.empty() || text.size() > 32 || text.find_first_not_of("0123456789.") != std::string::npos) return {};
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (end != text.c_str() + text.size() || !std::isfinite(value) || value < 0) return {};
  return value;
}

// The form as the file's JSON, or why not: the field checks here, the
// rest (duplicates, country names, Min over Max, the last row) by the
// same check the file goes through.
std::string Build(const ConfigForm& form, const std::vector<std::string>& countries, std::string& error) {
  json codes = json::array();
  for (std::size_t i = 0; i < form.promos.size(); ++i) {
    const PromoRow& row = form.promos[i];
    const auto reward = WholeNumber(row.reward);
    const int64_t n = static_cast<int64_t>(i) + 1;
    if (row.name.empty()) return error = texts::ConsoleConfigNoName(n), "";
    if (!reward) return error = texts::ConsoleConfigBadWhole(texts::ConsoleConfigPromoRow(n), doc::kReward), "";
    if (row.type.empty()) return error = texts::ConsoleConfigNoType(n), "";
    codes.push_back({{doc::kName, row.name}, {doc::kReward, *reward}, {doc::kType, row.type}, {doc::kAds, row.waiver}});
  }
  json prices = json::array();
  auto price = [&](const PriceRow& row, const std::string& where) -> bool {
    const auto min = WholeNumber(row.min), max = WholeNumber(row.max), watch = WholeNumber(row.need_watch);
    const auto usd = Amount(row.to_usd);
    if (row.country.empty()) return error = texts::ConsoleConfigNoCountry(where), false;
    if (!min) return error = texts::ConsoleConfigBadWhole(where, doc::kMin), false;
    if (!max) return error = texts::ConsoleConfigBadWhole(where, doc::kMax), false;
    if (!usd) return error = texts::ConsoleConfigBadAmount(where, doc::kToUsd), false;
    if (!watch) return error = texts::ConsoleConfigBadWhole(where, doc::kNeedWatch), false;
    prices.push_back({{doc::kCountry, row.country},
                      {doc::kMin, *min},
                      {doc::kMax, *max},
                      {doc::kToUsd, *usd},
                      {doc::kNeedWatch, *watch}});
    return true;
  };
  for (std::size_t i = 0; i < form.prices.size(); ++i) {
    if (!price(form.prices[i], texts::ConsoleConfigPriceRow(static_cast<int64_t>(i) + 1))) return "";
  }
  if (!price(form.other, doc::kOtherCountries)) return "";
  const auto version = WholeNumber(form.newest_version);
  if (!version) {
    return error = texts::ConsoleConfigBadWhole(texts::ConsoleConfigVersionField(), doc::kNewestVersion), "";
  }
  json file = json::object();
  file[doc::kPromoCodes] = codes;
  file[doc::kCountryPricing] = prices;
  file[doc::kNewestVersion] = *version;
  std::string text = file.dump(2);
  const ConfigCheck check = CheckConfig(text, countries);
  if (!check.document) return error = check.error, "";
  return text;
}

std::string Input(const std::string& name, const std::string& value, const char* type, const char* extra = "") {
  return "<input name=\"" + name + "\" value=\"" + Html(value) + "\" type=\"" + type + "\"" + extra + ">";
}

std::string CurrentText(ConsoleStore& store, ConfigSource& config) {
  if (auto newest = store.NewestConfigVersion()) return newest->body;
  return config.AcceptedFileText();
}

// Who made a version, as the history names it.
std::string SourceLabel(const ConfigVersion& version) {
  switch (version.source) {
    case protocol::ConfigVersionSource::kFile: return texts::ConsoleSourceFileLabel();
    case protocol::ConfigVersionSource::kRestore: return texts::ConsoleSourceRestoredBy(version.saved_by);
    case protocol::ConfigVersionSource::kConsole: break;
  }
  return texts::ConsoleSourceSavedBy(version.saved_by);
}

void ShowPage(PageRequest& request, ConfigSource& config, const ConfigForm& form, const std::string& message,
              bool failed) {
  const auto served = config.Current();
  std::string body;
  if (!message.empty()) body += failed ? ErrorCard(message, "config-message") : NoticeCard(message, "config-message");
  body += "<p class=\"muted\">" + Html(texts::ConsoleConfigServing()) + " <span id=\"etag\">" + Html(served->etag) +
          "</span></p>";
  body += "<form method=\"post\" action=\"" + paths::kConfig + "\" id=\"config-form\" class=\"stack\">" +
          CsrfInput(request);
  // Promo codes.
  const int promo_rows = static_cast<int>(form.promos.size()) + kBlankRows;
  body += "<section class=\"card\"><h2>" + Html(texts::ConsoleConfigPromoTitle()) + "</h2>" +
          "<input type=\"hidden\" name=\"promo_rows\" value=\"" + std::to_string(promo_rows) + "\">";
  Table promos("edit", "promo-codes",
               {texts::ConsoleConfigName(), texts::ConsoleConfigReward(), texts::ConsoleConfigType(),
                texts::ConsoleConfigWaiver(), texts::ConsoleConfigRemove()});
  for (int i = 0; i < promo_rows; ++i) {
    const PromoRow row = i < static_cast<int>(form.promos.size()) ? form.promos[static_cast<std::size_t>(i)]
                                                                  : PromoRow{"", "", texts::ConsoleCoinType(), ""};
    const std::string k = std::to_string(i);
    promos.Row({Markup(Input("promo_name_" + k, row.name, "text", " maxlength=\"64\"")),
                Markup(Input("promo_reward_" + k, row.reward, "text", kWhole)),
                Markup(Input("promo_type_" + k, row.type, "text", " class=\"short\"")),
                Markup("<input type=\"checkbox\" name=\"promo_waiver_" + k + "\" value=\"1\"" +
                           (row.waiver == texts::ConsoleWaiverValue() ? " checked" : "") + ">",
                       "center"),
                Markup("<input type=\"checkbox\" name=\"promo_remove_" + k + "\" value=\"1\">", "center")});
  }
  body += promos.Done();
  body += Hint(texts::ConsoleConfigPromoHint()) + "</section>";
  // Pricing.
  const int price_rows = static_cast<int>(form.prices.size()) + kBlankRows;
  body += "<section class=\"card\"><h2>" + Html(texts::ConsoleConfigPricingTitle()) + "</h2>" +
          "<input type=\"hidden\" name=\"price_rows\" value=\"" + std::to_string(price_rows) + "\">";
  Table prices("edit", "pricing",
               {texts::ConsoleConfigCountry(), texts::ConsoleConfigMin(), texts::ConsoleConfigMax(),
                texts::ConsoleConfigToUsd(), texts::ConsoleConfigNeedWatch(), texts::ConsoleConfigRemove()});
  for (int i = 0; i < price_rows; ++i) {
    const PriceRow row =
        i < static_cast<int>(form.prices.size()) ? form.prices[static_cast<std::size_t>(i)] : PriceRow{};
    const std::string k = std::to_string(i);
    prices.Row({Markup(Input("price_country_" + k, row.country, "text", " list=\"countries\"")),
                Markup(Input("price_min_" + k, row.min, "text", kWhole)),
                Markup(Input("price_max_" + k, row.max, "text", kWhole)),
                Markup(Input("price_usd_" + k, row.to_usd, "text", kDecimal)),
                Markup(Input("price_watch_" + k, row.need_watch, "text", kWhole)),
                Markup("<input type=\"checkbox\" name=\"price_remove_" + k + "\" value=\"1\">", "center")});
  }
  prices.Row({Text(doc::kOtherCountries), Markup(Input("other_min", form.other.min, "text", kWhole)),
              Markup(Input("other_max", form.other.max, "text", kWhole)),
              Markup(Input("other_usd", form.other.to_usd, "text", kDecimal)),
              Markup(Input("other_watch", form.other.need_watch, "text", kWhole)), Markup("")},
             " class=\"fixed\"");
  body += prices.Done() + "<datalist id=\"countries\">";
  for (const std::string& country : config.countries()) body += "<option value=\"" + Html(country) + "\">";
  body += "</datalist>" + Hint(texts::ConsoleConfigPricingHint()) + "</section>";
  body += "<section class=\"card\"><label>" + Html(texts::ConsoleConfigVersionField()) +
          Input("newest_version", form.newest_version, "text", " inputmode=\"numeric\" class=\"short\"") +
          "</label></section><div><button type=\"submit\" id=\"save-config\">" + Html(texts::ConsoleConfigSave()) +
          "</button></div></form>";

  // Versions.
  Table versions("list", "versions",
                 {texts::ConsoleColumnId(), texts::ConsoleColumnSaved(), texts::ConsoleColumnSource(),
                  texts::ConsoleColumnContents(), ""});
  bool first = true;
  for (const ConfigVersion& version : request.store.ConfigVersions(kVersionsShown)) {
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
    } else if (check.document) {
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
  SendPage(request, texts::ConsoleConfigTitle(), Section::kConfig, body, failed ? 400 : 200);
}

void Publish(PageRequest& request, ConfigSource& config, protocol::ConfigVersionSource source, const std::string& text,
             std::string_view action) {
  const ConfigCheck check = CheckConfig(text, config.countries());
  const int64_t id = request.store.AddConfigVersion(source, request.session.operator_name, text, NowMs());
  config.Publish(check.document);
  Log::Info(texts::ConsoleConfigPublished(id, request.session.operator_name, check.document->etag));
  Audit(request, action, texts::ConsoleAuditConfigDetail(id, check.document->etag));
}

}  // namespace

void TakeOverConfig(ConfigSource& config, ConsoleStore& store) {
  const std::string file = config.AcceptedFileText();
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
      Log::Error(texts::ConsoleConfigVersionRefused(newest->id, check.error));
    }
  }
  config.OnFileAccepted([&store](const std::string& text) {
    const std::optional<ConfigVersion> last = store.NewestConfigVersion(protocol::ConfigVersionSource::kFile);
    if (!last || last->body != text) store.AddConfigVersion(protocol::ConfigVersionSource::kFile, "", text, NowMs());
  });
}

void AddConfigPages(Routes& routes, ConfigSource& config) {
  routes.Get(paths::kConfig, [&config](PageRequest& request) {
    std::string message;
    if (const std::string saved = request.Param("saved"); !saved.empty() && saved.size() < 19) {
      message = texts::ConsoleConfigSaved(saved);
    }
    ShowPage(request, config, FormOf(CurrentText(request.store, config)), message, false);
  });
  routes.Post(paths::kConfig, [&config](PageRequest& request) {
    const ConfigForm form = FormOf(request);
    std::string error;
    const std::string text = Build(form, config.countries(), error);
    if (text.empty()) {
      ShowPage(request, config, form, texts::ConsoleConfigNotSaved(error), true);
      return;
    }
    Publish(request, config, protocol::ConfigVersionSource::kConsole, text, texts::ConsoleAuditConfigSaved());
    Redirect(request, paths::kConfig + "?saved=" + std::to_string(request.store.NewestConfigVersion()->id));
  });
  routes.Post(paths::kConfig + "/versions/(\\d{1,18})/restore", [&config](PageRequest& request) {
    const int64_t id = NumberMatch(request, 1);
    const std::optional<ConfigVersion> version = request.store.ConfigVersionById(id);
    if (!version || !CheckConfig(version->body, config.countries()).document) {
      ShowPage(request, config, FormOf(CurrentText(request.store, config)), texts::ConsoleConfigNoVersion(id), true);
      return;
    }
    Publish(request, config, protocol::ConfigVersionSource::kRestore, version->body,
            texts::ConsoleAuditConfigRestored());
    Redirect(request, paths::kConfig + "?saved=" + std::to_string(request.store.NewestConfigVersion()->id));
  });
}

}  // namespace clicker::ops::console
