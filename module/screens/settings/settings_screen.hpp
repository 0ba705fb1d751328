#pragma once
// The business settings page at "/settings/general": one section at a time, picked from a rail on wide
// windows or a strip of compact tabs, for the business's superuser only. The page loads the whole
// configuration of the business through `TenantConfigNotifier` (at start, on Refresh and each time the
// device comes back online) and spreads it over the sections; each section is a builder of this view and
// writes through the notifier under one saving flag.
//
// A section whose record could not be read keeps its save buttons disabled, with the failure and a
// Refresh button, until a load reads it: its fields hold defaults that a save would send over the
// business's own values.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "async/stream.hpp"
#include "async/task.hpp"
#include "core/utils/write_key.hpp"
#include "data/models/tenant/currency_configuration.hpp"
#include "data/models/tenant/integration_config.hpp"
#include "data/models/tenant/notification_config.hpp"
#include "data/models/tenant/payment_method_config.hpp"
#include "data/models/tenant/store_location.hpp"
#include "data/models/tenant/tax_configuration.hpp"
#include "data/models/tenant/tenant.hpp"
#include "data/models/tenant/tenant_branding.hpp"
#include "data/models/tenant/tenant_configuration.hpp"
#include "screens/settings/integration_rules.hpp"
#include "screens/settings/settings_branding.hpp"
#include "screens/shared/form_text_fields.hpp"
#include "screens/shared/widgets/server_return_reload.hpp"
#include "ui/consumer_view.hpp"
#include "ui/controls.hpp"
#include "ui/pickers.hpp"
#include "ui/scroll.hpp"
#include "ui/ui.hpp"

struct TenantConfigState;
class TenantConfigNotifier;

enum class SettingsSection {
  profile,
  branding,
  tax,
  payments,
  branches,
  notifications,
  integrations,
  accessLinks,
  workflows,
  adjustments,
};

// What a tab index shows: its section and the screen title. Indices without a section of their own show
// the business profile.
struct SettingsTab {
  SettingsSection section = SettingsSection::profile;
  std::string_view title;
  bool operator==(const SettingsTab&) const = default;
};
SettingsTab settingsTabOf(int index);
// The screen's starting tab: the route's number kept within 0..11.
int clampSettingsTab(std::int64_t requested);

// The head office among `stores`: the first flagged one, else the first store; none for no stores.
std::optional<StoreLocation> _findBusinessStore(const std::vector<StoreLocation>& stores);
// A code from a free text ("MAIN" when nothing usable is left, unless another fallback is given).
std::string _codeFromLabel(std::string_view label, std::string_view fallback = "MAIN");
// None when the trimmed value is not empty, else the label followed by " is required".
std::optional<std::string> requiredValidator(std::string_view value, std::string_view label);
// The trimmed text, or null when nothing is left.
nlohmann::json _textOrNull(std::string_view text);
// The trimmed first text when it is not empty, else the trimmed second.
std::string _nonEmpty(std::string_view first, std::string_view second);
// The code a branch is saved with: the code text when it is not blank, else the name, with the fallback
// "BRANCH", cut to 20 characters.
std::string branchCode(std::string_view code, std::string_view name);
// The address line of a branch card: its full address, else its address parts joined by ", ".
std::string _branchAddress(const StoreLocation& store);

// The key an integration's save goes under, for content of the record it changes (none: a create) and a
// digest of its body (never its secrets); none when held back after a lost answer. A create whose answer was
// lost and whose record has since been read counts as recorded: the save of that record takes a key of its own.
std::optional<std::string> integrationSaveKey(WriteKey& key, std::optional<std::int64_t> savedId, const nlohmann::json& body);

struct SettingsScreenProps {
  std::int64_t tab = 0;
};

class SettingsScreen final : public ui::ConsumerStatefulViewOf<SettingsScreenProps> {
 public:
  ui::Node build(ui::BuildContext& context) override;

  int selectedTab() const { return _selectedTab; }
  bool loading() const { return loading_; }
  bool saving() const { return saving_; }

  void _selectSettingsTab(int index);
  async::Task<void> _loadData();
  async::Task<void> _saveBusinessSettings();
  async::Task<void> _showStoreDialog(std::optional<StoreLocation> store = std::nullopt);
  async::Task<void> _deleteStore(StoreLocation store);
  async::Task<void> _setDefaultStore(std::int64_t storeId);

  // Copies the notifier's state into the screen's records and switches; with `fillFields` the text fields
  // take the loaded values too.
  void _applyTenantState(const TenantConfigState& state, bool fillFields);
  bool _hasBusinessStoreDetails() const;

 protected:
  void initState() override;
  void dispose() override;

 private:
  friend class BranchDialogView;
  friend class PaymentMethodsSettings;
  friend class TaxRateProfileDialogView;
  friend class PaymentGatewayDialogView;
  friend class MraEisDialogView;

  void _initializeControllers();
  // The full record of the current business, kept when read; the failure's text otherwise.
  async::Task<std::optional<std::string>> _loadFullTenant();

  ui::Node _buildSettingsContent(ui::BuildContext& context);
  std::string _screenTitle() const;
  ui::Node _buildNavigationRail(ui::BuildContext& context);
  ui::Node _buildMobileTabs(ui::BuildContext& context);
  ui::Node _buildMobileTab(ui::BuildContext& context, int index, const std::string& icon, const std::string& label);

  // Shared pieces of every section.
  ui::Node _buildSectionHeader(ui::BuildContext& context, const std::string& title, const std::string& subtitle) const;
  ui::Box _buildCardDecoration(ui::BuildContext& context, ui::Node child) const;
  ui::Node _buildTextField(ui::TextController& controller, const std::string& label, const std::string& icon, int lines = 1,
                           bool required = false) const;
  ui::Node _buildSwitch(const std::string& label, bool value, std::function<void(bool)> onChanged) const;
  ui::Node _buildSaveButton(const std::string& key, std::function<void()> onPressed, const std::string& label,
                            bool enabled = true) const;
  // The failure of a record the section needs, with Refresh.
  ui::Node _buildLoadFailure(ui::BuildContext& context, const std::string& key, const std::string& text);
  void _showSnackBar(const std::string& text, bool success);
  void _showError(const std::string& error);
  void _showSuccess(const std::string& text);
  void _ensureSuccess(bool result, const std::string& fallback);
  void _syncLocalStateFromProvider();
  void _notePaymentMethodsRead(const TenantConfigState& state);
  void _noteTaxRatesRead(const TenantConfigState& state);

  // Sections.
  ui::Node _buildBusinessProfileSection(ui::BuildContext& context);
  ui::Node _buildStoresSection(ui::BuildContext& context);
  ui::Node _buildBranchCard(ui::BuildContext& context, const StoreLocation& store);
  ui::Node _buildUsersSection(ui::BuildContext& context);
  // Runs one card action of the branches under the save convention.
  async::Task<void> _runStoreWrite(std::function<async::Task<bool>()> write, std::string fallback, std::string success);

  // Tax, currency and stock alerts with the tax profiles (settings_tax.cpp, settings_tax_profiles.cpp).
  ui::Node _buildTaxCurrencySection(ui::BuildContext& context);
  std::vector<ui::DropdownOption> _currencyOptions();
  async::Task<void> _saveTaxSettings();
  async::Task<void> _ensureSelectedCurrency(TenantConfigNotifier& config);
  std::optional<CurrencyConfiguration> _findCurrency(std::string_view code) const;
  async::Task<std::optional<CurrencyConfiguration>> _reloadAndFindCurrency(TenantConfigNotifier& config);
  async::Task<void> _reloadCurrencyState(TenantConfigNotifier& config);
  ui::Node _buildTaxRateTile(ui::BuildContext& context, const TaxConfiguration& tax);
  async::Task<void> _showTaxRateDialog(std::optional<TaxConfiguration> tax = std::nullopt);
  async::Task<void> _setTaxRateActive(TaxConfiguration tax, bool active);
  async::Task<void> _setDefaultTaxRate(std::int64_t id);
  // Runs one card or tile action under the save convention; `afterSync` runs once the screen took the
  // notifier's state.
  async::Task<void> _runSettingsWrite(std::function<async::Task<bool>()> write, std::string fallback, std::string success,
                                      std::function<void()> afterSync = {});

  // Notifications and the e-mail sender (settings_notifications.cpp).
  ui::Node _buildNotificationsSection(ui::BuildContext& context);
  async::Task<void> _saveNotificationSettings();
  async::Task<void> _saveEmailSettings();
  async::Task<void> _sendTestEmail();

  // Integrations, the payment gateway dialog and the EIS link (settings_integrations.cpp, settings_mra_eis.cpp).
 public:
  struct IntegrationTile {
    std::string title;
    std::string subtitle;
    std::string icon;
    bool connected = false;
    std::function<void()> onTap;
    std::string statusLabel = "Connected";
    std::string disconnectLabel = "Disconnect";
    std::function<void()> onDisconnect = {};
  };
  async::Task<void> _showPaymentGatewayDialog();
  async::Task<void> _showMraEisDialog(std::optional<IntegrationConfig> record);
  // Under `key`, the dialog's (held by the save too, as the dialog may close while it runs).
  async::Task<bool> _saveMraEisSettings(std::optional<IntegrationConfig> record, std::shared_ptr<WriteKey> key);
  async::Task<bool> _testMraEisSettings(std::optional<IntegrationConfig> record);
  async::Task<bool> _disconnectMraEisSettings(IntegrationConfig record);
  const std::vector<IntegrationConfig>& integrations() const { return integrations_; }

 private:
  ui::Node _buildIntegrationsSection(ui::BuildContext& context);
  ui::Node _buildIntegrationTile(ui::BuildContext& context, IntegrationTile tile);
  std::optional<IntegrationConfig> _findMraEisIntegration() const;
  void _populateMraControllers(const std::optional<IntegrationConfig>& record);
  // The EIS dialog's fields as one form, and back.
  MraEisForm _mraForm() const;
  ui::Node _buildMraTaxRateDropdown(ui::TextController& controller, const std::string& placeholder, const std::string& help,
                                    const std::string& label, std::function<void()> redraw);
  // Reloads the integrations; the screen's list takes the answer while the screen is shown. The EIS record
  // found in it, if any.
  async::Task<std::optional<IntegrationConfig>> _reloadMraEisIntegration();
  // The end of an EIS write: its failure, or the record read again into the fields and `success`.
  async::Task<bool> _finishMraWrite(bool done, const char* fallback, const char* success);

  // Branding (settings_branding.cpp).
  ui::Node _buildBrandingSection(ui::BuildContext& context);
  ui::Node _buildBrandImagePicker(ui::BuildContext& context, _BrandImage member);
  async::Task<void> _pickBrandImage(_BrandImage member);
  void _clearSelectedBrandImage(_BrandImage member);
  ui::Node _buildColorPicker(ui::BuildContext& context, const std::string& label, ui::TextController& controller,
                             const std::string& hint);
  async::Task<void> _showColorPickerDialog(std::string label, ui::TextController& controller);
  ui::Node _buildFontDropdown(const std::string& label, const std::string& icon, const std::string& current,
                              std::function<void(const std::string&)> onChanged);
  ui::Node _buildSidebarBackgroundPreferences(ui::BuildContext& context, bool dark);
  async::Task<void> _saveBrandingSettings();

  int _selectedTab = 0;
  bool loading_ = true;
  bool saving_ = false;
  ui::ScrollController tabStrip_;
  // The section's own scroll: another section opens at its top.
  ui::ScrollController contentScroll_;
  ui::FormController profileForm_;
  ui::FormController taxForm_;

  ui::TextController _businessNameController, _taglineController, _emailController, _phoneController,
      _addressController, _cityController, _stateController, _countryController, _postalCodeController,
      _taxIdController, _registrationController;
  ui::TextController _primaryColorController, _secondaryColorController, _accentColorController;
  ui::TextController _senderNameController, _senderEmailController;
  ui::TextController _lowStockThresholdController;
  ui::TextController _mraBaseUrlController, _mraTinController, _mraInvoicePrefixController,
      _mraDefaultTaxRateIdController, _mraZeroTaxRateIdController, _mraExemptTaxRateIdController, _mraNotesController;
  // The e-invoicing dialog's text boxes and the members of its form they edit.
  const FormTextFields<MraEisForm> _mraTextFields{
      {&_mraBaseUrlController, &MraEisForm::baseUrl}, {&_mraTinController, &MraEisForm::tin},
      {&_mraInvoicePrefixController, &MraEisForm::invoicePrefix},
      {&_mraDefaultTaxRateIdController, &MraEisForm::defaultTaxRateId},
      {&_mraZeroTaxRateIdController, &MraEisForm::zeroTaxRateId},
      {&_mraExemptTaxRateIdController, &MraEisForm::exemptTaxRateId}, {&_mraNotesController, &MraEisForm::notes}};

  std::string uiFont_ = "Inter";
  std::string receiptFont_ = "Courier New";
  bool pricesIncludeTax_ = false, allowNegativeStockSales_ = false, loyaltyEnabled_ = false;
  bool notifyLowStock_ = true, notifyNewOrder_ = true, notifyPaymentReceived_ = true, notifyDailySummary_ = true,
       notifySessionVariance_ = true;
  std::string mraEnvironment_ = "sandbox";
  bool mraEnabled_ = false, mraAutoSubmit_ = false, mraSubmitCreditNotes_ = true, mraIncludeQr_ = true,
       mraRequireProductLink_ = false;
  std::string selectedCurrencyCode_ = "MWK";

  std::optional<TenantConfiguration> config_;
  std::optional<TenantBranding> branding_;
  std::optional<NotificationConfig> notificationConfig_;
  std::vector<CurrencyConfiguration> currencies_;
  std::vector<TaxConfiguration> taxRates_;
  std::vector<PaymentMethodConfig> paymentMethods_;
  std::vector<StoreLocation> stores_;
  std::vector<IntegrationConfig> integrations_;
  std::optional<CurrencyConfiguration> defaultCurrency_;
  std::optional<StoreLocation> businessStore_;
  // The key of the business address's branch made by the profile save, kept for the page's life: saved again
  // after a lost answer, the same address goes under it.
  WriteKey businessStoreKey_{"branch"};
  std::optional<Tenant> fullTenant_;

  // Whether the last load read the branding and the branches; the failure's text when not.
  bool brandingLoaded_ = false;
  bool storesLoaded_ = false;
  std::string brandingFailure_;
  std::string storesFailure_;
  // The same for the configuration record and the currency list (tab 3).
  bool configLoaded_ = false;
  bool currenciesLoaded_ = false;
  std::string configFailure_;
  std::string currenciesFailure_;
  // Whether the payment methods were read (tab 4): until they were, the tab shows the failure and adds
  // nothing, so that a new method never takes the place of a default the list did not show.
  bool paymentMethodsLoaded_ = false;
  std::string paymentMethodsFailure_;
  // Whether the tax rates were read: until they were, their list shows the failure and adds none.
  bool taxRatesLoaded_ = false;
  // Whether the business's notification settings were read: the switches are defaults until they were.
  bool notificationsLoaded_ = false;
  // Brand images picked and not saved yet, by `_BrandImage`.
  std::array<std::optional<PickedBrandImage>, 3> pickedImages_;

  ServerReturnReload serverReturn_;
};
