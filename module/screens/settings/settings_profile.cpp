// The business profile (tab 0): name, tagline, contact, address and registration numbers, saved to the
// branding, the business record and the head-office branch (made when the business has none).

#include <stdexcept>
#include <utility>

#include "core/utils/countries.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "data/services/failure_text.hpp"
#include "providers/auth_provider.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/keyed_create.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

}  // namespace

// Decides whether a save may make a first branch when the business has none to update. Whitespace
// counts as blank, so a phone of "  " does not qualify while a city of "Leeds" does. Name, tagline
// and email are left out on purpose of this test: a profile holding just those saves without
// creating a branch.
bool SettingsScreen::_hasBusinessStoreDetails() const {
  for (const TextController* field : {&_phoneController, &_addressController, &_cityController, &_stateController,
                                      &_countryController, &_postalCodeController, &_taxIdController, &_registrationController}) {
    if (!trimView(field->text()).empty()) return true;
  }
  return false;
}

// Rebuilt from the controllers each time, so the labels and the optional region and postal fields
// follow the country held at that moment. Hiding a field does not clear its controller, and the
// save reads the controllers.
Node SettingsScreen::_buildBusinessProfileSection(BuildContext& context) {
  const CountryForm& form = countryFormOf(_countryController.text());
  const bool showsRegion = form.showsRegion(_stateController.text());
  const bool showsPostal = form.showsPostal(_postalCodeController.text());
  // City is in the row for every country; region and postal code join it when the country's form
  // asks for them.
  Nodes placeRow{Expanded{.child = _buildTextField(_cityController, "City", "location_city")}};
  if (showsRegion) placeRow.push_back(Expanded{.child = _buildTextField(_stateController, std::string(form.regionLabelOrDefault()), "map")});
  if (showsPostal) {
    placeRow.push_back(Expanded{.child = _buildTextField(_postalCodeController, std::string(form.postalLabelOrDefault()), "markunread_mailbox")});
  }
  const auto fields = [](Nodes children) {
    return Column{.gap = 14, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                  .children = std::move(children)};
  };
  Nodes children;
  // The same two flags guard _saveBusinessSettings. Saving from fields that were filled without
  // the branding or the branches could overwrite stored values with blanks, so the button stays
  // off until both are read.
  const bool loaded = brandingLoaded_ && storesLoaded_;
  if (!loaded) {
    // One failure shows at a time, with branding first; its retry runs the whole load again.
    children.push_back(_buildLoadFailure(context, "settings-profile-failure", !brandingLoaded_ ? brandingFailure_ : storesFailure_));
  }
  children.push_back(_buildSectionHeader(context, "Business Information", "Basic information about your business"));
  children.push_back(_buildCardDecoration(context, fields({
      _buildTextField(_businessNameController, "Business Name", "business_center", 1, true),
      _buildTextField(_taglineController, "Tagline/Slogan", "sell", 2),
      _buildTextField(_emailController, "Business Email", "email", 1, true),
      _buildTextField(_phoneController, "Phone Number", "phone"),
  })));
  children.push_back(_buildSectionHeader(context, "Business Address", "Physical location of your business"));
  children.push_back(_buildCardDecoration(context, fields({
      _buildTextField(_addressController, "Street Address", "home", 2),
      CountryDropdownField{.key = "settings-country", .value = trimView(_countryController.text()).empty()
                                                                   ? std::nullopt
                                                                   : std::optional<std::string>(_countryController.text()),
                           .onChanged = [this](const std::string& code) { setState([&] { _countryController.setText(code); }); },
                           .labelText = "Country"},
      Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(placeRow)},
      Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
          .children = {Expanded{.child = _buildTextField(_taxIdController, std::string(form.taxLabel), "receipt_long")},
                       Expanded{.child = _buildTextField(_registrationController, std::string(form.registrationLabel), "badge")}}},
  })));
  children.push_back(_buildSaveButton("settings-profile-save", [this] { ui::spawnFor(*this, _saveBusinessSettings(), "saving the business profile"); },
                                      "Save Business Settings", loaded));
  return Form{.key = "settings-profile-form", .controller = &profileForm_,
              .child = Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                              .children = std::move(children)}};
}

// Writes the branding, then the business record, then the branch. Each step starts after the one
// before has succeeded; a failure jumps to the handler, and earlier writes are not rolled back.
async::Task<void> SettingsScreen::_saveBusinessSettings() {
  // These two checks return before saving_ is set, so they have nothing to reset.
  if (saving_ || !brandingLoaded_ || !storesLoaded_) co_return;
  if (!profileForm_.validate()) co_return;
  // The screen can be closed during an await. After each one this token is tested before a member
  // is touched.
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Shares ownership of the notifier, so the config reference stays valid across the awaits even
  // if its provider lets go of it.
  const auto keep = config.shared_from_this();
  auto repository = read(tenantRepositoryProvider);
  try {
    // The business record is written with the rest: without it the save would report success for a
    // profile of which half was never sent.
    if (!fullTenant_) {
      // The load at opening may have failed to bring the record, so it is tried once more here.
      // The result is a failure message, empty on success.
      const std::optional<std::string> failure = co_await _loadFullTenant();
      if (!alive.alive()) co_return;
      if (!fullTenant_) throw std::runtime_error(failure.value_or("The business record could not be loaded"));
    }
    const std::string name = trimText(_businessNameController.text());
    json branding = json::object();
    branding["business_name"] = name;
    // Branding sends a blank text as null, while the record and the branch below send it as an
    // empty string.
    branding["tagline"] = _textOrNull(_taglineController.text());
    branding["email_from_address"] = _textOrNull(_emailController.text());
    const bool brandingSaved = co_await config.updateTenantBranding(std::move(branding));
    if (!alive.alive()) co_return;
    _ensureSuccess(brandingSaved, "Business settings could not be saved");

    json record = json::object();
    record["email"] = trimText(_emailController.text());
    record["phone"] = trimText(_phoneController.text());
    record["address"] = trimText(_addressController.text());
    record["city"] = trimText(_cityController.text());
    record["state"] = trimText(_stateController.text());
    record["country"] = trimText(_countryController.text());
    record["postal_code"] = trimText(_postalCodeController.text());
    record["tax_id"] = trimText(_taxIdController.text());
    record["registration_number"] = trimText(_registrationController.text());
    Tenant updated = co_await repository->updateTenantById(std::to_string(fullTenant_->id), std::move(record));
    if (!alive.alive()) co_return;
    // Kept here for the next save's id and given to the auth state, so both hold the record the
    // server returned.
    fullTenant_ = updated;
    read(authProvider.notifier()).updateCurrentTenant(updated);

    json branch = json::object();
    branch["address_line1"] = trimText(_addressController.text());
    branch["city"] = trimText(_cityController.text());
    branch["state"] = trimText(_stateController.text());
    branch["country"] = trimText(_countryController.text());
    branch["postal_code"] = trimText(_postalCodeController.text());
    branch["phone"] = trimText(_phoneController.text());
    branch["email"] = trimText(_emailController.text());
    // businessStore_ was picked by _findBusinessStore. An update sends no name, code or flags, so
    // those of the existing branch are not part of this write.
    if (businessStore_ && businessStore_->id) {
      const bool saved = co_await config.updateStore(*businessStore_->id, std::move(branch));
      if (!alive.alive()) co_return;
      _ensureSuccess(saved, "Business address could not be saved");
    } else if (_hasBusinessStoreDetails()) {
      branch["name"] = name.empty() ? std::string("Main Branch") : name;
      branch["code"] = _codeFromLabel(name);
      branch["is_active"] = true;
      branch["is_headquarters"] = false;
      // Must run while branch is still whole, before createStore moves it away. With no key
      // returned, nothing is sent and the save ends with the message.
      const KeyedCreate attempt = keyedCreate(businessStoreKey_, branch);
      if (!attempt.key) throw std::runtime_error(kCreateMayHaveBeenRecorded);
      const std::optional<StoreLocation> created = co_await config.createStore(std::move(branch), attempt.key);
      if (!alive.alive()) co_return;
      // Settled before _ensureSuccess, which throws on failure and would skip it.
      settleCreate(businessStoreKey_, config.outcomeOf(created.has_value()), TenantRepository::kStoresPath, config.state().lastWriteFailedAt);
      _ensureSuccess(created.has_value(), "Business address could not be saved");
      if (created->id) {
        // The branch is created without the head-office flag and gets that role in this second
        // call, which needs the new id. A failure here has its own message because the address is
        // already stored.
        const bool headOffice = co_await config.setDefaultStore(*created->id);
        if (!alive.alive()) co_return;
        _ensureSuccess(headOffice, "Business address was saved but could not be made the head office");
      }
    }
    _syncLocalStateFromProvider();
    // The sender email field edits the same email_from_address written above, and the sync leaves
    // text fields alone, so it is copied by hand.
    _senderEmailController.setText(_emailController.text());
    _showSuccess("Business settings saved");
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    // Earlier steps may have gone through before the failure, so the lists and flags are taken
    // from the provider again; typed text stays for another try.
    _syncLocalStateFromProvider();
    _showError(failureText(error, FailedWork::write));
  }
  // Reached after success and failure alike. The early returns inside the try and the handler
  // happen just when the screen is gone, so saving_ cannot stay set on a live screen.
  if (alive.alive()) setState([&] { saving_ = false; });
}
