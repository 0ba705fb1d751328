// Payment methods (tab 4): the business's methods with their badges and actions, the add dialog, and the
// platform's methods under the list.

#include <fmt/format.h>

#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "core/utils/typed_number.hpp"
#include "core/widgets/opener_scope.hpp"
#include "core/widgets/tones.hpp"
#include "data/models/tenant/payment_method_utils.hpp"
#include "data/services/failure_text.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/payment_method_tables.hpp"
#include "screens/settings/payment_settings.hpp"
#include "screens/settings/platform_payments.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/confirm_dialog.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "screens/shared/widgets/row_menu_button.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kGreen;
using tones::kRed;
using tones::kSlate;

// Compared with the width the list itself is given, not with the window's. The test is a strict
// "less than": at 719 a row folds its actions into a menu, at 720 it shows them as buttons.
constexpr double kCompactRowWidth = 720;
constexpr const char* kMobileMoneyTypeNote = "Mobile-money providers must use this type so sales stay out of cash reconciliation.";

// One colour serves both parts, at full strength for the text and at 12% for the fill. The key is
// made from the label, so an inactive method's badge is "payment-badge-Inactive" whichever row it
// is in.
Node pmBadge(const std::string& label, Color color) {
  return Box{.key = "payment-badge-" + label, .padding = EdgeInsets::symmetric(8, 2), .color = color.withOpacity(0.12),
             .radius = BorderRadius::all(999),
             .child = Text{.text = label, .style = {.size = 11, .weight = 600, .color = color}}};
}

// Ends the widget keys of a row and its actions: id 7 gives "payment-method-edit-7", and a method
// without an id gives "payment-method-edit-new".
std::string pmIdText(const PaymentMethodConfig& method) { return method.id ? std::to_string(*method.id) : "new"; }

// ---- the add dialog ----

// The dialog tells the settings page through these while the page is there (`screenAlive`).
struct AddPaymentMethodProps {
  // Must be asked before any of the three callbacks is run: they hold a plain pointer to the page,
  // which does not keep it alive.
  async::LifetimeToken screenAlive;
  // Fixed when the dialog is opened; it decides how the Default switch starts.
  bool firstMethod = false;
  std::function<void()> refreshMethods;
  std::function<void(const std::string&)> showError;
  std::function<void(const std::string&)> showSuccess;
};

// Two lifetimes matter here. The dialog's own covers its fields, and screenAlive covers the page
// behind it; either may end while an add is waiting for its answer, so submit() checks each one
// before touching what belongs to it.
class AddPaymentMethodDialog final : public ConsumerStatefulViewOf<AddPaymentMethodProps> {
 public:
  void initState() override {
    // The label field is shown only while the reference switch is on, but its text is sent either
    // way, so it starts with a usable value.
    referenceLabel_.setText("Reference");
    // The first method starts out as the default, and the user can still switch that off.
    default_ = props().firstMethod;
  }

  Node build(BuildContext& context) override {
    const Theme& theme = context.theme();
    // With a mobile-money provider the type is the one chooseProvider filled in, and its dropdown
    // is disabled with a note saying why.
    const bool locked = isMobileMoneyProvider(provider_);
    // A cleared type falls back to "cash", the value the dialog opens with, so type_ is not
    // emptied from here.
    Nodes fields{
        DialogTextField{.key = "payment-add-name", .controller = &name_, .label = "Name",
                         .validator = [](const std::string& value) { return requiredValidator(value, "Name"); }},
        Dropdown{.key = "payment-add-type", .value = type_, .options = paymentTypeDropdownItems(),
                 .onChanged = [this](const std::optional<std::string>& value) { setState([&] { type_ = value.value_or("cash"); }); },
                 .label = "Type", .enabled = !locked && !saving_},
    };
    // Put at the front so that the reason stands above the name field, where it is seen without
    // scrolling.
    if (error_) fields.insert(fields.begin(), dialogFailure(theme, "payment-add-error", *error_));
    if (locked) fields.push_back(Text{.key = "payment-add-type-note", .text = kMobileMoneyTypeNote,
                                      .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    // Goes through chooseProvider and not a plain setState, because a new provider also changes
    // the type, the reference switch and the reference label.
    fields.push_back(Dropdown{.key = "payment-add-provider", .value = provider_, .options = _providerDropdownItems(paymentProviders(), provider_),
                              .onChanged = [this](const std::optional<std::string>& value) { chooseProvider(value.value_or("")); },
                              .label = "Provider", .enabled = !saving_});
    fields.push_back(Switch{.key = "payment-add-active", .value = active_, .onChanged = [this](bool on) { setState([&] { active_ = on; }); },
                            .enabled = !saving_, .label = "Active"});
    fields.push_back(Switch{.key = "payment-add-default", .value = default_, .onChanged = [this](bool on) { setState([&] { default_ = on; }); },
                            .enabled = !saving_, .label = "Default"});
    fields.push_back(Switch{.key = "payment-add-reference", .value = requiresReference_,
                            .onChanged = [this](bool on) { setState([&] { requiresReference_ = on; }); }, .enabled = !saving_,
                            .label = "Collect an optional reference"});
    fields.push_back(Text{.text = "For example, a transaction ID or cheque number", .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    if (requiresReference_) {
      fields.push_back(DialogTextField{.key = "payment-add-reference-label", .controller = &referenceLabel_, .label = "Reference Label"});
    }
    fields.push_back(limitFieldsRow({.key = "payment-add-minimum", .controller = &minimum_, .label = "Minimum Amount"},
                                    {.key = "payment-add-maximum", .controller = &maximum_, .label = "Maximum Amount"}));
    Node dialog = AlertDialog{
        .title = "Add Payment Method",
        .content = SizedBox{.width = 420,
                            // Enter in any one-line field adds it, as the add button does.
                            .child = Form{.controller = &form_,
                                          .onSubmit = [this] { ui::spawnFor(*this, submit(), "adding a payment method"); },
                                          .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}}},
        .actions = {Button{.key = "payment-add-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                           .onPressed = [this] { closePopup(this->context()); }, .enabled = !saving_},
                    Button{.key = "payment-add-submit", .label = "Add", .onPressed = [this] { ui::spawnFor(*this, submit(), "adding a payment method"); },
                           .enabled = !saving_, .loading = saving_}}};
    // Escape gets the same closing action as the Cancel button, and is handed saving_ as well, the
    // flag that disables Cancel while an add is running.
    return escapeCancels(std::move(dialog), saving_, [this] { closePopup(this->context()); });
  }

 private:
  void chooseProvider(const std::string& provider) {
    // The current type is an input to the defaults, so they are worked out before type_ is
    // overwritten below.
    const _PaymentProviderDefaults defaults = _defaultsForPaymentProvider(provider, type_);
    setState([&] {
      provider_ = provider;
      type_ = defaults.methodType;
      requiresReference_ = defaults.requiresReference;
    });
    // Replaces whatever label was typed before; a label of the user's own has to be entered after
    // the provider is chosen.
    referenceLabel_.setText(defaults.referenceLabel);
  }

  json body() const {
    // A blank limit is not sent; the form has refused a limit that does not read.
    json data = paymentMethodBody({.name = name_.text(),
                                   .methodType = type_,
                                   .provider = provider_,
                                   .active = active_,
                                   .requiresReference = requiresReference_,
                                   .referenceLabel = referenceLabel_.text(),
                                   .minimum = minimum_.text(),
                                   .maximum = maximum_.text()});
    // paymentMethodBody does not write this field, so the dialog adds it to the shared body
    // itself.
    data["is_default"] = default_;
    return data;
  }

  async::Task<void> submit() {
    // A local of the coroutine, so it lasts across the wait for the server and is released on
    // whichever path the function ends.
    const ui::PopupHold heldOpen(context());
    // Enter reaches this function through the form, which is not disabled during a save as the
    // button is. Testing saving_ first keeps a second Enter from sending the method twice.
    if (saving_ || !form_.validate()) co_return;
    // A copy, because the dialog may be gone when the answer arrives, and the page's callbacks are
    // still needed then to refresh the list and show the outcome.
    const AddPaymentMethodProps given = props();
    if (!given.screenAlive.alive()) co_return;
    const auto alive = lifetime();
    // Read once, before the wait, so that the key and the request are made from the same content
    // even if the fields change later.
    const json content = body();
    const KeyedCreate attempt = keyedCreate(key_, content);
    setState([&] { keyedSaveBegun(attempt, saving_, error_); });
    // Without a key nothing is sent. keyedSaveBegun has been given saving_ and error_ by now, so
    // the dialog is drawn with whatever it left in them.
    if (!attempt.key) co_return;
    TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
    // Keeps the notifier alive over the wait; the reference `config` alone would not.
    const auto keep = config.shared_from_this();
    try {
      const std::optional<PaymentMethodConfig> made = co_await config.createPaymentMethod(content, attempt.key);
      // Comes before the test of `made`, so that a create which returned nothing is settled as
      // well as one that succeeded. key_ belongs to the dialog, hence the check that the dialog is
      // still there.
      if (alive.alive()) settleCreate(key_, config.outcomeOf(made.has_value()), TenantRepository::kPaymentMethodsPath, config.state().lastWriteFailedAt);
      if (!given.screenAlive.alive()) co_return;
      if (!made) {
        // Thrown to reach the catch below, so that an empty result and an exception from the call
        // are reported in the same way.
        throw std::runtime_error(config.failureOr("Payment method could not be added"));
      }
      // The list is refreshed before the dialog closes, so the new method is there when the page
      // is uncovered. The message comes last because the page's messages lie under the dialog.
      given.refreshMethods();
      if (alive.alive()) closePopup(context(), true);
      given.showSuccess("Payment method added");
    } catch (const std::exception& error) {
      if (!given.screenAlive.alive()) co_return;
      // A lost answer or a refusal as a conflict had the methods read again: the page shows them.
      given.refreshMethods();
      // The dialog has gone but the page has not, so the reason is shown on the page. With the
      // dialog still open it goes into error_ instead, and clearing saving_ lets the user correct
      // the fields and try again.
      if (!alive.alive()) {
        given.showError(failureText(error, FailedWork::write));
        co_return;
      }
      setState([&] {
        saving_ = false;
        error_ = failureText(error, FailedWork::write);
      });
    }
  }

  FormController form_;
  TextController name_, referenceLabel_, minimum_, maximum_;
  std::string type_ = "cash";
  std::string provider_;
  bool active_ = true;
  bool default_ = false;
  bool requiresReference_ = false;
  bool saving_ = false;
  std::optional<std::string> error_;  // why the last add failed: the page's messages lie under the dialog
  // The add's key, kept for the dialog's life: the same method added again after a lost answer goes under it.
  WriteKey key_{"payment-method"};
};

}  // namespace

// ---- the form rules ----

TypedLimit readTypedLimit(std::string_view text) {
  // Blank, or nothing but spaces, means no limit and is not an error: the result has no value and
  // keeps the default `valid`.
  if (trimView(text).empty()) return {};
  const std::optional<double> value = readTypedNumber(text);
  // The one case that sets `valid` to false. Callers must look at `valid` to tell it from a blank
  // field, since neither has a value.
  if (!value) return {.valid = false, .value = std::nullopt};
  return {.value = value};
}

json paymentMethodBody(const PaymentMethodFields& fields) {
  json body = json::object();
  body["name"] = trimText(fields.name);
  body["method_type"] = fields.methodType;
  body["provider"] = fields.provider;
  body["is_active"] = fields.active;
  body["requires_reference"] = fields.requiresReference;
  const std::string label = trimText(fields.referenceLabel);
  // A label of spaces is sent as "Reference", and " Cheque no " as "Cheque no". This holds whether
  // or not a reference is collected.
  body["reference_label"] = label.empty() ? "Reference" : label;
  const TypedLimit minimum = readTypedLimit(fields.minimum);
  const TypedLimit maximum = readTypedLimit(fields.maximum);
  // The test asks whether there is a value, not whether it is above zero: "0" is sent as 0. A
  // blank field is sent as null when blankLimitsGoAsNull is set, and otherwise the key is left
  // out. Text that does not read has no value either and would pass for blank here, so
  // limitFieldError must have refused it beforehand.
  if (minimum.value || fields.blankLimitsGoAsNull) body["minimum_amount"] = minimum.value ? json(*minimum.value) : json(nullptr);
  if (maximum.value || fields.blankLimitsGoAsNull) body["maximum_amount"] = maximum.value ? json(*maximum.value) : json(nullptr);
  return body;
}

std::optional<std::string> limitFieldError(std::string_view text) {
  if (readTypedLimit(text).valid) return std::nullopt;
  return "Enter a number, or leave it empty for no limit";
}

std::string limitFieldText(std::optional<double> limit) {
  if (!limit) return "";
  std::string text = fmt::format("{}", *limit);
  // A whole number written without a point, such as "50", becomes "50.0". 12.5 already has its
  // point, and "1e+20" is left alone because ".0" after an exponent would not be a number.
  if (text.find_first_of(".e") == std::string::npos) text += ".0";
  return inTypedForm(std::move(text));
}

// Both fields get the same validator, so the two limits accept and refuse the same text. Aligning
// them at the top keeps them level when one grows by an error line.
Node limitFieldsRow(LimitFieldSpec minimum, LimitFieldSpec maximum) {
  const auto field = [](LimitFieldSpec spec) -> Node {
    return Expanded{.child = DialogTextField{.key = spec.key, .controller = spec.controller, .label = spec.label,
                                              .validator = [](const std::string& value) { return limitFieldError(value); }}};
  };
  return Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
             .children = {field(std::move(minimum)), field(std::move(maximum))}};
}

std::optional<std::string> paymentPlacementError(bool active, bool atTill, bool online, std::string_view provider) {
  // An inactive method needs no place, and the till is enough by itself. Online alone counts only
  // if the provider can take such payments: active, not at the till, online with a provider that
  // cannot gives the error.
  if (!active || atTill || (online && canTakeOnlinePayments(provider))) return std::nullopt;
  return std::string(kChoosePaymentPlace);
}

// ---- the tab ----

bool PaymentMethodsSettings::pageSaving() const { return props().screenAlive.alive() && props().screen->saving_; }

Node PaymentMethodsSettings::build(BuildContext& context) { return _buildPaymentMethodsSection(context); }

Node PaymentMethodsSettings::_buildPaymentMethodsSection(BuildContext& context) {
  // Reads the page without asking screenAlive, so this view must be built only while the page
  // exists, as a part of it.
  SettingsScreen& screen = *props().screen;
  // Laid out after this build: the builder reads the page's list and theme when it runs.
  Node list = LayoutBuilder{.builder = [this](BuildContext& inside, const Constraints& constraints) -> Node {
    SettingsScreen& screen = *props().screen;
    const Theme& theme = inside.theme();
    const std::vector<PaymentMethodConfig>& methods = screen.paymentMethods_;
    Node content;
    // Tested before the empty list: a list that could not be read is empty too, and must not be
    // presented as a business without payment methods.
    if (!screen.paymentMethodsLoaded_) {
      return screen._buildLoadFailure(inside, "settings-payment-methods-failure", screen.paymentMethodsFailure_);
    }
    if (methods.empty()) {
      content = Column{.key = "payment-methods-empty", .gap = 8, .crossAxisAlignment = CrossAxisAlignment::center,
                       .mainAxisSize = MainAxisSize::min,
                       .children = {Icon{.name = "payment", .size = 40, .color = theme.colors.onSurfaceVariant},
                                    Text{.text = "No payment methods configured", .style = {.size = 14, .weight = 600}},
                                    Text{.text = "Click the button below to add payment methods",
                                         .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}};
    } else {
      const bool compact = constraints.maxWidth < kCompactRowWidth;
      Nodes rows;
      for (const PaymentMethodConfig& method : methods) {
        // A divider goes before each row except the first, so three methods get two dividers.
        if (!rows.empty()) rows.push_back(Divider{});
        rows.push_back(_buildPaymentMethodRow(inside, method, compact));
      }
      content = Column{.key = compact ? "payment-methods-compact" : "payment-methods-wide", .crossAxisAlignment = CrossAxisAlignment::stretch,
                       .mainAxisSize = MainAxisSize::min, .children = std::move(rows)};
    }
    return screen._buildCardDecoration(inside, std::move(content));
  }};
  // Both callbacks carry this view's lifetime token and do nothing once it has ended, so the view
  // that receives them may call them late.
  OfferedPaymentMethodsProps offered{
      .reloadPaymentMethods = [this, alive = lifetime()]() -> async::Task<void> {
        if (alive.alive()) co_await reloadPaymentMethods();
      },
      .openPaymentMethod = [this, alive = lifetime()](std::int64_t id) {
        if (alive.alive()) openMethodById(id);
      }};
  // The add button waits for the list to be loaded, the same condition _showAddPaymentMethodDialog
  // checks for itself.
  return Column{.key = "payment-methods", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {screen._buildSectionHeader(context, "Payment Methods",
                                                        "The ways you take payment at the till. Add your own below, or activate one the platform offers."),
                             std::move(list),
                             Align{.alignment = alignment::centerLeft,
                                   .child = Button{.key = "payment-methods-add", .label = "Add Payment Method", .icon = "add",
                                                   .variant = ButtonVariant::text,
                                                   .onPressed = [this] { ui::spawnFor(*this, _showAddPaymentMethodDialog(), "the add payment method dialog"); },
                                                   .enabled = screen.paymentMethodsLoaded_}},
                             view<_OfferedPaymentMethods>(std::move(offered))}};
}

Node PaymentMethodsSettings::_buildPaymentMethodRow(BuildContext& context, const PaymentMethodConfig& method, bool compact) {
  const Theme& theme = context.theme();
  const std::string id = pmIdText(method);
  // Governs "Set as default" and "Delete", which need an id and no other save in progress. Edit
  // stays enabled, because its handler explains a missing id to the user.
  const bool actionable = method.id.has_value() && !pageSaving();
  // Text of only spaces counts as missing, and the label for the method's type is shown in its
  // place.
  const std::string display = trimText(method.methodTypeDisplay.value_or(""));
  Nodes badges;
  if (method.isDefault) badges.push_back(pmBadge("Default", kGreen));
  if (!method.isActive) badges.push_back(pmBadge("Inactive", kSlate));
  Nodes lines{Text{.text = method.name, .style = {.size = 14, .weight = 600}, .maxLines = 2},
              Text{.text = display.empty() ? _paymentTypeLabel(method.methodType) : display,
                   .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}};
  if (!badges.empty()) lines.push_back(Wrap{.spacing = 6, .runSpacing = 4, .children = std::move(badges)});

  // The method is captured by value: the page's list can be replaced after this build, and a
  // reference into it would then dangle. The remove action does the same for the same reason.
  const auto edit = [this, method] { ui::spawnFor(*this, _showEditPaymentMethodDialog(method), "opening a payment method"); };
  const auto makeDefault = [this, methodId = method.id] {
    if (methodId) ui::spawnFor(*this, _setDefaultPaymentMethod(*methodId), "making a payment method the default");
  };
  const auto remove = [this, method] { ui::spawnFor(*this, _deletePaymentMethod(method), "deleting a payment method"); };
  Nodes actions;
  // Both layouts offer the same actions with the same handlers. "Set as default" is left out for
  // the method that is the default already.
  if (compact) {
    std::vector<RowMenuAction> entries{{.value = "edit", .label = "Edit", .icon = "edit", .onSelected = edit}};
    if (!method.isDefault) {
      entries.push_back({.value = "default", .label = "Set as default", .icon = "check_circle", .enabled = actionable, .onSelected = makeDefault});
    }
    entries.push_back({.value = "delete", .label = "Delete", .icon = "delete", .destructive = true, .enabled = actionable, .onSelected = remove});
    actions.push_back(view<RowMenuButton>(RowMenuProps{.actions = std::move(entries), .tooltip = "Actions", .key = "payment-method-menu-" + id}));
  } else {
    if (!method.isDefault) {
      actions.push_back(Button{.key = "payment-method-default-" + id, .label = "Set as default", .variant = ButtonVariant::text,
                               .onPressed = makeDefault, .enabled = actionable});
    }
    actions.push_back(IconButton{.key = "payment-method-edit-" + id, .icon = "edit", .onPressed = edit, .tooltip = "Edit"});
    actions.push_back(IconButton{.key = "payment-method-delete-" + id, .icon = "delete", .onPressed = remove, .enabled = actionable,
                                 .tooltip = "Delete", .color = kRed});
  }
  Nodes row{Box{.width = 40, .height = 40, .alignment = alignment::center, .color = theme.colors.primary.withOpacity(0.1),
                .radius = BorderRadius::all(8),
                .child = Icon{.name = PaymentMethodUtils::icon(method.methodType), .size = 22, .color = theme.colors.primary}},
            Expanded{.child = Column{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}}};
  row.push_back(Row{.gap = 4, .mainAxisSize = MainAxisSize::min, .children = std::move(actions)});
  // A tap anywhere else on the row opens the method, just as the edit button does.
  return Tappable{.key = "payment-method-" + id, .onTap = edit, .label = method.name,
                  .child = Box{.padding = EdgeInsets::symmetric(4, 10), .child = Row{.gap = 12, .children = std::move(row)}}};
}

async::Task<void> PaymentMethodsSettings::_showAddPaymentMethodDialog() {
  if (!props().screenAlive.alive()) co_return;
  SettingsScreen* screen = props().screen;
  // The list must be known before a method is added beside it: the first one becomes the default.
  if (!screen->paymentMethodsLoaded_) co_return;
  const AddPaymentMethodProps dialog{.screenAlive = props().screenAlive,
                                     .firstMethod = screen->paymentMethods_.empty(),
                                     .refreshMethods = [screen] { screen->_syncLocalStateFromProvider(); },
                                     .showError = [screen](const std::string& text) { screen->_showError(text); },
                                     .showSuccess = [screen](const std::string& text) { screen->_showSuccess(text); }};
  // A tap beside the dialog does not close it, so a half-filled form is not lost by a slip; Cancel
  // and Escape remain.
  const ResponsiveDialogOptions options{.barrierDismissible = false};
  const OverlayBuilder content = withOpenerScopes(context(), [dialog](BuildContext&) -> Node { return view<AddPaymentMethodDialog>(dialog); });
  co_await showResponsiveDialog(context(), options, content);
}

// Takes its own copy of the method, since the coroutine is suspended while the method's page is
// open and the list may change meanwhile.
async::Task<void> PaymentMethodsSettings::_showEditPaymentMethodDialog(PaymentMethodConfig method) {
  const PaymentMethodsSettingsProps given = props();
  if (!given.screenAlive.alive()) co_return;
  if (!method.id) {
    given.screen->_showError("Payment method cannot be edited because it has no id");
    co_return;
  }
  co_await openPaymentMethodPage(context(), std::move(method));
  // Run however the method's page was left, without asking whether anything was saved there.
  if (given.screenAlive.alive()) given.screen->_syncLocalStateFromProvider();
}

async::Task<void> PaymentMethodsSettings::runMethodWrite(std::function<async::Task<bool>()> write, std::string fallback,
                                                         std::string success) {
  // After the wait nothing here goes through `this`: the copied props, the parameters and the kept
  // notifier are enough, so the write can finish after this view is gone.
  const PaymentMethodsSettingsProps given = props();
  if (!given.screenAlive.alive() || given.screen->saving_) co_return;
  SettingsScreen& screen = *given.screen;
  // This is the page's own flag, not one of this view's. pageSaving() reads it, so the rows'
  // actions are disabled too, and the check above turns away a second write.
  screen.setState([&] { screen.saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  try {
    const bool done = co_await write();
    if (!given.screenAlive.alive()) co_return;
    // Inside the try, so an exception raised here takes the same path as one from the write
    // itself, and the success message is skipped.
    screen._ensureSuccess(done, fallback);
    screen._syncLocalStateFromProvider();
    screen._showSuccess(success);
  } catch (const std::exception& error) {
    if (!given.screenAlive.alive()) co_return;
    // A lost answer or a refusal as a conflict had the methods read again: the page shows them.
    screen._syncLocalStateFromProvider();
    screen._showError(failureText(error, FailedWork::write));
  }
  // Reached after a success and after a reported failure alike. The earlier returns skip it only
  // when the page, and the flag with it, no longer exists.
  if (given.screenAlive.alive()) screen.setState([&] { screen.saving_ = false; });
}

async::Task<void> PaymentMethodsSettings::_setDefaultPaymentMethod(std::int64_t id) {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  std::function<async::Task<bool>()> write = [&config, id] { return config.setDefaultPaymentMethod(id); };
  co_await runMethodWrite(std::move(write), "Default payment method could not be saved", "Default payment method updated");
}

async::Task<void> PaymentMethodsSettings::_deletePaymentMethod(PaymentMethodConfig method) {
  const PaymentMethodsSettingsProps given = props();
  if (!given.screenAlive.alive()) co_return;
  // Checked before the question is asked, so the user does not confirm a delete that cannot be
  // made, and the id can be read below without another test.
  if (!method.id) {
    given.screen->_showError("Payment method cannot be deleted because it has no id");
    co_return;
  }
  const auto alive = lifetime();
  const bool confirmed = co_await askToConfirm(context(), "payment-method-delete", "Delete " + method.name + "?",
                                               "This removes the payment method from business settings. It will no longer be offered at checkout.",
                                               "Cancel", "Delete", true);
  // The question may stay open for long. This view's own lifetime is what counts here, because the
  // read below goes through `this`; runMethodWrite checks the page again.
  if (!confirmed || !alive.alive()) co_return;
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const std::int64_t id = *method.id;
  std::function<async::Task<bool>()> write = [&config, id] { return config.deletePaymentMethod(id); };
  co_await runMethodWrite(std::move(write), "Payment method could not be deleted", "Payment method deleted");
}

async::Task<void> PaymentMethodsSettings::reloadPaymentMethods() {
  const PaymentMethodsSettingsProps given = props();
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  // The result is not looked at: the page copies whatever the provider holds afterwards, whether
  // or not the read succeeded.
  co_await config.getPaymentMethods();
  if (given.screenAlive.alive()) given.screen->_syncLocalStateFromProvider();
}

void PaymentMethodsSettings::openMethodById(std::int64_t id) {
  if (!props().screenAlive.alive()) return;
  for (const PaymentMethodConfig& method : props().screen->paymentMethods_) {
    // A method without an id equals no number, so it is passed over. If no method matches, nothing
    // is opened and nothing is said.
    if (method.id == id) {
      ui::spawnFor(*this, _showEditPaymentMethodDialog(method), "opening a payment method");
      return;
    }
  }
}
