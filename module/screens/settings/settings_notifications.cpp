// The notifications tab (tab 6): the business's five alert switches, saved into its notification settings,
// and the sender of its e-mails, saved into its branding, with a test e-mail sent by the server.

#include <stdexcept>
#include <utility>

#include "core/utils/text.hpp"
#include "providers/tenant_config_provider.hpp"
#include "screens/settings/settings_screen.hpp"

using json = nlohmann::json;

namespace {

using namespace ui;

}  // namespace

// Every rebuild takes its values from the page's fields and text controllers. Flipping a switch
// changes a field and nothing else: the five values leave the page through
// _saveNotificationSettings, and the sender's name and address through _saveEmailSettings.
Node SettingsScreen::_buildNotificationsSection(BuildContext& context) {
  // Taking a pointer to member lets one lambda serve all five switches:
  // toggle(&SettingsScreen::notifyLowStock_) returns a callback that writes that one field. The
  // callback holds `this` and the pointer by value, because it runs long after this build has
  // returned, and it writes inside setState so that the switch is drawn again in its new position.
  const auto toggle = [this](bool SettingsScreen::* flag) {
    return [this, flag](bool on) { setState([&] { this->*flag = on; }); };
  };
  Nodes switches{_buildSwitch("Low Stock Alerts", notifyLowStock_, toggle(&SettingsScreen::notifyLowStock_)),
                 _buildSwitch("New Order Notifications", notifyNewOrder_, toggle(&SettingsScreen::notifyNewOrder_)),
                 _buildSwitch("Payment Received Alerts", notifyPaymentReceived_, toggle(&SettingsScreen::notifyPaymentReceived_)),
                 _buildSwitch("Daily Sales Summary", notifyDailySummary_, toggle(&SettingsScreen::notifyDailySummary_)),
                 _buildSwitch("Session Variance Alerts", notifySessionVariance_, toggle(&SettingsScreen::notifySessionVariance_))};
  Nodes children{_buildSectionHeader(context, "Notification Preferences", "Configure how you receive alerts")};
  // Until the business's own settings were read the switches are defaults, and saving would send them over
  // its choices.
  if (!notificationsLoaded_) {
    // The failure box is also shown when the provider has recorded no error, hence the fallback
    // text. It is added above the switches, which stay visible; the save button below is what gets
    // switched off.
    const TenantConfigState& state = read(tenantConfigProvider.notifier()).state();
    children.push_back(_buildLoadFailure(context, "settings-notifications-failure",
                                         state.error.value_or("The notification settings could not be loaded")));
  }
  children.push_back(_buildCardDecoration(context, Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch,
                                                          .mainAxisSize = MainAxisSize::min, .children = std::move(switches)}));
  // The same flag is tested again at the top of _saveNotificationSettings, so a call that does not
  // come through this button is held back too.
  children.push_back(_buildSaveButton("settings-save-notifications",
                                      [this] { ui::spawnFor(*this, _saveNotificationSettings(), "saving the notification settings"); },
                                      "Save Notifications", notificationsLoaded_));
  children.push_back(_buildSectionHeader(context, "Email Settings", "Configure email notifications"));
  // Both buttons go by the page's shared saving_ flag, so neither can be pressed while a save is
  // running. They do not depend on notificationsLoaded_, since they send none of the switches.
  Node buttons = Row{.gap = 12,
                     .children = {Expanded{.child = Button{.key = "settings-save-email", .label = "Save Email Settings", .icon = "save",
                                                           .onPressed = [this] { ui::spawnFor(*this, _saveEmailSettings(), "saving the e-mail sender"); },
                                                           .enabled = !saving_, .expand = true}},
                                  Expanded{.child = Button{.key = "settings-test-email", .label = "Send Test Email", .icon = "send",
                                                           .variant = ButtonVariant::outlined,
                                                           .onPressed = [this] { ui::spawnFor(*this, _sendTestEmail(), "sending a test e-mail"); },
                                                           .enabled = !saving_, .expand = true}}}};
  children.push_back(_buildCardDecoration(
      context, Column{.gap = 12, .crossAxisAlignment = CrossAxisAlignment::stretch, .mainAxisSize = MainAxisSize::min,
                      .children = {_buildTextField(_senderNameController, "Sender Name", "person"),
                                   _buildTextField(_senderEmailController, "Sender Email", "email"), std::move(buttons)}}));
  return Column{.key = "settings-notifications", .gap = 16, .crossAxisAlignment = CrossAxisAlignment::stretch,
                .mainAxisSize = MainAxisSize::min, .children = std::move(children)};
}

// All five flags are sent on every save, changed or not. That is why the values must have been
// loaded first: a switch the user never touched is written as well.
async::Task<void> SettingsScreen::_saveNotificationSettings() {
  if (saving_ || !notificationsLoaded_) co_return;
  json body = json::object();
  body["notify_low_stock"] = notifyLowStock_;
  body["notify_new_order"] = notifyNewOrder_;
  body["notify_payment_received"] = notifyPaymentReceived_;
  body["notify_daily_summary"] = notifyDailySummary_;
  body["notify_session_variance"] = notifySessionVariance_;
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  // Nothing is sent on this line. The body is moved into the callable, which therefore owns what
  // it will send after this function's local is gone, and the callable is handed to
  // _runSettingsWrite.
  std::function<async::Task<bool>()> write = [&config, body = std::move(body)] { return config.updateNotificationConfig(body); };
  co_await _runSettingsWrite(std::move(write), "Notification settings could not be saved", "Notification settings saved");
}

// The two sender fields are stored as branding, so this goes through updateTenantBranding and not
// through the notification settings call used above.
async::Task<void> SettingsScreen::_saveEmailSettings() {
  json body = json::object();
  body["email_from_name"] = _textOrNull(_senderNameController.text());
  body["email_from_address"] = _textOrNull(_senderEmailController.text());
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  std::function<async::Task<bool>()> write = [&config, body = std::move(body)] { return config.updateTenantBranding(body); };
  // The profile's e-mail field shows the same address as the sender once it is saved.
  std::function<void()> copyAddress = [this] { _emailController.setText(_senderEmailController.text()); };
  // The copy into the profile's field is passed along instead of being run here, because at this
  // point the write has not been made yet. It reads the sender field when it is run.
  co_await _runSettingsWrite(std::move(write), "Email settings could not be saved", "Email settings saved", std::move(copyAddress));
}

// testEmailConfig takes no arguments, so the text now in the sender fields is not passed with the
// request. The call is wrapped as a callable returning a bool so that it can share
// _runSettingsWrite with the two saves, with messages of its own.
async::Task<void> SettingsScreen::_sendTestEmail() {
  TenantConfigNotifier& config = read(tenantConfigProvider.notifier());
  std::function<async::Task<bool>()> write = [&config] { return config.testEmailConfig(); };
  co_await _runSettingsWrite(std::move(write), "Test email could not be sent", "Test email sent");
}
