// The page of one saved payment method, over the settings page: its details, where customers can pay with
// it, how the till takes it, and for the platform's own collection the collection panel.

#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "core/widgets/app_snack_bar.hpp"
#include "core/widgets/opener_scope.hpp"
#include "data/services/failure_text.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/payment_method_tables.hpp"
#include "screens/settings/payment_settings.hpp"
#include "screens/settings/platform_payments.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/dialog_text_field.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/navigation_chrome.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

// The provider key that turns the page into its platform layout: fixed type and provider, no
// reference or limit fields, and the collection panel instead.
constexpr const char* kPlatformCollectionProvider = "platform_airtel";
constexpr double kPageWidth = 720;

}  // namespace

// Copies the saved method into the page's own editable state. From here on the build and the save
// work on these copies, and `props().method` supplies only the title and the id.
void _PaymentMethodDetailScreen::initState() {
  const PaymentMethodConfig& method = props().method;
  _name.setText(method.name);
  _referenceLabel.setText(method.referenceLabel);
  _minimum.setText(limitFieldText(method.minimumAmount));
  _maximum.setText(limitFieldText(method.maximumAmount));
  _provider = method.provider.value_or("");
  // The provider outranks the stored type: a mobile-money provider saved with another type opens
  // as "mobile_money", and the next save sends that.
  _methodType = isMobileMoneyProvider(_provider) ? "mobile_money" : method.methodType;
  _active = method.isActive;
  _requiresReference = method.requiresReference;
  _atTill = method.useAtTill;
  _online = method.useOnline;
}

// This and the two rules below look at the provider now chosen, not the saved one, so the layout,
// the online switch and the type lock follow the dropdown at once.
bool _PaymentMethodDetailScreen::_offered() const { return _provider == kPlatformCollectionProvider; }
bool _PaymentMethodDetailScreen::_canBeOnline() const { return canTakeOnlinePayments(_provider); }
bool _PaymentMethodDetailScreen::_methodTypeLocked() const { return isMobileMoneyProvider(_provider); }

// The title is also part of the box's key, so two sections of one page need different titles. The
// children are taken by value and moved into the column, below the title and the subtitle if there
// is one.
Node _PaymentMethodDetailScreen::_section(BuildContext& context, const std::string& title, Nodes children, const std::string& subtitle) {
  const Theme& theme = context.theme();
  Nodes content{Text{.text = title, .style = {.size = 15, .weight = 700}}};
  if (!subtitle.empty()) content.push_back(Text{.text = subtitle, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
  for (Node& child : children) content.push_back(std::move(child));
  const bool dark = theme.isDark();
  return Box{.key = "payment-page-section-" + title, .padding = EdgeInsets::all(16),
             .color = dark ? Color::rgb(0x1E293B) : Color::rgb(0xFFFFFF),
             .border = Border{.color = dark ? Color::rgb(0x334155) : Color::rgb(0xE5E7EB), .width = 1}, .radius = BorderRadius::all(8),
             .child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                             .children = std::move(content)}};
}

Node _PaymentMethodDetailScreen::build(BuildContext& context) {
  const Theme& theme = context.theme();
  const auto note = [&](const std::string& text) { return Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}; };
  // Every switch on the page is made here, so all of them are locked together while a save is
  // running, whatever `enabled` says.
  const auto toggle = [&](const std::string& key, const std::string& label, const std::string& subtitle, bool value, bool enabled,
                          std::function<void(bool)> onChanged) -> Node {
    Nodes lines{Text{.text = label, .style = {.size = 14}}};
    if (!subtitle.empty()) lines.push_back(note(subtitle));
    return Row{.gap = 12,
               .children = {Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min, .children = std::move(lines)}},
                            Switch{.key = key, .value = value, .onChanged = std::move(onChanged), .enabled = enabled && !saving_}}};
  };

  // The validator runs when `_save` validates the form, which wraps all the cards.
  Nodes details{DialogTextField{.key = "payment-page-name", .controller = &_name, .label = "Name",
                                 .validator = [](const std::string& value) { return requiredValidator(value, "Name"); }}};
  // A platform method shows one fixed line in place of the two choosers. Its type and provider
  // stay in the page's state and are still sent on save.
  if (_offered()) {
    details.push_back(Text{.key = "payment-page-offered", .text = "Offered by the platform", .style = {.size = 13, .weight = 600}});
  } else {
    // A stored type that the table has no label for is shown as "other". Only the display changes:
    // `_methodType` keeps the stored value until the user picks a type or a provider.
    const bool listed = paymentTypeTableLabel(_methodType).has_value();
    details.push_back(Dropdown{.key = "payment-page-type", .value = listed ? _methodType : "other", .options = paymentTypeDropdownItems(),
                               .onChanged = [this](const std::optional<std::string>& value) {
                                 setState([&] { _methodType = value.value_or("other"); });
                               },
                               .label = "Type", .enabled = !_methodTypeLocked() && !saving_});
    if (_methodTypeLocked()) {
      details.push_back(Text{.key = "payment-page-type-note",
                             .text = "Mobile-money providers must use this type so sales stay out of cash reconciliation.",
                             .style = {.size = 12, .color = theme.colors.onSurfaceVariant}});
    }
    details.push_back(Dropdown{.key = "payment-page-provider", .value = _provider, .options = _providerDropdownItems(paymentProviders(), _provider),
                               .onChanged = [this](const std::optional<std::string>& value) {
                                 const std::string provider = value.value_or("");
                                 // Choosing a provider replaces the type, the reference switch and
                                 // the reference label with that provider's defaults, including a
                                 // label the user has typed. The defaults are worked out first,
                                 // from the type in force before the change.
                                 const _PaymentProviderDefaults defaults = _defaultsForPaymentProvider(provider, _methodType);
                                 setState([&] {
                                   _provider = provider;
                                   _methodType = defaults.methodType;
                                   _requiresReference = defaults.requiresReference;
                                 });
                                 _referenceLabel.setText(defaults.referenceLabel);
                               },
                               .label = "Provider", .enabled = !saving_});
  }
  details.push_back(toggle("payment-page-active", "Active", "", _active, true, [this](bool on) { setState([&] { _active = on; }); }));

  // Decides the subtitle of the online switch, whether it can be pressed and whether it may show
  // as on.
  const bool canBeOnline = _canBeOnline();
  Nodes places{toggle("payment-page-till", "At the till", "Offered when taking payment", _atTill, true,
                      [this](bool on) { setState([&] { _atTill = on; }); }),
               toggle("payment-page-online", "Online",
                      canBeOnline ? "Your online shop and invoice / receipt payment links"
                                  : "Needs an online checkout: Stripe, or Airtel Money collected by the platform",
                      _online && canBeOnline, canBeOnline, [this](bool on) { setState([&] { _online = on; }); })};

  Nodes cards{_section(context, "Details", std::move(details)), _section(context, "Where customers can pay with it", std::move(places))};
  if (!_offered()) {
    Nodes taking{toggle("payment-page-reference", "Collect an optional reference", "For example, a transaction ID or cheque number",
                        _requiresReference, true, [this](bool on) { setState([&] { _requiresReference = on; }); })};
    // The label field is shown only while references are collected. Its text lives in a controller
    // owned by the page, so it survives switching off and on again, and the save sends it either
    // way.
    if (_requiresReference) {
      taking.push_back(DialogTextField{.key = "payment-page-reference-label", .controller = &_referenceLabel, .label = "Reference label"});
    }
    taking.push_back(limitFieldsRow({.key = "payment-page-minimum", .controller = &_minimum, .label = "Smallest amount"},
                                    {.key = "payment-page-maximum", .controller = &_maximum, .label = "Largest amount"}));
    cards.push_back(_section(context, "Taking payment", std::move(taking)));
  } else {
    cards.push_back(_section(context, "Collected by the platform", {view<_PlatformCollection>()},
                             "Customers approve a prompt on their phone. The money is kept for you, less a small fee, and paid out to your "
                             "Airtel Money number."));
  }
  // The press starts the save as a task of this view and returns at once. The button stays off
  // until `saving_` is cleared.
  cards.push_back(Button{.key = "payment-page-save", .label = saving_ ? "Saving..." : "Save",
                         .onPressed = [this] { ui::spawnFor(*this, _save(), "saving a payment method"); }, .enabled = !saving_});

  // The bar stays in place while the cards scroll beneath it, centred and at most `kPageWidth`
  // wide.
  return Box{.color = theme.colors.background,
             .child = Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                             .children = {AppBar{.key = "payment-page-bar", .title = props().method.name,
                                                 // Off while the save is on its way: closing from code is not held.
                                                 .leading = IconButton{.key = "payment-page-back", .icon = "arrow_back",
                                                                       .onPressed = [this] { closePopup(this->context()); },
                                                                       .enabled = !saving_, .tooltip = "Back"}},
                                          Expanded{.child = Scroll{.key = "payment-page-scroll", .padding = EdgeInsets::all(20),
                                                                   .child = Align{.alignment = alignment::topCenter,
                                                                                  .child = Box{.maxWidth = kPageWidth,
                                                                                               .child = Form{.controller = &form_,
                                                                                                             .child = Column{.gap = 16,
                                                                                                                             .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                                                                             .mainAxisSize = MainAxisSize::min,
                                                                                                                             .children = std::move(cards)}}}}}}}}};
}

// Checks the form, sends the update and closes the page on success; on failure the page stays open
// with what was typed. The steps after the wait depend on the page still being there, so each path
// tests that before touching a member.
async::Task<void> _PaymentMethodDetailScreen::_save() {
  // Lives as long as the coroutine, so the page is held open through the wait and released on
  // every way out.
  const ui::PopupHold heldOpen(context());
  if (saving_ || !form_.validate()) co_return;
  // A rule across several fields, which the validators of single fields cannot check. It is tested
  // before anything is sent.
  if (const auto refusal = paymentPlacementError(_active, _atTill, _online, _provider)) {
    AppSnackBar::showError(context(), *refusal);
    co_return;
  }
  // Must be taken before the wait: afterwards it is the only thing that may be asked whether this
  // view still exists.
  const auto alive = lifetime();
  const std::int64_t id = props().method.id.value_or(0);
  // Both limits always go: a cleared field removes the limit.
  json body = paymentMethodBody({.name = _name.text(),
                                 .methodType = _methodType,
                                 .provider = _provider,
                                 .active = _active,
                                 .requiresReference = _requiresReference,
                                 .referenceLabel = _referenceLabel.text(),
                                 .minimum = _minimum.text(),
                                 .maximum = _maximum.text(),
                                 .blankLimitsGoAsNull = true});
  // Both places are added before `keyedCreate` sees the body, so the attempt is made from exactly
  // what will be sent.
  body["use_at_till"] = _atTill;
  body["use_online"] = _online;
  // `saveKey_` belongs to the page and carries over from one press to the next, so a repeated save
  // is judged against the earlier attempt. Without a key nothing is sent and the user is told that
  // the earlier write may have been recorded.
  const KeyedCreate attempt = keyedCreate(saveKey_, body);
  if (!attempt.key) {
    AppSnackBar::showError(context(), kCreateMayHaveBeenRecorded);
    co_return;
  }
  // Set after the last early return, so a refused save leaves the fields usable, and before the
  // wait, so a second press finds it set.
  setState([&] { saving_ = true; });
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Holds the notifier through the wait, since `config` is only a reference and is used again
  // after it.
  const auto keep = config.shared_from_this();
  try {
    const bool done = co_await config.updatePaymentMethod(id, std::move(body), attempt.key);
    if (!alive.alive()) co_return;
    // The outcome is settled before the failure is thrown, so a failed attempt is recorded against
    // the key as well as a successful one. It comes after the lifetime check because `saveKey_` is
    // a member.
    settleCreate(saveKey_, config.outcomeOf(done), TenantRepository::kPaymentMethodsPath, config.state().lastWriteFailedAt);
    if (!done) {
      // A refused write is thrown so that it shares the error path below with a call that throws
      // by itself.
      throw std::runtime_error(config.failureOr("Payment method could not be saved"));
    }
    // Shown in the opener's window, because this page's own message area goes away when the page
    // closes.
    props().openerBars.show(AppSnackBar::success("Payment method saved"));
    // The `true` becomes the result that `openPaymentMethodPage` waits for.
    closePopup(context(), true);
  } catch (const std::exception& error) {
    // The exception may come out of the wait after the page has gone, when there is no context
    // left to show it in.
    if (!alive.alive()) co_return;
    AppSnackBar::showError(context(), failureText(error, FailedWork::write));
  }
  // Reached after success and failure alike. Closing the page may have ended the view, so its
  // lifetime is tested once more before the fields are unlocked.
  if (alive.alive()) setState([&] { saving_ = false; });
}

// Completes when the page closes, with true only if a save closed it. The method is taken by value
// because the coroutine runs on after the caller's own copy may have changed.
async::Task<bool> openPaymentMethodPage(BuildContext& opener, PaymentMethodConfig method) {
  // Makes the dialog look like a page: full height, no margin, square corners and a width limit
  // beyond any ordinary window.
  DialogOptions options{.minWidth = 320, .maxWidth = 100000, .heightFactor = 1.0, .margin = 0, .radius = 0};
  // The window's message area is looked up from the opener here, before the page puts its own over
  // it.
  PaymentMethodDetailProps page{.method = std::move(method), .openerBars = windowSnackBars(opener)};
  // The page has its own message area: the window's lies under it.
  auto builder = withOpenerScopes(opener, [page](BuildContext&) -> Node {
    return SnackBarHost{.child = view<_PaymentMethodDetailScreen>(page)};
  });
  // A page left with the back button closes without a value, which counts as not saved.
  const std::optional<bool> saved = co_await showDialog<bool>(opener, options, builder);
  co_return saved.value_or(false);
}
