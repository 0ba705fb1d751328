// The business-wide EIS link of the integrations tab: its dialog (environment and address, TIN, the tax
// profiles of the three tax treatments, the submission options) and its save, check and disable. The
// dialog's fields belong to the settings screen, which refills them from the record each time.

#include <memory>
#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/settings/integration_rules.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kAmber;
using tones::kBlue;
using tones::kGreen;
using tones::kRed;

// The screen is a plain pointer that keeps nothing alive, so screenAlive travels with it and is
// asked before an operation uses the pointer. An empty record means no EIS link was found when the
// dialog opened.
struct MraEisDialogProps {
  SettingsScreen* screen = nullptr;
  async::LifetimeToken screenAlive;
  std::optional<IntegrationConfig> record;
};

// One tone colours the whole box: 8% opacity for the fill, 35% for the border and full strength
// for the icon. The lines stretch over the width left beside the icon.
Node mraNoteBox(const std::string& key, Color tone, const std::string& icon, Nodes lines) {
  return Box{.key = key, .padding = EdgeInsets::all(12), .color = tone.withOpacity(0.08),
             .border = Border{.color = tone.withOpacity(0.35), .width = 1}, .radius = BorderRadius::all(10),
             .child = Row{.gap = 10, .crossAxisAlignment = CrossAxisAlignment::start,
                          .children = {Icon{.name = icon, .size = 18, .color = tone},
                                       Expanded{.child = Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}}}};
}

}  // namespace

// Holds just the record and the write key; the values being edited live in the screen's members,
// which the controls write to directly. A button starts one of the screen's operations, run()
// awaits it and redraws, and refreshRecord() then takes over the record the screen has found.
class MraEisDialogView final : public StatefulViewOf<MraEisDialogProps> {
 public:
  // A copy is kept because record_ moves on after each operation, while the props still hold the
  // record from the opening.
  void initState() override { record_ = props().record; }
  Node build(BuildContext& context) override;

 private:
  // The record the dialog edits, when saved.
  bool savedRecord() const { return record_ && record_->id; }
  // Runs one of the screen's operations, redrawing while it runs and once it ended.
  async::Task<bool> run(async::Task<bool> operation);
  void refreshRecord();
  void save();
  void check();
  void disable();
  Node twoOrOne(double minWidth, Nodes children);

  std::optional<IntegrationConfig> record_;
  // The save's key, kept for the dialog's life (and by a save under way): the same settings saved again
  // after a lost answer go under it.
  std::shared_ptr<WriteKey> key_ = std::make_shared<WriteKey>("eis-link");
};

// Shared by save, check and disable. The result is passed on even when the dialog has gone
// meanwhile; just the redraw is skipped then.
async::Task<bool> MraEisDialogView::run(async::Task<bool> operation) {
  // Taken before the await, since this view may be destroyed while the operation runs and its
  // members could not be asked afterwards.
  const auto alive = lifetime();
  setState([] {});  // the screen's saving flag is on now
  const bool done = co_await std::move(operation);
  if (alive.alive()) setState([&] { refreshRecord(); });
  co_return done;
}

// Looks the link up in the screen's current list. When none is found the old record_ stays, so a
// failed lookup does not turn a saved link back into an unsaved one.
void MraEisDialogView::refreshRecord() {
  if (!props().screenAlive.alive()) return;
  if (std::optional<IntegrationConfig> found = props().screen->_findMraEisIntegration()) record_ = std::move(found);
}

// Closes the dialog with true after a successful save. A failed one leaves it open with the
// entered values, ready for another try.
void MraEisDialogView::save() {
  SettingsScreen* screen = props().screen;
  // The lifetime is asked first because saving() reads through the screen pointer. The saving flag
  // is shared by all three operations, so a save cannot start during a check or a disable.
  if (!props().screenAlive.alive() || screen->saving()) return;
  // The lambda captures nothing and takes the view and the task as parameters: a coroutine keeps
  // its parameters in its own frame, whereas captures would vanish with the temporary lambda at
  // the first suspension.
  ui::spawnFor(*this, [](MraEisDialogView* self, async::Task<bool> saving) -> async::Task<void> {
    // Lives in the coroutine's frame, so the hold lasts from here until the save has ended and the
    // closing below has been asked for.
    const ui::PopupHold heldOpen(self->context());
    const auto alive = self->lifetime();
    const bool saved = co_await self->run(std::move(saving));
    if (saved && alive.alive()) closePopup(self->context(), true);
  }(this, screen->_saveMraEisSettings(record_, key_)), "saving the EIS settings");
}

// Works on the stored record, so edits not yet saved take no part in the check. The outcome is
// reported by the screen, and the dialog stays open whichever way it goes.
void MraEisDialogView::check() {
  SettingsScreen* screen = props().screen;
  if (!props().screenAlive.alive() || screen->saving()) return;
  ui::spawnFor(*this, [](MraEisDialogView* self, async::Task<bool> checking) -> async::Task<void> {
    co_await self->run(std::move(checking));
  }(this, screen->_testMraEisSettings(record_)), "checking the EIS settings");
}

void MraEisDialogView::disable() {
  SettingsScreen* screen = props().screen;
  // savedRecord() must hold before record_ is dereferenced below; without a stored id there is
  // nothing to disable.
  if (!props().screenAlive.alive() || screen->saving() || !savedRecord()) return;
  ui::spawnFor(*this, [](MraEisDialogView* self, async::Task<bool> disabling) -> async::Task<void> {
    co_await self->run(std::move(disabling));
  }(this, screen->_disconnectMraEisSettings(*record_)), "disabling the EIS link");
}

// Chooses the layout from the width actually offered, not from the window. With a minWidth of 560,
// 560 gives equal columns side by side and 559 stacks the children.
Node MraEisDialogView::twoOrOne(double minWidth, Nodes children) {
  return LayoutBuilder{.builder = [minWidth, children = std::move(children)](BuildContext&, const Constraints& constraints) -> Node {
    if (constraints.maxWidth >= minWidth) {
      Nodes row;
      // The children are copied, not moved, because the builder can run again for a new width and
      // needs them intact.
      for (const auto& child : children) row.push_back(Expanded{.child = child});
      return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start, .children = std::move(row)};
    }
    return Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = children};
  }};
}

// Rebuilt on each setState, reading the screen's members afresh, so a change made by a control or
// by a finished operation shows up without being copied into the view.
Node MraEisDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  SettingsScreen& s = *props().screen;
  const bool saving = s.saving();
  const bool saved = savedRecord();
  // Taken from the stored record, not from the switch: turning Enable MRA EIS on without saving
  // leaves the status box and the Disable buttons as they were.
  const bool savedEnabled = saved && record_->isEnabled;
  const auto small = [&](const std::string& text) {
    return Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  };
  // Handed to the dropdowns the screen builds, so that a choice made there redraws this dialog.
  const auto redraw = [this] { setState([] {}); };
  // The handler outlives this call but keeps a reference to value, so flag must be given a member
  // of the screen, never a local variable.
  const auto flag = [this](const std::string& key, const std::string& label, bool& value, const std::string& subtitle = {}) -> Node {
    Nodes parts{Switch{.key = "mra-" + key, .value = value, .onChanged = [this, &value](bool on) { setState([&] { value = on; }); },
                       .label = label}};
    if (!subtitle.empty()) parts.push_back(Text{.text = subtitle, .style = {.size = 12}});
    return Column{.gap = 2, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min, .children = std::move(parts)};
  };
  // The text field works on the controller by address, so the controller has to outlive the
  // dialog's nodes; those passed here are members of the screen. Multiline fixes the height at
  // three lines.
  const auto field = [](const std::string& key, TextController& controller, const std::string& label, const std::string& hint = {},
                        bool multiline = false) -> Node {
    return TextField{.key = "mra-" + key, .controller = &controller, .label = label, .hint = hint, .multiline = multiline,
                     .minLines = multiline ? 3 : 1, .maxLines = multiline ? 3 : 1};
  };

  Nodes fields{small("Enable and configure Malawi fiscalization for this business. Keep it disabled for businesses that do not "
                     "need Malawi EIS. This does not activate a terminal by itself; each selling register must still be activated "
                     "with the code issued by MRA.")};
  if (saved) {
    Nodes chips{Chip{.key = "mra-chip-setup", .label = record_->isEnabled ? "Business setup enabled" : "Business setup saved",
                     .icon = record_->isEnabled ? "check_circle" : "info_outline"},
                Chip{.key = "mra-chip-environment", .label = s.mraEnvironment_ == "production" ? "Production" : "Sandbox / UAT"}};
    // An error of nothing but spaces counts as none, as does an absent one, so neither raises the
    // chip.
    if (!trimView(record_->lastError.value_or("")).empty()) {
      chips.push_back(Chip{.key = "mra-chip-error", .label = "Has error", .icon = "warning_amber"});
    }
    fields.push_back(Wrap{.spacing = 8, .runSpacing = 8, .children = std::move(chips)});
  }
  fields.push_back(flag("enabled", "Enable MRA EIS", s.mraEnabled_,
                        "Completed sales and invoices will be submitted automatically when auto-submit is enabled."));
  if (saved) {
    Nodes lines{Text{.text = savedEnabled ? "EIS is enabled for this business" : "EIS is disabled for this business",
                     .style = {.size = 14, .weight = 600}},
                Text{.text = savedEnabled ? "The business configuration is ready. Activate each selling register in POS Registers "
                                            "before submitting fiscal invoices."
                                          : "Edit the settings, switch Enable MRA EIS on, then save to prepare this business for "
                                            "register activation.",
                     .style = {.size = 13}}};
    if (savedEnabled) {
      lines.push_back(Align{.alignment = alignment::centerLeft,
                            .child = Button{.key = "mra-status-disable", .label = "Disable", .variant = ButtonVariant::filled,
                                            .onPressed = [this] { disable(); }, .enabled = !saving, .background = kRed}});
    }
    fields.push_back(mraNoteBox("mra-status", savedEnabled ? kGreen : kAmber, savedEnabled ? "verified" : "pending", std::move(lines)));
  }
  fields.push_back(mraNoteBox("mra-info", kBlue, "info_outline",
                              {Text{.text = "EIS records sales for tax validation only. Customer payments still use your active payment "
                                            "methods. Link each physical register to its own MRA terminal from POS Registers.",
                                    .style = {.size = 13}}}));
  fields.push_back(Dropdown{.key = "mra-environment", .value = s.mraEnvironment_,
                            .options = {{.value = "sandbox", .label = "Sandbox / UAT"}, {.value = "production", .label = "Production"}},
                            .onChanged = [this](const std::optional<std::string>& value) {
                              // An empty choice is ignored, so the environment keeps its last
                              // value.
                              if (!value) return;
                              SettingsScreen& screen = *props().screen;
                              // Environment and address change in one step. The new address is
                              // worked out from the text now in the field as well as the chosen
                              // environment, so the order matters little but both inputs are
                              // needed.
                              setState([&] {
                                screen.mraEnvironment_ = *value;
                                screen._mraBaseUrlController.setText(mraBaseUrlAfterSwitch(screen._mraBaseUrlController.text(), *value));
                              });
                            },
                            .label = "Environment"});
  // Inactive profiles do not count: a business with two profiles, both switched off, still gets
  // the note. It is advice and blocks nothing, as the dropdowns below are built either way.
  const bool anyActiveProfile =
      std::any_of(s.taxRates_.begin(), s.taxRates_.end(), [](const TaxConfiguration& tax) { return tax.isActive; });
  if (!anyActiveProfile) {
    fields.push_back(mraNoteBox("mra-no-profiles", kAmber, "warning_amber",
                                {Text{.text = "Create tax profiles first, then map them here. Products can then choose the correct "
                                              "taxable, zero-rated, or tax-free profile.",
                                      .style = {.size = 13}}}));
  }
  // The dialog's content is at most 620 wide, so these two sit side by side on a wide window and
  // stack once less than 560 is left.
  fields.push_back(twoOrOne(560, {field("tin", s._mraTinController, "Taxpayer TIN"),
                                  field("invoice-prefix", s._mraInvoicePrefixController, "Invoice Prefix", "Optional, e.g. INV")}));
  fields.push_back(ExpansionPanel{.key = "mra-advanced", .title = "Advanced connection settings",
                                  .subtitle = "Normally you only change this when MRA gives the business a different sandbox or "
                                              "production endpoint.",
                                  .child = field("base-url", s._mraBaseUrlController, "EIS API endpoint", "https://...")});
  fields.push_back(twoOrOne(720, {s._buildMraTaxRateDropdown(s._mraDefaultTaxRateIdController, "Choose a standard VAT profile",
                                                             "Used when a product has normal VAT.", "Standard VAT tax profile", redraw),
                                  s._buildMraTaxRateDropdown(s._mraZeroTaxRateIdController, "Choose a zero-rated profile",
                                                             "Used for taxable items rated at 0%.", "Zero-rated tax profile", redraw),
                                  s._buildMraTaxRateDropdown(s._mraExemptTaxRateIdController, "Choose a tax-free profile",
                                                             "Used for products that should not carry VAT.", "Tax-free / exempt profile",
                                                             redraw)}));
  fields.push_back(flag("auto-submit", "Auto-submit invoices", s.mraAutoSubmit_));
  fields.push_back(flag("credit-notes", "Submit credit notes/refunds", s.mraSubmitCreditNotes_));
  fields.push_back(flag("qr", "Show MRA QR/reference on receipts", s.mraIncludeQr_));
  fields.push_back(flag("product-link", "Only fiscalize MRA-linked products", s.mraRequireProductLink_,
                        "Leave off unless every product is matched to an MRA tax rate/code one by one. When on, a sale reports only "
                        "its linked products to MRA and leaves out any that are not linked yet."));
  fields.push_back(field("notes", s._mraNotesController, "Internal Notes", {}, true));

  // Every action is disabled while an operation runs, Cancel included, so the dialog is not left
  // through its buttons halfway through a write.
  std::vector<Node> actions{Button{.key = "mra-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                                   .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !saving}};
  if (saved) {
    actions.push_back(Button{.key = "mra-check", .label = "Check setup", .icon = "network_check", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { check(); }, .enabled = !saving});
  }
  if (savedEnabled) {
    actions.push_back(Button{.key = "mra-disable", .label = "Disable", .icon = "link_off", .variant = ButtonVariant::outlined,
                             .onPressed = [this] { disable(); }, .enabled = !saving, .foreground = kRed});
  }
  // The spinner follows the shared saving flag, so it also turns during a check or a disable.
  actions.push_back(Button{.key = "mra-save", .label = "Save", .icon = "save", .onPressed = [this] { save(); }, .enabled = !saving,
                           .loading = saving});
  Node dialog = AlertDialog{.key = "mra-dialog", .title = "Malawi Revenue Authority EIS",
                     .content = Box{.maxWidth = 620,
                                    .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                    .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
                     .actions = std::move(actions)};
  // Escape closes with false, just as Cancel does, and is told about a running operation through
  // the same saving flag.
  return escapeCancels(std::move(dialog), saving, [this] { closePopup(this->context(), false); });
}

// ---- the screen's side ----

void SettingsScreen::_populateMraControllers(const std::optional<IntegrationConfig>& record) {
  // Runs for an empty record too, so values left over from an earlier opening are overwritten.
  // Edits not yet saved are lost here, which is why it is called when the dialog opens and after a
  // successful write.
  const MraEisForm form = mraEisFormFor(record);
  mraEnabled_ = form.enabled;
  mraEnvironment_ = form.environment;
  _mraTextFields.fill(form);
  mraAutoSubmit_ = form.autoSubmit;
  mraSubmitCreditNotes_ = form.submitCreditNotes;
  mraIncludeQr_ = form.includeQr;
  mraRequireProductLink_ = form.requireProductLink;
}

// The reverse of _populateMraControllers. A setting added to the form has to be handled in both:
// left out here, it would be saved with the form's default instead of what the user chose.
MraEisForm SettingsScreen::_mraForm() const {
  MraEisForm form;
  form.enabled = mraEnabled_;
  form.environment = mraEnvironment_;
  _mraTextFields.readInto(form);
  form.autoSubmit = mraAutoSubmit_;
  form.submitCreditNotes = mraSubmitCreditNotes_;
  form.includeQr = mraIncludeQr_;
  form.requireProductLink = mraRequireProductLink_;
  return form;
}

// The controller holds the chosen profile's id as text, although the user sees a dropdown. Its
// contents are what _mraTextFields and the save work with, so picking a profile is no more than
// setting that text.
Node SettingsScreen::_buildMraTaxRateDropdown(TextController& controller, const std::string& placeholder, const std::string& help,
                                              const std::string& label, std::function<void()> redraw) {
  // Spaces around the id are dropped, so " 12 " selects the option with value "12". The id also
  // goes to the option list, which is built with the current choice known.
  const std::string saved = trimText(controller.text());
  return Column{.gap = 4, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {Dropdown{.key = "mra-tax-" + label, .value = saved,
                                      .options = _taxRateDropdownItems(taxRates_, placeholder, saved),
                                      .onChanged = [&controller, redraw](const std::optional<std::string>& value) {
                                        // Clearing the choice stores an empty text, the same as
                                        // having no profile mapped.
                                        controller.setText(value.value_or(""));
                                        // An empty std::function throws when called, so a caller
                                        // that needs no redraw can pass one.
                                        if (redraw) redraw();
                                      },
                                      .label = label},
                             Text{.text = help, .style = {.size = 12}}}};
}

// Reads the integrations again, brings the screen's list up to date and returns the EIS link among
// them, or nothing when there is none.
async::Task<std::optional<IntegrationConfig>> SettingsScreen::_reloadMraEisIntegration() {
  const auto alive = lifetime();
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Holds the notifier until this coroutine ends; otherwise it could be destroyed while the answer
  // is awaited, and config would dangle.
  const auto keep = config.shared_from_this();
  std::vector<IntegrationConfig> answer = co_await config.getIntegrations();
  if (alive.alive()) {
    // The list comes from the notifier's state rather than from the answer. If the state holds
    // none, the screen keeps the list it had.
    const std::optional<std::vector<IntegrationConfig>> held = config.state().integrations;
    if (held) setState([&] { integrations_ = *held; });
  }
  // Searched in this call's own answer, so the result does not depend on whether integrations_ was
  // replaced above.
  co_return _findMraEisIntegrationIn(answer);
}

async::Task<void> SettingsScreen::_showMraEisDialog(std::optional<IntegrationConfig> record) {
  const auto alive = lifetime();
  if (!record) record = _findMraEisIntegration();
  // The freshly read record wins. If the reading brings none, the one passed in or found in the
  // screen's list is still used, so the dialog can open on what is already known.
  if (std::optional<IntegrationConfig> reloaded = co_await _reloadMraEisIntegration()) record = std::move(reloaded);
  if (!alive.alive()) co_return;
  // Must come before the dialog is shown, because the view builds its controls from these members
  // and would otherwise show the values of the previous opening.
  _populateMraControllers(record);
  const MraEisDialogProps dialog{.screen = this, .screenAlive = alive, .record = record};
  // A click beside the dialog does not close it, so typed settings are not lost by accident.
  const ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 760, .mobileHeightFactor = 0.94};
  // The props are captured by value, since the builder may be called again while the dialog is
  // open.
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<MraEisDialogView>(dialog); };
  co_await showResponsiveDialog<bool>(context(), options, content);
}

// Creates the link or updates it, depending on whether an id is known. The key is shared with the
// dialog, so it survives here even if the dialog closes during the save.
async::Task<bool> SettingsScreen::_saveMraEisSettings(std::optional<IntegrationConfig> record, std::shared_ptr<WriteKey> key) {
  if (saving_) co_return false;
  // The form is read before the first await, so what gets checked is also what gets sent, whatever
  // changes in the fields meanwhile. A problem returns before saving_ is set, so there is no flag
  // to put back.
  const MraEisForm form = _mraForm();
  if (const std::optional<std::string> problem = mraEisSaveError(form)) {
    _showError(*problem);
    co_return false;
  }
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  json body = mraEisBody(form);
  // A record saved elsewhere meanwhile is updated rather than made twice.
  if (!record || !record->id) {
    // Replaces the record just when the one found has an id. For example, a dialog opened without
    // a record while another user created number 7 ends up updating 7; if nothing is found,
    // savedId stays empty and a new one is created.
    if (std::optional<IntegrationConfig> found = co_await _reloadMraEisIntegration(); found && found->id) record = std::move(found);
  }
  const std::optional<std::int64_t> savedId = record ? record->id : std::nullopt;
  // The key depends on the target and the body together, so both must be final by now. Without a
  // key nothing is sent, and the user is told that an earlier attempt may have been recorded.
  const std::optional<std::string> attemptKey = integrationSaveKey(*key, savedId, body);
  if (!attemptKey) {
    if (alive.alive()) {
      _showError(kCreateMayHaveBeenRecorded);
      setState([&] { saving_ = false; });
    }
    co_return false;
  }
  bool saved = false;
  if (!savedId) {
    saved = (co_await config.createIntegration(std::move(body), attemptKey)).has_value();
  } else {
    saved = co_await config.updateIntegration(*savedId, std::move(body), attemptKey);
  }
  // Settled before the lifetime check, because the key must learn how the write ended even when
  // the screen has gone.
  settleCreate(*key, config.outcomeOf(saved), TenantRepository::kIntegrationsPath, config.state().lastWriteFailedAt);
  if (!alive.alive()) co_return saved;
  co_return co_await _finishMraWrite(saved, "MRA EIS settings could not be saved", "MRA EIS settings saved");
}

// Checks the configuration stored under the record's id, so a link that was never saved is turned
// away with a message. It uses the same saving_ flag as the writes, though it changes no settings.
async::Task<bool> SettingsScreen::_testMraEisSettings(std::optional<IntegrationConfig> record) {
  if (saving_) co_return false;
  if (!record || !record->id) {
    _showError("Save MRA EIS settings before testing.");
    co_return false;
  }
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  const std::optional<json> answer = co_await config.testIntegration(*record->id);
  if (!alive.alive()) co_return answer.has_value();
  // Cleared before either message, so both outcomes leave the buttons usable again.
  setState([&] { saving_ = false; });
  if (!answer) {
    _showError(config.failureOr("MRA EIS configuration could not be tested"));
    co_return false;
  }
  _showSuccess(testAnswerMessage(*answer, "MRA EIS configuration OK"));
  co_return true;
}

async::Task<bool> SettingsScreen::_disconnectMraEisSettings(IntegrationConfig record) {
  if (saving_ || !record.id) co_return false;
  const auto alive = lifetime();
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  // Sends the one changed value and none of the form's, so edits still open in the dialog are not
  // saved along with it.
  json body = json::object();
  body["is_enabled"] = false;
  const bool done = co_await config.updateIntegration(*record.id, std::move(body));
  if (!alive.alive()) co_return done;
  co_return co_await _finishMraWrite(done, "MRA EIS could not be disabled", "MRA EIS disabled for this business");
}

// The common ending of save and disable. Callers check that the screen is alive first, as this
// touches it straight away, and they leave saving_ set for it to clear.
async::Task<bool> SettingsScreen::_finishMraWrite(bool done, const char* fallback, const char* success) {
  const auto alive = lifetime();
  if (!done) {
    // The notifier's own account of the failure comes first; the fallback is shown when it has
    // none. The fields are left alone so that the user can correct and retry.
    _showError(read(tenantConfigProvider.notifier()).failureOr(fallback));
    setState([&] { saving_ = false; });
    co_return false;
  }
  // The list and the dialog's fields take what the server now holds.
  const std::optional<IntegrationConfig> stored = co_await _reloadMraEisIntegration();
  // Still true: the write itself succeeded, and just the screen that would show it has gone.
  if (!alive.alive()) co_return true;
  // saving_ stays on during the reload and falls in the same step that fills the fields, so the
  // buttons do not come back while old values are showing. If the link is not found, the fields
  // keep what was entered.
  setState([&] {
    if (stored) _populateMraControllers(stored);
    saving_ = false;
  });
  _showSuccess(success);
  co_return true;
}
