// The integrations tab (tab 7): the card gateway, the EIS link and the announced kinds of integration, and
// the payment gateway dialog. The secrets the dialog takes go out in the write body and nowhere else: the
// fields start empty, are never filled from the server and are emptied when the dialog closes.

#include <memory>
#include <stdexcept>
#include <utility>

#include "async/log.hpp"
#include "async/loop.hpp"
#include "core/config/integration_addresses.hpp"
#include "core/utils/price_formatter.hpp"
#include "core/utils/text.hpp"
#include "core/widgets/tones.hpp"
#include "providers/auth_provider.hpp"
#include "providers/business_country.hpp"
#include "data/services/shared_decisions.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/integration_rules.hpp"
#include "screens/settings/payment_method_tables.hpp"
#include "screens/settings/settings_screen.hpp"
#include "screens/shared/dialog_body.hpp"
#include "screens/shared/escape_cancels.hpp"
#include "screens/shared/keyed_create.hpp"
#include "ui/overlay.hpp"
#include "ui/popup_hold.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;
using tones::kBlue;
using tones::kGreen;
using tones::kRed;

// The nine text fields of the gateway dialog, shared by the dialog and its opener, which releases them
// after the dialog has closed.
struct PaymentGatewayFields {
  // The views get raw pointers to these controllers, so this struct has to outlive every widget
  // built on it; that is why it is handed round in a shared_ptr.
  TextController baseUrl, key, webhookSecret, publicKey, currency, checkoutTitle, fallbackEmail, logoUrl, notes;

  // Runs on a provider change, when the view is disposed and after the dialog has closed. The
  // other six texts stay as they are. Clearing twice does no harm.
  void clearSecrets() {
    key.setText("");
    webhookSecret.setText("");
    publicKey.setText("");
  }
};

// `screen` is a plain pointer and says nothing about whether the screen still exists. The dialog's
// coroutines check `screenAlive` before they first use it and again after the wait for the server.
struct PaymentGatewayDialogProps {
  SettingsScreen* screen = nullptr;
  async::LifetimeToken screenAlive;
  std::shared_ptr<PaymentGatewayFields> fields;
};

// Keeps the fields alive 300 ms after the dialog closed, then lets them go.
void _disposeAfterClose(std::shared_ptr<PaymentGatewayFields> fields) {
  // The secrets go at once; only the release of the controllers waits, since text fields of the
  // closing dialog may still point at them.
  fields->clearSecrets();
  if (async::Loop* loop = async::Loop::currentOrNull()) {
    // The timer's closure owns the struct until it fires. With no current loop nothing is
    // scheduled, and this function's share ends when it returns.
    loop->startTimer(std::chrono::milliseconds(300), [held = std::move(fields)]() mutable { held.reset(); });
  }
}

}  // namespace

// Gives the key to send a save under, or none when the save must not go out now. Example: a create
// is sent with "integration" null and its answer is lost. The gateway then turns up with id 7, so
// at the next save the create is settled as recorded, and the new attempt is described by id 7 and
// the digest of its body.
std::optional<std::string> integrationSaveKey(WriteKey& key, std::optional<std::int64_t> savedId, const json& body) {
  // Null under "integration" marks the pending attempt as a create; a pending update carries a
  // number there and is left alone.
  if (savedId && key.outcomeUnknown() && key.content().value("integration", json()).is_null()) {
    settleCreate(key, WriteOutcome::recorded, kAnyReadBack);
  }
  // The attempt is described by a digest and not by the body, which can hold a typed secret. The
  // JSON library writes object members in sorted order, so equal settings give equal text whatever
  // order they were set in.
  return keyedCreate(key, json{{"integration", savedId ? json(*savedId) : json(nullptr)}, {"body", contentDigest(body.dump())}}).key;
}

// One view serves all the providers: `provider_` decides which fields are shown and which saved
// record is looked up. `test` and `submit` are coroutines that can outlast the view, so after
// waiting they touch members only if the view's own lifetime token is still alive.
class PaymentGatewayDialogView final : public StatefulViewOf<PaymentGatewayDialogProps> {
 public:
  // Calls `populate` directly, as nothing has been built yet that would need a `setState`.
  void initState() override { populate("stripe"); }
  // Empties the secrets as soon as the view goes, without waiting for the opener to resume.
  void dispose() override { props().fields->clearSecrets(); }
  Node build(BuildContext& context) override;

 private:
  bool stripe() const { return provider_ == "stripe"; }
  // Looked up afresh on each call, so it follows both a change of provider and a change in the
  // screen's list. None means that this provider has no saved gateway yet.
  std::optional<IntegrationConfig> current() const { return _findIntegration(props().screen->integrations(), provider_); }
  PaymentGatewayForm form() const;
  void populate(const std::string& provider);
  async::Task<void> test();
  async::Task<void> submit();

  std::string provider_ = "stripe";
  bool enabled_ = true;
  std::string environment_ = "production";
  // True while a test or a save is running. Both refuse to start when it is set, and the buttons
  // and the provider choice are disabled by it.
  bool busy_ = false;
  PaymentGatewayErrors errors_;
  std::string failure_;  // why the last test or save failed: the page's messages lie under the dialog
  // The save's key, kept for the dialog's life: the same settings saved again after a lost answer go under it.
  WriteKey key_{"integration"};
};

// Takes a copy of everything typed, so a save works on one fixed set of values even if the fields
// change while it waits. Fields hidden for the current provider are read too.
PaymentGatewayForm PaymentGatewayDialogView::form() const {
  const PaymentGatewayFields& f = *props().fields;
  PaymentGatewayForm out;
  out.provider = provider_;
  out.enabled = enabled_;
  out.environment = environment_;
  out.baseUrl = f.baseUrl.text();
  out.key = f.key.text();
  out.webhookSecret = f.webhookSecret.text();
  out.publicKey = f.publicKey.text();
  out.currency = f.currency.text();
  out.checkoutTitle = f.checkoutTitle.text();
  out.fallbackEmail = f.fallbackEmail.text();
  out.logoUrl = f.logoUrl.text();
  out.notes = f.notes.text();
  return out;
}

// Replaces the whole form with the provider's saved settings or its defaults; text typed for the
// previous provider is dropped. It doesn't call `setState` itself, because it runs both from
// `initState` and inside the `setState` of the provider choice.
void PaymentGatewayDialogView::populate(const std::string& provider) {
  const PaymentGatewayForm filled = paymentGatewayFormFor(props().screen->integrations(), provider, PriceFormatter::currencyCode());
  PaymentGatewayFields& f = *props().fields;
  provider_ = filled.provider;
  enabled_ = filled.enabled;
  environment_ = filled.environment;
  f.baseUrl.setText(filled.baseUrl);
  f.currency.setText(filled.currency);
  f.checkoutTitle.setText(filled.checkoutTitle);
  f.fallbackEmail.setText(filled.fallbackEmail);
  f.logoUrl.setText(filled.logoUrl);
  f.notes.setText(filled.notes);
  // A key typed for one provider must not be saved under the next. The blank fields also stand for
  // "keep the saved one" when a gateway exists.
  f.clearSecrets();
  errors_ = {};
}

// Tests the gateway as it is saved, by its id; what is typed in the dialog and not saved yet takes
// no part.
async::Task<void> PaymentGatewayDialogView::test() {
  if (busy_) co_return;
  // A copy, because the view and its props may be gone after the wait while the screen is still
  // needed for a message.
  const PaymentGatewayDialogProps given = props();
  if (!given.screenAlive.alive()) co_return;
  const std::optional<IntegrationConfig> record = current();
  // A provider without a record, or a record without an id, gives the server nothing to test.
  if (!record || !record->id) {
    setState([&] { failure_ = "Save the payment gateway before testing."; });
    co_return;
  }
  const auto alive = lifetime();
  // Read before the wait, since `provider_` belongs to a view that may not outlive it.
  const std::string label = _paymentProviderLabel(provider_);
  setState([&] {
    busy_ = true;
    failure_.clear();
  });
  TenantConfigNotifier& config = given.screen->read(tenantConfigProvider.notifier());
  // Holds the notifier through the wait, so `config` stays a valid reference afterwards even if
  // its provider has let go of it.
  const auto keep = config.shared_from_this();
  const std::optional<json> answer = co_await config.testIntegration(*record->id);
  // Without the screen there is nowhere to report to, so the answer is dropped.
  if (!given.screenAlive.alive()) co_return;
  if (answer) {
    // Success is reported on the screen whether or not the dialog is still open. A failure goes
    // there only when the dialog has closed; otherwise it is shown inside the dialog.
    given.screen->_showSuccess(testAnswerMessage(*answer, label + " configuration tested"));
  } else if (!alive.alive()) {
    given.screen->_showError(config.failureOr("Failed to test integration"));
  }
  if (alive.alive()) {
    setState([&] {
      busy_ = false;
      if (!answer) failure_ = config.failureOr("Failed to test integration");
    });
  }
}

// Order matters: validate, take the key, send, settle the key, then report. Each refusal before
// the sending leaves the dialog open with its message and `busy_` still false.
async::Task<void> PaymentGatewayDialogView::submit() {
  // Declared first so that it spans the whole coroutine, the wait included; being a local, it ends
  // on every way out.
  const ui::PopupHold heldOpen(context());
  if (busy_) co_return;
  const PaymentGatewayDialogProps given = props();
  if (!given.screenAlive.alive()) co_return;
  const std::optional<IntegrationConfig> record = current();
  const PaymentGatewayForm typed = form();
  // The second argument tells the check whether a saved gateway exists, as a blank key then means
  // that the saved one is kept.
  const PaymentGatewayErrors errors = paymentGatewayErrors(typed, record.has_value());
  // Set even when there are no errors, so messages from an earlier attempt disappear.
  setState([&] { errors_ = errors; });
  if (errors.any()) co_return;
  // Trimmed first: a key of three spaces counts as empty. With a record the blank is accepted and
  // the saved key stays.
  if (stripe() && !record && trimView(typed.key).empty()) {
    setState([&] { failure_ = "Stripe secret key is required."; });
    co_return;
  }
  const auto alive = lifetime();
  json body = paymentGatewayBody(typed, PriceFormatter::currencyCode());
  // The id alone chooses between the two writes: with an id the record is updated, without one a
  // gateway is created.
  const std::optional<std::int64_t> savedId = record ? record->id : std::nullopt;
  // Must come before the body is moved into the request, because the key is worked out from its
  // text.
  const std::optional<std::string> attemptKey = integrationSaveKey(key_, savedId, body);
  // No key means that an earlier attempt may already have gone through, so nothing is sent and the
  // user is told.
  if (!attemptKey) {
    setState([&] { failure_ = kCreateMayHaveBeenRecorded; });
    co_return;
  }
  setState([&] {
    busy_ = true;
    failure_.clear();
  });
  TenantConfigNotifier& config = given.screen->read(tenantConfigProvider.notifier());
  const auto keep = config.shared_from_this();
  bool saved = false;
  // A create succeeds when it returns a value, an update when it returns true; both end up in
  // `saved` so that the rest is shared.
  if (!savedId) {
    saved = (co_await config.createIntegration(std::move(body), attemptKey)).has_value();
  } else {
    saved = co_await config.updateIntegration(*savedId, std::move(body), attemptKey);
  }
  // Done before any of the returns below, so the key learns the outcome even when the screen has
  // gone or the save failed. `key_` is a member of the view, hence the check that the view is
  // alive.
  if (alive.alive()) settleCreate(key_, config.outcomeOf(saved), TenantRepository::kIntegrationsPath, config.state().lastWriteFailedAt);
  if (!given.screenAlive.alive()) co_return;
  if (!saved) {
    // Taken once for both places: the screen gets the text as it is, the dialog gets it without
    // the exception prefix.
    const std::string failure = config.failureOr("Payment gateway settings could not be saved");
    if (!alive.alive()) {
      given.screen->_showError(failure);
      co_return;
    }
    // Only the failure path resets `busy_`. After a successful save it stays set until the dialog
    // closes, so no second save can start in between.
    setState([&] {
      busy_ = false;
      failure_ = withoutExceptionPrefix(failure);
    });
    co_return;
  }
  // The screen takes over the new state before the dialog closes, so this also happens when the
  // dialog is already gone.
  given.screen->_syncLocalStateFromProvider();
  given.screen->_showSuccess(_paymentProviderLabel(typed.provider) + " settings saved");
  if (alive.alive()) closePopup(context(), true);
}

Node PaymentGatewayDialogView::build(BuildContext& context) {
  const Theme& theme = context.theme();
  PaymentGatewayFields& f = *props().fields;
  // Decides the help texts only: with a saved gateway the secret fields may stay blank.
  const bool saved = current().has_value();
  const auto help = [&](const std::string& text) {
    return Text{.text = text, .style = {.size = 12, .color = theme.colors.onSurfaceVariant}};
  };
  // `extra` carries what is special to one field; key, controller and label are filled in here.
  // "base-url" becomes the key "gateway-base-url".
  const auto field = [](const std::string& key, TextController& controller, const std::string& label, TextField extra = {}) {
    extra.key = "gateway-" + key;
    extra.controller = &controller;
    extra.label = label;
    return Node(extra);
  };
  Nodes fields;
  if (!failure_.empty()) fields.push_back(dialogFailure(theme, "gateway-error", failure_));
  fields.push_back(Dropdown{.key = "gateway-provider", .value = provider_,
                            .options = _providerDropdownItems(onlineGatewayProviders(), provider_),
                            .onChanged = [this](const std::optional<std::string>& value) {
                              // Choosing a provider refills the form, so the other fields change
                              // within the same `setState`.
                              if (value) setState([&] { populate(*value); });
                            },
                            .label = "Provider", .enabled = !busy_});
  // Stripe has neither an environment choice nor a base address here. The values `populate` set
  // for them still go into the form that is saved.
  if (!stripe()) {
    fields.push_back(Dropdown{.key = "gateway-environment", .value = environment_,
                              .options = {{.value = "production", .label = "Production"}, {.value = "sandbox", .label = "Sandbox/Test"}},
                              .onChanged = [this](const std::optional<std::string>& value) {
                                if (value) setState([&] { environment_ = *value; });
                              },
                              .label = "Environment", .enabled = !busy_});
    fields.push_back(field("base-url", f.baseUrl, "API Base URL"));
  }
  std::string keyHelp;
  if (saved) {
    keyHelp = "Leave blank to keep the saved key";
  } else if (!stripe()) {
    keyHelp = "Required";
  } else {
    keyHelp = "Required: your live secret key (sk_live_...), or a test secret key (sk_test_...) to try the gateway out";
  }
  fields.push_back(field("key", f.key, stripe() ? "Secret Key" : "API Key",
                         TextField{.helper = keyHelp, .error = errors_.key.value_or(""), .obscured = true}));
  if (stripe()) {
    fields.push_back(field("webhook-secret", f.webhookSecret, "Webhook signing secret",
                           TextField{.helper = saved ? "Leave blank to keep the saved secret"
                                                     : "The signing secret (whsec_...) of the webhook described below",
                                     .obscured = true}));
    // Selectable, so the webhook address in the note can be copied from the dialog.
    fields.push_back(Text{.key = "gateway-webhook-note", .text = stripeWebhookNote(IntegrationAddresses::stripeWebhookUrl()),
                          .style = {.size = 12, .color = theme.colors.onSurfaceVariant}, .selectable = true});
  } else {
    fields.push_back(field("public-key", f.publicKey, "Public Key / Merchant Key (optional)"));
  }
  fields.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = field("currency", f.currency, "Currency", TextField{.error = errors_.currency.value_or("")})},
                                    Expanded{.child = field("checkout-title", f.checkoutTitle, "Checkout Title")}}});
  fields.push_back(Row{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::start,
                       .children = {Expanded{.child = field("fallback-email", f.fallbackEmail, "Fallback Customer Email")},
                                    Expanded{.child = field("logo-url", f.logoUrl, "Checkout Logo URL")}}});
  if (!stripe()) {
    fields.push_back(help(_paymentProviderLabel(provider_) +
                          " is stored as a gateway configuration. Live checkout settlement for this provider requires its "
                          "official merchant API contract before the adapter is enabled."));
  }
  fields.push_back(Switch{.key = "gateway-enabled", .value = enabled_, .onChanged = [this](bool on) { setState([&] { enabled_ = on; }); },
                          .enabled = !busy_, .label = "Enabled"});
  fields.push_back(field("notes", f.notes, "Notes", TextField{.multiline = true, .minLines = 2, .maxLines = 6}));
  Node dialog = AlertDialog{
      .key = "gateway-dialog",
      .title = "Payment Gateway",
      .content = Box{.maxWidth = 540,
                     .child = Scroll{.child = Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                     .mainAxisSize = MainAxisSize::min, .children = std::move(fields)}}},
      .actions = {Button{.key = "gateway-cancel", .label = "Cancel", .variant = ButtonVariant::text,
                         .onPressed = [this] { closePopup(this->context(), false); }, .enabled = !busy_},
                  Button{.key = "gateway-test", .label = "Test", .variant = ButtonVariant::outlined,
                         .onPressed = [this] { ui::spawnFor(*this, test(), "testing a payment gateway"); }, .enabled = !busy_},
                  Button{.key = "gateway-save", .label = "Save",
                         .onPressed = [this] { ui::spawnFor(*this, submit(), "saving a payment gateway"); }, .enabled = !busy_,
                         .loading = busy_}}};
  // Escape ends the dialog with false, just as Cancel does; `busy_` is passed along because Cancel
  // is disabled during a test or save.
  return escapeCancels(std::move(dialog), busy_, [this] { closePopup(this->context(), false); });
}

// ---- the screen's side ----

async::Task<void> SettingsScreen::_showPaymentGatewayDialog() {
  // Shared with the dialog through its props, and kept here so that the fields are still there
  // once the dialog has closed.
  auto fields = std::make_shared<PaymentGatewayFields>();
  fields->currency.setText(PriceFormatter::currencyCode());
  const PaymentGatewayDialogProps dialog{.screen = this, .screenAlive = lifetime(), .fields = fields};
  // A click outside doesn't close the dialog, so typed settings aren't lost by accident.
  const ResponsiveDialogOptions options{.barrierDismissible = false, .desktopMaxWidth = 600};
  // Captures the props by value, so every build of the content gets the same `fields` and never
  // refers to this function's locals.
  const OverlayBuilder content = [dialog](BuildContext&) -> Node { return view<PaymentGatewayDialogView>(dialog); };
  try {
    // The dialog's true or false is not used: a successful save has already updated the screen
    // itself.
    co_await showResponsiveDialog<bool>(context(), options, content);
  } catch (const std::exception& error) {
    async::logWarning("The payment gateway dialog failed: {}", error.what());
  }
  // Reached after a normal close and after a caught exception alike. It uses only the local fields
  // and not the screen.
  _disposeAfterClose(std::move(fields));
}

std::optional<IntegrationConfig> SettingsScreen::_findMraEisIntegration() const { return _findMraEisIntegrationIn(integrations_); }

// The end of the row has three shapes: a Connect button when not connected, icons alone on a
// mobile layout, and a status badge with labelled buttons elsewhere.
Node SettingsScreen::_buildIntegrationTile(BuildContext& context, IntegrationTile tile) {
  const Theme& theme = context.theme();
  const Color tone = tile.connected ? kGreen : kBlue;
  // The widget keys come from the title, so titles must differ within the section. "Accounting"
  // gives "integration-accounting" and "integration-accounting-connect".
  const std::string key = "integration-" + lowerText(tile.title);
  Nodes trailing;
  if (!tile.connected) {
    trailing.push_back(Button{.key = key + "-connect", .label = "Connect", .variant = ButtonVariant::outlined, .onPressed = tile.onTap});
  } else if (ResponsiveBreakpoints::isMobile(context)) {
    trailing.push_back(Icon{.name = "check_circle", .color = kGreen});
    trailing.push_back(IconButton{.key = key + "-edit", .icon = "edit", .onPressed = tile.onTap, .tooltip = "Edit"});
    // An empty callback means that the integration can't be switched off from here, and the button
    // is left out.
    if (tile.onDisconnect) {
      trailing.push_back(IconButton{.key = key + "-disconnect", .icon = "link_off", .onPressed = tile.onDisconnect,
                                    .tooltip = tile.disconnectLabel, .color = kRed});
    }
  } else {
    trailing.push_back(Box{.key = key + "-status", .padding = EdgeInsets::symmetric(10, 4), .color = kGreen.withOpacity(0.12),
                           .radius = BorderRadius::all(999),
                           .child = Text{.text = tile.statusLabel, .style = {.size = 12, .weight = 600, .color = kGreen}}});
    trailing.push_back(Button{.key = key + "-edit", .label = "Edit", .icon = "edit", .variant = ButtonVariant::outlined, .onPressed = tile.onTap});
    if (tile.onDisconnect) {
      trailing.push_back(Button{.key = key + "-disconnect", .label = tile.disconnectLabel, .icon = "link_off",
                                .variant = ButtonVariant::text, .onPressed = tile.onDisconnect, .foreground = kRed});
    }
  }
  // The whole row reacts to a tap with the same action as its Connect or Edit button.
  return Tappable{.key = key, .onTap = tile.onTap, .label = tile.title,
                  .child = Box{.padding = EdgeInsets::symmetric(4, 10),
                               .child = Row{.gap = 12,
                                            .children = {Box{.width = 40, .height = 40, .alignment = alignment::center,
                                                             .color = tone.withOpacity(0.1), .radius = BorderRadius::all(10),
                                                             .child = Icon{.name = tile.icon, .size = 20, .color = tone}},
                                                         Expanded{.child = Column{.gap = 2, .mainAxisSize = MainAxisSize::min,
                                                                                  .children = {Text{.text = tile.title, .style = {.size = 14, .weight = 600}},
                                                                                               Text{.text = tile.subtitle,
                                                                                                    .style = {.size = 12, .color = theme.colors.onSurfaceVariant}}}}},
                                                         Row{.gap = 8, .mainAxisSize = MainAxisSize::min, .children = std::move(trailing)}}}}};
}

Node SettingsScreen::_buildIntegrationsSection(BuildContext& context) {
  const std::function<void()> nothing = [] {};
  const std::function<void()> openGateway = [this] { ui::spawnFor(*this, _showPaymentGatewayDialog(), "opening the payment gateway"); };
  Nodes rows;
  // Puts the divider before each row but the first, so an optional row needs no special case: four
  // rows get three dividers, five get four.
  const auto add = [&](Node row) {
    if (!rows.empty()) rows.push_back(Divider{});
    rows.push_back(std::move(row));
  };
  // Connected means an enabled gateway, so one that is saved but switched off shows Connect again;
  // the dialog then opens with its saved settings.
  add(_buildIntegrationTile(context, {.title = "Payment Gateway", .subtitle = "Take online card payments with Stripe.",
                                      .icon = "credit_card", .connected = _hasEnabledPaymentGateway(integrations_), .onTap = openGateway}));
  add(_buildIntegrationTile(context, {.title = "Accounting", .subtitle = "Connect QuickBooks, Xero, or other accounting software",
                                      .icon = "account_balance", .onTap = nothing}));
  const std::optional<IntegrationConfig> eis = _findMraEisIntegration();
  // The row depends on the business's country and on the record found, so it can be absent.
  if (showsMraEisRow(businessCountryCodeOf(read(authProvider).currentTenant), eis)) {
    std::function<void()> disable;
    // Disabling needs the id of a saved record; without one `disable` stays empty and the tile
    // offers no such button.
    if (eis && eis->id) {
      disable = [this, record = *eis] {
        // The inner lambda captures nothing on purpose: a coroutine's captures live in the lambda
        // object, which is gone after this statement, while its parameters are copied into the
        // coroutine's own frame. So the screen and the record are passed as arguments.
        ui::spawnFor(*this, [](SettingsScreen* screen, IntegrationConfig held) -> async::Task<void> {
          co_await screen->_disconnectMraEisSettings(std::move(held));
        }(this, record), "disabling the EIS link");
      };
    }
    // A record that exists but is disabled shows Connect, and a tap opens the dialog with that
    // record. The callbacks hold copies, because `eis` is a local of this build.
    add(_buildIntegrationTile(context, {.title = "Malawi Revenue Authority EIS",
                                        .subtitle = "Enable Malawi fiscalization for this business, then activate each register with its TAC",
                                        .icon = "receipt_long", .connected = eis && eis->isEnabled,
                                        .onTap = [this, eis] { ui::spawnFor(*this, _showMraEisDialog(eis), "opening the EIS settings"); },
                                        .statusLabel = "Enabled", .disconnectLabel = "Disable", .onDisconnect = std::move(disable)}));
  }
  add(_buildIntegrationTile(context, {.title = "E-commerce", .subtitle = "Connect Shopify, WooCommerce, or other platforms",
                                      .icon = "shopping_cart", .onTap = nothing}));
  add(_buildIntegrationTile(context, {.title = "SMS Gateway", .subtitle = "Connect Twilio, Africa's Talking or another SMS provider",
                                      .icon = "sms", .onTap = nothing}));
  return Column{.key = "settings-integrations", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                .children = {_buildSectionHeader(context, "Integrations", "Configure external services and business integrations"),
                             _buildCardDecoration(context, Column{.crossAxisAlignment = CrossAxisAlignment::stretch,
                                                                  .mainAxisSize = MainAxisSize::min, .children = std::move(rows)})}};
}
