// The tax profiles of the tax and currency tab: a tile per profile with its status and action menu, the
// add and edit dialog, and archiving, reactivating and making a profile the default.

#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "data/services/failure_text.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/settings/settings_tax.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kBlue;
using tones::kGreen;
using tones::kSlate;

// What the dialog view gets from the screen. The struct is copied into the overlay builder and
// again at the start of a save, so neither depends on a reference to the caller's data.
struct TaxRateProfileDialogProps {
  // A plain pointer that does not keep the screen alive; check screenAlive before following it.
  SettingsScreen* screen = nullptr;
  async::LifetimeToken screenAlive;
  // Empty means a new profile is being added; a value means that profile is being edited. Title,
  // button text, start values and the call made on save all follow from this.
  std::optional<TaxConfiguration> tax;
  // Read only when adding: it makes the Default switch start on when the screen listed no profile
  // yet.
  bool firstProfile = false;
};

// The choices of a drop-down, with a stored value outside them kept as its own entry so that it goes back
// unchanged unless the user picks another.
std::vector<DropdownOption> taxDialogChoices(const std::vector<ValueChoice>& choices, const std::string& current) {
  // Compares `current` with every choice while copying them. With a stored "levy" that matches
  // none, an extra entry valued and labelled "levy" goes last; an empty stored value gets the
  // label "(none)" but keeps its empty value.
  std::vector<DropdownOption> options;
  bool listed = false;
  for (const auto& choice : choices) {
    options.push_back({.value = choice.value, .label = choice.label});
    listed = listed || current == choice.value;
  }
  if (!listed) options.push_back({.value = current, .label = current.empty() ? "(none)" : current});
  return options;
}

}  // namespace

// The add and edit form. initState fills the fields once from the props, build redraws them from
// the members, and _submit validates, sends _payload and closes the popup with true. A failed save
// leaves the dialog open with the typed values and the message in error_.
class TaxRateProfileDialogView final : public StatefulViewOf<TaxRateProfileDialogProps> {
 public:
  void initState() override {
    if (const auto& tax = props().tax) {
      name_.setText(tax->name);
      code_.setText(tax->code);
      externalRateId_.setText(tax->externalRateId.value_or(""));
      // The rate becomes editable text with at least one decimal, so 16 is shown as "16.0";
      // parseTaxRate turns the text back into a number on save.
      rate_.setText(taxRateFieldText(tax->rate));
      description_.setText(tax->description.value_or(""));
      taxType_ = tax->taxType;
      applyTo_ = tax->applyTo;
      isInclusive_ = tax->isInclusive;
      isDefault_ = tax->isDefault;
      isActive_ = tax->isActive;
      displayOnReceipt_ = tax->displayOnReceipt;
    } else {
      isDefault_ = props().firstProfile;
    }
  }

  Node build(BuildContext& context) override;

 private:
  bool editing() const { return props().tax.has_value(); }
  // True only when the stored profile is the default, whatever the switch shows now. build locks
  // the Default switch on it, so the default moves by choosing another profile, not by switching
  // this one off.
  bool editingDefault() const { return props().tax && props().tax->isDefault; }
  json _payload() const;
  async::Task<void> _submit();

  FormController form_;
  TextController name_, code_, externalRateId_, rate_, description_;
  // Start values for a new profile; initState overwrites them when editing.
  std::string taxType_ = "vat";
  std::string applyTo_ = "all";
  bool isInclusive_ = false;
  bool isDefault_ = false;
  bool isActive_ = true;
  bool displayOnReceipt_ = true;
  // True from the start of a save until it fails. A successful save leaves it set, as the dialog
  // closes then. It blocks a second submit and disables the switches, drop-downs and buttons.
  bool saving_ = false;
  // The message shown above the fields, from a refused submit or a failed write.
  std::optional<std::string> error_;
  // The save's key, kept for the dialog's life: the same profile saved again after a lost answer goes under it.
  WriteKey key_{"tax-profile"};
};

// Builds the request body from the current fields, the same for adding and editing. Every field is
// sent each time, and blank optional texts go as empty strings rather than being left out.
json TaxRateProfileDialogView::_payload() const {
  json body = json::object();
  body["name"] = trimText(name_.text());
  // The code sent can differ from the text typed: a blank code is derived from the name. The
  // field's validator measures this same result.
  body["code"] = taxProfileCode(code_.text(), name_.text());
  body["external_rate_id"] = trimText(externalRateId_.text());
  body["tax_type"] = taxType_;
  // The form's validator has already refused text that gives no rate, so the 0 is only a fallback;
  // " 16.5 " is sent as 16.5.
  body["rate"] = parseTaxRate(rate_.text()).value_or(0);
  body["apply_to"] = applyTo_;
  body["is_inclusive"] = isInclusive_;
  body["is_default"] = isDefault_;
  body["is_active"] = isDefault_ ? true : isActive_;
  body["display_on_receipt"] = displayOnReceipt_;
  body["description"] = trimText(description_.text());
  return body;
}

// Saves the form under key_. Everything needed after a wait is copied or held first, because the
// dialog or the screen may be gone when the answer comes; view members are touched afterwards only
// while `alive` holds.
async::Task<void> TaxRateProfileDialogView::_submit() {
  const ui::PopupHold heldOpen(context());
  if (saving_ || !form_.validate()) co_return;
  if (isDefault_ && !isActive_) {
    setState([&] { error_ = "The default tax profile must stay active"; });
    co_return;
  }
  const TaxRateProfileDialogProps given = props();
  // Must come before given.screen is used below. No wait lies between this check and that use, so
  // the pointer is still valid there.
  if (!given.screenAlive.alive()) co_return;
  const auto alive = lifetime();
  const json body = _payload();
  const std::optional<std::int64_t> taxId = given.tax ? given.tax->id : std::nullopt;
  // The key is asked for with the profile's id and the whole body together, so an edit of one
  // profile is told apart from an edit of another, and from an add, where "tax" is null.
  const KeyedCreate attempt = keyedCreate(key_, json{{"tax", taxId ? json(*taxId) : json(nullptr)}, {"body", body}});
  // Runs even when no key was given, so that saving_ and error_ are brought up to date before the
  // next line stops the save.
  setState([&] { keyedSaveBegun(attempt, saving_, error_); });
  if (!attempt.key) co_return;
  TenantConfigNotifier& config = given.screen->read(tenantConfigProvider.notifier());
  // Keeps the notifier alive across the waits below, even if the screen that supplied it goes
  // away.
  const auto keep = config.shared_from_this();
  try {
    if (!given.tax) {
      const std::optional<TaxConfiguration> created = co_await config.createTaxRate(body, attempt.key);
      // The key is settled before the failure is thrown, since the catch block only shows the
      // message and does not touch the key. key_ belongs to the view, hence the check that it is
      // still there.
      if (alive.alive()) settleCreate(key_, config.outcomeOf(created.has_value()), TenantRepository::kTaxRatesPath, config.state().lastWriteFailedAt);
      if (!created) throw std::runtime_error(config.failureOr("Tax profile could not be added"));
    } else {
      bool saved = false;
      // A profile without an id cannot be addressed, so no request is made; saved stays false and
      // the throw below reports it.
      if (taxId) {
        saved = co_await config.updateTaxRate(*taxId, body, attempt.key);
        if (alive.alive()) settleCreate(key_, config.outcomeOf(saved), TenantRepository::kTaxRatesPath, config.state().lastWriteFailedAt);
      }
      if (!saved) throw std::runtime_error(config.failureOr("Tax profile could not be saved"));
    }
    // The true given here is what makes _showTaxRateDialog report success; Cancel and Escape give
    // false.
    if (alive.alive()) closePopup(context(), true);
  } catch (const std::exception& failure) {
    // With the dialog gone there is nowhere to show the message, and setState must not be called.
    if (!alive.alive()) co_return;
    setState([&] {
      error_ = failureText(failure, FailedWork::write);
      saving_ = false;
    });
  }
}

// Redraws the whole form from the members. Switches and drop-downs write straight to their member
// through setState, while the text fields keep their text in the controllers, so a redraw does not
// lose what was typed.
Node TaxRateProfileDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto field = [](const std::string& key, TextController& controller, const std::string& label, int lines = 1,
                        FieldValidator validator = {}) -> Node {
    // Each text field's key gets the "tax-" prefix here, so callers pass just the last part, such
    // as "rate".
    return DialogTextField{.key = "tax-" + key, .controller = &controller, .label = label, .lines = lines,
                            .validator = std::move(validator)};
  };
  const auto note = [&](const std::string& text) {
    return Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  };
  Nodes fields{Box{.padding = EdgeInsets::all(12), .color = theme.colors.primary.withOpacity(0.08), .radius = BorderRadius::all(10),
                   .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                                .children = {Icon{.name = "info_outline", .size = 18, .color = theme.colors.primary},
                                             Expanded{.child = Text{.text = "Use tax profiles for rates your business is legally allowed to "
                                                                           "apply, such as standard VAT, zero-rated, exempt, or service tax.",
                                                                    .style = {.size = 13}}}}}}};
  if (error_) fields.push_back(dialogFailure(theme, "tax-dialog-error", *error_));
  fields.push_back(field("name", name_, "Name", 1, [](const std::string& value) { return requiredValidator(value, "Name"); }));
  fields.push_back(field("code", code_, "Code", 1, [this](const std::string& value) -> std::optional<std::string> {
    // Measures the code that would be saved, not the text typed. With a blank code the name
    // counts, which is why the validator reads name_ as well. Exactly 20 characters pass, 21 do
    // not.
    if (taxProfileCode(value, name_.text()).size() > kTaxCodeLength) return std::string("Code must be 20 characters or less");
    return std::nullopt;
  }));
  fields.push_back(field("external-id", externalRateId_, "Tax authority rate ID"));
  fields.push_back(field("rate", rate_, "Rate (%)", 1, [](const std::string& value) -> std::optional<std::string> {
    if (!parseTaxRate(value)) return std::string("Enter a rate from 0 to 100");
    return std::nullopt;
  }));
  fields.push_back(Dropdown{.key = "tax-type", .value = taxType_, .options = taxDialogChoices(taxTypeChoices(), taxType_),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              // A drop-down that reports no value leaves the earlier choice in
                              // place, so taxType_ is not cleared.
                              if (value) setState([&] { taxType_ = *value; });
                            },
                            .label = "Type", .enabled = !saving_});
  fields.push_back(Dropdown{.key = "tax-apply-to", .value = applyTo_, .options = taxDialogChoices(taxApplyToChoices(), applyTo_),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              if (value) setState([&] { applyTo_ = *value; });
                            },
                            .label = "Applies to", .enabled = !saving_});
  fields.push_back(Switch{.key = "tax-inclusive", .value = isInclusive_, .onChanged = [this](bool on) { setState([&] { isInclusive_ = on; }); },
                          .enabled = !saving_, .label = "Inclusive"});
  fields.push_back(note("Turn on only when prices already include this tax."));
  // Locked while the current default is edited; see editingDefault. For any other profile it can
  // be turned on and off again before saving.
  fields.push_back(Switch{.key = "tax-default", .value = isDefault_, .onChanged = [this](bool on) { setState([&] { isDefault_ = on; }); },
                          .enabled = !saving_ && !editingDefault(), .label = "Default"});
  fields.push_back(note(editingDefault() ? "This is the current default for new taxable records."
                                         : "Use this profile as the default for new taxable records."));
  // While Default is on, Active shows on and is locked; the stored choice is kept.
  fields.push_back(Switch{.key = "tax-active", .value = isDefault_ || isActive_,
                          .onChanged = [this](bool on) { setState([&] { isActive_ = on; }); },
                          .enabled = !saving_ && !isDefault_, .label = "Active"});
  fields.push_back(note("Inactive profiles stay on record but are hidden from new selections."));
  fields.push_back(Switch{.key = "tax-receipt", .value = displayOnReceipt_,
                          .onChanged = [this](bool on) { setState([&] { displayOnReceipt_ = on; }); }, .enabled = !saving_,
                          .label = "Show on receipt"});
  fields.push_back(field("notes", description_, "Notes", 3));
  // On mobile the limit is set far beyond any screen width, so the content takes what the dialog
  // gives it; elsewhere 680 keeps it inside the dialog's own maximum of 760.
  const double width = ResponsiveBreakpoints::isMobile(context) ? 10000 : 680;
  Node dialog = AlertDialog{
      .key = "tax-dialog",
      .title = editing() ? "Edit Tax Profile" : "Add Tax Profile",
      .content = Box{.maxWidth = width,
                     // Enter in any one-line field saves, as the save button does.
                     .child = Scroll{.child = Form{.controller = &form_,
                                                   .onSubmit = [this] { ui::spawnFor(*this, _submit(), "saving a tax profile"); },
                                                   .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                   .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}},
      .actions = {Button{.key = "tax-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving_},
                  Button{.key = "tax-submit", .label = editing() ? "Save" : "Add",
                         .onPressed = [this] { ui::spawnFor(*this, _submit(), "saving a tax profile"); }, .enabled = !saving_,
                         .loading = saving_}}};
  // Escape closes with the same false as the Cancel button, so the screen shows no success
  // message.
  return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context(), false); });
}

// ---- the screen's side ----

async::Task<void> SettingsScreen::_showTaxRateDialog(std::optional<TaxConfiguration> tax) {
  if (tax && !tax->id) {
    _showError("Tax profile cannot be edited because it has no id");
    co_return;
  }
  const auto alive = lifetime();
  // Must be read before `tax` is moved into the props on the next line.
  const bool editing = tax.has_value();
  // The props carry this screen together with its lifetime token, so the dialog can tell whether
  // the pointer may still be used.
  const TaxRateProfileDialogProps dialog{.screen = this, .screenAlive = alive, .tax = std::move(tax), .firstProfile = taxRates_.empty()};
  // A press outside the dialog does not close it, so typed values are not lost by accident.
  const ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 760, .desktopMinWidth = 560};
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<TaxRateProfileDialogView>(dialog); };
  const std::optional<bool> saved = co_await showResponsiveDialog<bool>(context(), options, content);
  if (!alive.alive()) co_return;
  // Closed after a lost answer or a refusal as a conflict, the profiles read again show too.
  _syncLocalStateFromProvider();
  // Covers both false (cancelled) and no answer at all (closed some other way).
  if (saved != true) co_return;
  _showSuccess(editing ? "Tax profile saved" : "Tax profile added");
}

// Shared path of the page's one-step writes. The write is passed as a function rather than a
// running task, so nothing is sent when another write is in progress. The arguments are taken by
// value because the coroutine uses them after its first wait.
async::Task<void> SettingsScreen::_runSettingsWrite(std::function<async::Task<bool>()> write, std::string fallback, std::string success,
                                                   std::function<void()> afterSync) {
  // One write at a time for the whole page; a second one is dropped silently, not queued. The
  // tiles also disable their menus while saving_ is set.
  if (saving_) co_return;
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Holds the notifier until the write is over. The callers' lambdas capture it by reference and
  // rely on this.
  const auto keep = config.shared_from_this();
  try {
    const bool done = co_await write();
    if (!alive.alive()) co_return;
    // A write that answers false without throwing is turned into a failure here, with `fallback`
    // at hand for the message; a throw goes to the catch block below.
    _ensureSuccess(done, fallback);
    // Comes before afterSync, so the callback works on the refreshed state.
    _syncLocalStateFromProvider();
    if (afterSync) afterSync();
    _showSuccess(success);
  } catch (const std::exception& error) {
    if (!alive.alive()) co_return;
    // A lost answer or a refusal as a conflict had the settings read again: the page shows them.
    _syncLocalStateFromProvider();
    _showError(failureText(error, FailedWork::write));
  }
  // Reached after success and after a handled failure alike, so the page is unlocked in both
  // cases. The earlier returns skip it only when the screen is gone.
  if (alive.alive()) setState([&] { saving_ = false; });
}

// Archives or reactivates a profile. Archiving is refused for the default and needs a
// confirmation; reactivating goes straight to the write.
async::Task<void> SettingsScreen::_setTaxRateActive(TaxConfiguration tax, bool active) {
  if (!tax.id) co_return;
  if (!active && tax.isDefault) {
    _showError("Set another tax profile as default before archiving this one");
    co_return;
  }
  if (!active) {
    const auto alive = lifetime();
    const bool confirmed = co_await askToConfirm(
        context(), "tax-archive", "Archive " + tax.name + "?",
        "Archived tax profiles stay on record for products, services, and reports, but they will no longer be selectable for new records.",
        "Cancel", "Archive", false);
    // The user may have left the screen while the question was open, so a yes alone is not enough
    // to go on.
    if (!confirmed || !alive.alive()) co_return;
  }
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const std::int64_t id = *tax.id;
  std::function<async::Task<bool>()> write = [&config, id, active] {
    // Sends only the active flag, so the profile's other values are not written back from the
    // tile's possibly older copy.
    json body = json::object();
    body["is_active"] = active;
    return config.updateTaxRate(id, std::move(body));
  };
  co_await _runSettingsWrite(std::move(write), "Tax profile could not be updated", active ? "Tax profile reactivated" : "Tax profile archived");
}

// Uses the notifier's own call for changing the default instead of updating a profile with
// is_default set. Only the id is needed, so no profile data travels with it.
async::Task<void> SettingsScreen::_setDefaultTaxRate(std::int64_t id) {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  std::function<async::Task<bool>()> write = [&config, id] { return config.setDefaultTaxRate(id); };
  co_await _runSettingsWrite(std::move(write), "Default tax rate could not be saved", "Default tax rate updated");
}

// Builds one row: a coloured icon, the name over a line of details, and the status chip with the
// action menu.
Node SettingsScreen::_buildTaxRateTile(BuildContext& context, const TaxConfiguration& tax) {
  const Theme& theme = context.theme();
  // Only used to make the widget keys. A profile without an id gets "new", and its menu is
  // disabled further down.
  const std::string id = tax.id ? std::to_string(*tax.id) : "new";
  // Archived is tested first, so an inactive profile is slate even if it is also marked as
  // default.
  const Color tone = !tax.isActive ? kSlate : tax.isDefault ? kGreen : kBlue;
  Nodes title{Flexible{.child = Text{.text = tax.name, .style = {.size = 14, .weight = 600}, .maxLines = 1}}};
  if (!tax.isActive) title.push_back(_buildSmallStatusChip(context, "Archived", "archive", kSlate));
  // For a rate of 16.5 with blank type and scope this gives "16.50% • Tax • All products and
  // services". An inclusive profile with the code " vat16 " then adds " • Inclusive • VAT16"; a
  // blank code adds nothing.
  std::string subtitle = _formatTaxRate(tax.rate) + " • " + _taxTypeLabel(tax.taxType) + " • " + _taxApplyToLabel(tax.applyTo);
  if (tax.isInclusive) subtitle += " • Inclusive";
  if (const std::string code = upperAscii(trimView(tax.code)); !code.empty()) subtitle += " • " + code;

  std::vector<RowMenuAction> actions;
  // taxProfileActions decides which entries appear and in what order; this loop only gives each a
  // label, an icon and a handler. A newly added action name needs its own branch, or it falls into
  // the last one and becomes "Reactivate".
  for (const std::string& action : taxProfileActions(tax)) {
    if (action == "edit") {
      // The profile is captured by value because the menu entry is chosen after this build has
      // ended, when the reference may no longer hold.
      actions.push_back({.value = action, .label = "Edit", .icon = "edit",
                         .onSelected = [this, tax] { ui::spawnFor(*this, _showTaxRateDialog(tax), "editing a tax profile"); }});
    } else if (action == "default") {
      // The id is read while the tile is being built, not on selection, so "default" may be listed
      // only for a profile that has an id.
      actions.push_back({.value = action, .label = "Make default", .icon = "star_outline",
                         .onSelected = [this, id = *tax.id] { ui::spawnFor(*this, _setDefaultTaxRate(id), "making a tax profile the default"); }});
    } else if (action == "archive") {
      actions.push_back({.value = action, .label = "Archive", .icon = "archive",
                         .onSelected = [this, tax] { ui::spawnFor(*this, _setTaxRateActive(tax, false), "archiving a tax profile"); }});
    } else {
      actions.push_back({.value = action, .label = "Reactivate", .icon = "unarchive",
                         .onSelected = [this, tax] { ui::spawnFor(*this, _setTaxRateActive(tax, true), "reactivating a tax profile"); }});
    }
  }
  Nodes trailing;
  if (tax.isDefault) trailing.push_back(_buildSmallStatusChip(context, "Default", "check_circle", kGreen));
  // Disabled without an id, since every action addresses the profile by it, and while the page is
  // writing.
  trailing.push_back(view<RowMenuButton>(RowMenuProps{.actions = std::move(actions), .tooltip = "Tax actions", .key = "tax-actions-" + id,
                                                      .enabled = tax.id.has_value() && !saving_}));
  return Box{.key = "tax-tile-" + id, .padding = EdgeInsets::symmetric(4, 8),
             .child = Row{.gap = 12,
                          .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                           .color = tone.withOpacity(tax.isActive ? 0.10 : 0.12), .radius = BorderRadius::all(10),
                                           .child = Icon{.name = "percent", .size = 20, .color = tone}},
                                       Expanded{.child = Column{.gap = 3, .mainAxisSize = MainAxisSize::min,
                                                                .children = {Row{.gap = 8, .children = std::move(title)},
                                                                             Text{.text = subtitle,
                                                                                  .style = {.size = 12, .color = theme.colors.onSurfaceVariant},
                                                                                  .maxLines = 2}}}},
                                       Row{.gap = 6, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}};
}
