// Tax, currency and stock alerts (tab 3): the four rules of the business configuration, the default
// currency (made from a preset when the business lacks it, activated and made the default), and the list of
// tax profiles with its "Add Tax Rate" button.

#include "screens/settings/settings_tax.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include <fmt/format.h>

#include "core/utils/countries.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/settings_screen.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

// Codes are compared in this form, so " mwk" and "MWK" count as one currency.
std::string upperTrimmed(std::string_view text) { return upperAscii(trimView(text)); }

// The code that comes first in the picker: the business country's currency, else the formatter's.
std::string pinnedCurrencyCode(const std::optional<Tenant>& business) {
  // `businessCountryOf` may give no country, for instance when there is no business to read it
  // from; the formatter's code then keeps a pin in place.
  if (const Country* country = businessCountryOf(business)) return std::string(country->currencyCode);
  return PriceFormatter::currencyCode();
}

}  // namespace

// ---- rules ----

json _CurrencyPreset::toCreatePayload() const {
  // Code, name, symbol and decimal places come from the preset; the remaining values are the same
  // for each new currency. It is created active but not as the default: `_ensureSelectedCurrency`
  // makes it the default in a separate call, once the record exists.
  json body = json::object();
  body["iso_code"] = code;
  body["name"] = name;
  body["symbol"] = symbol;
  body["symbol_position"] = "before";
  body["decimal_places"] = decimalPlaces;
  body["thousands_separator"] = ",";
  body["decimal_separator"] = ".";
  body["is_default"] = false;
  body["is_active"] = true;
  body["exchange_rate"] = 1.0;
  body["auto_update_rate"] = false;
  body["rate_source"] = "";
  return body;
}

// Built on first use from the country table and unchanged afterwards, which is why
// `_findCurrencyPreset` can hand out pointers into it.
const std::vector<_CurrencyPreset>& _currencyPresets() {
  static const std::vector<_CurrencyPreset> presets = [] {
    std::vector<_CurrencyPreset> list;
    std::set<std::string_view> taken;
    for (const Country& country : allCountries()) {
      // Countries may share a currency. The first country listed with a code supplies the name,
      // symbol and decimals, and later ones are skipped, so a code appears once.
      if (!taken.insert(country.currencyCode).second) continue;
      list.push_back({std::string(country.currencyCode), std::string(country.currencyName), std::string(country.currencySymbol),
                      country.currencyDecimals});
    }
    return list;
  }();
  return presets;
}

// The match is exact, without the trimming and upper-casing of `findBusinessCurrency`. Null means
// that no country in the table uses the code, so there is nothing to create a currency from.
const _CurrencyPreset* _findCurrencyPreset(std::string_view code) {
  for (const auto& preset : _currencyPresets()) {
    if (preset.code == code) return &preset;
  }
  return nullptr;
}

// Both sides are trimmed and upper-cased, so "usd " finds a record stored as "USD". The first
// match wins, and the result is a copy: it stays usable when the caller replaces its list during a
// later reload.
std::optional<CurrencyConfiguration> findBusinessCurrency(const std::vector<CurrencyConfiguration>& currencies,
                                                          std::string_view code) {
  const std::string wanted = upperTrimmed(code);
  for (const auto& currency : currencies) {
    if (upperTrimmed(currency.isoCode) == wanted) return currency;
  }
  return std::nullopt;
}

// Merges the presets with the business's own currencies, one entry per code, then puts the pinned
// code first. The order of the steps matters: the business's records come second, so that their
// name, symbol and inactive mark replace the preset's entry.
std::vector<DropdownOption> currencyPickerOptions(const std::vector<CurrencyConfiguration>& currencies, std::string_view pinned,
                                                  std::string_view selected) {
  std::vector<DropdownOption> options;
  // Holds indexes into `options`, not pointers, because the vector may move its elements as it
  // grows. The transparent `std::less<>` allows the lookup by `string_view` further down.
  std::map<std::string, std::size_t, std::less<>> positions;
  const auto put = [&](DropdownOption option) {
    // The code is copied out before the option is moved from, since it is still needed as the key.
    const std::string code = option.value.value_or("");
    if (auto found = positions.find(code); found != positions.end()) {
      options[found->second] = std::move(option);
    } else {
      positions.emplace(code, options.size());
      options.push_back(std::move(option));
    }
  };
  for (const auto& preset : _currencyPresets()) {
    put({.value = preset.code, .label = preset.code + " - " + preset.name,
         .searchText = preset.code + " " + preset.name + " " + preset.symbol});
  }
  // Inactive currencies are offered too: choosing one is allowed because the save activates it
  // before making it the default.
  for (const auto& currency : currencies) {
    put({.value = currency.isoCode, .label = currency.isoCode + " - " + currency.name + " (" + currency.symbol + ")",
         .subtitle = currency.isActive ? "" : "Inactive",
         .searchText = currency.name + " " + currency.isoCode + " " + currency.symbol});
  }
  // A code from the country or the formatter that neither list knows is still shown as chosen.
  if (!selected.empty() && !positions.contains(selected)) put({.value = std::string(selected), .label = std::string(selected)});
  // With "MWK" pinned, the codes EUR, MWK, USD come out as MWK, EUR, USD. If the pinned code is
  // not among the options, the list is simply alphabetical by code.
  std::stable_sort(options.begin(), options.end(), [&](const DropdownOption& a, const DropdownOption& b) {
    const bool aFirst = a.value == pinned;
    const bool bFirst = b.value == pinned;
    if (aFirst != bFirst) return aFirst;
    return a.value.value_or("") < b.value.value_or("");
  });
  return options;
}

// Zero is accepted; "-1" and text that is not a whole number both give none, so the caller has a
// single failure to report.
std::optional<std::int64_t> parseLowStockThreshold(std::string_view text) {
  const std::optional<std::int64_t> value = readTypedWholeNumber(text);
  if (!value || *value < 0) return std::nullopt;
  return value;
}

// Each pair is the stored value and the label shown for it. `_taxTypeLabel` searches the same
// list, so a choice added here also gets its label there.
const std::vector<ValueChoice>& taxTypeChoices() {
  static const std::vector<ValueChoice> choices{{"vat", "VAT"},           {"gst", "GST"},
                                                {"sales", "Sales Tax"},   {"excise", "Excise Duty"},
                                                {"service", "Service Charge"}, {"withhold", "Withholding Tax"},
                                                {"custom", "Custom"}};
  return choices;
}

const std::vector<ValueChoice>& taxApplyToChoices() {
  static const std::vector<ValueChoice> choices{{"all", "All products and services"},
                                                {"physical", "Physical goods only"},
                                                {"services", "Services only"},
                                                {"custom", "Selected records only"}};
  return choices;
}

namespace {
// A blank value gets the caller's wording. A value outside the choices is returned as it stands,
// so that a record holding an unfamiliar one still shows what it holds.
std::string taxChoiceLabel(const std::vector<ValueChoice>& choices, std::string_view value, const char* blank) {
  if (trimView(value).empty()) return blank;
  for (const auto& choice : choices) {
    if (value == choice.value) return choice.label;
  }
  return std::string(value);
}
}  // namespace

// "vat" gives "VAT", a blank gives "Tax", and an unlisted "levy" stays "levy".
std::string _taxTypeLabel(std::string_view value) { return taxChoiceLabel(taxTypeChoices(), value, "Tax"); }

// A blank scope reads the same as "all".
std::string _taxApplyToLabel(std::string_view value) {
  return taxChoiceLabel(taxApplyToChoices(), value, "All products and services");
}

// The rate is already a percentage: 16 is formatted with no decimals and 16.5 with two. The finite
// check comes first because an infinity also equals its own truncation and would otherwise count
// as whole.
std::string _formatTaxRate(double rate) {
  const bool whole = std::isfinite(rate) && rate == std::trunc(rate);
  return PriceFormatter::formatWithoutSymbol(rate, whole ? 0 : 2) + "%";
}

// Gives the edit field a text that shows a decimal part: 16 becomes "16.0", while 16.5 stays as it
// is. The search for "e" and "n" leaves exponents, "inf" and "nan" without a suffix that would
// garble them. `inTypedForm` comes last, so the test above can rely on the plain "." that fmt
// writes.
std::string taxRateFieldText(double rate) {
  std::string text = fmt::format("{}", rate);
  if (text.find_first_of(".en") == std::string::npos) text += ".0";
  return inTypedForm(std::move(text));
}

// Takes a percentage from 0 to 100, both ends included: "100" passes, while "100.5" and "-1" give
// none.
std::optional<double> parseTaxRate(std::string_view text) {
  const std::optional<double> value = readTypedNumber(text);
  if (!value || *value < 0 || *value > 100) return std::nullopt;
  return value;
}

// A typed code wins over the name, but both go through `_codeFromLabel`, so a typed code is
// normalised as well. "TAX" is the fallback when neither leaves anything usable.
std::string taxProfileCode(std::string_view code, std::string_view name) {
  return _codeFromLabel(trimView(code).empty() ? trimView(name) : trimView(code), "TAX");
}

// An active default profile offers "edit" alone, so it cannot be archived until another profile
// takes over as default. Other active profiles add "default" and "archive". An inactive one adds
// only "reactivate", and has to be active again before it can become the default.
std::vector<std::string> taxProfileActions(const TaxConfiguration& tax) {
  std::vector<std::string> actions{"edit"};
  if (tax.isActive && !tax.isDefault) {
    actions.push_back("default");
    actions.push_back("archive");
  }
  if (!tax.isActive) actions.push_back("reactivate");
  return actions;
}

// The key is derived from the label, so chips placed side by side need different labels. The dark
// theme gets a stronger tint of the same colour, 0.16 against 0.09.
Node _buildSmallStatusChip(BuildContext& context, const std::string& label, const std::string& icon, Color color) {
  return Box{.key = "chip-" + label, .padding = EdgeInsets::symmetric(8, 3),
             .color = color.withOpacity(context.theme().isDark() ? 0.16 : 0.09), .radius = BorderRadius::all(999),
             .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min,
                          .children = {Icon{.name = icon, .size = 13, .color = color},
                                       Text{.text = label, .style = {.size = 11, .weight = 700, .color = color}}}}};
}

// ---- the tab ----

std::vector<DropdownOption> SettingsScreen::_currencyOptions() {
  // The selected code is passed along so that the picker has an entry for it even when it is in
  // neither list.
  return currencyPickerOptions(currencies_, pinnedCurrencyCode(read(authProvider).currentTenant), selectedCurrencyCode_);
}

// Looks only in the list the screen holds and sends no request; `_reloadAndFindCurrency` is the
// variant that asks again.
std::optional<CurrencyConfiguration> SettingsScreen::_findCurrency(std::string_view code) const {
  return findBusinessCurrency(currencies_, code);
}

// None means that a list was read and lacks the selected code, which the caller takes as leave to
// create it. Any other outcome therefore has to throw.
async::Task<std::optional<CurrencyConfiguration>> SettingsScreen::_reloadAndFindCurrency(TenantConfigNotifier& config) {
  const auto alive = lifetime();
  // The notifier is held for the whole coroutine, as its state is read after the wait, when the
  // screen may be gone.
  const auto keep = config.shared_from_this();
  std::vector<CurrencyConfiguration> currencies = co_await config.getCurrencies();
  // A list that could not be read says nothing about the currency: creating it now could make a second one.
  if (const std::optional<std::string> failure = config.state().currenciesError) throw std::runtime_error(*failure);
  // Checked before any member is touched: past this point `this` is used. Returning none here
  // would read as a missing currency, hence the exception.
  if (!alive.alive()) throw std::runtime_error("Request cancelled");
  currencies_ = std::move(currencies);
  co_return _findCurrency(selectedCurrencyCode_);
}

// Brings the list and the default back in line after a write. The screen may close during either
// request, so each answer is stored only after its own check.
async::Task<void> SettingsScreen::_reloadCurrencyState(TenantConfigNotifier& config) {
  const auto alive = lifetime();
  const auto keep = config.shared_from_this();
  std::vector<CurrencyConfiguration> currencies = co_await config.getCurrencies();
  if (!alive.alive()) co_return;
  currencies_ = std::move(currencies);
  std::optional<CurrencyConfiguration> currency = co_await config.getDefaultCurrency();
  if (!alive.alive()) co_return;
  defaultCurrency_ = std::move(currency);
  // The picker follows the default that was read back; when there is none, the user's choice
  // stays.
  if (defaultCurrency_) selectedCurrencyCode_ = defaultCurrency_->isoCode;
}

// Takes the selected code through up to three writes: create, activate, make default. Each is
// skipped when already true. A preset currency the business lacks is created active, so it goes
// straight on to being made the default; an inactive record is activated first; the current
// default needs no write at all. Failures leave by exception, while a closed screen ends the work
// quietly.
async::Task<void> SettingsScreen::_ensureSelectedCurrency(TenantConfigNotifier& config) {
  const auto alive = lifetime();
  const auto keep = config.shared_from_this();
  // The held list is tried first; only a miss costs a request. That second look matters because
  // the list may have changed since it was loaded, and a create should follow only a fresh miss.
  std::optional<CurrencyConfiguration> currency = _findCurrency(selectedCurrencyCode_);
  if (!currency) {
    currency = co_await _reloadAndFindCurrency(config);
    if (!alive.alive()) co_return;
  }
  if (!currency) {
    const _CurrencyPreset* preset = _findCurrencyPreset(selectedCurrencyCode_);
    if (!preset) throw std::runtime_error("Selected currency is not available");
    currency = co_await config.createCurrency(preset->toCreatePayload());
    if (!alive.alive()) co_return;
    if (!currency) {
      // The reload clears the recorded error: the creation's own reason is kept for the message.
      const std::string refusal = config.failureOr("");
      // A create that reports failure may still have left a record, or one may have been added
      // meanwhile. If the fresh list has the code, the work goes on with that record; if not, the
      // creation's own reason is thrown, or a general text when it is blank.
      currency = co_await _reloadAndFindCurrency(config);
      if (!alive.alive()) co_return;
      if (!currency) throw std::runtime_error(!trimView(refusal).empty() ? refusal : "Default currency could not be created");
    }
  }
  // Activation comes before the default is set, so an inactive currency is not made the default.
  if (!currency->isActive) {
    json body = json::object();
    body["is_active"] = true;
    const bool activated = co_await config.updateCurrency(currency->isoCode, std::move(body));
    if (!alive.alive()) co_return;
    _ensureSuccess(activated, "Default currency could not be activated");
  }
  if (!currency->isDefault) {
    const bool made = co_await config.setDefaultCurrency(currency->isoCode);
    if (!alive.alive()) co_return;
    _ensureSuccess(made, "Default currency could not be saved");
    // Done before the reload below, so that users of the provider get the new default even if the
    // screen closes while the reload runs.
    invalidate(defaultCurrencyProvider);
  }
  // The held records still carry the flags from before the writes; reading them again updates the
  // picker's entries and `defaultCurrency_`.
  co_await _reloadCurrencyState(config);
  if (!alive.alive()) co_return;
  invalidate(defaultCurrencyProvider);
}

async::Task<void> SettingsScreen::_saveTaxSettings() {
  // A second press during a save is ignored, and nothing is sent while the switches may still hold
  // defaults instead of the business's values.
  if (saving_ || !configLoaded_) co_return;
  if (!taxForm_.validate()) co_return;
  // The field is marked only as required, so the form accepts any filled text; whether it is a
  // whole number of zero or more is decided here, before anything is sent.
  const std::optional<std::int64_t> threshold = parseLowStockThreshold(_lowStockThresholdController.text());
  if (!threshold) {
    _showError("Low stock threshold must be a whole number");
    co_return;
  }
  // A failure leaves the switches and the currency chosen as the user left them, for another try.
  std::function<async::Task<bool>()> write = [this, alive = lifetime(), threshold = *threshold]() -> async::Task<bool> {
    // The switches are read when the write starts, while the threshold was captured already
    // parsed, so later typing does not change it.
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    const auto keep = config.shared_from_this();
    json rules = json::object();
    rules["prices_include_tax"] = pricesIncludeTax_;
    rules["allow_negative_stock_sales"] = allowNegativeStockSales_;
    rules["loyalty_enabled"] = loyaltyEnabled_;
    rules["low_stock_alert_threshold"] = threshold;
    const bool saved = co_await config.updateTenantConfig(std::move(rules));
    // A refused update returns false and leaves the currency untouched. If the screen closed after
    // a successful update, the result is still true, but the currency step is skipped because it
    // works on the screen's members. The rules go first, so they are already stored if the
    // currency step throws.
    if (!alive.alive() || !saved) co_return saved;
    // Without a list that was read, the chosen code may be a stand-in: the currency is left as it is.
    if (currenciesLoaded_) co_await _ensureSelectedCurrency(config);
    co_return true;
  };
  // The lambda is a coroutine whose captures live in the function object, not in its own frame.
  // Moving it into a by-value parameter keeps `this`, `alive` and `threshold` valid across its
  // waits.
  co_await _runSettingsWrite(std::move(write), "Settings could not be saved", "Settings saved");
}

// The configuration, the currency list and the tax rates each have their own loaded flag, so one
// failed read disables only its own part. Switches and the picker change just the screen's
// members; nothing is sent until "Save Settings".
Node SettingsScreen::_buildTaxCurrencySection(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto column = [](Nodes children, double gap = 12) {
    return Column{.gap = gap, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  };
  Nodes children;
  if (!configLoaded_) children.push_back(_buildLoadFailure(context, "settings-tax-failure", configFailure_));
  children.push_back(_buildSectionHeader(context, "Tax, Currency & Stock Alerts",
                                         "Configure pricing rules, tax defaults, currency, and stock warning thresholds"));
  children.push_back(_buildCardDecoration(
      context, column({
                   _buildTextField(_lowStockThresholdController, "Low Stock Alert Threshold", "warning", 1, true),
                   _buildSwitch("Prices Include Tax", pricesIncludeTax_, [this](bool on) { setState([&] { pricesIncludeTax_ = on; }); }),
                   _buildSwitch("Allow Negative Stock", allowNegativeStockSales_,
                                [this](bool on) { setState([&] { allowNegativeStockSales_ = on; }); }),
                   _buildSwitch("Enable Loyalty Program", loyaltyEnabled_, [this](bool on) { setState([&] { loyaltyEnabled_ = on; }); }),
               })));

  children.push_back(_buildSectionHeader(context, "Currency Settings", "Default currency for your business"));
  Nodes currency;
  if (!currenciesLoaded_) currency.push_back(_buildLoadFailure(context, "settings-currency-failure", currenciesFailure_));
  currency.push_back(SearchableDropdownField{
      .key = "settings-currency", .options = _currencyOptions(), .value = selectedCurrencyCode_,
      .onChanged = [this](const std::optional<std::string>& code) {
        // A cleared picker reports no code and is ignored, so the previous selection stays in
        // force for the save.
        if (code) setState([&] { selectedCurrencyCode_ = *code; });
      },
      .labelText = "Default Currency", .searchHintText = "Search currencies", .prefixIcon = "currency_exchange",
      .enabled = currenciesLoaded_});
  children.push_back(_buildCardDecoration(context, column(std::move(currency))));

  children.push_back(_buildSectionHeader(context, "Tax Rates", "Manage your tax configurations"));
  Node rates;
  // The failure is tested before the empty list: an unread list is empty too, and would otherwise
  // claim that the business has no tax rates.
  if (!taxRatesLoaded_) {
    rates = _buildLoadFailure(context, "settings-tax-rates-failure", "The tax rates could not be loaded");
  } else if (taxRates_.empty()) {
    rates = Box{.key = "tax-rates-empty", .padding = EdgeInsets::symmetric(16, 24),
                .child = Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                .children = {Icon{.name = "info_outline", .size = 36, .color = theme.colors.onSurfaceVariant},
                                             Text{.text = "No tax rates configured yet", .style = {.size = 14, .weight = 600}},
                                             Text{.text = "Click the button below to add your first tax rate",
                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}};
  } else {
    Nodes tiles;
    for (const auto& tax : taxRates_) tiles.push_back(_buildTaxRateTile(context, tax));
    rates = column(std::move(tiles), 8);
  }
  children.push_back(_buildCardDecoration(context, std::move(rates)));
  children.push_back(Center{.child = Button{.key = "tax-add", .label = "Add Tax Rate", .icon = "add", .variant = ButtonVariant::text,
                                            .onPressed = [this] { ui::spawnFor(*this, _showTaxRateDialog(), "adding a tax profile"); },
                                            .enabled = taxRatesLoaded_}});
  // Enabled by the configuration alone: the rules can be saved while the currency list is unread,
  // in which case the save leaves the currency as it is.
  children.push_back(_buildSaveButton("settings-tax-save", [this] { ui::spawnFor(*this, _saveTaxSettings(), "saving the tax settings"); },
                                      "Save Settings", configLoaded_));
  // The form has to enclose the threshold field and carry `taxForm_`, as that is the controller
  // `_saveTaxSettings` validates through.
  return Form{.key = "settings-tax-form", .controller = &taxForm_, .child = column(std::move(children), 16)};
}
