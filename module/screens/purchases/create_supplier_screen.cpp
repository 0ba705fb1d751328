/*
 * Runs the four-step supplier form, for adding a supplier and for editing one, and the dropdown
 * that ties a supplier to an entry of MRA's list. Input lands in values_, and the step on show is
 * rebuilt from it; text controllers are made from the same values on demand and are refilled when
 * a loaded supplier replaces them. Going forward checks the current step, while saving checks the
 * whole form, takes a write key for the body, sends it through the suppliers notifier and settles
 * the key before reporting. initial_ keeps the starting values, so that an edit can be compared
 * with them. After each wait the coroutines check that the view is still alive before they touch
 * its state.
 */
#include "screens/purchases/create_supplier_screen.hpp"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "core/components/page_states.hpp"
#include "core/components/standard_page.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/country_dropdown_field.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "data/services/offline_store_service.hpp"
#include "data/services/saved_or_kept.hpp"
#include "data/services/write_outcome.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "providers/modules/purchases_provider.hpp"
#include "providers/mra_stock_providers.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/field_pair.hpp"
#include "screens/shared/feedback.hpp"
#include "screens/shared/page_navigation.hpp"
#include "screens/shared/screen_registry.hpp"
#include "ui/animation.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/router_view.hpp"
#include "ui/scrollbar.hpp"
#include "ui/ui.hpp"

// The index here is the value of step_, so the order must match the cases in _buildTabContent. The
// stepper loops over exactly four entries and stepCard clamps to 0..3, so a fifth step means
// changing those places too, as well as the last-step test in bottomBar.
const SupplierFormStep kSupplierFormSteps[4] = {
    {"Essentials", "Company, contact and portal access", "storefront"},
    {"Address", "Trading location and contact address", "location_on"},
    {"Terms", "Payment terms, notes and limits", "request_quote"},
    {"Banking", "Optional payout account details", "account_balance"},
};

namespace {

using json = nlohmann::json;

using tones::kGreen;
using tones::kPrimaryBlue;

constexpr const char* kPortalNote =
    "Supplier portal access includes purchase orders, supplied products, delivery performance, invoices/payables and account status where enabled.";
constexpr const char* kPortalLoginNeedsServer =
    "A supplier portal login can only be created online. Connect and save again, or turn the portal login off.";

// _loadSupplier and _confirmDelete dereference this id after asking isEditing() alone, so
// isEditing() may be true only when the id is set.
const ScreenRegistration<CreateSupplierScreen> kCreateSupplierScreen{
    ScreenModule::suppliers, [](const ScreenRequest& r) {
      return ui::view<CreateSupplierScreen>(CreateSupplierProps{.supplierId = r.id("supplierId")});
    }};

ui::Node heading(ui::BuildContext& context, const std::string& text) {
  return ui::Text{.text = text, .style = {.size = 15, .weight = 700, .color = context.theme().colors.onSurface}};
}

// Works on a table whose entries have a wire value and a label. The wire value becomes the
// option's value, which lets the onChanged handlers turn the choice back with fromWire or store it
// as it is; the label is only shown. Both are copied into strings, so the options do not lean on
// the table's storage.
template <typename Table>
std::vector<ui::DropdownOption> optionsOf(const Table& table) {
  std::vector<ui::DropdownOption> options;
  for (const auto& entry : table.entries()) options.push_back({.value = std::string(entry.wire), .label = std::string(entry.label)});
  return options;
}

// Stretches the children across the width, so single fields line up with the paired ones, and
// takes only the height they need because it sits inside the page's scroll.
ui::Node column(ui::Nodes children) {
  return ui::Column{.gap = 14, .crossAxisAlignment = ui::CrossAxisAlignment::stretch, .mainAxisSize = ui::MainAxisSize::min,
                    .children = std::move(children)};
}

}  // namespace

// ---- state ----

void CreateSupplierScreen::initState() {
  writeKey_ = PurchasesRepository::writeKey("supplier");
  // Needed before the next line: a new form's values start from the business's country, and the
  // same code is later passed on when a supplier is loaded and when the body is built.
  businessCountry_ = businessCountryCodeOf(read(authProvider).currentTenant);
  values_ = SupplierFormValues::forNew(businessCountry_);
  initial_ = values_;
  if (isEditing()) {
    // Set before the read is started, so the first build shows the skeleton and not an editable
    // form that the loaded supplier would then overwrite.
    loading_ = true;
    ui::spawnFor(*this, _loadSupplier(), "supplier form read");
  }
}

// Reads the supplier in three moves: refresh the stored copy from the server, drop what the detail
// provider holds, then read that provider. A failed refresh is tolerated, while a failed or empty
// detail read ends in a red message. Either way loading_ is cleared, so the skeleton does not stay
// up.
async::Task<void> CreateSupplierScreen::_loadSupplier() {
  const auto alive = lifetime();
  const std::int64_t id = *props().supplierId;
  std::optional<Supplier> found;
  std::string failure;
  try {
    // The cached copy may be older than the server's: an edit starts from the server's when online.
    auto store = read(purchasesRepositoryProvider);
    // Ids of zero or below are not asked of the server; for them the detail provider's answer is
    // all there is.
    if (id > 0) {
      try {
        co_await store->refreshSupplier(id);
      } catch (const async::Cancelled&) {
        // A cancelled refresh must not pass for a failed one: rethrowing it leaves the outer try,
        // so the detail read below is skipped.
        throw;
      } catch (...) {
        // The cached copy is read below.
      }
      if (!alive.alive()) co_return;
    }
    // Has to come after the refresh and before the read. Without it the provider could hand back a
    // supplier it had already loaded, and the refresh would not reach the form.
    invalidate(supplierDetailProvider(id));
    async::Task<std::optional<Supplier>> detail = read(supplierDetailProvider(id).future());
    found = co_await std::move(detail);
    if (!found) failure = "Supplier not found";
  } catch (...) {
    failure = failureText(std::current_exception());
  }
  if (!alive.alive()) co_return;
  // Filled while loading_ is still true, so by the time the fields are shown they already hold the
  // supplier's values.
  if (found) fill(SupplierFormValues::of(*found, businessCountry_));
  setState([&] { loading_ = false; });
  if (!failure.empty()) feedback::showRed(context(), "Failed to load supplier: " + failure);
}

// Replaces the current and the starting values together, so that right after a load the form
// counts as unchanged. Controllers keep their own text and would not notice the new values, so
// those that exist are rewritten here. Fields of a step not opened yet have no controller and pick
// up values_ when controller() makes one.
void CreateSupplierScreen::fill(const SupplierFormValues& values) {
  setState([&] {
    values_ = values;
    initial_ = values;
  });
  for (const auto& key : supplier_form::textKeys()) {
    if (auto it = controllers_.find(key); it != controllers_.end()) {
      if (const std::string* text = supplier_form::textOf(values_, key)) it->second->setText(*text);
    }
  }
}

// Makes a field's controller at its first build and returns the same one afterwards, which keeps
// its text when the user leaves a step and comes back. The map owns it through a unique_ptr, so
// the address given to a TextField stays valid when other entries are added. A key that textOf
// does not know starts with empty text.
ui::TextController& CreateSupplierScreen::controller(const std::string& key) {
  auto& slot = controllers_[key];
  if (!slot) {
    const std::string* text = supplier_form::textOf(values_, key);
    slot = std::make_unique<ui::TextController>(text ? *text : std::string());
  }
  return *slot;
}

// Writes typed text into values_ and marks the field as touched, which lets shownError show its
// error from then on. For a key that textOf does not know nothing is stored, though the key is
// still marked.
void CreateSupplierScreen::setText(const std::string& key, const std::string& text) {
  setState([&] {
    if (std::string* target = supplier_form::textOf(values_, key)) *target = text;
    touched_.insert(key);
  });
}

// Holds an error back until the user has edited the field or the current step has been validated.
// A blank required field on a freshly opened form therefore stays quiet; after a press on Continue
// the step is in validatedSteps_ and its errors appear together.
std::optional<std::string> CreateSupplierScreen::shownError(const std::string& key) const {
  if (!touched_.contains(key) && !validatedSteps_.contains(step_)) return std::nullopt;
  return supplier_form::fieldError(values_, key);
}

// Marks the step before checking it, because that mark is what makes the errors visible when the
// answer is false. Stopping at the first bad field loses nothing: each field looks up its own
// error when it is rebuilt.
bool CreateSupplierScreen::validateStep() {
  setState([&] { validatedSteps_.insert(step_); });
  for (const auto& key : supplier_form::stepFields(values_, step_)) {
    if (supplier_form::fieldError(values_, key)) return false;
  }
  return true;
}

// The one place that changes step_, and it clamps the value, so the lookups by step stay in range.
// The steps share one scroll, hence the return to the top; the attached test skips the animation
// when no scroll view is using the controller.
void CreateSupplierScreen::showStep(int step) {
  setState([&] { step_ = std::clamp(step, 0, supplier_form::kLastStep); });
  if (scroll_.attached()) scroll_.animateTo(0, std::chrono::milliseconds(220));
}

void CreateSupplierScreen::_nextSupplierStep() {
  if (!validateStep()) return;
  if (step_ < supplier_form::kLastStep) showStep(step_ + 1);
}

// Going back does not validate, so a half-filled step can be left and finished later.
void CreateSupplierScreen::_previousSupplierStep() {
  if (step_ > 0) showStep(step_ - 1);
}

// A jump forward checks only the step being left. From step 0 to step 3, steps 1 and 2 go
// unchecked here, and _save catches them by validating the whole form. A jump back is free, and a
// tap on the current step does nothing.
void CreateSupplierScreen::_goToSupplierStep(int step) {
  if (step == step_) return;
  if (step > step_ && !validateStep()) return;
  showStep(step);
}

void CreateSupplierScreen::_goBack() { closePageOr(context(), "/purchases/suppliers"); }

// Validates, then sends, then settles the write key, then reports, in that order. The supplier's
// page opens only once a supplier has come back; the other ways out leave the user on the form
// with the entered values still there.
async::Task<void> CreateSupplierScreen::_save() {
  if (saving_) co_return;
  const auto alive = lifetime();
  // Looks across all steps, not just the one on show. With the user on step 3 and a problem on
  // step 0, the form moves to step 0, marks that step so its field errors show, and gives the
  // issue's message.
  if (auto issue = supplier_form::firstValidationIssue(values_)) {
    if (issue->step != step_) showStep(issue->step);
    setState([&] { validatedSteps_.insert(issue->step); });
    feedback::showRed(context(), issue->message);
    co_return;
  }
  if (!validateStep()) co_return;
  const bool editing = isEditing();
  // Read once, so the online check and the success message further down speak of the same choice.
  const bool withLogin = values_.creatingPortalLogin();
  // Set before the first wait below, so a second press during that wait stops at the guard at the
  // top. Each later way out that stays on the form has to clear it, or the fields and buttons
  // remain disabled.
  setState([&] { saving_ = true; });
  auto store = read(purchasesRepositoryProvider);
  if (withLogin) {
    // Queued writes keep no password, so a login is made only with the server there to take it.
    const bool online = co_await store->isOnline();
    if (!alive.alive()) co_return;
    if (!online) {
      setState([&] { saving_ = false; });
      feedback::showRed(context(), kPortalLoginNeedsServer);
      co_return;
    }
  }
  const bool mra = read(isMraEisIntegrationEnabledProvider);
  // An edit is built from the starting values and the current ones, a create from the current ones
  // alone. This is why initial_ must change only when a supplier is loaded and not while the user
  // types.
  json body = editing ? json(supplier_form::changedFields(initial_, values_, businessCountry_, mra))
                      : json(supplier_form::payload(values_, businessCountry_, mra));
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  // The notifier is held by reference only, so this shared pointer keeps it alive across the
  // waits, even if its provider lets go of it meanwhile.
  auto keep = suppliers.shared_from_this();
  // Must run while body is still whole, since the call below moves it away. The attempt either
  // carries the key to send with or asks for a read-back first, in which case nothing is sent.
  const WriteKey::Attempt attempt = writeKey_.attempt(body);
  if (attempt.readBackFirst) {
    // The supplier as first entered may have been saved: the list is read again, and this waits for it.
    setState([&] { saving_ = false; });
    feedback::showRed(context(), kCreateMayHaveBeenRecorded);
    ui::spawnFor(*this, suppliers.loadSuppliers(true), "reading the suppliers again");
    co_return;
  }
  // The 0 stands in only when creating, and that branch does not use the id.
  const std::int64_t id = props().supplierId.value_or(0);
  const std::string key = attempt.key;
  std::optional<Supplier> saved;
  std::string failure;
  try {
    async::Task<std::optional<Supplier>> save =
        editing ? suppliers.updateSupplier(id, std::move(body), key) : suppliers.createSupplier(std::move(body), key);
    saved = co_await std::move(save);
  } catch (const std::exception&) {
    failure = writeFailureText(std::current_exception(), "Failed to save supplier: ");
  }
  if (!alive.alive()) co_return;
  setState([&] { saving_ = false; });
  // Three cases settle the key: a returned supplier counts as recorded; no supplier and no
  // exception takes the outcome the notifier noted; an exception counts as unknown, because the
  // write may have reached the server before it failed. This comes before the returns below, so
  // the next press of Save starts from a settled key.
  writeKey_.settle(saved ? WriteOutcome::recorded : failure.empty() ? suppliers.lastWriteOutcome() : WriteOutcome::unknown);
  if (!failure.empty()) {
    feedback::showRed(context(), failure);
    co_return;
  }
  if (!saved && suppliers.lastWriteOutcome() == WriteOutcome::unknown) {
    // A supplier that may have been saved shows in the list read again.
    ui::spawnFor(*this, suppliers.loadSuppliers(true), "reading the suppliers again");
    feedback::showRed(context(), kMayHaveBeenRecorded);
    co_return;
  }
  // Here no supplier came back, nothing was thrown and the outcome is not unknown. The notifier's
  // own error is shown if it has any text left after trimming, otherwise a fixed sentence.
  if (!saved) {
    const std::string why = trimText(suppliers.lastWriteError().value_or(""));
    feedback::showRed(context(), why.empty() ? std::string("Failed to save supplier") : why);
    co_return;
  }
  std::string message = "Supplier updated successfully";
  if (!editing) message = withLogin ? "Supplier created. They will verify their email during first login." : "Supplier created successfully";
  // Taken while the server was out of reach (or its answer lost), the save waits on the device under its key.
  const bool kept = co_await writeWaitsOnDevice(key);
  if (!alive.alive()) co_return;
  showSavedOrKept(context(), kept, message);
  // Uses the id of the returned supplier and not the prop, which is unset when creating. An id of
  // 42 opens /purchases/suppliers/42.
  goFromPage(context(), "/purchases/suppliers/" + std::to_string(saved->id));
}

// Asks first, then deletes through the notifier under a key of its own, apart from writeKey_, so
// deleting does not disturb a save whose outcome is still open.
async::Task<void> CreateSupplierScreen::_confirmDelete() {
  if (!isEditing()) co_return;
  const auto alive = lifetime();
  feedback::Confirmation question{.title = "Delete Supplier",
                                    .text = "Are you sure you want to delete this supplier? This action cannot be undone.",
                                    .confirmLabel = "Delete", .destructive = true};
  const bool yes = co_await feedback::confirm(context(), std::move(question));
  if (!alive.alive() || !yes) co_return;
  // Swaps the form and its bottom bar for the skeleton, so nothing can be edited or saved while
  // the delete runs. It is cleared again before the result is handled, which brings the form back
  // after a failure.
  setState([&] { loading_ = true; });
  SuppliersNotifier& suppliers = read(suppliersProvider.notifier());
  auto keep = suppliers.shared_from_this();
  bool deleted = false;
  std::string failure;
  try {
    async::Task<bool> drop = suppliers.deleteSupplier(*props().supplierId, deleteKeys_.attempt("delete"));
    deleted = co_await std::move(drop);
  } catch (const std::exception& error) {
    failure = "Failed to delete supplier: " + failureText(error, FailedWork::write);
  }
  if (!alive.alive()) co_return;
  deleteKeys_.settle("delete", suppliers.lastWriteOutcome());
  setState([&] { loading_ = false; });
  if (deleted) {
    feedback::showGreen(context(), "Supplier deleted");
    goFromPage(context(), "/purchases/suppliers");
    co_return;
  }
  // Text from an exception wins; without one the notifier's last error is used, and a fixed
  // sentence if that is blank.
  if (failure.empty()) {
    const std::string why = trimText(suppliers.lastWriteError().value_or(""));
    failure = why.empty() ? std::string("Failed to delete supplier") : why;
  }
  feedback::showRed(context(), failure);
}

// ---- fields ----

ui::Node CreateSupplierScreen::textField(const std::string& key, const std::string& label, std::string helper) {
  // One key ties the field together: it picks the controller, finds the error and tells setText
  // where to store the text. It has to be a key that supplier_form::textOf knows, or what is typed
  // stays in the controller and does not reach values_.
  const auto error = shownError(key);
  // The two notes fields are three lines tall and Enter adds a line there; in the other fields
  // Enter offers to move on to the next one.
  const bool notes = key == "notes" || key == "internal_notes";
  return ui::TextField{.key = "supplier-field-" + key,
                       .controller = &controller(key),
                       .label = label,
                       .helper = std::move(helper),
                       .error = error.value_or(""),
                       .obscured = key == "account_password",
                       .enabled = !saving_,
                       .multiline = notes,
                       .minLines = notes ? 3 : 1,
                       .maxLines = notes ? 3 : 1,
                       .action = notes ? ui::TextInputAction::newline : ui::TextInputAction::next,
                       .onChanged = [this, key](const std::string& text) { setText(key, text); }};
}

ui::Node CreateSupplierScreen::_buildBasicInfoTab(ui::BuildContext& context) {
  using namespace ui;
  // Asked on each build, so turning the portal switch on or off changes the email label to match
  // at once.
  const bool login = values_.creatingPortalLogin();
  Nodes children{heading(context, "Basic Information"),
                 fieldPair(textField("name", "Supplier Name *"), textField("contact_person", "Contact Person *")),
                 fieldPair(textField("email", login ? "Email *" : "Email", "Required only when creating a portal login"),
                    textField("phone", "Phone *")),
                 fieldPair(textField("alternate_phone", "Alternate Phone"), textField("fax", "Fax")),
                 heading(context, "Supplier Details"),
                 textField("tax_id", values_.taxLabel())};
  // Watched, not read, so the field comes and goes if the setting changes while the form is open.
  if (watch(isMraEisIntegrationEnabledProvider)) {
    children.push_back(view<MraInformalSupplierField>(MraInformalSupplierFieldProps{
        .supplierId = values_.mraEisSupplierId,
        .onChanged = [this](std::optional<std::int64_t> id) { setState([&] { values_.mraEisSupplierId = id; }); }}));
  }
  children.push_back(fieldPair(textField("registration_number", "Registration Number"), textField("website", "Website")));
  children.push_back(fieldPair(
 Dropdown{.key = "supplier-field-supplier_type", .value = std::string(supplierTypeTable.wire(values_.supplierType)),
          .options = optionsOf(supplierTypeTable),
          .onChanged = [this](const std::optional<std::string>& v) { setState([&] { values_.supplierType = supplierTypeTable.fromWire(v.value_or("")); }); },
          .label = "Supplier Type", .enabled = !saving_},
 Dropdown{.key = "supplier-field-status", .value = std::string(supplierStatusTable.wire(values_.status)),
          .options = optionsOf(supplierStatusTable),
          .onChanged = [this](const std::optional<std::string>& v) { setState([&] { values_.status = supplierStatusTable.fromWire(v.value_or("")); }); },
          .label = "Status", .enabled = !saving_}));
  // A supplier with a linked login gets only a notice and no switch, so this form offers no second
  // login for it. Otherwise the switch is shown, and the password field only while it is on.
  if (values_.hasLinkedLogin) {
    children.push_back(Row{.key = "supplier-login-linked", .gap = 8,
                           .children = {Icon{.name = "verified_user", .size = 18, .color = kGreen}, Text{.text = "Login account linked"}}});
  } else {
    children.push_back(Switch{.key = "supplier-portal-login", .value = values_.createPortalLogin,
                              .onChanged = [this](bool on) { setState([&] { values_.createPortalLogin = on; }); },
                              .enabled = !saving_, .label = "Create supplier portal login"});
    children.push_back(Text{.text = "The supplier will verify their own email the first time they log in.",
                            .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}});
    // Turning the switch off removes the password field but not its controller, so text typed
    // there is back when the switch is turned on again.
    if (values_.createPortalLogin) {
      children.push_back(textField("account_password", "Temporary Password *"));
      children.push_back(Box{.key = "supplier-portal-note", .padding = EdgeInsets::all(12), .color = kPrimaryBlue.withOpacity(0.08),
                             .border = Border{.color = kPrimaryBlue.withOpacity(0.18), .width = 1}, .radius = BorderRadius::all(10),
                             .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                          .children = {Icon{.name = "info_outline", .size = 18, .color = kPrimaryBlue},
                                                       Expanded{.child = Text{.text = kPortalNote, .style = {.size = 13}}}}}});
    }
  }
  children.push_back(Switch{.key = "supplier-preferred", .value = values_.isPreferred,
                            .onChanged = [this](bool on) { setState([&] { values_.isPreferred = on; }); },
                            .enabled = !saving_, .label = "Preferred Supplier"});
  children.push_back(Text{.text = "Mark as preferred for faster ordering",
                          .style = {.size = 13, .color = context.theme().colors.onSurfaceVariant}});
  return column(std::move(children));
}

ui::Node CreateSupplierScreen::_buildAddressTab(ui::BuildContext& context) {
  using namespace ui;
  // Whether these two fields appear, and under which label, is asked of values_ on each build, so
  // a change made on this step shows at once. A hidden field leaves an empty node as its half of
  // the pair.
  Node region = values_.showsRegion() ? textField("state", values_.regionLabel()) : Node{};
  Node postal = values_.showsPostal() ? textField("postal_code", values_.postalLabel()) : Node{};
  Node country = CountryDropdownField{.key = "supplier-field-country", .value = values_.country,
                                      .onChanged = [this](const std::string& code) {
                                        // The dropdown does not go through setText, so it stores
                                        // the code and marks its key as touched itself.
                                        setState([&] {
                                          values_.country = code;
                                          touched_.insert("country");
                                        });
                                      },
                                      .labelText = "Country *"};
  return column({heading(context, "Address Information"), textField("address_line1", "Address Line 1"),
                 textField("address_line2", "Address Line 2"), fieldPair(textField("city", "City"), std::move(region)),
                 fieldPair(std::move(country), std::move(postal))});
}

ui::Node CreateSupplierScreen::_buildFinancialTab(ui::BuildContext& context) {
  using namespace ui;
  // This field is built by hand because textField takes no prefix or suffix. Its key, controller,
  // error, enabled state and setText call follow the same pattern, so a change to textField's
  // behaviour has to be repeated here.
  const auto error = shownError("credit_limit");
  const std::string prefix = PriceFormatter::inputPrefix();
  const std::string suffix = PriceFormatter::inputSuffix();
  return column({heading(context, "Financial Settings"),
                 Dropdown{.key = "supplier-field-payment_terms", .value = values_.paymentTerms, .options = optionsOf(paymentTermsTable),
                          .onChanged = [this](const std::optional<std::string>& v) {
                            // A cleared choice becomes net_30, so the payment terms always hold a
                            // value after a change.
                            setState([&] { values_.paymentTerms = v.value_or("net_30"); });
                          },
                          .label = "Payment Terms", .enabled = !saving_},
                 TextField{.key = "supplier-field-credit_limit", .controller = &controller("credit_limit"), .label = "Credit Limit",
                           .error = error.value_or(""),
                           .prefix = prefix.empty() ? Node{} : Node(Text{.text = prefix}),
                           .suffix = suffix.empty() ? Node{} : Node(Text{.text = suffix}), .enabled = !saving_,
                           .onChanged = [this](const std::string& text) { setText("credit_limit", text); }},
                 heading(context, "Notes"), textField("notes", "Notes"), textField("internal_notes", "Internal Notes")});
}

ui::Node CreateSupplierScreen::_buildBankingTab(ui::BuildContext& context) {
  return column({heading(context, "Banking Details"), textField("bank_name", "Bank Name"), textField("bank_account_name", "Account Name"),
                 textField("bank_account_number", "Account Number"), textField("bank_routing_number", "Routing Number"),
                 fieldPair(textField("iban", "IBAN"), textField("swift_code", "SWIFT/BIC"))});
}

ui::Node CreateSupplierScreen::_buildTabContent(ui::BuildContext& context) {
  switch (step_) {
    case 0:
      return _buildBasicInfoTab(context);
    case 1:
      return _buildAddressTab(context);
    case 2:
      return _buildFinancialTab(context);
    case 3:
      return _buildBankingTab(context);
    // showStep keeps step_ within the form's range, so this is only a fallback that draws an empty
    // box.
    default:
      return ui::Box{};
  }
}

// ---- frame ----

ui::Node CreateSupplierScreen::hero(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool editing = isEditing();
  Nodes lines{Text{.text = editing ? "Update supplier/vendor" : "Add supplier/vendor", .style = theme.text.titleLarge.merge({.weight = 700})},
              Text{.text = editing ? "Keep procurement contacts, payment terms and portal access accurate."
                                   : "Capture only what you need now. Finance and banking details can be completed later.",
                   .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}};
  // Uses the same flag as the notice on the first step, but the hero stands above the step card,
  // so the chip is visible on all steps.
  if (values_.hasLinkedLogin) {
    lines.push_back(Row{.children = {Box{.key = "supplier-login-chip", .padding = EdgeInsets::symmetric(10, 4), .color = kGreen.withOpacity(0.12),
                                         .radius = BorderRadius::all(12),
                                         .child = Row{.gap = 6, .mainAxisSize = MainAxisSize::min,
                                                      .children = {Icon{.name = "verified_user", .size = 16, .color = kGreen},
                                                                   Text{.text = "Portal login linked", .style = {.size = 12, .weight = 700, .color = kGreen}}}}}}});
  }
  return Box{.key = "supplier-form-hero", .padding = EdgeInsets::all(16), .color = theme.colors.surface,
             .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(16),
             .child = Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Box{.width = 44.0, .height = 44.0, .color = theme.colors.primary.withOpacity(0.12), .radius = BorderRadius::all(12),
                                           .child = Center{.child = Icon{.name = "handshake", .size = 24, .color = theme.colors.primary}}},
                                       Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}}};
}

// Draws one pill for each step. From a width of 760 the four share the row equally; below that
// they keep their own size and the row scrolls sideways.
ui::Node CreateSupplierScreen::stepper(ui::BuildContext& context, double width) {
  using namespace ui;
  const Theme& theme = context.theme();
  const bool wide = width >= 760;
  Nodes pills;
  for (int i = 0; i < 4; ++i) {
    const SupplierFormStep& s = kSupplierFormSteps[i];
    const bool current = i == step_;
    // Done means placed before the current step, not checked. On step 2, pills 0 and 1 are green
    // with a check mark, 2 is filled and 3 is plain; back on step 0 no pill is marked done,
    // whatever has been entered.
    const bool done = i < step_;
    const Color fill = current ? theme.colors.primary : done ? kGreen.withOpacity(0.1) : theme.colors.surface;
    const Color border = current ? theme.colors.primary : done ? kGreen.withOpacity(0.35) : theme.colors.outline;
    const Color title = current ? theme.colors.onPrimary : done ? kGreen : theme.colors.onSurfaceVariant;
    const Color subtitle = current ? theme.colors.onPrimary.withOpacity(0.82) : theme.colors.onSurfaceVariant;
    Node pill = Tappable{
        .key = "supplier-step-" + std::to_string(i),
        .onTap = [this, i] { _goToSupplierStep(i); },
        .label = s.title,
        .radius = BorderRadius::all(14),
        .enabled = !saving_,
        .child = Box{.border = Border{.color = border, .width = 1}, .radius = BorderRadius::all(14), .child = AnimatedBox{
            .duration = std::chrono::milliseconds(180), .color = fill,
            .radius = BorderRadius::all(14), .padding = EdgeInsets::symmetric(10, 8),
            .child = Row{.gap = 8, .mainAxisSize = MainAxisSize::min,
                         .children = {Box{.width = 28.0, .height = 28.0, .color = title.withOpacity(0.16), .circle = true,
                                          .child = Center{.child = Icon{.name = done ? "check" : s.icon, .size = 16, .color = title}}},
                                      Flexible{.child = Box{.maxWidth = 180,
                                                            .child = Column{.gap = 1, .mainAxisSize = MainAxisSize::min,
                                                                            .children = {Text{.text = s.title, .style = {.size = 13, .weight = 700, .color = title}, .maxLines = 1},
                                                                                         Text{.text = s.subtitle, .style = {.size = 11, .color = subtitle}, .maxLines = 1}}}}}}}}}};
    // Expanded needs a bounded row to share out, which the sideways scroll does not give, so the
    // narrow layout takes the pill as it is.
    pills.push_back(wide ? Node(Expanded{.child = std::move(pill)}) : std::move(pill));
  }
  if (wide) {
    return Box{.padding = EdgeInsets::all(6), .color = theme.colors.primary.withOpacity(0.04), .radius = BorderRadius::all(16),
               .child = Row{.gap = 8, .children = std::move(pills)}};
  }
  return SidewaysScroll{.child = Row{.gap = 10, .mainAxisSize = MainAxisSize::min, .children = std::move(pills)}};
}

ui::Node CreateSupplierScreen::stepCard(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  // Clamped because the value indexes a plain array, where a step out of range would read past its
  // end.
  const SupplierFormStep& s = kSupplierFormSteps[std::clamp(step_, 0, 3)];
  return Center{.child = Box{
      .key = "supplier-step-card-" + std::to_string(step_), .padding = EdgeInsets::all(16), .maxWidth = 920,
      .color = theme.colors.surface, .border = Border{.color = theme.colors.outline, .width = 1}, .radius = BorderRadius::all(16),
      .child = Column{
          .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
          .children = {Row{.gap = 10,
                           .children = {Box{.width = 36.0, .height = 36.0, .color = theme.colors.primary.withOpacity(0.12), .circle = true,
                                            .child = Center{.child = Icon{.name = s.icon, .size = 20, .color = theme.colors.primary}}},
                                        Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                 .children = {Text{.text = s.title, .style = {.size = 16, .weight = 700}},
                                                                              Text{.text = s.subtitle, .style = {.size = 13, .color = theme.colors.onSurfaceVariant}}}}}}},
                       _buildTabContent(context)}}}};
}

// Holds Cancel or Back beside Continue or Save. The bar takes its width from the caller, and below
// 420 it shortens the save label and splits the space evenly. At 632 wide, padding and gap leave
// 588, shared 1 to 2 as 196 and 392.
ui::Node CreateSupplierScreen::bottomBar(ui::BuildContext& context, double width) {
  using namespace ui;
  const bool compact = width < 420;
  // True only on step 3, the last one. It decides whether the main button saves or continues, so
  // it has to move along with supplier_form::kLastStep.
  const bool last = step_ > 2;
  Node secondary = step_ == 0 ? Node(Button{.key = "supplier-form-cancel", .label = "Cancel", .icon = "close", .variant = ButtonVariant::outlined,
                                            .onPressed = [this] { _goBack(); }, .enabled = !saving_, .expand = true})
                              : Node(Button{.key = "supplier-form-back", .label = "Back", .icon = "arrow_back", .variant = ButtonVariant::outlined,
                                            .onPressed = [this] { _previousSupplierStep(); }, .enabled = !saving_, .expand = true});
  std::string label = "Continue";
  std::string icon = "arrow_forward";
  std::function<void()> press = [this] { _nextSupplierStep(); };
  if (last) {
    label = compact ? "Save" : isEditing() ? "Update supplier" : "Create supplier";
    icon = "check";
    // Replaces the Continue action and does not add to it: _save does its own validation, of the
    // whole form and of this step.
    press = [this] { ui::spawnFor(*this, _save(), "saving supplier"); };
  }
  Node primary = Button{.key = "supplier-form-primary", .label = label, .icon = icon, .onPressed = press, .enabled = !saving_,
                        .loading = saving_, .expand = true};
  return Box{.padding = EdgeInsets::symmetric(16, 10), .color = context.theme().colors.surface,
             .child = Row{.gap = 12, .children = {Expanded{.flex = 1, .child = std::move(secondary)},
                                                  Expanded{.flex = compact ? 1 : 2, .child = std::move(primary)}}}};
}

ui::Node CreateSupplierScreen::build(ui::BuildContext& context) {
  using namespace ui;
  const Theme& theme = context.theme();
  Nodes actions;
  // Delete is offered only for an existing supplier; _confirmDelete tests the same condition again
  // before it uses the id.
  if (isEditing()) {
    actions.push_back(PageActionButton{.key = "supplier-form-delete", .icon = "delete_outline", .label = "Delete", .tooltip = "Delete",
                                       .onPressed = [this] { ui::spawnFor(*this, _confirmDelete(), "deleting supplier"); },
                                       .destructive = true});
  }
  Nodes page{AppBar{.title = isEditing() ? "Edit supplier/vendor" : "Add supplier/vendor",
                    .leading = IconButton{.key = "supplier-form-page-back", .icon = "arrow_back", .onPressed = [this] { _goBack(); },
                                          .enabled = !saving_, .tooltip = "Back"},
                    .actions = std::move(actions)}};
  // While loading, neither the form nor the bottom bar is built, so Save cannot be pressed before
  // the supplier's values are in place.
  if (loading_) {
    page.push_back(Expanded{.child = SkeletonScreen{.key = "supplier-form-loading", .showHeader = false, .statCount = 0, .rowCount = 4}});
  } else {
    // The width handed to the stepper is measured inside the 16 of padding on each side, so its
    // wide layout at 760 needs a page about 792 wide.
    page.push_back(Expanded{.child = Scroll{.controller = &scroll_, .padding = EdgeInsets::all(16),
                                            .child = LayoutBuilder{.builder = [this](BuildContext& c, const Constraints& constraints) {
                                              return Column{.gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                                                            .children = {hero(c), stepper(c, constraints.maxWidth), stepCard(c)}};
                                            }}}});
    // Kept outside the scroll, so the buttons stay in view however long the step is. Its width is
    // that of the page without the scroll's padding.
    page.push_back(LayoutBuilder{.builder = [this](BuildContext& c, const Constraints& constraints) { return bottomBar(c, constraints.maxWidth); }});
  }
  return heldWhileSaving(saving_, Box{.key = "supplier-form", .color = theme.colors.background,
                                      .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch, .children = std::move(page)}});
}

// ---- the informal-supplier field ----

ui::Node MraInformalSupplierField::build(ui::BuildContext& context) {
  using namespace ui;
  // Watched, so the options and the help text below follow the list as it loads, arrives or fails.
  // Until it arrives the only option is the one for no informal supplier.
  const auto& listed = watch(mraSuppliersProvider);
  const auto current = props().supplierId;
  std::vector<DropdownOption> options{{.value = std::string(), .label = "Not an informal supplier"}};
  bool known = false;
  if (const auto* received = listed.valueOrNull()) {
    for (const MraSupplier& supplier : *received) {
      std::string label = supplier.name;
      // The separator is added only when there is a name before it: name Asha with TIN 123 gives
      // "Asha - TIN 123", no name gives "TIN 123", and no TIN leaves the name alone.
      if (!supplier.tin.empty()) label += (label.empty() ? "" : " - ") + std::string("TIN ") + supplier.tin;
      options.push_back({.value = std::to_string(supplier.supplierId), .label = std::move(label)});
      // Remembers whether the current id is among the received suppliers. If it is not, the
      // dropdown falls back to its first option, because a value without a matching option could
      // not be shown. This changes only what is displayed: the form's stored id stays until the
      // user makes a choice.
      known = known || (current && *current == supplier.supplierId);
    }
  }
  // Loading is tested before the error, so a list being read again after a failure shows as
  // loading.
  const std::string help = listed.isLoading()  ? "Loading MRA's supplier list..."
                           : listed.hasError() ? "Could not load MRA's supplier list"
                                               : "Only for traders not in EIS: goods from them are reported to MRA as informal purchases.";
  // Copied out of the props so that the handler below owns its callback and does not reach back
  // into this view when it runs.
  const auto onChanged = props().onChanged;
  return Column{.gap = 6, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Dropdown{.key = "supplier-field-mra_eis_supplier_id", .value = known ? std::to_string(*current) : std::string(),
                                      .options = std::move(options),
                                      .onChanged = [onChanged](const std::optional<std::string>& value) {
                                        if (!onChanged) return;
                                        const std::string chosen = value.value_or("");
                                        if (chosen.empty()) {
                                          onChanged(std::nullopt);
                                        } else {
                                          // Reverses the to_string used for the option values. The
                                          // empty choice was handled above, so what gets here is
                                          // the text of a listed supplier's id.
                                          onChanged(std::stoll(chosen));
                                        }
                                      },
                                      .label = "MRA EIS informal supplier"},
                             Text{.text = help, .style = {.size = 12, .color = context.theme().colors.onSurfaceVariant}, .maxLines = 2}}};
}
