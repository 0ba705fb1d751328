/*
 * Runs the business settings screen: it picks a tab, loads the data behind the sections and draws
 * the frame around the chosen one. _loadData reads everything at once through the tenant config
 * notifier, and _applyTenantState copies the resulting state into members and, on a load, into the
 * text fields. Saves go out through the notifier or a repository, then call
 * _syncLocalStateFromProvider, which refreshes the members but leaves typed text alone.
 * Per-section loaded flags keep a save button off while its data is unknown, and one saving_ flag
 * is shared by the save buttons built here. Tab numbers, not list positions, identify a tab
 * throughout, and settingsTabOf turns them into sections.
 */
#include "screens/settings/settings_screen.hpp"

#include <algorithm>
#include <span>
#include <stdexcept>
#include <utility>

#include "async/combinators.hpp"
#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/tones.hpp"
#include "core/widgets/workspace_refresh.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/adjustment_reasons_settings.hpp"
#include "screens/settings/payment_settings.hpp"
#include "screens/settings/settings_load_failure.hpp"
#include "screens/shared/screen_registry.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "screens/workflows/workflow_settings_screen.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/router_view.hpp"
#include "ui/sidebar.hpp"

namespace {

using namespace ui;
using tones::kGreen;
using tones::kRed;

// A namespace-scope object, so its constructor registers the builder during static initialization.
// A request without a tab opens tab 0; the raw number is passed on and clamped in initState.
const ScreenRegistration<SettingsScreen> kSettingsScreen{ScreenModule::settings, [](const ScreenRequest& r) {
                                                           return view<SettingsScreen>(SettingsScreenProps{.tab = r.id("tab").value_or(0)});
                                                         }};

// Upper bound for clampSettingsTab. A new tab numbered above 11 needs this raised too, or requests
// for it would land on 11.
constexpr int kLastTab = 11;

// The rail and the compact strip, in their order.
struct SettingsNavEntry {
  // The tab number that settingsTabOf understands, not the entry's place in the list.
  int index;
  const char* railLabel;
  const char* compactLabel;
  const char* icon;
};
// Numbers have gaps, so place and number differ: tab 3 sits at position 2 and tab 11 at position
// 7. Tabs 8 and 10 exist in settingsTabOf but have no entry, so they are opened by a request and
// not from the rail or strip.
constexpr SettingsNavEntry kSettingsNav[] = {
    {0, "Business Profile", "Business", "business_center"},
    {1, "Branding", "Branding", "palette"},
    {3, "Tax & Currency", "Tax", "payments"},
    {4, "Payment Methods", "Payments", "credit_card"},
    {5, "Branches & Outlets", "Branches", "storefront"},
    {6, "Notifications", "Notify", "notifications"},
    {7, "Integrations", "Integrate", "extension"},
    {11, "Stock Adjustments", "Adjustments", "inventory_2"},
};

// One link row in the access section. The route is both the target of the tap and part of the
// widget key, so it has to be unique among the tiles.
struct SettingsAccessTile {
  const char* title;
  const char* subtitle;
  const char* route;
  const char* badge;  // none: no icon badge
};

}  // namespace

// Maps a tab number to its section and the title of the bar. Numbers without a case, such as 2 and
// 9, fall back to the business profile, so a gap in the numbering still shows a page.
SettingsTab settingsTabOf(int index) {
  switch (index) {
    case 1: return {SettingsSection::branding, "Business Settings"};
    case 3: return {SettingsSection::tax, "Business Settings"};
    case 4: return {SettingsSection::payments, "Business Settings"};
    case 5: return {SettingsSection::branches, "Business Settings"};
    case 6: return {SettingsSection::notifications, "Business Settings"};
    case 7: return {SettingsSection::integrations, "Business Settings"};
    case 8: return {SettingsSection::accessLinks, "HR & Access"};
    case 10: return {SettingsSection::workflows, "Workflow Settings"};
    case 11: return {SettingsSection::adjustments, "Stock Adjustment Settings"};
    default: return {SettingsSection::profile, "Business Settings"};
  }
}

// Clamps in 64 bits before narrowing to int. A request of 4294967297 becomes 11; narrowed first it
// would typically wrap to 1. A request of -3 becomes 0.
int clampSettingsTab(std::int64_t requested) {
  return static_cast<int>(std::clamp<std::int64_t>(requested, 0, kLastTab));
}

// Chooses the branch that stands for the business address: the first one flagged as headquarters,
// else the first in the list, else none. With branches A, B and C where just C is flagged, the
// result is C; with no flag it is A. The result is a copy, so it outlives changes to the list.
std::optional<StoreLocation> _findBusinessStore(const std::vector<StoreLocation>& stores) {
  if (stores.empty()) return std::nullopt;
  for (const auto& store : stores) {
    if (store.isHeadquarters) return store;
  }
  return stores.front();
}

std::string _codeFromLabel(std::string_view label, std::string_view fallback) { return codeFromLabel(label, fallback); }

// Follows the validator convention where no value means valid. Text of spaces alone fails, giving
// for example "Business Name is required".
std::optional<std::string> requiredValidator(std::string_view value, std::string_view label) {
  if (!trimView(value).empty()) return std::nullopt;
  return std::string(label) + " is required";
}

// Turns blank text into a JSON null: "  Fresh daily " becomes "Fresh daily" and "   " becomes
// null.
nlohmann::json _textOrNull(std::string_view text) {
  std::string trimmed = trimText(text);
  return trimmed.empty() ? nlohmann::json(nullptr) : nlohmann::json(std::move(trimmed));
}

// Returns the first text, trimmed, unless it is blank; then the second, trimmed, which may itself
// be empty.
std::string _nonEmpty(std::string_view first, std::string_view second) {
  if (!trimView(first).empty()) return trimText(first);
  return trimText(second);
}

// ---- lifecycle ----

void SettingsScreen::initState() {
  // The clamp comes first because the requested number arrives unchecked from the route.
  _selectedTab = clampSettingsTab(props().tab);
  _initializeControllers();
  // Registers a reload for when the server comes back. The lifetime token ties the callback to
  // this screen, and dispose ends the registration.
  serverReturn_.start(lifetime(), [this] { ui::spawnFor(*this, _loadData(), "reloading the business settings"); },
                      ServerReturnReload::On::serverReturn);
  // The first load is put off until after the frame, so it does not start inside initState.
  afterFrame([this] { ui::spawnFor(*this, _loadData(), "loading the business settings"); });
}

void SettingsScreen::dispose() { serverReturn_.stop(); }

// Values shown until a load fills the fields. The colours and the threshold of 10 repeat the
// fallbacks in _applyTenantState, so a change to one belongs in both.
void SettingsScreen::_initializeControllers() {
  _primaryColorController.setText("#2563EB");
  _secondaryColorController.setText("#7C3AED");
  _accentColorController.setText("#10B981");
  _lowStockThresholdController.setText("10");
}

void SettingsScreen::_selectSettingsTab(int index) {
  // The tabs share one scroll controller, so a new tab would otherwise open at the old tab's
  // offset. Tapping the current tab again keeps its position.
  if (index != _selectedTab) contentScroll_.jumpTo(0);
  setState([&] { _selectedTab = index; });
}

std::string SettingsScreen::_screenTitle() const { return std::string(settingsTabOf(_selectedTab).title); }

// ---- load ----

async::Task<std::optional<std::string>> SettingsScreen::_loadFullTenant() {
  // Returns a message on failure and nothing on success, the reverse of what an optional result
  // may suggest. Failures are returned rather than thrown, so _loadData can run this beside the
  // other reads and a save can decide for itself to stop.
  const auto alive = lifetime();
  // Held by value because the current business in the auth state may change during the await.
  const std::optional<Tenant> business = read(authProvider).currentTenant;
  // An id of zero or less is treated like having no business, and no request is made.
  if (!business || business->id <= 0) co_return std::string("No business is selected");
  auto repository = read(tenantRepositoryProvider);
  try {
    Tenant record = co_await repository->getTenantById(business->id);
    // Stored just while the screen lives. A failed read leaves an earlier record in place.
    if (alive.alive()) fullTenant_ = std::move(record);
    co_return std::nullopt;
  } catch (const std::exception& error) {
    co_return failureText(error);
  }
}

// Loads all sections and refills the fields. It serves the first load, the return of the server,
// the refresh button and the retry on a failure panel.
async::Task<void> SettingsScreen::_loadData() {
  const auto alive = lifetime();
  if (!alive.alive()) co_return;
  setState([&] { loading_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Owns a share of the notifier for the length of the coroutine, since config is a plain
  // reference used after the awaits.
  const auto keep = config.shared_from_this();
  try {
    // Wraps each task as one without a result, because the reads return different types and
    // whenAll takes a single vector. The lambda captures nothing and takes the task by value, so
    // the task lives in the coroutine frame and nothing dangles once the lambda is gone. Results
    // are dropped here, including the message from _loadFullTenant; a save tries that record
    // again.
    auto run = [](auto task) -> async::Task<void> { co_await std::move(task); };
    std::vector<async::Task<void>> reads;
    reads.push_back(run(config.getTenantConfig()));
    reads.push_back(run(config.getTenantBranding()));
    reads.push_back(run(config.getTaxRates()));
    reads.push_back(run(config.getPaymentMethods(false)));
    reads.push_back(run(config.getStores()));
    reads.push_back(run(config.getCurrencies()));
    reads.push_back(run(config.getNotificationConfig()));
    reads.push_back(run(config.getIntegrations()));
    reads.push_back(run(_loadFullTenant()));
    co_await async::whenAll(std::move(reads));
    // Asked for after the reads above have all finished, not alongside them.
    std::optional<CurrencyConfiguration> currency = co_await config.getDefaultCurrency();
    if (!alive.alive()) co_return;
    // A snapshot by value, so the flags and lists below come from the same moment even if the
    // notifier changes later.
    const TenantConfigState state = config.state();
    // The data and its flags change in one setState, so a build does not see new lists with old
    // flags.
    setState([&] {
      // Has to be set before _applyTenantState, which looks at defaultCurrency_ first when
      // choosing the selected code.
      defaultCurrency_ = std::move(currency);
      _applyTenantState(state, true);
      // Each section's own record: a read that failed leaves it unknown, and its save stays off.
      brandingLoaded_ = state.branding.has_value();
      brandingFailure_ = brandingLoaded_ ? "" : state.error.value_or("The business branding could not be loaded");
      // Stricter than branding: a list kept from before does not count when the latest read
      // reported an error, because the address save depends on knowing the branches.
      storesLoaded_ = state.stores.has_value() && !state.storesError;
      storesFailure_ = storesLoaded_ ? "" : state.storesError.value_or("The branches could not be loaded");
      configLoaded_ = state.config.has_value();
      configFailure_ = configLoaded_ ? "" : state.error.value_or("The business configuration could not be loaded");
      currenciesLoaded_ = state.currencies.has_value() && !state.currenciesError;
      // A reported error wins even when an older list is present; the general text appears when
      // there is neither a list nor an error.
      currenciesFailure_ = state.currenciesError.value_or(currenciesLoaded_ ? "" : "The currencies could not be loaded");
      notificationsLoaded_ = state.notificationConfig.has_value();
      _notePaymentMethodsRead(state);
      _noteTaxRatesRead(state);
      loading_ = false;
    });
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    // Clears the skeleton on failure too; otherwise the screen would stay on it with no way to
    // retry from the bar.
    setState([&] { loading_ = false; });
    _showError(std::string("Error loading settings: ") + failureText(error));
  }
}

// Copies the provider's state into the members the sections draw from. With fillFields the text
// fields are overwritten as well, as on a load; without it they keep what was typed, as after a
// save. The caller wraps this in setState.
void SettingsScreen::_applyTenantState(const TenantConfigState& state, bool fillFields) {
  config_ = state.config;
  branding_ = state.branding;
  notificationConfig_ = state.notificationConfig;
  taxRates_ = state.taxRates.value_or(std::vector<TaxConfiguration>{});
  paymentMethods_ = state.paymentMethods.value_or(std::vector<PaymentMethodConfig>{});
  stores_ = state.stores.value_or(std::vector<StoreLocation>{});
  integrations_ = state.integrations.value_or(std::vector<IntegrationConfig>{});
  currencies_ = state.currencies.value_or(std::vector<CurrencyConfiguration>{});
  // Depends on stores_ just above, and the address fields below depend on it in turn.
  businessStore_ = _findBusinessStore(stores_);

  // Without a configuration these three switches show as off.
  pricesIncludeTax_ = config_ && config_->pricesIncludeTax;
  allowNegativeStockSales_ = config_ && config_->allowNegativeStockSales;
  loyaltyEnabled_ = config_ && config_->loyaltyEnabled;

  uiFont_ = branding_ ? branding_->fontFamilyUi : "Inter";
  receiptFont_ = branding_ ? branding_->fontFamilyReceipt : "Courier New";

  // The opposite default from the switches above: with no notification record, each notice shows
  // as on. Just a stored false turns one off.
  notifyLowStock_ = !notificationConfig_ || notificationConfig_->notifyLowStock;
  notifyNewOrder_ = !notificationConfig_ || notificationConfig_->notifyNewOrder;
  notifyPaymentReceived_ = !notificationConfig_ || notificationConfig_->notifyPaymentReceived;
  notifyDailySummary_ = !notificationConfig_ || notificationConfig_->notifyDailySummary;
  notifySessionVariance_ = !notificationConfig_ || notificationConfig_->notifySessionVariance;

  // Picks the selected currency from the best source at hand: the default that was read, then the
  // list entry flagged as default, then the first entry, then the currency of the business's
  // country, then the formatter's current code.
  if (defaultCurrency_) {
    selectedCurrencyCode_ = defaultCurrency_->isoCode;
  } else if (!currencies_.empty()) {
    const auto flagged = std::find_if(currencies_.begin(), currencies_.end(), [](const auto& c) { return c.isDefault; });
    // The list is not empty in this branch, which is what makes front() valid.
    selectedCurrencyCode_ = (flagged != currencies_.end() ? *flagged : currencies_.front()).isoCode;
  } else if (const Country* country = businessCountryOf(read(authProvider).currentTenant)) {
    selectedCurrencyCode_ = std::string(country->currencyCode);
  } else {
    selectedCurrencyCode_ = PriceFormatter::currencyCode();
  }

  if (!fillFields) return;
  const auto text = [](const std::optional<std::string>& value) { return value.value_or(""); };
  // The business record may be absent after a failed read, so each use of it below is guarded by
  // this flag.
  const bool hasRecord = fullTenant_.has_value();
  const std::string recordName = hasRecord ? fullTenant_->businessName : "";
  // The record's name wins, then the branding's, then blank. A record with an empty name and
  // branding named "Corner Shop" gives "Corner Shop".
  _businessNameController.setText(!recordName.empty() ? recordName : branding_ ? branding_->businessName : "");
  _taglineController.setText(branding_ ? text(branding_->tagline) : "");
  const std::string recordEmail = hasRecord ? fullTenant_->email : "";
  // Same order as the name, while the sender email below comes from the branding alone, so the two
  // fields can differ.
  _emailController.setText(!recordEmail.empty() ? recordEmail : branding_ ? text(branding_->emailFromAddress) : "");
  _primaryColorController.setText(branding_ ? branding_->colorPrimary : "#2563EB");
  _secondaryColorController.setText(branding_ ? branding_->colorSecondary : "#7C3AED");
  _accentColorController.setText(branding_ ? branding_->colorAccent : "#10B981");
  _senderNameController.setText(branding_ ? text(branding_->emailFromName) : "");
  _senderEmailController.setText(branding_ ? text(branding_->emailFromAddress) : "");
  // Images picked but not saved are dropped, in line with the fields going back to stored values.
  pickedImages_ = {};

  // Prefers the business record and fills a blank from the branch, field by field. With a record
  // that has a phone but no city, and a branch in "Leeds", the phone comes from the record and the
  // city from the branch. The checks at the calls keep an absent record or branch from being
  // dereferenced.
  const auto pick = [&](const std::optional<std::string>& own, const std::optional<std::string>& store) {
    return _nonEmpty(hasRecord ? text(own) : "", businessStore_ ? text(store) : "");
  };
  _phoneController.setText(pick(hasRecord ? fullTenant_->phone : std::nullopt, businessStore_ ? businessStore_->phone : std::nullopt));
  _addressController.setText(
      pick(hasRecord ? fullTenant_->address : std::nullopt, businessStore_ ? businessStore_->addressLine1 : std::nullopt));
  _cityController.setText(pick(hasRecord ? fullTenant_->city : std::nullopt, businessStore_ ? businessStore_->city : std::nullopt));
  _stateController.setText(pick(hasRecord ? fullTenant_->state : std::nullopt, businessStore_ ? businessStore_->state : std::nullopt));
  _countryController.setText(
      pick(hasRecord ? fullTenant_->country : std::nullopt, businessStore_ ? businessStore_->country : std::nullopt));
  _postalCodeController.setText(
      pick(hasRecord ? fullTenant_->postalCode : std::nullopt, businessStore_ ? businessStore_->postalCode : std::nullopt));
  // The tax and registration numbers are not taken from a branch, so without a record they are
  // blank.
  _taxIdController.setText(hasRecord ? text(fullTenant_->taxId) : "");
  _registrationController.setText(hasRecord ? text(fullTenant_->registrationNumber) : "");
  _lowStockThresholdController.setText(std::to_string(config_ ? config_->lowStockAlertThreshold : 10));
}

// ---- save routines and messages ----

void SettingsScreen::_ensureSuccess(bool result, const std::string& fallback) {
  // Turns a false result into an exception, so a save routine can run its steps in a line and
  // handle every failure in one catch. The notifier's own failure text is preferred, with the
  // fallback for when it has none.
  if (result) return;
  throw std::runtime_error(read(tenantConfigProvider.notifier()).failureOr(fallback));
}

// Called after a save, whether it worked or not. It rereads the notifier's state without a request
// and leaves the text fields as they are.
void SettingsScreen::_syncLocalStateFromProvider() {
  if (!mounted()) return;
  const TenantConfigState state = read(tenantConfigProvider.notifier()).state();
  setState([&] {
    _applyTenantState(state, false);
    // These two flags can be raised here but not lowered: a section that was loaded stays usable
    // even if the state now carries an error. The currencies below follow the state both ways.
    if (state.stores && !state.storesError) storesLoaded_ = true;
    if (state.notificationConfig) notificationsLoaded_ = true;
    currenciesLoaded_ = state.currencies.has_value() && !state.currenciesError;
    if (state.currenciesError) currenciesFailure_ = *state.currenciesError;
    _notePaymentMethodsRead(state);
    _noteTaxRatesRead(state);
  });
}

// A list read before stands through a failed reload.
void SettingsScreen::_noteTaxRatesRead(const TenantConfigState& state) { taxRatesLoaded_ = state.taxRates.has_value(); }

void SettingsScreen::_notePaymentMethodsRead(const TenantConfigState& state) {
  // A list read before stands through a failed reload.
  paymentMethodsLoaded_ = state.paymentMethods.has_value();
  // The text is emptied once a list exists, so a stale failure does not linger after a later read
  // succeeds.
  paymentMethodsFailure_ =
      paymentMethodsLoaded_ ? "" : state.paymentMethodsError.value_or("The payment methods could not be loaded");
}

void SettingsScreen::_showSnackBar(const std::string& text, bool success) {
  // A save can finish after the screen has been unmounted, when there is no context to show a
  // message in.
  if (!mounted()) return;
  // Removes the message on display first, so the newest result shows at once.
  hideSnackBar(context());
  if (success) {
    AppSnackBar::showSuccess(context(), text);
  } else {
    AppSnackBar::showError(context(), text);
  }
}

void SettingsScreen::_showError(const std::string& error) { _showSnackBar(withoutExceptionPrefix(error), false); }

void SettingsScreen::_showSuccess(const std::string& text) { _showSnackBar(text, true); }

// ---- shared builders ----

Node SettingsScreen::_buildSectionHeader(BuildContext& context, const std::string& title, const std::string& subtitle) const {
  const Theme& theme = context.theme();
  return Column{.gap = 4, .mainAxisSize = MainAxisSize::min,
                .children = {Text{.text = title, .style = theme.text.titleMedium.merge({.weight = 600})},
                             Text{.text = subtitle, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}};
}

// The shared card frame. Its colours are fixed values chosen by light or dark mode rather than
// taken from the theme's palette.
Box SettingsScreen::_buildCardDecoration(BuildContext& context, Node child) const {
  const bool dark = context.theme().isDark();
  return Box{.padding = EdgeInsets::all(16),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
             .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1},
             .radius = BorderRadius::all(8),
             .child = std::move(child)};
}

// The key is made from the label, so two fields in one section need different labels. Where the
// label comes from the country's form, such as the region, a change of country can change the key
// too.
Node SettingsScreen::_buildTextField(TextController& controller, const std::string& label, const std::string& icon, int lines,
                                     bool required) const {
  FieldValidator validator;
  if (required) {
    // Captures the label by value, because the parameter is a reference that may be gone by the
    // time the form validates.
    validator = [label](const std::string& value) -> std::optional<std::string> { return requiredValidator(value, label); };
  }
  // For an optional field the validator stays an empty function.
  return DialogTextField{.key = "settings-field-" + label, .controller = &controller, .label = label, .icon = icon,
                          .lines = lines, .validator = std::move(validator)};
}

Node SettingsScreen::_buildSwitch(const std::string& label, bool value, std::function<void(bool)> onChanged) const {
  return Row{.children = {Expanded{.child = Text{.text = label, .style = {.size = 14}}},
                          Switch{.key = "settings-switch-" + label, .value = value, .onChanged = std::move(onChanged)}}};
}

// Since saving_ belongs to the whole screen, a running save disables and spins every button built
// here, whichever section started it. The caller's enabled flag normally carries that section's
// loaded state.
Node SettingsScreen::_buildSaveButton(const std::string& key, std::function<void()> onPressed, const std::string& label,
                                      bool enabled) const {
  return Button{.key = key, .label = label, .onPressed = std::move(onPressed), .enabled = enabled && !saving_,
                .loading = saving_, .expand = true};
}

// The retry reloads all sections, not just the failed one, and so refills the text fields.
Node SettingsScreen::_buildLoadFailure(BuildContext& context, const std::string& key, const std::string& text) {
  return settingsLoadFailure(context, key, text, [this] { ui::spawnFor(*this, _loadData(), "reloading the business settings"); });
}

// ---- frame ----

Node SettingsScreen::_buildNavigationRail(BuildContext&) {
  // The rail works with positions while the screen works with tab numbers; this method translates
  // both ways.
  std::vector<RailDestination> destinations;
  std::optional<int> selected;
  for (const auto& entry : kSettingsNav) {
    // Taken before the push, so the current size is the position this entry will get. For tab 5
    // that is 4. Tabs 8 and 10 match no entry and leave nothing highlighted.
    if (entry.index == _selectedTab) selected = static_cast<int>(destinations.size());
    destinations.push_back(RailDestination{.key = "settings-rail-" + std::to_string(entry.index), .icon = entry.icon,
                                           .label = entry.railLabel});
  }
  // Positions from the rail index kSettingsNav directly, which holds as long as the destinations
  // are added in the same order with none skipped.
  return NavigationRail{.key = "settings-rail", .destinations = std::move(destinations), .selected = selected,
                        .onSelected = [this](int position) { _selectSettingsTab(kSettingsNav[position].index); },
                        .extended = true, .width = 280};
}

Node SettingsScreen::_buildMobileTab(BuildContext& context, int index, const std::string& icon, const std::string& label) {
  const Theme& theme = context.theme();
  const bool selected = index == _selectedTab;
  const Color tone = selected ? theme.colors.primary : theme.colors.onSurfaceVariant;
  // The selected state is part of the key, so a tab's key changes when it is chosen. The underline
  // box is there for unselected tabs too, with a default colour, so the height stays equal and
  // labels do not shift.
  return Tappable{.key = "settings-tab-" + std::to_string(index) + (selected ? "-selected" : ""),
                  .onTap = [this, index] { _selectSettingsTab(index); }, .label = label,
                  .child = Box{.padding = EdgeInsets::only(14, 8, 14, 0),
                               .child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::center,
                                               .mainAxisSize = MainAxisSize::min,
                                               .children = {Icon{.name = icon, .size = 20, .color = tone},
                                                            Text{.text = label,
                                                                 .style = {.size = 11, .weight = selected ? 600 : 400, .color = tone}},
                                                            Box{.width = 40, .height = 2, .color = selected ? tone : Color{}}}}}};
}

Node SettingsScreen::_buildMobileTabs(BuildContext& context) {
  Nodes tabs;
  for (const auto& entry : kSettingsNav) tabs.push_back(_buildMobileTab(context, entry.index, entry.icon, entry.compactLabel));
  // The arrows and the scroll area must share tabStrip_, since the arrows move the strip through
  // that controller.
  return HorizontalScrollArrows{.key = "settings-tabs", .controller = &tabStrip_,
                                .child = Scroll{.axes = ScrollAxes::horizontal, .controller = &tabStrip_,
                                                .child = Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(tabs)}},
                                .step = 160};
}

Node SettingsScreen::_buildSettingsContent(BuildContext& context) {
  // Each section has a case and there is no default, so a compiler with switch warnings can point
  // out a new section that was not handled. The profile leaves the switch for the final return.
  switch (settingsTabOf(_selectedTab).section) {
    case SettingsSection::branding: return _buildBrandingSection(context);
    case SettingsSection::tax: return _buildTaxCurrencySection(context);
    case SettingsSection::payments:
      // The child gets a raw pointer to this screen, so the lifetime token goes with it to tell
      // whether the pointer may still be used.
      return view<PaymentMethodsSettings>(PaymentMethodsSettingsProps{.screen = this, .screenAlive = lifetime()});
    case SettingsSection::notifications: return _buildNotificationsSection(context);
    case SettingsSection::integrations: return _buildIntegrationsSection(context);
    case SettingsSection::branches: return _buildStoresSection(context);
    case SettingsSection::accessLinks: return _buildUsersSection(context);
    case SettingsSection::workflows: return view<WorkflowSettingsContent>();
    case SettingsSection::adjustments: return view<AdjustmentReasonsSettings>();
    case SettingsSection::profile: break;
  }
  return _buildBusinessProfileSection(context);
}

// Draws links to pages outside the settings, in two cards. It needs no loaded data, as the tiles
// are constants.
Node SettingsScreen::_buildUsersSection(BuildContext& context) {
  const Theme& theme = context.theme();
  static constexpr SettingsAccessTile kHrTiles[] = {
      {"Employee Directory", "Employee profiles, departments, and HR records", "/staff/list", "person"},
      {"User Invitations & Access", "Invite users, activate staff access, and assign groups", "/system/access-control",
       "admin_panel_settings"},
  };
  static constexpr SettingsAccessTile kAccessTiles[] = {
      {"Users & Groups", "Review your team and assign roles", "/system/users", nullptr},
      {"Permission Groups", "Create business groups and assign system permissions", "/system/groups", nullptr},
      {"Permission Catalog", "Browse all available permission codenames by module", "/system/permissions", nullptr},
      {"Audit Trail", "Trace user, group, and permission changes", "/system/audit", nullptr},
  };
  const auto tile = [&](const SettingsAccessTile& entry) -> Node {
    Nodes row;
    // A null badge leaves the icon box out, so the texts start at the left edge.
    if (entry.badge) {
      row.push_back(Box{.width = 36, .height = 36, .alignment = alignment::center, .color = theme.colors.primary.withOpacity(0.1),
                        .radius = BorderRadius::all(8), .child = Icon{.name = entry.badge, .size = 20, .color = theme.colors.primary}});
    }
    row.push_back(Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                           .children = {Text{.text = entry.title, .style = {.size = 14, .weight = 600}},
                                                        Text{.text = entry.subtitle,
                                                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}});
    row.push_back(Icon{.name = "chevron_right", .color = theme.colors.onSurfaceVariant});
    // Copied into a string so the tap handler owns its route.
    const std::string route = entry.route;
    return Tappable{.key = std::string("settings-link-") + entry.route,
                    .onTap = [this, route] {
                      // The page is looked up when the tap happens. Without page information or a
                      // router the tap does nothing. Using replace puts the new route in place of
                      // this screen rather than on top of it.
                      if (auto* page = this->context().find<RoutePageInfo>(); page && page->router) page->router->replace(route);
                    },
                    .label = entry.title,
                    .child = Box{.padding = EdgeInsets::symmetric(4, 10), .child = Row{.gap = 12, .children = std::move(row)}}};
  };
  // The span lets one builder take the two arrays of different length.
  const auto card = [&](const char* title, const char* subtitle, std::span<const SettingsAccessTile> tiles) -> Node {
    Nodes children{_buildSectionHeader(context, title, subtitle)};
    for (const auto& entry : tiles) children.push_back(tile(entry));
    return _buildCardDecoration(context, Column{.gap = 8, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                .mainAxisSize = MainAxisSize::min, .children = std::move(children)});
  };
  return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {card("HR & Payroll", "Manage employee records and payroll", kHrTiles),
                             card("Access Control", "Manage team permissions", kAccessTiles)}};
}

Node SettingsScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  // Watched rather than read, so a change of user or permissions rebuilds the screen.
  const AuthState& auth = watch(authProvider);
  // The user or the permissions may be absent; either case counts as not being a superuser.
  const bool superuser = auth.user && auth.user->tenantPermissions && auth.user->tenantPermissions->isSuperuser;
  const std::string title = _screenTitle();
  // Tested before loading_, so a user without access sees the notice and not the skeleton, and no
  // section is built.
  if (!superuser) {
    return Box{.color = theme.colors.background,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {AppBar{.key = "settings-bar", .title = title},
                                            Expanded{.child = Center{.child = Column{
                                                         .key = "settings-restricted", .gap = 12,
                                                         .crossAxisAlignment = CrossAxisAlignment::center, .mainAxisSize = MainAxisSize::min,
                                                         .children = {Icon{.name = "settings", .size = 64, .color = theme.colors.onSurfaceVariant},
                                                                      Text{.text = "Access Restricted", .style = theme.text.titleLarge},
                                                                      Text{.text = "You don't have permission to view settings",
                                                                           .style = {.color = theme.colors.onSurfaceVariant}}}}}}}}};
  }
  // Replaces the whole body, and this bar carries no refresh action, so the button cannot start a
  // second load during the first.
  if (loading_) {
    return Box{.color = theme.colors.background,
               .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                               .children = {AppBar{.key = "settings-bar", .title = title},
                                            Expanded{.child = SkeletonScreen{.key = "settings-loading", .showHeader = false,
                                                                             .statCount = 0, .rowCount = 5}}}}};
  }
  // Returns the load's task to the button instead of spawning it, so the button can follow the
  // load to its end.
  Node bar = AppBar{.key = "settings-bar", .title = title,
                    .actions = {WorkspaceRefreshButton{.key = "settings-refresh", .icon = "refresh", .tooltip = "Refresh",
                                                       .onPressed = [this] { return _loadData(); }}}};
  const EdgeInsets padding = EdgeInsets::all(20);
  Node body;
  // On a desktop width the rail stands beside the scroll area and stays put. Otherwise the tab
  // strip sits inside the scroll area and moves with the content. Both layouts use contentScroll_,
  // so the jump to the top on a tab change works in either.
  if (ResponsiveBreakpoints::isDesktop(context)) {
    body = Row{.crossAxisAlignment = CrossAxisAlignment::stretch,
               .children = {_buildNavigationRail(context),
                            Expanded{.child = Scroll{.key = "settings-scroll", .controller = &contentScroll_, .padding = padding, .child = _buildSettingsContent(context)}}}};
  } else {
    body = Scroll{.key = "settings-scroll", .controller = &contentScroll_, .padding = padding,
                  .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                  .children = {_buildMobileTabs(context), _buildSettingsContent(context)}}};
  }
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {std::move(bar), Expanded{.child = std::move(body)}}}};
}
